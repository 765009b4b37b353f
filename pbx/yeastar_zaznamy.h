#pragma once
// Reading what the Yeastar P-Series API answers: the reply envelope
// ("errcode", "errmsg"), call records of the CDR search, and the extension
// and trunk lists. Pure functions on parsed JSON, no input or output.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/cas.h"
#include "base/chyba.h"
#include "store/hovor.h"

namespace brevlin {

// A field that the PBX sends either as a JSON string or as a JSON number:
// null gives "", a string its text, anything else its JSON text (101 and
// "101" both give 101).
std::string textAleboCislo(const nlohmann::json* v);

// The reply envelope: a JSON object whose "errcode" is a whole number.
struct OdpovedYeastar {
  std::int64_t errcode = 0;
  std::string errmsg;
  nlohmann::json telo;  // the whole object
};
// None when the body is not such an object.
std::optional<OdpovedYeastar> CitajOdpovedYeastar(std::string_view telo);

// The start of a record: "timestamp" (Unix seconds above 0) when present,
// else "time" in one of the PBX's display forms, local time; none when
// neither reads.
std::optional<Cas> yeastarCas(const nlohmann::json& zaznam);

// One record of the CDR search as a call; none without a readable start.
std::optional<Call> naCall(const nlohmann::json& zaznam, int extMaxLen);

// The calls of one search page's "data" (records without a start skipped) and
// how many elements it held; none when "data" is there but not a list of
// objects.
struct StranaCDR {
  std::vector<Call> hovory;
  std::size_t prvkov = 0;
};
std::optional<StranaCDR> CitajStranuCDR(const nlohmann::json& telo, int extMaxLen);

// One entry of the extension list as far as the lookup and the list use it.
struct KlapkaYeastar {
  std::string cislo;         // "number", else "ext_number", trimmed
  std::string meno;          // "caller_id_name", else first and last name
  std::optional<double> id;  // none when the entry has no "id"
  std::string idText;        // "id" as received
};
// The entries of an extension list page; an error says why "data" cannot be
// read: not a list of objects or, when the ids are read (`sId`), an "id" that
// is neither a number nor a text holding one.
[[nodiscard]] Vysledok<std::vector<KlapkaYeastar>> CitajKlapky(const nlohmann::json& telo, bool sId);

// Whether one extension's "disable_outb_call" is exactly 1 (number or text).
[[nodiscard]] Vysledok<bool> CitajBlokovanie(const nlohmann::json& telo);

// The trunk names of a trunk list page, each once, in the order met.
[[nodiscard]] Vysledok<std::vector<std::string>> CitajLinky(const nlohmann::json& telo);

}  // namespace brevlin
