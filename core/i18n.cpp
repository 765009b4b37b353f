#include "core/i18n.h"

#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "base/cesty.h"
#include "base/retazce.h"
#include "core/citanie_json.h"
#include "jazyky_subory.h"

namespace brevlin {

namespace {

// The built-in languages come first, in this order; others follow by code.
const char* const kPoradieJazykov[] = {"sk", "en", "cs", "pl", "hu", "de"};

Jazyk PseudoJazyk() { return Jazyk{kPseudoJazyk, "##pseudo##", "sk-SK", "EUR", true}; }

}  // namespace

nlohmann::ordered_json JazykJSON(const Jazyk& j) {
  nlohmann::ordered_json o;
  o["kod"] = j.Kod;
  o["nazov"] = j.Nazov;
  o["locale"] = j.Locale;
  o["mena"] = j.Mena;
  o["draft"] = j.Draft;
  return o;
}

std::string NahradZastupne(std::string_view text, const std::vector<std::string>& argumenty) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '{') {
      // "{<index>}" with a decimal index written without leading zeros.
      std::size_t j = i + 1;
      while (j < text.size() && j - i <= 9 && text[j] >= '0' && text[j] <= '9') ++j;
      bool cislo = j > i + 1 && j < text.size() && text[j] == '}' && !(text[i + 1] == '0' && j > i + 2);
      if (cislo) {
        std::size_t index = 0;
        for (std::size_t k = i + 1; k < j; ++k) index = index * 10 + static_cast<std::size_t>(text[k] - '0');
        if (index < argumenty.size()) {
          out += argumenty[index];
          i = j + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

namespace {

// One language file: a JSON object of texts.
Vysledok<std::map<std::string, std::string, std::less<>>> CitajTexty(const std::string& meno, std::string_view obsah) {
  auto precitane = CitajJSON(obsah);
  if (!precitane) return Zlyhanie("preklad {} je pokazeny: {}", meno, precitane.error().text());
  const nlohmann::json& j = *precitane;
  if (!j.is_object()) return Zlyhanie("preklad {} je pokazeny: nie je to objekt textov", meno);
  std::map<std::string, std::string, std::less<>> texty;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!it.value().is_string()) {
      return Zlyhanie("preklad {} je pokazeny: hodnota kluca {} nie je text", meno, Citat(it.key()));
    }
    texty.emplace(it.key(), it.value().get<std::string>());
  }
  return texty;
}

// "sk" of "sk.json" and of "linux/sk.json".
std::string KodSuboru(const std::string& meno) {
  std::string m(MenoZaLomkou(meno));
  return m.substr(0, m.size() - 5);
}

}  // namespace

Vysledok<TabulkaJazykov> TabulkaJazykov::Nacitaj(const std::vector<std::pair<std::string, std::string_view>>& subory) {
  TabulkaJazykov t;
  for (const auto& [meno, obsah] : subory) {
    if (!KonciNa(meno, ".json") || meno.find('/') != std::string::npos) continue;
    auto texty = CitajTexty(meno, obsah);
    if (!texty) return tl::unexpected(texty.error());
    Zaznam& z = t.jazyky_[KodSuboru(meno)];
    z.info.Kod = KodSuboru(meno);
    z.texty = std::move(*texty);
  }
  // An overlay only rewords texts its language already has, so every
  // system's build shows the same keys.
  for (const auto& [meno, obsah] : subory) {
    if (!KonciNa(meno, ".json") || meno.find('/') == std::string::npos) continue;
    auto texty = CitajTexty(meno, obsah);
    if (!texty) return tl::unexpected(texty.error());
    std::string kod = KodSuboru(meno);
    auto j = t.jazyky_.find(kod);
    if (j == t.jazyky_.end()) return Zlyhanie("preklad {} je pokazeny: jazyk {} nie je nacitany", meno, kod);
    for (auto& [kluc, text] : *texty) {
      auto k = j->second.texty.find(kluc);
      if (k == j->second.texty.end()) {
        return Zlyhanie("preklad {} je pokazeny: kluc {} nie je v {}.json", meno, Citat(kluc), kod);
      }
      k->second = std::move(text);
    }
  }
  for (auto& jazyk : t.jazyky_) {
    Zaznam& z = jazyk.second;
    auto pole = [&](const char* kluc) {
      auto f = z.texty.find(kluc);
      return f == z.texty.end() ? std::string() : f->second;
    };
    z.info.Nazov = pole("_jazyk");
    z.info.Locale = pole("_locale");
    z.info.Mena = pole("_mena");
    z.info.Draft = pole("_status") == "machine-draft";
  }
  return t;
}

std::string TabulkaJazykov::PlatnyJazyk(std::string_view kod) const {
  std::string k = MaleAscii(Orez(kod));
  if (k == kPseudoJazyk || jazyky_.count(k) != 0) return k;
  return "sk";
}

const std::string* TabulkaJazykov::Najdi(const std::string& kod, std::string_view kluc) const {
  for (const std::string& k : {kod, std::string("en"), std::string("sk")}) {
    auto j = jazyky_.find(k);
    if (j == jazyky_.end()) continue;
    auto t = j->second.texty.find(kluc);
    if (t != j->second.texty.end() && !t->second.empty()) return &t->second;
  }
  return nullptr;
}

bool TabulkaJazykov::MaText(std::string_view kod, std::string_view kluc) const {
  std::string k = PlatnyJazyk(kod);
  return Najdi(k == kPseudoJazyk ? std::string("sk") : k, kluc) != nullptr;
}

std::string TabulkaJazykov::Text(std::string_view kod, std::string_view kluc,
                                 const std::vector<std::string>& argumenty) const {
  std::string k = PlatnyJazyk(kod);
  std::string text;
  if (k == kPseudoJazyk) {
    const std::string* sk = Najdi("sk", kluc);
    text = sk ? "##" + *sk + "##" : std::string(kluc);
  } else {
    const std::string* t = Najdi(k, kluc);
    text = t ? *t : std::string(kluc);
  }
  return NahradZastupne(text, argumenty);
}

std::vector<Jazyk> TabulkaJazykov::DostupneJazyky() const {
  std::vector<Jazyk> v;
  for (const char* k : kPoradieJazykov) {
    if (auto j = jazyky_.find(std::string_view(k)); j != jazyky_.end()) v.push_back(j->second.info);
  }
  for (const auto& [kod, z] : jazyky_) {
    bool vstavany = false;
    for (const char* k : kPoradieJazykov) vstavany = vstavany || kod == k;
    if (!vstavany && kod != kPseudoJazyk) v.push_back(z.info);
  }
  return v;
}

Jazyk TabulkaJazykov::InfoJazyka(std::string_view kod) const {
  std::string k = PlatnyJazyk(kod);
  if (k == kPseudoJazyk) return PseudoJazyk();
  if (auto j = jazyky_.find(k); j != jazyky_.end()) return j->second.info;
  return Jazyk{"sk", "", "sk-SK", "EUR", false};
}

std::map<std::string, std::string> TabulkaJazykov::TextyPre(std::string_view kod) const {
  std::map<std::string, std::string> m;
  auto sk = jazyky_.find(std::string_view("sk"));
  if (sk == jazyky_.end()) return m;
  for (const auto& [kluc, text] : sk->second.texty) {
    if (ZacinaNa(kluc, "_")) continue;
    m.emplace(kluc, Text(kod, kluc, {}));
  }
  return m;
}

namespace {

struct Vstavane {
  TabulkaJazykov tabulka;
  Hotovo stav;
};

const Vstavane& NacitajVstavane() {
  static const Vstavane v = [] {
    Vstavane r;
    // lang/<code>.json are the languages; lang/<folder>/<code>.json the
    // wording of this system, which the build embeds for its own only.
    std::vector<std::pair<std::string, std::string_view>> subory;
    for (const std::string& cesta : jazyky_subory::Zoznam()) {
      if (!ZacinaNa(cesta, "lang/")) continue;
      std::string meno = cesta.substr(5);
      if (!KonciNa(meno, ".json")) continue;
      auto obsah = jazyky_subory::Najdi(cesta);
      if (!obsah) {
        r.stav = Zlyhanie("preklad {}: subor sa nenasiel", meno);
        return r;
      }
      subory.emplace_back(meno, *obsah);
    }
    auto t = TabulkaJazykov::Nacitaj(subory);
    if (!t) {
      r.stav = tl::unexpected(t.error());
      return r;
    }
    r.tabulka = std::move(*t);
    return r;
  }();
  return v;
}

}  // namespace

const TabulkaJazykov& VstavaneJazyky() { return NacitajVstavane().tabulka; }
const Hotovo& StavJazykov() { return NacitajVstavane().stav; }

std::string PlatnyJazyk(std::string_view kod) { return VstavaneJazyky().PlatnyJazyk(kod); }
std::vector<Jazyk> DostupneJazyky() { return VstavaneJazyky().DostupneJazyky(); }
Jazyk InfoJazyka(std::string_view kod) { return VstavaneJazyky().InfoJazyka(kod); }
std::map<std::string, std::string> TextyPre(std::string_view kod) { return VstavaneJazyky().TextyPre(kod); }

std::string RozlozenieDatumu::Formatuj(const Cas& c) const {
  if (c.JeNula()) return "";
  Datum d = c.Rozloz();
  if (poradie_ == Poradie::RokMesiacDen) {
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", d.rok, d.mesiac, d.den, d.hodina, d.minuta,
                       d.sekunda);
  }
  return fmt::format("{:02d}.{:02d}.{:04d} {:02d}:{:02d}:{:02d}", d.den, d.mesiac, d.rok, d.hodina, d.minuta,
                     d.sekunda);
}

