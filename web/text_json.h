#pragma once
// JSON written straight into an answer's text, byte for byte as writeJSON
// writes the same value built with nlohmann (compact, invalid UTF-8
// replaced, "<", ">" and "&" as unicode escapes). For the large answers (a
// page of calls, the extension list) building the value first, object by
// object, costs more than all the rest of the request.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "web/server/http.h"

namespace brevlin {

class TextJSON {
public:
  TextJSON() = default;
  // Room for an answer of about this many bytes, so that a long one is not copied as it grows.
  void Rezervuj(std::size_t bajtov) { o_.reserve(bajtov); }

  // An object or an array as the next value.
  void Objekt();
  void KoniecObjektu();
  void Pole();
  void KoniecPola();
  // The next key of the object; its value follows.
  void Kluc(std::string_view kluc);

  void Text(std::string_view s);
  void Cele(std::int64_t n);
  void Desatinne(double d);
  void Logicka(bool b);
  void Null();
  // A value built with nlohmann, as writeJSON writes it.
  void Hodnota(const nlohmann::ordered_json& v);
  // Text already written by TextJSON (a kept part of an answer) as the next value.
  void Hotove(std::string_view json);

  const std::string& Vysledok() const { return o_; }
  std::string Vezmi() { return std::move(o_); }

private:
  // The comma before a value, unless it follows its key or opens its container.
  void PredHodnotou();

  std::string o_;
  bool prvy_ = true;      // nothing written yet in the container just opened
  bool poKluci_ = false;  // a key was written, its value comes next
};

// A string as a JSON text writeJSON would write it, into `o`.
void PridajTextJSON(std::string& o, std::string_view s);

// Status 200, the JSON text and a line break: writeJSON's answer for a
// value written with TextJSON.
void writeJSON(Odpoved& w, TextJSON&& j);

}  // namespace brevlin
