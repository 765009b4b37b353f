#include "billing/zostavy.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/retazce.h"
#include "billing/fakturacia.h"
#include "billing/posta.h"
#include "core/i18n.h"
#include "core/log.h"

namespace brevlin {

namespace {

constexpr const char* kPoslednaZostava = "posledna_zostava";
constexpr const char* kTypCSV = "text/csv; charset=utf-8";

// The call list attachment reads the whole period; the limit is only a
// guard.
constexpr std::int64_t kNajviacHovorov = 1'000'000;

// The calls of a period as the reports and the limit check count them:
// deleted legs left out, the legs of an incoming call that share a linked id
// counted as one call, outgoing legs each on its own. The allocation and the
// call list both read this one filter.
CallFilter FilterObdobia(const Cas& od, const Cas& po) {
  CallFilter f;
  f.From = od;
  f.To = po;
  f.Limit = kNajviacHovorov;
  f.Zoskupit = true;
  f.ZoskupitPrepojene = false;
  return f;
}

// The calls of the period in a list, for the attachment that lists them.
[[nodiscard]] Vysledok<std::vector<Call>> HovoryObdobia(Store& store, const Cas& od, const Cas& po) {
  StranaHovorov s = store.QueryCalls(FilterObdobia(od, po));
  if (s.chyba) return Zlyhanie(*s.chyba);
  return std::move(s.hodnota.hovory);
}

// The last day of a half-open range, as a person names the period.
Cas PoslednyDen(const Cas& po) { return po.Lokalne().PridajDni(-1); }

}  // namespace

Vysledok<Rozuctovanie> RozuctovanieObdobia(Store& store, const Config& cfg, const ExtNameStore& names, const Cas& od,
                                           const Cas& po) {
  const CallFilter f = FilterObdobia(od, po);
  ZberRozuctovania zber(cfg, names);
  const CastRozuctovania cast{f.From, f.To, f.Zoskupit, f.ZoskupitPrepojene, &zber};
  if (auto h = store.Rozuctuj(f, {&cast, 1}); !h) return Zlyhanie(h.error());
  return zber.Vysledok();
}

std::vector<std::string> Nezname(const std::vector<std::string>& zvolene) {
  std::vector<std::string> o;
  for (const auto& z : zvolene) {
    std::string meno(Orez(z));
    if (meno.empty()) continue;
    bool znama = false;
    for (const auto& n : ZnameZostavy) znama = znama || RovnakeBezVelkosti(meno, n);
    if (!znama) o.push_back(std::move(meno));
  }
  return o;
}

ObdobieZostavy uzavreteObdobie(const Config& cfg, const Cas& teraz) {
  const Cas lokalne = teraz.Lokalne();
  if (MaleAscii(cfg.Zostavy.Kedy) == "tyzdenne") {
    const Datum d = lokalne.Rozloz();
    // A Monday without a pass (the program stopped all day) is not made up.
    if (DenVTyzdni(d) != 0) return {};
    const Cas po = Cas::ZLokalnehoDatumu(Datum{d.rok, d.mesiac, d.den, 0, 0, 0});
    const Cas od = po.PridajDni(-7);
    return {od, po, "t:" + FormatujDatumISO(od)};
  }
  const Cas po = ZuctovacieObdobiePre(lokalne, cfg.BillingStartDay).Od.Lokalne();
  // The period that ends where the current one starts.
  const Cas od = ZuctovacieObdobiePre(po.PridajSekundy(-1), cfg.BillingStartDay).Od.Lokalne();
  return {od, po, "m:" + FormatujDatumISO(od)};
}

Hotovo PosliZostavu(const PodkladyZostavy& p, const Config& cfg, const Cas& od, const Cas& po) {
  const Prekladac t = NovyPrekladac(PlatnyJazyk(cfg.Language));
  const std::string mena = t.Mena(cfg.Currency);

  // Names are compared exactly: only those written in lower case attach a
  // file, and a name listed twice attaches it twice.
  std::vector<std::string> zvolene = cfg.Zostavy.Zostavy;
  if (zvolene.empty()) zvolene = {"klapky"};
  auto rozuctovanie = RozuctovanieObdobia(p.store, cfg, p.names, od, po);
  if (!rozuctovanie) return Zlyhanie(rozuctovanie.error());
  const Rozuctovanie& r = *rozuctovanie;
  // Only the attachment that lists the calls holds them, read once however
  // often it is named.
  std::optional<std::vector<Call>> hovory;
  if (std::find(zvolene.begin(), zvolene.end(), "hovory") != zvolene.end()) {
    auto h = HovoryObdobia(p.store, od, po);
    if (!h) return Zlyhanie(h.error());
    DoplnPredaj(*h, cfg, p.names);
    hovory = std::move(*h);
  }

  const std::string obdobie = FormatujDatumSK(od.Lokalne()) + " – " + FormatujDatumSK(PoslednyDen(po));
  const std::string predmet = t.T("zostava.predmet", obdobie);

  auto suma = [&](const char* kluc, double v) { return t.T(kluc) + ": " + t.Cislo(v, 2) + " " + mena; };
  std::vector<std::string> riadky = {
      t.T("zostava.uvod", obdobie),
      "",
      t.T("zostava.hovorov") + ": " + std::to_string(r.Hovorov),
      suma("suhrn.prevolane", r.Hovorne),
      suma("suhrn.spolu", r.SpoluSDPH),
      suma("suhrn.sukromne_spolu", r.Sukromne),
  };
  if (r.PredajZapnuty) riadky.push_back(suma("predaj.uctovane_spolu", r.PredajSpoluSDPH));
  riadky.push_back("");
  riadky.push_back(t.T("zostava.paticka"));
  const std::string telo = Spoj(riadky, "\r\n");

  const std::string datum = FormatujDatumBezOddelovacov(od.Lokalne());
  std::vector<Priloha> prilohy;
  for (const auto& meno : zvolene) {
    std::string obsah;
    if (meno == "klapky") {
      obsah = csvKlapky(r, t, mena);
    } else if (meno == "skupiny") {
      obsah = csvSkupiny(r, t, mena);
    } else if (meno == "sukromne") {
      obsah = csvSukromne(r, t, mena);
    } else if (meno == "hovory") {
      obsah = csvHovory(*hovory, p.names, p.sukromie, t, mena, r.PredajZapnuty);
    } else {
      continue;
    }
    prilohy.push_back({meno + "_" + datum + ".csv", kTypCSV, std::move(obsah)});
  }

  return Posli(cfg.SMTP, cfg.Zostavy.Prijemcovia, predmet, telo, prilohy, p.zastavenie);
}

namespace {

// Stores a "sent" mark; one the store refuses stays in `odoslane`, is logged
// and is the error (with the detail ZnackaNezapisana).
[[nodiscard]] Hotovo ZapisZnacku(Store& store, std::set<std::string>* odoslane, const std::string& kluc,
                                 const std::string& hodnota, const std::string& co) {
  auto z = store.SetState(kluc, hodnota);
  if (z) {
    if (odoslane != nullptr) odoslane->erase(kluc + "=" + hodnota);
    return {};
  }
  if (odoslane != nullptr) odoslane->insert(kluc + "=" + hodnota);
  Chyba c = Chyba::SDetailom(
      fmt::format(
          "{} je odoslane, ale zaznam o odoslani sa nepodarilo ulozit do databazy (po restarte sa posle znova): {}", co,
          z.error().text()),
      ZnackaNezapisana{}, z.error());
  Loguj("UPOZORNENIE: {}", c.text());
  return Zlyhanie(std::move(c));
}

bool OdoslaneVPamati(const std::set<std::string>* odoslane, const std::string& kluc, const std::string& hodnota) {
  return odoslane != nullptr && odoslane->count(kluc + "=" + hodnota) > 0;
}

}  // namespace

Hotovo skontrolujZostavy(const PodkladyZostavy& p, const Config& cfg, const Cas& teraz) {
  const ObdobieZostavy o = uzavreteObdobie(cfg, teraz);
  if (o.znacka.empty()) return {};
  const std::string co =
      fmt::format("zostava za obdobie {} - {}", FormatujDatumSK(o.od.Lokalne()), FormatujDatumSK(PoslednyDen(o.po)));
  // Sent in this run while the store refused its mark: only the mark is due.
  if (OdoslaneVPamati(p.odoslane, kPoslednaZostava, o.znacka)) {
    return ZapisZnacku(p.store, p.odoslane, kPoslednaZostava, o.znacka, co);
  }
  // A mark that cannot be read is no sign that the report never went out.
  auto posledna = p.store.GetState(kPoslednaZostava);
  if (!posledna) {
    return Zlyhanie(Chyba::Obal("zaznam o odoslanych zostavach sa nepodarilo precitat: " + posledna.error().text(),
                                posledna.error()));
  }
  if (*posledna == o.znacka) return {};
  if (auto h = PosliZostavu(p, cfg, o.od, o.po); !h) return h;
  Loguj("Zostava za obdobie {} - {} odoslana ({} prijemcov)", FormatujDatumSK(o.od.Lokalne()),
        FormatujDatumSK(PoslednyDen(o.po)), ocistiAdresy(cfg.Zostavy.Prijemcovia).size());
  return ZapisZnacku(p.store, p.odoslane, kPoslednaZostava, o.znacka, co);
}

Hotovo skontrolujLimity(Store& store, const Config& cfg, const ExtNameStore& names, const Cas& teraz,
                        std::set<std::string>* odoslane, std::stop_token zastavenie) {
  const ZuctovacieObdobie obdobie = ZuctovacieObdobiePre(teraz, cfg.BillingStartDay);
  auto rozuctovanie = RozuctovanieObdobia(store, cfg, names, obdobie.Od, obdobie.Do);
  if (!rozuctovanie) return Zlyhanie(rozuctovanie.error());
  const Rozuctovanie& r = *rozuctovanie;

  const Prekladac t = NovyPrekladac(PlatnyJazyk(cfg.Language));
  const std::string mena = t.Mena(cfg.Currency);
  const std::string zaciatok = FormatujDatumISO(obdobie.Od.Lokalne());

  std::vector<std::string> chyby;
  bool lenZnacky = true;  // every failure is a mark the store refused
  for (const ExtSummary& k : r.PrekroceneLimity) {
    // Past 100 % only the 100 % alert is due, even when the 80 % one never
    // went out.
    const int uroven = k.Cerpanie >= 100 ? 100 : 80;
    const std::string kluc = fmt::format("limit:{}:{}:{}", zaciatok, k.Ext, uroven);
    const std::string co = fmt::format("upozornenie na {} % limitu klapky {}", uroven, k.Ext);
    if (odoslane != nullptr) {
      auto it = odoslane->lower_bound(kluc + "=");
      if (it != odoslane->end() && ZacinaNa(*it, kluc + "=")) {
        const std::string hodnota = it->substr(kluc.size() + 1);
        if (auto z = ZapisZnacku(store, odoslane, kluc, hodnota, co); !z) chyby.push_back(z.error().text());
        continue;
      }
    }
    auto stav = store.GetState(kluc);
    if (!stav) {
      chyby.push_back("zaznam o odoslanych upozorneniach sa nepodarilo precitat: " + stav.error().text());
      return Zlyhanie(Chyba::Obal(Spoj(chyby, "; "), stav.error()));
    }
    if (!stav->empty()) continue;

    const std::string label = names.Label(k.Ext);
    const std::string predmet = t.T("limit.predmet", label, uroven);
    // A whole percentage, as the same integer type on every system.
    const std::int64_t percento = std::llround(k.Cerpanie);
    const std::string telo =
        Spoj({t.T("limit.telo", label, t.Cislo(k.Cost, 2) + " " + mena, t.Cislo(k.Limit, 2) + " " + mena, percento), "",
              t.T("zostava.paticka")},
             "\r\n");
    if (auto h = Posli(cfg.SMTP, cfg.Zostavy.Prijemcovia, predmet, telo, {}, zastavenie); !h) {
      chyby.push_back(h.error().text());
      lenZnacky = false;
      continue;
    }
    Loguj("Odoslane upozornenie: klapka {} prekrocila {} % limitu", k.Ext, uroven);
    if (auto z = ZapisZnacku(store, odoslane, kluc, FormatujRFC3339(teraz.Lokalne()), co); !z) {
      chyby.push_back(z.error().text());
    }
  }
  if (chyby.empty()) return {};
  if (lenZnacky) return Zlyhanie(Chyba::SDetailom(Spoj(chyby, "; "), ZnackaNezapisana{}, Chyba()));
  return Zlyhanie(Chyba(Spoj(chyby, "; ")));
}

PlanovacZostav::PlanovacZostav(ZdrojeZostav z) : z_(std::move(z)) {}

Cas PlanovacZostav::Teraz() const { return z_.hodiny ? z_.hodiny() : Cas::Teraz(); }

void PlanovacZostav::Priechod(std::stop_token zastavenie) {
  const Config cfg = z_.predaj ? z_.predaj->SPredajom(z_.cfg) : z_.cfg;
  if (!cfg.Zostavy.Zapnute || !Nastavena(cfg.SMTP)) return;
  const Cas teraz = Teraz();

  PodkladyZostavy p{*z_.store, *z_.names, z_.sukromie, &odoslane_, zastavenie};
  auto h = skontrolujZostavy(p, cfg, teraz);
  // What the stop cut short is no failure: it is simply not sent yet.
  if (zastavenie.stop_requested()) return;
  if (!h) {
    if (z_.stav) z_.stav->Chyba(h.error());
    // A refused mark was logged by the check.
    if (h.error().Detail<ZnackaNezapisana>() == nullptr) Loguj("Odoslanie zostavy zlyhalo: {}", h.error());
  } else if (z_.stav) {
    z_.stav->Uspech(static_cast<int>(ocistiAdresy(cfg.Zostavy.Prijemcovia).size()), teraz);
  }

  if (cfg.Zostavy.LimityMailom) {
    auto l = skontrolujLimity(*z_.store, cfg, *z_.names, teraz, &odoslane_, zastavenie);
    if (zastavenie.stop_requested()) return;
    if (!l) {
      if (z_.stav) z_.stav->Chyba(l.error());
      if (l.error().Detail<ZnackaNezapisana>() == nullptr)
        Loguj("Upozornenie na limit sa nepodarilo odoslat: {}", l.error());
    }
  }
}

void PlanovacZostav::Bez(std::stop_token stop) {
  // A fresh installation imports months of history in its first cycle; a
  // pass before it ends would mail a half-imported period and mark it sent.
  if (z_.prvyCyklus && !z_.prvyCyklus->Cakaj(stop)) return;
  std::mutex mu;
  std::condition_variable_any cv;
  while (!stop.stop_requested()) {
    Priechod(stop);
    std::unique_lock zamok(mu);
    cv.wait_for(zamok, stop, z_.interval, [] { return false; });
  }
}

std::jthread SpustiPlanovacZostav(ZdrojeZostav z) {
  const ZostavyConfig& zostavy = z.cfg.Zostavy;
  if (!zostavy.Zapnute) return {};
  if (!Nastavena(z.cfg.SMTP)) {
    Loguj("UPOZORNENIE: automaticke zostavy su zapnute, ale SMTP nie je nastavene - nic sa neposiela.");
    return {};
  }
  Loguj("Automaticke zostavy: {}, prijemcov {}", zostavy.Kedy, ocistiAdresy(zostavy.Prijemcovia).size());
  if (auto n = Nezname(zostavy.Zostavy); !n.empty()) {
    Loguj("UPOZORNENIE: neznama zostava v nastaveni: {} - posielaju sa len {}", Spoj(n, ", "),
          Spoj(ZnameZostavy, ", "));
  }
  return std::jthread([p = std::make_shared<PlanovacZostav>(std::move(z))](std::stop_token stop) { p->Bez(stop); });
}

}  // namespace brevlin