std::string RozlozenieDatumu::FormatujDen(const Cas& c) const {
  if (c.JeNula()) return "";
  Datum d = c.Rozloz();
  if (poradie_ == Poradie::RokMesiacDen) return fmt::format("{:04d}-{:02d}-{:02d}", d.rok, d.mesiac, d.den);
  return fmt::format("{:02d}.{:02d}.{:04d}", d.den, d.mesiac, d.rok);
}

std::string Prekladac::KlucUstredne(std::string_view kluc, std::string_view druh) const {
  if (!druh.empty()) {
    std::string variant = std::string(kluc) + "." + std::string(druh);
    if (VstavaneJazyky().MaText(Kod, variant)) return variant;
  }
  return std::string(kluc);
}

std::string Prekladac::Mena(std::string_view nastavena) const {
  std::string_view m = Orez(nastavena);
  if (!m.empty()) return std::string(m);
  return InfoJazyka(Kod).Mena;
}

std::string Prekladac::Cislo(double hodnota, int desatinne) const {
  // std::to_chars is exact and independent of the C locale; fixed notation
  // of the largest double needs about 310 digits before the point.
  std::string buf(static_cast<std::size_t>(400 + (desatinne > 0 ? desatinne : 0)), '\0');
  std::to_chars_result r;
  if (desatinne < 0) {
    r = std::to_chars(buf.data(), buf.data() + buf.size(), hodnota, std::chars_format::fixed);
  } else {
    r = std::to_chars(buf.data(), buf.data() + buf.size(), hodnota, std::chars_format::fixed, desatinne);
  }
  if (r.ec != std::errc()) return fmt::format("{}", hodnota);
  buf.resize(static_cast<std::size_t>(r.ptr - buf.data()));
  if (auto b = buf.find('.'); b != std::string::npos) buf.replace(b, 1, DesatinnyOddelovac());
  return buf;
}

