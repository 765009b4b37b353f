#include "pbx/prenos/push_kolektor.h"

#include <algorithm>

#include "base/retazce.h"
#include "core/log.h"
#include "pbx/prenos/surovy_log.h"

namespace brevlin {

namespace {

// Every byte that starts no valid UTF-8 character becomes U+FFFD, so that
// every reader of the store can read what a line gave.
std::string PlatneUtf8(std::string_view s) {
  std::string v;
  v.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t zaciatok = i;
    if (DekodujUtf8(s, i) < 0) {
      v += "\xEF\xBF\xBD";
    } else {
      v.append(s.substr(zaciatok, i - zaciatok));
    }
  }
  return v;
}

// A peer that connects and closes over and over must not fill the daily log:
// past this many connection lines a minute its lines are counted instead.
constexpr int kHlasokZaMinutu = 20;
constexpr std::size_t kMaxHostovHlasok = 1000;

// The host of "ip:port" or "[ip]:port".
std::string_view HostAdresy(std::string_view adresa) {
  if (!adresa.empty() && adresa.front() == '[') {
    auto z = adresa.find(']');
    return z == std::string_view::npos ? adresa : adresa.substr(1, z - 1);
  }
  auto d = adresa.rfind(':');
  return d == std::string_view::npos ? adresa : adresa.substr(0, d);
}

}  // namespace

ZakladPushu::ZakladPushu(TextyPushu texty, SurovyLogPushu surovyLog, StavPushu::Hodiny hodiny)
    : texty_(texty), surovyLog_(std::move(surovyLog)), hodiny_(hodiny), stav_(maxFronta, std::move(hodiny)) {}

ZakladPushu::~ZakladPushu() { ZastavPrijem(); }

void ZakladPushu::SpustiPrijem(NastaveniePrijmu n) {
  server_ = n.server;
  port_ = n.port;
  prijem_ = std::make_unique<PrijemRiadkov>(std::move(n), static_cast<UdalostiPrijmu&>(*this));
}

std::chrono::steady_clock::time_point ZakladPushu::Teraz() const {
  return hodiny_ ? hodiny_() : std::chrono::steady_clock::now();
}

Vysledok<std::vector<Call>> ZakladPushu::Fetch(const Cas&) {
  auto v = stav_.Vyber();
  // A flood that ended is summed now, not at the next connection.
  HlasVynechane(hlasenia_.Uplynule(Teraz()));
  // Drops after the last warning are counted once the store takes calls again.
  if (auto z = stav_.NehlaseneZahodene()) HlasZahodene(*z);
  return v;
}

void ZakladPushu::NastavBudenie(std::function<void()> zobud) { stav_.NastavBudenie(std::move(zobud)); }

void ZakladPushu::UkladanieZlyhava(const std::optional<Chyba>& chyba) { stav_.UkladanieZlyhava(chyba); }

bool ZakladPushu::MaMiesto() { return stav_.MaMiesto(); }

void ZakladPushu::ZastavPrijem() {
  if (prijem_) prijem_->Zastav();
}

Hotovo ZakladPushu::Close() {
  ZastavPrijem();
  // What the last minute left out is told before the collector goes.
  HlasVynechane(hlasenia_.Uplynule(Teraz() + std::chrono::minutes(1)));
  return {};
}

Vypadok ZakladPushu::PoslednyVypadok() { return stav_.PoslednyVypadok(); }

void ZakladPushu::Zarad(Call c) {
  if (auto z = stav_.Zarad(std::move(c))) HlasZahodene(*z);
}

void ZakladPushu::HlasZahodene(const ZahodeneHovory& z) {
  std::string pricina =
      z.pricina ? "databaza hovory neprijima: " + *z.pricina : std::string("ukladanie do databazy nestiha prijem");
  Loguj("{}fronta hovorov je plna ({}), zahodenych {} najstarsich zaznamov (spolu {}) - {}", texty_.predpona, maxFronta,
        z.odPoslednej, z.spolu, pricina);
}

void ZakladPushu::Riadok(std::string_view prijaty) {
  std::string_view riadok = BezKoncovychMedzier(prijaty);
  if (riadok.empty()) return;
  if (surovyLog_.vsetkyRiadky) zapisSurovyRiadok(surovyLog_.cesta, "PRIJATE\t" + std::string(riadok));
  bool ascii = std::all_of(riadok.begin(), riadok.end(), [](char z) { return static_cast<unsigned char>(z) < 0x80; });
  if (!(ascii ? Rozober(riadok) : Rozober(PlatneUtf8(riadok)))) zapisSurovyRiadok(surovyLog_.cesta, riadok);
}

void ZakladPushu::Nedokonceny(std::string_view prijaty) {
  // A PBX that closes in the middle of a record has sent no call: a piece
  // parsed as one would be stored and priced, and block the whole record,
  // sent again, as a duplicate.
  std::string_view kus = BezKoncovychMedzier(prijaty);
  if (!kus.empty()) zapisSurovyRiadok(surovyLog_.cesta, kus);
}

