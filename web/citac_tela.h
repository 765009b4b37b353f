#pragma once
// Reading typed values from the JSON body of a request, as the settings
// routes accept them: a key matches in any letter case (the later one
// winning, as in config.json), a missing or null key keeps the value, and
// a value of another type is a decoding error whose text the route answers.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/retazce.h"

namespace brevlin {

class CitacTela {
public:
  // False (with the error) when the body is not an object.
  bool Objekt(const nlohmann::json& j) {
    if (!j.is_object()) Zle("telo nie je objekt JSON");
    return chyba_.empty();
  }

  void Bool(const nlohmann::json& j, std::string_view kluc, bool& v) {
    if (auto h = Hodnota(j, kluc)) {
      if (h->is_boolean())
        v = h->get<bool>();
      else
        ZlyTyp(kluc, *h);
    }
  }
  void Text(const nlohmann::json& j, std::string_view kluc, std::string& v) {
    if (auto h = Hodnota(j, kluc)) {
      if (h->is_string())
        v = h->get<std::string>();
      else
        ZlyTyp(kluc, *h);
    }
  }
  void Realne(const nlohmann::json& j, std::string_view kluc, double& v) {
    if (auto h = Hodnota(j, kluc)) {
      if (h->is_number())
        v = h->get<double>();
      else
        ZlyTyp(kluc, *h);
    }
  }
  // A whole number within the range of I.
  template <class I> void Cele(const nlohmann::json& j, std::string_view kluc, I& v) {
    if (auto h = Hodnota(j, kluc)) {
      bool ok = h->is_number_integer() &&
                (h->is_number_unsigned()
                     ? h->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())
                     : h->get<std::int64_t>() >= std::numeric_limits<I>::min() &&
                           h->get<std::int64_t>() <= std::numeric_limits<I>::max());
      if (ok)
        v = static_cast<I>(h->get<std::int64_t>());
      else
        ZlyTyp(kluc, *h);
    }
  }
  void Texty(const nlohmann::json& j, std::string_view kluc, std::vector<std::string>& v) {
    auto h = Hodnota(j, kluc);
    if (!h) return;
    if (!h->is_array()) return ZlyTyp(kluc, *h);
    std::vector<std::string> o;
    for (const auto& x : *h) {
      if (!x.is_string()) return ZlyTyp(kluc, x);
      o.push_back(x.get<std::string>());
    }
    v = std::move(o);
  }

  // The key's value; none when it is missing or null.
  std::optional<nlohmann::json> Hodnota(const nlohmann::json& j, std::string_view kluc) const {
    std::optional<nlohmann::json> o;
    if (!j.is_object()) return o;
    for (const auto& [k, h] : j.items()) {
      if (RovnakeBezVelkosti(k, kluc)) o = h;
    }
    if (o && o->is_null()) o.reset();
    return o;
  }

  void ZlyTyp(std::string_view kluc, const nlohmann::json& h) {
    Zle(std::string(kluc) + ": nespravny typ hodnoty " + h.dump());
  }
  // Only the first error is kept.
  void Zle(std::string text) {
    if (chyba_.empty()) chyba_ = std::move(text);
  }
  const std::string& chyba() const { return chyba_; }

private:
  std::string chyba_;
};

}  // namespace brevlin