std::string Prekladac::DesatinnyOddelovac() const { return Kod == "en" ? "." : ","; }

RozlozenieDatumu Prekladac::FormatDatumu() const {
  return RozlozenieDatumu(Kod == "en" ? RozlozenieDatumu::Poradie::RokMesiacDen
                                      : RozlozenieDatumu::Poradie::DenMesiacRok);
}

Prekladac NovyPrekladac(std::string_view kod) {
  Prekladac p;
  p.Kod = PlatnyJazyk(kod);
  return p;
}

nlohmann::ordered_json JazykovyBalik(std::string_view kod, std::string_view nastavenaMena) {
  Prekladac p = NovyPrekladac(kod);
  Jazyk info = InfoJazyka(p.Kod);
  nlohmann::ordered_json o;
  o["kod"] = info.Kod;
  o["nazov"] = info.Nazov;
  o["locale"] = info.Locale;
  o["mena"] = p.Mena(nastavenaMena);
  o["draft"] = info.Draft;
  nlohmann::ordered_json jazyky = nlohmann::ordered_json::array();
  for (const Jazyk& j : DostupneJazyky()) jazyky.push_back(JazykJSON(j));
  o["jazyky"] = std::move(jazyky);
  nlohmann::ordered_json texty = nlohmann::ordered_json::object();
  for (auto& [kluc, text] : TextyPre(p.Kod)) texty[kluc] = std::move(text);
  o["texty"] = std::move(texty);
  return o;
}

}  // namespace brevlin
