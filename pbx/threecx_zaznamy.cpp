/*
 * Turns 3CX configuration API replies into calls and outbound rules, and fixes up the PBX's web
 * address. A page of the call log goes through CitajStranu3CX: each row is read into a Riadok by
 * the typed PoleJSON reads, its start is read by trojcxCas, and naCall builds the Call with
 * direction, trunk and the IDs used for duplicates and leg grouping. RozlozAdresu and Napis split
 * and rejoin an address, so that normalizujAdresu3CX and napovedaPort3CX change only its port.
 */
#include "pbx/threecx_zaznamy.h"

#include <cctype>
#include <cstdint>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/retazce.h"
#include "core/citanie_json.h"
#include "pbx/zaznamy.h"

namespace brevlin {

namespace {

using json = nlohmann::json;

struct Adresa {
  std::string schema;  // "https"
  std::string pred;    // user part with its "@", if any
  std::string host;    // as written, an IPv6 literal with its brackets
  std::string port;    // digits or empty
  std::string zvysok;  // path, query and fragment
};

// scheme://[user@]host[:port][rest]; none when there is no host or the port
// is not a number.
std::optional<Adresa> RozlozAdresu(std::string_view s) {
  // The scheme must be non-empty: a string that begins with "://" has none.
  auto k = s.find("://");
  if (k == std::string_view::npos || k == 0) return std::nullopt;
  Adresa a;
  a.schema = std::string(s.substr(0, k));
  for (char c : a.schema) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return std::nullopt;
  }
  std::string_view zvysok = s.substr(k + 3);
  // The authority ends at the first "/", "?" or "#"; everything from there on is kept unchanged in
  // zvysok.
  auto koniec = zvysok.find_first_of("/?#");
  std::string_view autorita = zvysok.substr(0, koniec);
  a.zvysok = koniec == std::string_view::npos ? "" : std::string(zvysok.substr(koniec));
  // The last "@" is taken, so an "@" inside the user part stays in pred.
  if (auto z = autorita.rfind('@'); z != std::string_view::npos) {
    a.pred = std::string(autorita.substr(0, z + 1));
    autorita.remove_prefix(z + 1);
  }
  std::string_view host = autorita, port;
  // A bracketed host may be followed only by ":" and a port.
  if (!autorita.empty() && autorita[0] == '[') {
    auto z = autorita.find(']');
    if (z == std::string_view::npos) return std::nullopt;
    host = autorita.substr(0, z + 1);
    std::string_view po = autorita.substr(z + 1);
    if (!po.empty()) {
      if (po[0] != ':') return std::nullopt;
      port = po.substr(1);
    }
  } else if (auto d = autorita.rfind(':'); d != std::string_view::npos) {
    host = autorita.substr(0, d);
    port = autorita.substr(d + 1);
    // A colon with nothing after it is an empty port, as a URL allows.
  }
  if (host.empty() || host == "[]") return std::nullopt;
  if (!port.empty() && !SamCislice(port)) return std::nullopt;
  a.host = std::string(host);
  a.port = std::string(port);
  return a;
}

std::string BezLomiek(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// The colon is always written, so an empty port would give "host:"; both callers set a port first.
std::string Napis(const Adresa& a) { return a.schema + "://" + a.pred + a.host + ":" + a.port + a.zvysok; }

struct Riadok {
  std::int64_t callId = 0, segmentId = 0, sourceType = 0, destinationType = 0;
  std::string start, talk, ring, srcCid, srcDn, dstCid, dstDn, actionDn, srcMeno, cdrId, hlavnyHovor;
  bool answered = false;
};

// Any field with another type fails the whole row; missing or null fields keep the Riadok
// defaults.
bool CitajRiadok(const json& r, Riadok& x) {
  if (!r.is_object()) return false;
  return PoleJSON(r, "CallId", x.callId) && PoleJSON(r, "SegmentId", x.segmentId) &&
         PoleJSON(r, "StartTime", x.start) && PoleJSON(r, "TalkingDuration", x.talk) &&
         PoleJSON(r, "RingingDuration", x.ring) && PoleJSON(r, "Answered", x.answered) &&
         PoleJSON(r, "SourceCallerId", x.srcCid) && PoleJSON(r, "SourceDn", x.srcDn) &&
         PoleJSON(r, "DestinationCallerId", x.dstCid) && PoleJSON(r, "DestinationDn", x.dstDn) &&
         PoleJSON(r, "ActionDnDn", x.actionDn) && PoleJSON(r, "SourceDisplayName", x.srcMeno) &&
         PoleJSON(r, "SourceType", x.sourceType) && PoleJSON(r, "DestinationType", x.destinationType) &&
         PoleJSON(r, "CdrId", x.cdrId) && PoleJSON(r, "MainCallHistoryId", x.hlavnyHovor);
}

// The trunk of a DN (or its fallback) under the name the settings give it.
std::string nazovLinky(std::string_view dn, std::string_view zaloha, const std::map<std::string, std::string>& mena) {
  std::string kandidat(Orez(dn));
  if (kandidat.empty()) kandidat = std::string(Orez(zaloha));
  if (kandidat.empty()) return "";
  // A name mapped to an empty string does not replace the DN.
  if (auto it = mena.find(kandidat); it != mena.end() && !it->second.empty()) return it->second;
  return kandidat;
}

Call naCall(const Riadok& r, const Cas& start, int extMaxLen, const std::map<std::string, std::string>& mena) {
  Call c;
  c.Src = prvyNeprazdny({r.srcCid, r.srcDn});
  c.Dst = prvyNeprazdny({r.dstCid, r.dstDn});
  std::int64_t talk = trvanieNaSekundy(r.talk);
  std::int64_t ring = trvanieNaSekundy(r.ring);
  c.Start = start;
  c.Duration = talk + ring;
  c.BillSec = talk;
  // Talk time alone also counts the call as answered, even when "Answered" is false.
  c.Status = r.answered || talk > 0 ? kPrijaty : "NO ANSWER";
  Smer s = classify(c.Src, c.Dst, extMaxLen);
  c.Direction = s.direction;
  c.Ext = s.ext;
  // An incoming call takes its trunk from the source DN and an outgoing one from the destination
  // DN, each falling back to ActionDnDn; other directions get no trunk.
  if (c.Direction == kPrichadzajuci) c.Trunk = nazovLinky(r.srcDn, r.actionDn, mena);
  if (c.Direction == kOdchadzajuci) c.Trunk = nazovLinky(r.dstDn, r.actionDn, mena);
  // A V20 call log numbers CallId and SegmentId from 1 within each call,
  // so two calls of one second and talk time would share that form: the
  // record's own id names it, the call it belongs to links its legs.
  if (std::string_view cdr = Orez(r.cdrId); !cdr.empty()) {
    c.UniqueID = fmt::format("3cx:{}", cdr);
  } else {
    // Without a CdrId the key joins call, segment, start second and talk seconds, for example
    // "3cx:7:2:<unix>:35".
    c.UniqueID = fmt::format("3cx:{}:{}:{}:{}", r.callId, r.segmentId, start.Unix(), talk);
  }
  if (std::string_view hlavny = Orez(r.hlavnyHovor); !hlavny.empty()) {
    c.LinkedID = fmt::format("3cx:{}", hlavny);
  } else if (r.callId != 0) {
    c.LinkedID = fmt::format("3cx:{}", r.callId);
  }
  return c;
}

}  // namespace

bool PoleJSON(const json& r, const char* kluc, std::int64_t& v) {
  auto it = r.find(kluc);
  // A missing or null field returns true and leaves v as it was.
  if (it == r.end() || it->is_null()) return true;
  if (it->is_number_integer()) {
    v = it->get<std::int64_t>();
    return true;
  }
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return false;
    v = static_cast<std::int64_t>(u);
    return true;
  }
  // Floats, strings and other types fail.
  return false;
}

