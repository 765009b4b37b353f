#pragma once
// Stand-ins for the import's and the loop's partners that are not the store:
// a collector that plays a script, a rating and privacy test with fixed
// rules, a fraud guard that counts, and the log captured line by line.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/retazce.h"
#include "core/collector.h"
#include "core/log.h"
#include "core/strazca.h"
#include "core/sukromie_rozhranie.h"
#include "core/tarifikacia.h"
#include "hovor.h"
#include "pomocky_logu.h"
#include "store/store.h"

namespace brevlin::test {

// What one Fetch gives: calls, or an error.
struct Davka {
  std::vector<Call> hovory;
  std::optional<Chyba> chyba;
  bool orezana = false;  // stopped at the source's row limit
};

// Plays its fetches in order; an exhausted script gives empty fetches.
class ScenarKolektor : public Collector, public zatvoritelny {
public:
  explicit ScenarKolektor(std::vector<Davka> davky, std::string meno = "Skusobna ustredna")
      : davky_(davky.begin(), davky.end()), meno_(std::move(meno)) {}

  Vysledok<std::vector<Call>> Fetch(const Cas& since) override {
    std::lock_guard z(mu_);
    od.push_back(since);
    orezany_ = false;
    if (davky_.empty()) return std::vector<Call>{};
    Davka d = std::move(davky_.front());
    davky_.pop_front();
    orezany_ = d.orezana;
    if (d.chyba) return Zlyhanie(*d.chyba);
    return d.hovory;
  }
  std::string Name() const override { return meno_; }
  bool PoslednyOrezany() const override { return orezany_; }
  Hotovo Close() override {
    ++zatvoreny;
    return Zlyhanie("zatvorenie zlyhalo");  // the loop ignores it
  }
  void Pridaj(Davka d) {
    std::lock_guard z(mu_);
    davky_.push_back(std::move(d));
  }
  std::size_t Volani() {
    std::lock_guard z(mu_);
    return od.size();
  }

  std::vector<Cas> od;  // the `since` of every Fetch
  std::atomic<int> zatvoreny{0};

private:
  std::mutex mu_;
  std::deque<Davka> davky_;
  std::string meno_;
  std::atomic<bool> orezany_{false};
};

// A push source: its queue goes out whole at every Fetch; it can be stopped.
class PushScenar : public ScenarKolektor, public PushKolektor, public VypadokZberu {
public:
  using ScenarKolektor::ScenarKolektor;
  void ZastavPrijem() override { ++zastaveny; }
  Vypadok PoslednyVypadok() override { return vypadok; }
  std::atomic<int> zastaveny{0};
  Vypadok vypadok;
};

class BlokujuciKolektor : public ScenarKolektor, public BlokovacKlapiek {
public:
  using ScenarKolektor::ScenarKolektor;
  Hotovo NastavBlokovanie(int, bool) override { return {}; }
  Vysledok<StavKlapkyPBX> StavKlapky(const std::string&) override { return StavKlapkyPBX{}; }
};

// Numbers beginning "+421" lose it for a leading zero; the price is 0.10 a
// call with the operator of the rating's name.
class SkusobnaTarifikacia : public Tarifikacia {
public:
  explicit SkusobnaTarifikacia(std::string nazov = "Skusobny operator") : nazov_(std::move(nazov)) {}
  void Normalizuj(std::string_view smer, std::string_view, std::string& src, std::string& dst) const override {
    std::string* cislo = smer == "in" ? &src : smer == "out" ? &dst : nullptr;
    if (cislo != nullptr && ZacinaNa(*cislo, "+421")) *cislo = "0" + cislo->substr(4);
  }
  Ocenenie Rate(std::string_view, std::string_view dst, std::int64_t) const override {
    ++ocenenych;
    return {"Mobil " + std::string(dst.substr(0, 4)), nazov_, 0.10};
  }
  mutable std::atomic<int> ocenenych{0};

private:
  std::string nazov_;
};

// Help lines: outside numbers (already normalised) beginning with a prefix.
class SkusobneLinky : public TestLinkyPomoci {
public:
  explicit SkusobneLinky(std::vector<std::string> predvolby) : predvolby_(std::move(predvolby)) {}
  bool LinkaPomoci(const Call& c, const Tarifikacia*) const override {
    const std::string& cislo = c.Direction == "in" ? c.Src : c.Dst;
    for (const auto& p : predvolby_) {
      if (ZacinaNa(cislo, p)) return true;
    }
    return false;
  }

private:
  std::vector<std::string> predvolby_;
};

class PocitajuciStrazca : public Strazca {
public:
  void NastavBlokovac(std::shared_ptr<BlokovacKlapiek> b) override {
    std::lock_guard z(mu_);
    blokovac = std::move(b);
    ++nastaveni;
  }
  Hotovo Vyhodnot(const Cas&) override {
    ++vyhodnoteni;
    if (chyba) return Zlyhanie(*chyba);
    return {};
  }
  int PocetRizikovych() const override { return 0; }
  std::string ZdrojRizikovych() const override { return "ziadny"; }
  std::shared_ptr<BlokovacKlapiek> Blokovac() {
    std::lock_guard z(mu_);
    return blokovac;
  }
  std::atomic<int> vyhodnoteni{0};
  std::atomic<int> nastaveni{0};
  std::optional<Chyba> chyba;

private:
  std::mutex mu_;
  std::shared_ptr<BlokovacKlapiek> blokovac;
};

// Makes the store refuse calls with this unique ID (a full disk, say), until
// removed: a TEMP trigger of the store's connection, which runs also while
// the store's own writes run none of the file's triggers.
inline void OdmietniHovor(Store& s, const std::string& uniqueId) {
  s.Pouzi([&](Spojenie& db) {
    auto r = db.Vykonaj("CREATE TEMP TRIGGER odmietni BEFORE INSERT ON calls WHEN NEW.unique_id = '" + uniqueId +
                        "' BEGIN SELECT RAISE(ABORT, 'disk je plny'); END");
    return r.has_value();
  });
}
inline void PrijmiVsetko(Store& s) {
  s.Pouzi([&](Spojenie& db) { return db.Vykonaj("DROP TRIGGER IF EXISTS odmietni").has_value(); });
}

inline std::int64_t PocetHovorov(Store& s) {
  CallFilter f;
  f.From = Cas::ZUnix(0, 0);
  f.To = Cas::ZUnix(4102444800, 0);  // 2100
  f.Limit = 1000;
  return s.QueryCalls(f).hodnota.spolu;
}

}  // namespace brevlin::test
