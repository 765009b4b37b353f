#pragma once
// Every field an SMDR reader takes from a line goes through one reader that
// knows the bound of the field's kind. A line from a broken or hostile PBX
// (a NUL inside the number, a ring time of twenty digits, a negative
// duration, an extension of thousands of digits) is thus refused whole and
// lands in the raw-line log, instead of being stored as a call cut short or
// read as something it does not say.
//
// The bounds lie far above what real PBXs print:
// - numbers 50 characters: the longest dial strings PBXs accept (with
//   pauses, codes and an international prefix) stay below that, and E.164
//   numbers have at most 15 digits;
// - extensions 20 characters: numbering plans use up to 8 digits, and an own
//   pattern may put an outside caller into the extension's field;
// - a caller or called party as a text with a name ("Jana <201>") 128, trunk
//   and device names 64, dates and times 32, a call ID 64, the direction 16,
//   codes and flags 8;
// - durations at most 32 characters, never negative, each and the call's
//   whole length (talk and ring) at most kNajdlhsieTrvanie (a week).
// No field may hold a control character.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevlin {

// A notice for the daily log; a key means at most once per collector.
struct OznamCitaca {
  std::string kluc;
  std::string text;
};

// The kind of a field: its name in notices and the most characters (bytes)
// it may have after trimming.
struct DruhPola {
  const char* meno;
  std::size_t najviac;
};

namespace poleSMDR {
inline constexpr DruhPola kDatum{"datum", 32};
inline constexpr DruhPola kCas{"cas", 32};
inline constexpr DruhPola kKlapka{"klapka", 20};
inline constexpr DruhPola kCislo{"cislo", 50};
inline constexpr DruhPola kVolajuci{"volajuci", 128};
inline constexpr DruhPola kVolane{"volane", 128};
inline constexpr DruhPola kLinka{"linka", 64};
inline constexpr DruhPola kZariadenie{"zariadenie", 64};
inline constexpr DruhPola kNazovZariadenia{"nazov zariadenia", 64};
inline constexpr DruhPola kSmer{"smer", 16};
inline constexpr DruhPola kHovorID{"id hovoru", 64};
inline constexpr DruhPola kKod{"kod", 8};
inline constexpr DruhPola kPriznak{"priznak", 8};
inline constexpr DruhPola kTrvanie{"trvanie", 32};
inline constexpr DruhPola kZvonenie{"zvonenie", 32};
inline constexpr DruhPola kDrzanie{"drzanie", 32};
inline constexpr DruhPola kParkovanie{"parkovanie", 32};
}  // namespace poleSMDR

// Seconds of a duration as SMDR lines write it: "83", "1:05", "00:01:05",
// "1.02:03:04" (days before the dot), "00:02'14" and "0'07" (an apostrophe
// before the seconds), a fraction after the seconds dropped, or the ISO
// form "PT1M5S". Minutes and seconds after the first part are 0 to 59. A
// reading past kNajdlhsieTrvanie is kPrilisDlheTrvanie. None when the text
// has none of these forms (a sign is none of them either).
std::optional<std::int64_t> SekundySMDR(std::string_view s);

// The date or time of a call within its bound and free of control
// characters, else empty. Its fault refuses no line: a line whose time does
// not read is no record at all (a header, a comment, a banner), and goes to
// the raw-line log without a notice.
std::string PoleCasu(const DruhPola& d, std::string_view hodnota);

// The fields of one line, read one by one. The first field that cannot be
// read whole is remembered; the line gives no call then, and Oznam tells
// why. Once a field failed, every later read gives an empty text or 0.
class CitaniePoli {
public:
  // The field trimmed of white space; empty when it is over its bound or
  // holds a control character.
  std::string Text(const DruhPola& d, std::string_view hodnota);
  // A duration field in seconds; an empty field is 0.
  std::int64_t Sekundy(const DruhPola& d, std::string_view hodnota);
  // The call's whole length, talk and ring, within the longest a call lasts.
  std::int64_t Spolu(std::int64_t hovor, std::int64_t zvonenie);

  bool Ok() const { return !chyba_; }
  // The notice for the daily log, keyed by the field and the fault so that
  // a PBX that keeps sending such lines is named once; none when every
  // field was read.
  std::optional<OznamCitaca> Oznam(std::string_view riadok) const;

private:
  struct Chyba {
    std::string kluc;
    std::string dovod;
  };
  void Zlyhalo(const DruhPola& d, const char* druh, std::string dovod);

  std::optional<Chyba> chyba_;
};

}  // namespace brevlin
