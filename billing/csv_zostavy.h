#pragma once
// The four CSV files of the reports and the web export: the allocation per
// extension, per department and of private calls, and the call list.
//
// They are meant to be opened in a spreadsheet in the user's language:
// UTF-8 with a byte-order mark, ";" between fields, headers from the
// language files, numbers with the language's decimal separator, and text
// from outside that a spreadsheet could take for a formula defused.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "billing/fakturacia.h"
#include "core/i18n.h"
#include "store/store.h"

namespace brevlin {

class ExtNameStore;

// A CSV file built in memory: the byte-order mark, then one record per call
// of Zaznam, each ending in LF. A field is quoted (inner quotes doubled) when
// it holds ";", a quote, CR or LF, or begins with white space.
class ZapisovacCSV {
public:
  void Zaznam(const std::vector<std::string>& polia);
  // The same record appended to a text of the caller's (a piece of a file
  // written as it is made).
  static void Zaznam(std::string& kam, const std::vector<std::string>& polia);
  const std::string& Obsah() const { return buf_; }
  std::string Vezmi() && { return std::move(buf_); }

private:
  friend ZapisovacCSV novyCSV();
  std::string buf_;
};

ZapisovacCSV novyCSV();

// Text from outside that begins with TAB, "+", "-", "=" or "@" gets an
// apostrophe in front, so that a spreadsheet shows it instead of computing it.
std::string bezVzorca(std::string_view s);

// Billed time as hours:minutes:seconds, hours unpadded (3725 gives 1:02:05).
std::string minuty(std::int64_t sekundy);

// The masking of the call list before it is written: drops the calls of
// hidden extensions and masks the outside numbers. Empty: the list as it is.
using ZobrazenieHovorov = std::function<std::vector<Call>(std::vector<Call>)>;

std::string csvKlapky(const Rozuctovanie& r, const Prekladac& p, const std::string& mena);
std::string csvSkupiny(const Rozuctovanie& r, const Prekladac& p, const std::string& mena);
std::string csvSukromne(const Rozuctovanie& r, const Prekladac& p, const std::string& mena);
// The call list made piece by piece, for a list too long to hold: the
// header first, then the rows of each piece of calls; joined, the pieces
// are the bytes of csvHovory over all the calls.
class CsvHovorov {
public:
  CsvHovorov(const ExtNameStore& names, ZobrazenieHovorov sukromie, const Prekladac& p, std::string mena,
             bool sPredajom);
  // The byte-order mark and the header line.
  std::string Hlavicka() const;
  // Appends one line per call shown (hidden extensions dropped, numbers
  // masked); gives the calls back as shown, so that a caller can reuse
  // them for the next piece.
  std::vector<Call> Riadky(std::vector<Call> calls, std::string& kam);

private:
  void Riadok(const Call& c, std::string& kam);
  // The fields of an extension (the extension, its name, its department)
  // and the texts of directions and states, each worked out once per file.
  struct PoliaKlapky {
    std::string klapka, meno, skupina;
  };
  struct HashTextu {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  template <class T> using PodlaTextu = std::unordered_map<std::string, T, HashTextu, std::equal_to<>>;
  const PoliaKlapky& Klapka(const std::string& ext);
  const std::string& Text(PodlaTextu<std::string>& m, std::string_view predpona, const std::string& hodnota);

  const ExtNameStore& names_;
  ZobrazenieHovorov sukromie_;
  Prekladac p_;
  std::string mena_;
  bool sPredajom_;
  RozlozenieDatumu datum_;
  std::string ano_;
  std::string oddelovac_;  // the decimal separator
  PodlaTextu<PoliaKlapky> klapky_;
  PodlaTextu<std::string> smery_, stavy_;
};

// The calls in the order given (the store's, newest first), with the resale
// price column when `sPredajom`.
std::string csvHovory(const std::vector<Call>& calls, const ExtNameStore& names, const ZobrazenieHovorov& sukromie,
                      const Prekladac& p, const std::string& mena, bool sPredajom);

}  // namespace brevlin