bool PoleJSON(const json& r, const char* kluc, std::string& v) {
  auto it = r.find(kluc);
  if (it == r.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  v = it->get<std::string>();
  return true;
}

bool PoleJSON(const json& r, const char* kluc, bool& v) {
  auto it = r.find(kluc);
  if (it == r.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  v = it->get<bool>();
  return true;
}

std::string normalizujAdresu3CX(std::string_view adresa) {
  std::string s = BezLomiek(std::string(Orez(adresa)));
  if (s.empty()) return s;
  if (s.find("://") == std::string::npos) s = "https://" + s;
  auto a = RozlozAdresu(s);
  // An address that cannot be split is still returned, with its scheme added but no port.
  if (!a) return s;
  if (a->port.empty()) a->port = "5001";
  return BezLomiek(Napis(*a));
}

std::string napovedaPort3CX(std::string_view adresa, const Chyba* err) {
  if (err == nullptr) return "";
  bool odmietnute = false;
  // Follows the cause chain until one text matches one of the refusal messages.
  for (const Chyba* c = err; c != nullptr && !odmietnute; c = c->pricina()) {
    const std::string& t = c->text();
    odmietnute = t.find("connection refused") != std::string::npos || t.find("actively refused") != std::string::npos ||
                 t.find("No connection could be made") != std::string::npos;
  }
  if (!odmietnute) return "";
  auto a = RozlozAdresu(Orez(adresa));
  if (!a || a->port != "443") return "";
  a->port = "5001";
  return BezLomiek(Napis(*a));
}

std::optional<Cas> trojcxCas(std::string_view vstup) {
  std::string_view s = Orez(vstup);
  if (auto c = ParsujRFC3339(s)) return c->Lokalne();
  // Without a zone the API means UTC; a blank may stand for the "T".
  if (s.size() < 19 || (s[10] != 'T' && s[10] != 't' && s[10] != ' ')) return std::nullopt;
  std::string utc(s);
  utc[10] = 'T';
  // The position is normalised to "T" and "Z" is appended, so that a form without a zone is read
  // as UTC.
  utc += 'Z';
  if (auto c = ParsujRFC3339(utc)) return c->Lokalne();
  return std::nullopt;
}

Vysledok<StranaHovorov3CX> CitajStranu3CX(std::string_view telo, int extMaxLen,
                                          const std::map<std::string, std::string>& trunkNames) {
  auto precitane = CitajJSON(telo);
  if (!precitane || !precitane->is_object()) return Zlyhanie("odpoveď nie je objekt JSON");
  const json& j = *precitane;
  auto v = j.find("value");
  if (v == j.end() || !v->is_array()) return Zlyhanie("odpoveď nemá zoznam \"value\"");
  StranaHovorov3CX s;
  s.riadkov = v->size();
  s.hovory.reserve(v->size());
  for (const json& r : *v) {
    Riadok x;
    // A single mistyped row rejects the whole page.
    if (!CitajRiadok(r, x)) return Zlyhanie("riadok záznamu hovorov má pole iného typu");
    auto start = trojcxCas(x.start);
    // A row whose start cannot be read is skipped, but it still counts in riadkov.
    if (!start) continue;
    s.hovory.push_back(naCall(x, *start, extMaxLen, trunkNames));
  }
  return s;
}

namespace {

bool CitajPravidlo(const json& o, Pravidlo3CX& p) {
  if (!o.is_object()) return false;
  if (!PoleJSON(o, "Id", p.Id) || !PoleJSON(o, "Name", p.Name) || !PoleJSON(o, "Prefix", p.Prefix) ||
      !PoleJSON(o, "Priority", p.Priority) || !PoleJSON(o, "NumberLengthRanges", p.NumberLengthRanges) ||
      !PoleJSON(o, "EmergencyRule", p.EmergencyRule)) {
    return false;
  }
  // Both lists are optional; when present they must be arrays of objects, and their entries are
  // appended to the rule.
  if (auto r = o.find("DNRanges"); r != o.end() && !r->is_null()) {
    if (!r->is_array()) return false;
    for (const json& x : *r) {
      DnRozsah3CX d;
      if (!x.is_object() || !PoleJSON(x, "From", d.From) || !PoleJSON(x, "To", d.To)) return false;
      p.DNRanges.push_back(std::move(d));
    }
  }
  if (auto r = o.find("Routes"); r != o.end() && !r->is_null()) {
    if (!r->is_array()) return false;
    for (const json& x : *r) {
      Trasa3CX t;
      std::int64_t id = 0;
      if (!x.is_object() || !PoleJSON(x, "TrunkName", t.TrunkName)) return false;
      // TrunkId stays unset when it is missing or null.
      if (auto i = x.find("TrunkId"); i != x.end() && !i->is_null()) {
        if (!PoleJSON(x, "TrunkId", id)) return false;
        t.TrunkId = id;
      }
      p.Routes.push_back(std::move(t));
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<Pravidlo3CX>> CitajPravidla3CX(const json& o) {
  if (!o.is_object()) return std::nullopt;
  auto v = o.find("value");
  if (v == o.end() || !v->is_array()) return std::nullopt;
  std::vector<Pravidlo3CX> p(v->size());
  for (std::size_t i = 0; i < v->size(); ++i) {
    // One malformed rule voids the whole list.
    if (!CitajPravidlo((*v)[i], p[i])) return std::nullopt;
  }
  return p;
}

}  // namespace brevlin
