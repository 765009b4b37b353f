#pragma once
// The state of the connection to the PBX: written by the collection loop
// after every cycle, read by the web interface's information route.

#include <cstdint>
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

  // How far an import that stopped at the source's row limit has come while
  // it catches up with a long history: the start of the window it reads,
  // the newest call delivered so far and the calls stored since it began.
  struct Dohananie {
    Cas od;
    Cas dosiahnute;
    std::int64_t ulozenych = 0;
  };
  // None once an import has read everything up to now.
  void Dohana(const std::optional<Dohananie>& d);

  // A fresh object: "ok", "chyba", "kolektor" always; "posledny_import",
  // "vypadok_od" and "vypadok_do" when set, as RFC 3339 in their own offset;
  // "ukladanie", the text of why calls are not stored, while that lasts;
  // "dohana" {"od", "den", "hovorov"} while an import catches up.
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
  std::optional<Dohananie> dohana_;
};

}  // namespace brevlin
