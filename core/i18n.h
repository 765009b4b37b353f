#pragma once
// Texts shown to people, in the languages built into the program.
//
// Every language is one flat JSON file (lang/<code>.json) compiled into the
// program: key -> text, plus four entries that describe the language
// ("_jazyk", "_locale", "_mena", "_status"). Server-side code looks texts up
// through T or a Prekladac; the pages get a whole language at once through
// JazykovyBalik. Lookups never fail: a text missing in the chosen language
// comes from English, then Slovak, and a key that has no text anywhere
// stays the bare key.
//
// The pseudo-language "xx" shows every Slovak text between "##" marks, so a
// page can be checked for texts that bypass the language files.

#include <concepts>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/cas.h"
#include "base/chyba.h"

namespace brevlin {

inline constexpr const char* kPseudoJazyk = "xx";

// The description of one loaded language (its texts stay in the table and
// are reached through T and TextyPre).
struct Jazyk {
  std::string Kod;     // the file name without ".json"
  std::string Nazov;   // "_jazyk": the language's name in that language
  std::string Locale;  // "_locale": tag for the browser's date and number forms
  std::string Mena;    // "_mena": default currency code
  bool Draft = false;  // "_status" exactly "machine-draft" (a translation awaiting review)
};

// "kod", "nazov", "locale", "mena", "draft" (the texts are not written).
nlohmann::ordered_json JazykJSON(const Jazyk& j);

namespace i18n_detail {
// An argument of T in its text form: texts as they are, integers in decimal.
// Fractional numbers are formatted with Prekladac::Cislo first, so that the
// decimal separator follows the language; a double here does not compile.
inline std::string TextArgumentu(std::string_view s) { return std::string(s); }
inline std::string TextArgumentu(const std::string& s) { return s; }
inline std::string TextArgumentu(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string TextArgumentu(const Chyba& c) { return c.text(); }
template <class I>
requires(std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char> && !std::same_as<I, char8_t> &&
         !std::same_as<I, char16_t> && !std::same_as<I, char32_t> && !std::same_as<I, wchar_t>) std::string
    TextArgumentu(I i) {
  return std::to_string(i);
}
}  // namespace i18n_detail

// A set of languages: the built-in one is made once at program start
// (VstavaneJazyky), tests make their own from fixture files.
class TabulkaJazykov {
public:
  // Reads language files (name, content): "<code>.json" is a language, then
  // "<folder>/<code>.json" rewords texts of it (a key or language it lacks is
  // an error); other names are skipped; a broken file is an error naming it.
  [[nodiscard]] static Vysledok<TabulkaJazykov> Nacitaj(
      const std::vector<std::pair<std::string, std::string_view>>& subory);

  std::string PlatnyJazyk(std::string_view kod) const;
  std::string Text(std::string_view kod, std::string_view kluc, const std::vector<std::string>& argumenty) const;
  // True when the language or one of its fallbacks has a non-empty text.
  bool MaText(std::string_view kod, std::string_view kluc) const;
  std::vector<Jazyk> DostupneJazyky() const;
  Jazyk InfoJazyka(std::string_view kod) const;
  std::map<std::string, std::string> TextyPre(std::string_view kod) const;

private:
  // The first non-empty text of the key in code, "en" and "sk".
  const std::string* Najdi(const std::string& kod, std::string_view kluc) const;

  struct Zaznam {
    Jazyk info;
    std::map<std::string, std::string, std::less<>> texty;  // the "_" entries included
  };
  std::map<std::string, Zaznam, std::less<>> jazyky_;
};

// The languages built into the program, loaded at the first use. When the
// built-in files cannot be read (only a broken build can cause it), the
// table is empty and StavJazykov holds the error; start-up stops on it.
const TabulkaJazykov& VstavaneJazyky();
const Hotovo& StavJazykov();

// Trimmed and lower-cased; "xx" and the codes of loaded languages stay,
// anything else becomes "sk".
std::string PlatnyJazyk(std::string_view kod);

// Placeholders {0}, {1}, ... are replaced by the arguments in one pass, so an
// argument that itself contains "{1}" is shown as it is. A placeholder
// without an argument stays; surplus arguments are ignored.
std::string NahradZastupne(std::string_view text, const std::vector<std::string>& argumenty);

// The text of a key in a language, with its placeholders filled.
template <class... A> std::string T(std::string_view kod, std::string_view kluc, const A&... argumenty) {
  return VstavaneJazyky().Text(kod, kluc, {i18n_detail::TextArgumentu(argumenty)...});
}

// The built-in languages in the order sk, en, cs, pl, hu, de, then any other
// in bytewise order of its code; never "xx".
std::vector<Jazyk> DostupneJazyky();
Jazyk InfoJazyka(std::string_view kod);
// Every text key of the Slovak file (none beginning with "_") with its text
// in the language, placeholders left in.
std::map<std::string, std::string> TextyPre(std::string_view kod);

// The layout of dates and times shown in a language.
class RozlozenieDatumu {
public:
  enum class Poradie { RokMesiacDen, DenMesiacRok };
  constexpr explicit RozlozenieDatumu(Poradie p) : poradie_(p) {}

  Poradie poradie() const { return poradie_; }
  // "2026-03-01 08:15:00" or "01.03.2026 08:15:00", in the time's own offset
  // (times read from the store are local). A zero time gives "".
  std::string Formatuj(const Cas& c) const;
  // The date alone: "2026-03-01" or "01.03.2026".
  std::string FormatujDen(const Cas& c) const;

  friend bool operator==(const RozlozenieDatumu&, const RozlozenieDatumu&) = default;

private:
  Poradie poradie_;
};

// A translator bound to one language; a small value, passed by copy.
class Prekladac {
public:
  std::string Kod = "sk";

  template <class... A> std::string T(std::string_view kluc, const A&... argumenty) const {
    return VstavaneJazyky().Text(Kod, kluc, {i18n_detail::TextArgumentu(argumenty)...});
  }

  // The variant "<key>.<pbx kind>" when the kind is given and has a text,
  // else the key itself.
  template <class... A>
  std::string TUstredna(std::string_view kluc, std::string_view druh, const A&... argumenty) const {
    return VstavaneJazyky().Text(Kod, KlucUstredne(kluc, druh), {i18n_detail::TextArgumentu(argumenty)...});
  }

  // The configured currency trimmed when not blank, else the language's own.
  std::string Mena(std::string_view nastavena) const;
  // Fixed-point with exactly `desatinne` decimals, correctly rounded (an
  // exact tie goes to the even digit), with the language's decimal
  // separator and no grouping. Negative `desatinne`: the shortest text that
  // reads back to the same value.
  std::string Cislo(double hodnota, int desatinne) const;
  std::string DesatinnyOddelovac() const;
  RozlozenieDatumu FormatDatumu() const;

private:
  std::string KlucUstredne(std::string_view kluc, std::string_view druh) const;
};

Prekladac NovyPrekladac(std::string_view kod);

// The answer of /api/lang for a language code and the configured currency:
// "kod", "nazov", "locale", "mena", "draft", "jazyky" (each with "kod",
// "nazov", "locale", "mena", "draft") and "texty".
nlohmann::ordered_json JazykovyBalik(std::string_view kod, std::string_view nastavenaMena);

}  // namespace brevlin
