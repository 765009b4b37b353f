#pragma once
// Helpers of the incident and blocking tests: a guard whose incident step
// the test drives with hits it builds, a real SMTP server that receives the
// mails, and a fake blocker that records what the guard asks of the PBX.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "billing/smtp_pomocky.h"
#include "billing/sprava_pomocky.h"
#include "fraud_pomocky.h"
#include "pomocky_logu.h"
#include "security/fraud.h"

namespace brevlin::test {

// The guard with its protected steps open to the test.
class TestovaciStrazca : public StrazcaPodvodov {
public:
  using StrazcaPodvodov::posta;
  using StrazcaPodvodov::spracujIncident;
  using StrazcaPodvodov::StrazcaPodvodov;
  // One pass of the rule: a hit of the calls, or none when they are empty;
  // then what it put into the outbox is sent, as the program's mail task
  // would.
  Hotovo Krok(const FraudPravidlo& p, const std::vector<Call>& hovory, const Cas& teraz, std::string popis = "") {
    Hotovo r;
    if (hovory.empty()) {
      r = spracujIncident(p, nullptr, teraz);
    } else {
      zasahPravidla z;
      z.hovory = hovory;
      z.popis = std::move(popis);
      r = spracujIncident(p, &z, teraz);
    }
    posta().Vybav();
    return r;
  }
  // One evaluation pass, then the outbox sent.
  Hotovo Prechod(const Cas& teraz) {
    Hotovo r = Vyhodnot(teraz);
    posta().Vybav();
    return r;
  }
};

inline FraudPravidlo Pravidlo(const std::string& kod, bool blokovat = false) {
  for (auto p : PredvolenePravidla()) {
    if (p.Kod == kod) {
      p.Blokovat = blokovat;
      return p;
    }
  }
  return {};
}

// The configuration of a test: the built-in risky list, alerts to one address.
inline Config KonfiguraciaIncidentu(const FraudStore& s, const std::string& jazyk = "en") {
  Config cfg = defaultConfig();
  cfg.Pricelist = s.priecinok() + "/cenniky/sk_vzor.csv";
  cfg.Language = jazyk;
  cfg.Listen = "127.0.0.1:8088";
  cfg.Bezpecnost.Email = "bezpecnost@firma.sk";
  return cfg;
}

inline void PoslatNa(Config& cfg, int port) {
  cfg.SMTP.Host = "127.0.0.1";
  cfg.SMTP.Port = port;
  cfg.SMTP.Zabezpecenie = "none";
  cfg.SMTP.From = "brevlin@firma.sk";
}

// What an incident test stands on: a fraud store, a real SMTP server and a
// configuration (`konfiguracia` of the store) that mails to that server. The
// test checks the server's port, changes `cfg` as its case needs and then
// makes its guard from `s` and `cfg`.
struct ProstredieStraze {
  explicit ProstredieStraze(const std::function<Config(const FraudStore&)>& konfiguracia =
                                [](const FraudStore& s) { return KonfiguraciaIncidentu(s); })
      : cfg(konfiguracia(s)) {
    PoslatNa(cfg, server.port());
  }

  Certifikat cert;
  TestovaciSMTPServer server{{.mod = "plain"}, cert};
  FraudStore s;
  Config cfg;
};

// The messages the server has accepted so far, decoded.
inline std::vector<PrijataSprava> Prijate(const TestovaciSMTPServer& server) {
  std::vector<PrijataSprava> o;
  for (const auto& u : Druhu(server.Udalosti(), "sprava")) o.push_back(Rozober(u));
  return o;
}

// A blocker standing in for the PBX: extensions with their ids and state,
// every call recorded, failures on demand.
class FalosnyBlokovac : public BlokovacKlapiek {
public:
  struct Klapka {
    int id = 0;
    bool vypnuta = false;
  };
  std::map<std::string, Klapka> klapky;
  std::optional<std::string> chybaStavu, chybaBlokovania, chybaOdblokovania;
  std::vector<std::string> volania;  // "stav 101", "blok 7", "odblok 7"

  Vysledok<StavKlapkyPBX> StavKlapky(const std::string& ext) override {
    volania.push_back("stav " + ext);
    if (chybaStavu) return Zlyhanie(Chyba(*chybaStavu));
    auto& k = klapky[ext];
    if (k.id == 0) k.id = 100 + static_cast<int>(klapky.size());
    return StavKlapkyPBX{k.id, k.vypnuta};
  }
  Hotovo NastavBlokovanie(int id, bool zablokovat) override {
    volania.push_back((zablokovat ? "blok " : "odblok ") + std::to_string(id));
    if (zablokovat && chybaBlokovania) return Zlyhanie(Chyba(*chybaBlokovania));
    if (!zablokovat && chybaOdblokovania) return Zlyhanie(Chyba(*chybaOdblokovania));
    for (auto& [ext, k] : klapky) {
      if (k.id == id) k.vypnuta = zablokovat;
    }
    return {};
  }
};

}  // namespace brevlin::test