bool ZakladPushu::PustiHlasku(const std::string& adresa, std::string& dodatok) {
  auto teraz = Teraz();
  if (hlasky_.size() >= kMaxHostovHlasok) {
    std::erase_if(hlasky_, [&](const auto& h) { return teraz - h.second.od >= std::chrono::minutes(1); });
    if (hlasky_.size() >= kMaxHostovHlasok) hlasky_.clear();
  }
  HlaskyHosta& h = hlasky_[std::string(HostAdresy(adresa))];
  if (h.zapisanych == 0 || teraz - h.od >= std::chrono::minutes(1)) {
    if (h.potlacenych > 0)
      dodatok = fmt::format(" (dalsich {} riadkov o spojeniach z tejto adresy vynechanych)", h.potlacenych);
    h = HlaskyHosta{teraz, 0, 0};
  }
  if (h.zapisanych >= kHlasokZaMinutu) {
    ++h.potlacenych;
    return false;
  }
  ++h.zapisanych;
  return true;
}

bool ZakladPushu::PustiZaPeera(std::string_view host) {
  RozpocetLogu::Vynechane v;
  bool pusti = hlasenia_.Zapisat(Teraz(), host, v);
  HlasVynechane(v);
  return pusti;
}

void ZakladPushu::HlasVynechane(const RozpocetLogu::Vynechane& v) {
  if (v.riadkov == 0) return;
  std::string adries = v.viacHostov ? fmt::format("viac ako {}", v.hostov) : std::to_string(v.hostov);
  Loguj("{}dalsich {} hlaseni o spojeniach z {} adries za minutu (nezapisane jednotlivo)", texty_.predpona, v.riadkov,
        adries);
}

void ZakladPushu::Otvorene(const std::string& adresa) {
  stav_.Otvorene();
  std::string dodatok;
  if (server_ && texty_.hlasSpojenia && PustiHlasku(adresa, dodatok) && PustiZaPeera(HostAdresy(adresa))) {
    Loguj("{}ustredna sa pripojila z {}{}", texty_.predpona, adresa, dodatok);
  }
}

void ZakladPushu::Zatvorene(const std::string& adresa, const std::optional<Chyba>& chyba) {
  stav_.Zatvorene();
  // A connection ended for a cause says so.
  if (chyba) {
    if (PustiZaPeera(HostAdresy(adresa))) Loguj("{}spojenie s {} zatvorene: {}", texty_.predpona, adresa, *chyba);
  } else if (std::string dodatok;
             server_ && texty_.hlasSpojenia && PustiHlasku(adresa, dodatok) && PustiZaPeera(HostAdresy(adresa))) {
    Loguj("{}ustredna {} spojenie zavrela{}", texty_.predpona, adresa, dodatok);
  }
}

void ZakladPushu::ChybaPokusu(DruhChyby druh, const std::string& adresa, const Chyba& pricina) {
  Chyba c;
  switch (druh) {
    case DruhChyby::Vytacanie: c = Chyba::Obal(fmt::format(texty_.vytacanie, adresa, pricina), pricina); break;
    case DruhChyby::Pocuvanie: c = Chyba::Obal(fmt::format(texty_.pocuvanie, int{port_}, pricina), pricina); break;
    case DruhChyby::Prijimanie: c = Chyba::Obal(fmt::format(texty_.prijimanie, pricina), pricina); break;
    case DruhChyby::Citanie: c = pricina; break;
  }
  stav_.Zlyhal(c.text());
}

void ZakladPushu::Odmietnute(const std::string& host, int pocet, const std::string& povolene) {
  if (!PustiZaPeera(host)) return;
  Loguj("{}odmietnute spojenie z {} ({}x za poslednu minutu; povolene: {})", texty_.predpona, host, pocet, povolene);
}

void ZakladPushu::NeprelozenyHost(const std::string& host, const Chyba& chyba) {
  Loguj("{}adresu ustredne {} sa nepodarilo prelozit: {}", texty_.predpona, Citat(host), chyba);
}

void ZakladPushu::NajstarsieZatvorene(const std::string& adresa, std::size_t max) {
  if (!PustiZaPeera(HostAdresy(adresa))) return;
  Loguj("{}spojeni je viac ako {}, zatvaram to, ktore najdlhsie neposlalo riadok ({})", texty_.predpona, max, adresa);
}

void ZakladPushu::UkonceneZastavenim(const std::string& adresa, bool ustrednaZavrela) {
  if (ustrednaZavrela) {
    Loguj("{}spojenie s {} ukoncene, ustredna ho zavrela po nasom konci - vsetko, co poslala, je prijate",
          texty_.predpona, adresa);
    return;
  }
  Loguj(
      "{}spojenie s {} ukoncene, ustredna ho sama nezavrela - zaznam, ktory poslala tesne pred zatvorenim alebo "
      "posle hned po nom, sa mohol stratit (ustredna ho znova neposiela)",
      texty_.predpona, adresa);
}

}  // namespace brevlin
