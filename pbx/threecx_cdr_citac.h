#pragma once
// The reader of 3CX CDR records: one line of comma-separated values per
// finished call, in the field order set in the PBX's CDR settings. It maps
// the fields by name, reads the PBX's times in a chosen time zone, cleans the
// PBX's DN and number forms, decides direction, extension and trunk, and
// forms the IDs by which the store drops duplicates and groups legs. It warns
// once an hour when the PBX's clock and ours disagree by ten minutes or more,
// the usual sign of a PBX that sends UTC.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/cas.h"
#include "base/chyba.h"
#include "store/hovor.h"

namespace brevlin {

// The field list used when the setting "polia" is empty.
const std::vector<std::string>& PoliaCDR3CX();

// The zone the PBX writes its times in: the computer's own, or a fixed
// offset (UTC is offset 0).
struct PasmoCDR {
  bool lokalne = true;
  int posunSekund = 0;
  std::string nazov;
};
// "", "local", "miestny": local; "utc", "gmt": UTC; "+02:00", "-5": a fixed
// offset (hours up to 14, then minutes below 60 after a colon).
[[nodiscard]] Vysledok<PasmoCDR> ZonaCDR(std::string_view s);

// A moment as the PBX wrote it, with the milliseconds that Cas leaves out.
struct CasCDR {
  Cas cas;
  int milis = 0;
  std::int64_t Milisekundy() const { return cas.Unix() * 1000 + milis; }
};

// The pieces of a line, exactly as many as there are field names when the
// surplus belongs to the bill name (which may hold commas), else as split.
std::vector<std::string> rozdelCDR(std::string_view riadok, std::size_t pocetPoli, std::size_t indexVolnehoTextu,
                                   bool maVolnyText);

// A time in one of the PBX's forms, read in `zona`; with a reference, a time
// of day alone falls on the reference's date, or the day after when it would
// lie before the reference (compared at whole seconds).
std::optional<CasCDR> trojcxCDRCas(std::string_view s, const CasCDR* datumZ, const PasmoCDR& zona);

std::string ocistiCislo(std::string_view s);  // "Ext.101" → "101"
std::string ocistiDN(std::string_view s);     // "Chain: Ext.101" → "101", "Name <101>" → "101"
bool jePseudoCiel(std::string_view s);        // "EndCall" in any case
// "MakeCall" in any case: the source of a call the PBX places for an
// extension (click to dial); it rings that extension first, as the
// destination, and then connects it to the party it asked for.
bool jePseudoZdroj(std::string_view s);
std::string stav3CXCDR(std::string_view reasonTerminated);
// The difference rounded to whole minutes, as "-2h0m0s", "15m0s", "0s".
std::string zaokruhliTrvanie(std::chrono::milliseconds d);

struct NastavenieCitacaCDR {
  std::vector<std::string> polia;  // empty: the default list
  PasmoCDR zona;
  int extMaxLen = 0;
  std::map<std::string, std::string> trunkNames;
  // The present, for the clock check; none: the real clock.
  std::function<Cas()> teraz;
  // Where the clock warning goes (the daily log); none: nowhere.
  std::function<void(const std::string&)> hlas;
};

class CitacCDR3CX {
public:
  // The field list must hold "time-start".
  [[nodiscard]] static Vysledok<std::unique_ptr<CitacCDR3CX>> Novy(NastavenieCitacaCDR n);

  // The call of one record; none when the line has fewer than 4 fields or no
  // readable start. Safe to call from several threads at once.
  std::optional<Call> Rozober(std::string_view riadok) const;

  // The trunk named in the chain of DNs: the first outside party that is
  // neither one of the call's numbers nor an extension.
  std::string linkaZRetazca(std::string_view chain, const std::vector<std::string>& vynechat) const;

  // Logs the clock warning when `ref` lies ten minutes or more from now, at
  // most once an hour.
  void skontrolujZonu(const CasCDR& start, const std::optional<CasCDR>& end) const;

  bool MaPole(std::string_view meno) const { return index_.contains(std::string(meno)); }

private:
  explicit CitacCDR3CX(NastavenieCitacaCDR n);
  // The two parties of a record as DN and number, cleaned.
  struct Strany3CX {
    std::string fromDN, fromNo, toDN, toNo;
  };
  Strany3CX Strany(const std::vector<std::string>& kusy) const;
  std::string Pole(const std::vector<std::string>& kusy, std::string_view meno) const;
  // The line of a DN; none for an extension, and none for a DN that is one
  // of the numbers given (the DN of a call that failed holds the number).
  std::string Linka(const std::string& dn, const std::vector<std::string>& cisla) const;

  NastavenieCitacaCDR n_;
  std::unordered_map<std::string, std::size_t> index_;
  mutable std::mutex mu_;
  mutable std::optional<Cas> zonaVaroval_;
};

}  // namespace brevlin
