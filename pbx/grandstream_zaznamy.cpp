#include "pbx/grandstream_zaznamy.h"

#include <algorithm>
#include <map>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/retazce.h"
#include "core/citanie_json.h"
#include "core/csv.h"
#include "pbx/prenos/odpovede.h"
#include "pbx/zaznamy.h"

namespace brevlin {

namespace {

using json = nlohmann::json;

// The fields of a record with their JSON key or CSV column: one list drives
// both readers.
struct Pole {
  const char* meno;
  std::string grandstreamCDR::*clen;
};
constexpr Pole kPolia[] = {
    {"AcctId", &grandstreamCDR::AcctId},
    {"uniqueid", &grandstreamCDR::uniqueid},
    {"linkedid", &grandstreamCDR::linkedid},
    {"start", &grandstreamCDR::start},
    {"src", &grandstreamCDR::src},
    {"dst", &grandstreamCDR::dst},
    {"duration", &grandstreamCDR::duration},
    {"billsec", &grandstreamCDR::billsec},
    {"disposition", &grandstreamCDR::disposition},
    {"src_trunk_name", &grandstreamCDR::src_trunk_name},
    {"dst_trunk_name", &grandstreamCDR::dst_trunk_name},
};

// Why a JSON reply cannot be read; the caller words it for the user.
struct Necitatelne {};

// A flat record: the known keys must hold text (null counts as empty);
// other keys, whatever they hold, are not ours to judge.
tl::expected<grandstreamCDR, Necitatelne> Zaznam(const json& o) {
  grandstreamCDR z;
  for (const Pole& p : kPolia) {
    auto it = o.find(p.meno);
    if (it == o.end() || it->is_null()) continue;
    if (!it->is_string()) return tl::unexpected(Necitatelne{});
    z.*p.clen = it->get<std::string>();
  }
  return z;
}

// The N of a "sub_cdr_N" key; none for any other key.
std::optional<unsigned long> CisloNohy(std::string_view kluc) {
  constexpr std::string_view kUvod = "sub_cdr_";
  if (!ZacinaNa(kluc, kUvod)) return std::nullopt;
  std::string_view n = kluc.substr(kUvod.size());
  if (n.empty() || n.size() > 9 || !SamCislice(n)) return std::nullopt;
  return std::stoul(std::string(n));
}

// One element of the list: a flat record, or a session whose legs are the
// records ("sub_cdr_N" in their order when there are any, else "main_cdr").
tl::expected<void, Necitatelne> Prvok(const json& prvok, std::vector<grandstreamCDR>& von) {
  if (!prvok.is_object()) return tl::unexpected(Necitatelne{});
  std::vector<std::pair<unsigned long, const json*>> nohy;
  const json* hlavny = nullptr;
  for (auto it = prvok.begin(); it != prvok.end(); ++it) {
    if (!it->is_object()) continue;
    if (it.key() == "main_cdr") {
      hlavny = &*it;
    } else if (auto n = CisloNohy(it.key())) {
      nohy.emplace_back(*n, &*it);
    }
  }
  if (nohy.empty() && hlavny == nullptr) {
    auto z = Zaznam(prvok);
    if (!z) return tl::unexpected(z.error());
    von.push_back(std::move(*z));
    return {};
  }
  std::sort(nohy.begin(), nohy.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (nohy.empty()) nohy.emplace_back(0, hlavny);
  std::string relacia;
  if (auto it = prvok.find("cdr"); it != prvok.end()) {
    if (it->is_string()) {
      relacia = it->get<std::string>();
    } else if (it->is_number()) {
      relacia = it->dump();
    }
  }
  for (const auto& [n, noha] : nohy) {
    auto z = Zaznam(*noha);
    if (!z) return tl::unexpected(z.error());
    // The legs of one session are one call, also when the PBX names no link.
    if (z->linkedid.empty() && !relacia.empty()) z->linkedid = relacia;
    von.push_back(std::move(*z));
  }
  return {};
}

tl::expected<StranaGrandstream, Necitatelne> JSONOdpoved(std::string_view telo) {
  auto precitane = CitajJSON(telo);
  if (!precitane || !precitane->is_object()) return tl::unexpected(Necitatelne{});
  const json& j = *precitane;
  // "status" is not read: its type differs between firmware versions.
  const json* zoznam = nullptr;
  if (auto it = j.find("cdr_root"); it != j.end()) {
    zoznam = &*it;
  } else if (auto st = j.find("cdr"); st != j.end() && st->is_array()) {
    zoznam = &*st;  // older firmware: the flat list under "cdr"
  }
  StranaGrandstream s;
  if (zoznam == nullptr || zoznam->is_null()) return s;
  if (!zoznam->is_array()) return tl::unexpected(Necitatelne{});
  s.prvkov = zoznam->size();
  s.zaznamy.reserve(zoznam->size());
  for (const json& prvok : *zoznam) {
    if (auto r = Prvok(prvok, s.zaznamy); !r) return tl::unexpected(r.error());
  }
  return s;
}

// A header that names none of the record's columns is no CDR export (an
// error page in plain text, a login form): reading it as one would report a
// PBX without calls.
tl::expected<StranaGrandstream, Necitatelne> CSVOdpoved(std::string_view telo) {
  StranaGrandstream s;
  NastavenieCSV n;
  n.oddelovac = ',';
  n.komentar = '\0';
  auto riadky = CitajCSV(telo, n);
  if (!riadky || riadky->empty()) return s;
  std::map<std::string, std::size_t, std::less<>> stlpce;
  const ZaznamCSV& hlavicka = riadky->front();
  for (std::size_t i = 0; i < hlavicka.size(); ++i) stlpce[std::string(Orez(hlavicka[i]))] = i;  // the last one wins
  std::vector<std::pair<std::string grandstreamCDR::*, std::size_t>> mapa;
  for (const Pole& p : kPolia) {
    if (auto it = stlpce.find(p.meno); it != stlpce.end()) mapa.emplace_back(p.clen, it->second);
  }
  if (mapa.empty()) return tl::unexpected(Necitatelne{});
  if (riadky->size() < 2) return s;
  s.prvkov = riadky->size() - 1;
  s.zaznamy.reserve(s.prvkov);
  for (std::size_t r = 1; r < riadky->size(); ++r) {
    const ZaznamCSV& riadok = (*riadky)[r];
    grandstreamCDR z;
    for (const auto& [clen, i] : mapa) {
      if (i < riadok.size()) z.*clen = std::string(Orez(riadok[i]));
    }
    s.zaznamy.push_back(std::move(z));
  }
  return s;
}

}  // namespace

Vysledok<StranaGrandstream> rozoberGrandstream(std::string_view telo0) {
  std::string_view telo = Orez(telo0);
  if (telo.empty()) return StranaGrandstream{};
  // An HTML or XML page (a login form, a proxy's error) is neither JSON nor CSV.
  auto s = ZacinaNa(telo, "{")   ? JSONOdpoved(telo)
           : ZacinaNa(telo, "<") ? tl::expected<StranaGrandstream, Necitatelne>(tl::unexpected(Necitatelne{}))
                                 : CSVOdpoved(telo);
  if (!s) return Zlyhanie("ústredňa odpovedala neočakávane: {}", zrozumitelnaOdpoved(telo));
  return std::move(*s);
}

std::optional<Cas> grandstreamCas(std::string_view start) {
  std::string_view s = Orez(start);
  if (auto c = LokalnyCasVTvare(s, '-', PoradieDatumu::RMD)) return c;
  if (auto c = ParsujRFC3339(s)) return c->Lokalne();
  return LokalnyCasVTvare(s, '-', PoradieDatumu::RMD, 'T');
}

std::optional<Call> naCall(const grandstreamCDR& z, int extMaxLen) {
  auto start = grandstreamCas(z.start);
  if (!start) return std::nullopt;
  Call c;
  c.Src = z.src;
  c.Dst = z.dst;
  c.Start = *start;
  c.Duration = trvanieNaSekundy(z.duration);
  c.BillSec = trvanieNaSekundy(z.billsec);
  c.Status = normalizujStav(z.disposition);
  Smer smer = classify(c.Src, c.Dst, extMaxLen);
  c.Direction = std::move(smer.direction);
  c.Ext = std::move(smer.ext);
  if (c.Direction == kOdchadzajuci) {
    c.Trunk = z.dst_trunk_name;
  } else if (c.Direction == kInterny && !z.dst_trunk_name.empty()) {
    // Both numbers look like extensions, but the call left on a trunk.
    c.Direction = kOdchadzajuci;
    c.Ext = c.Src;
    c.Trunk = z.dst_trunk_name;
  } else if (c.Direction == kPrichadzajuci) {
    c.Trunk = z.src_trunk_name;
  }
  c.UniqueID = fmt::format("gs:{}:{}:{}", prvyNeprazdny({z.uniqueid, z.AcctId}), c.Start.Unix(), c.BillSec);
  if (!z.linkedid.empty()) c.LinkedID = "gs:" + z.linkedid;
  return c;
}

}  // namespace brevlin
