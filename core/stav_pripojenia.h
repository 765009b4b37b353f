#pragma once
// The state of the connection to the PBX: written by the collection loop
// after every cycle, read by the web interface's information route.

#include <optional>
#include <shared_mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "base/cas.h"
#include "base/chyba.h"

namespace brevlin {

class StavPripojenia {
public:
  // The last cycle succeeded with this collector; the error is cleared.
  void Uspech(const std::string& kolektor, const Cas& teraz = Cas::Teraz());
  // The last cycle failed; the collector's name and the time of the last
  // success stay, so that the page can still say when data last arrived.
  void Chyba(const brevlin::Chyba& err);
  // The last outage window of a push source (do_ zero while it lasts).
  void Vypadok(const Cas& od, const Cas& do_);
  // Why calls cannot be stored now (the store's file is not where it
  // belongs); none once they can.
  void Ukladanie(const std::optional<brevlin::Chyba>& err);

  // A fresh object: "ok", "chyba", "kolektor" always; "posledny_import",
  // "vypadok_od" and "vypadok_do" when set, as RFC 3339 in their own offset;
  // "ukladanie", the text of why calls are not stored, while that lasts.
  nlohmann::json Info() const;

private:
  mutable std::shared_mutex mu_;
  bool pripojene_ = false;
  std::string chyba_;
  std::string ukladanie_;
  std::string kolektor_;
  Cas posledny_;
  Cas vypadokOd_;
  Cas vypadokDo_;
};

}  // namespace brevlin
