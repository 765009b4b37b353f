#include "core/zber.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <mutex>
#include <thread>

#include "core/import.h"
#include "core/log.h"

namespace brevlin {

namespace {

void PrerusKolektor(Collector* k) {
  if (auto* p = dynamic_cast<PrerusitelnyZber*>(k)) p->Prerus();
}

// The current guard blocks extensions through the collector, when it can.
void PriradBlokovac(const DrzitelZberu& d, const std::shared_ptr<Collector>& kolektor) {
  if (auto strazca = d.AktualnyStrazca()) {
    auto* b = dynamic_cast<BlokovacKlapiek*>(kolektor.get());
    strazca->NastavBlokovac(b != nullptr ? std::shared_ptr<BlokovacKlapiek>(kolektor, b) : nullptr);
  }
}

}  // namespace

ZberHovorov::ZberHovorov(ZdrojeZberu z) : z_(std::move(z)), cfg_(z_.cfg) {
  if (!z_.drzitel) z_.drzitel = std::make_shared<DrzitelZberu>();
  if (!z_.stav) z_.stav = std::make_shared<StavPripojenia>();
  // The wait also ends when a push collector's records arrive; without a
  // reload source nobody else gives this signal.
  if (!z_.prenastavenie) z_.prenastavenie = NovePrenastavenie();
}

ZberHovorov::~ZberHovorov() = default;

Cas ZberHovorov::Teraz() const { return z_.hodiny ? z_.hodiny() : Cas::Teraz(); }

std::chrono::milliseconds ZberHovorov::Pauza() const {
  // A poll of zero or less would hammer the PBX in a tight loop.
  int s = cfg_.PollSec > 0 ? cfg_.PollSec : 60;
  return std::chrono::seconds(s);
}

bool ZberHovorov::Importuj(Collector& k, std::chrono::milliseconds& pauza) {
  auto rating = z_.drzitel->AktualnaTarifikacia();
  VysledokImportu r = ImportCalls(*z_.store, k, rating.get(), cfg_, z_.sukromie.get(), &nevlozene_, Teraz());
  if (auto* p = dynamic_cast<PushKolektor*>(&k)) {
    // Calls kept back mean the store refused them, as does a store whose
    // file is not where it belongs; a failed fetch alone does not.
    p->UkladanieZlyhava((!nevlozene_.empty() || r.hodnota.bezUlozenia) && r.chyba ? r.chyba : std::nullopt);
  }
  z_.stav->Ukladanie(r.hodnota.bezUlozenia ? r.chyba : std::nullopt);
#if defined(__GLIBC__)
  // A fetch of a long history is freed by now, but the allocator keeps its
  // pages; a service that then idles for years gives them back.
  malloc_trim(0);
#endif
  if (r.chyba) {
    // The PBX is not what failed when the store's file is gone.
    if (!r.hodnota.bezUlozenia) z_.stav->Chyba(*r.chyba);
    pauza = PrestavkaPoChybe(*r.chyba, pauza);
    if (r.chyba->text() != poslednaChyba_) {
      poslednaChyba_ = r.chyba->text();
      if (r.hodnota.bezUlozenia) {
        Loguj("CHYBA: hovory sa neukladaju: {}", *r.chyba);
      } else {
        Loguj("Chyba pri importe CDR: {}", *r.chyba);
      }
    }
    bezUlozenia_ = r.hodnota.bezUlozenia;
    return false;
  }
  // The import itself says when the store's file is back.
  if (!poslednaChyba_.empty() && !bezUlozenia_) Loguj("Spojenie s ustrednou obnovene");
  poslednaChyba_.clear();
  bezUlozenia_ = false;
  z_.stav->Uspech(k.Name(), Teraz());
  if (r.hodnota.vlozenych > 0) Loguj("Importovanych {} novych hovorov", r.hodnota.vlozenych);
  // A first import of a long history is bounded by the fetches, not by the
  // poll: the rest of a capped fetch is read at once. Errors above keep
  // their pauses, and calls an insert error kept back stop the pass before
  // anything new is fetched.
  if (r.hodnota.pokracujeHned) pauza = std::chrono::milliseconds(0);
  HlasDohananie(r.hodnota);
  return !r.hodnota.orezany;
}

void ZberHovorov::HlasDohananie(const PrebehImportu& p) {
  if (!p.orezany) {
    if (dohana_) z_.stav->Dohana(std::nullopt);
    dohana_.reset();
    return;
  }
  if (!dohana_) dohana_ = StavPripojenia::Dohananie{p.od, p.od, 0};
  dohana_->ulozenych += p.vlozenych;
  if (p.dosiahnute > dohana_->dosiahnute) dohana_->dosiahnute = p.dosiahnute;
  z_.stav->Dohana(dohana_);
}

std::chrono::milliseconds ZberHovorov::Cyklus() {
  auto pauza = Pauza();
  auto kolektor = z_.drzitel->AktualnyKolektor();
  bool mame = true;
  if (!kolektor) {
    Vysledok<std::shared_ptr<Collector>> novy = nullptr;
    if (z_.NewCollector) novy = z_.NewCollector(cfg_, zastavenie_.get_token());
    if (novy && !*novy) novy = Zlyhanie("zber hovorov nema ziadnu ustrednu");
    if (!novy) {
      mame = false;
      z_.stav->Chyba(novy.error());
      pauza = PrestavkaPoChybe(novy.error(), pauza);
      if (novy.error().text() != poslednaChyba_) {
        poslednaChyba_ = novy.error().text();
        Loguj("Ustredna nie je dostupna: {} (skusam dalej o {})", novy.error(), trvanieTextom(pauza));
      }
    } else {
      kolektor = std::move(*novy);
      z_.drzitel->NastavKolektor(kolektor);
      // A stop that came while the collector was being made did not reach it.
      if (prerusene_) PrerusKolektor(kolektor.get());
      poslednaChyba_.clear();
      if (auto* p = dynamic_cast<PushKolektor*>(kolektor.get())) {
        p->NastavBudenie([budik = std::weak_ptr<Prenastavenie>(z_.prenastavenie)] {
          if (auto b = budik.lock()) b->Zobud();
        });
      }
      Loguj("Kolektor: {} - pripojene", kolektor->Name());
      PriradBlokovac(*z_.drzitel, kolektor);
    }
  }

  bool dohnany = false;
  if (mame) {
    if (auto* v = dynamic_cast<VypadokZberu*>(kolektor.get())) {
      Vypadok p = v->PoslednyVypadok();
      if (p.bol) z_.stav->Vypadok(p.od, p.do_);
    }
    dohnany = Importuj(*kolektor, pauza);
  }

  if (auto strazca = z_.drzitel->AktualnyStrazca()) {
    if (auto r = strazca->Vyhodnot(Teraz()); !r) Loguj("Bezpecnost: vyhodnotenie pravidiel zlyhalo: {}", r.error());
  }

  // The first report must not go out over a history still being read: the
  // event waits for a cycle whose import succeeded and was not cut at the
  // source's row limit. A PBX that cannot be reached holds it back.
  if (dohnany && !prvyHotovy_) {
    prvyHotovy_ = true;
    if (z_.prvyCyklus) z_.prvyCyklus->Oznam();
  }
  return pauza;
}

bool ZberHovorov::Cakaj(std::chrono::milliseconds pauza, std::stop_token stop) {
  if (!z_.prenastavenie->Vezmi(pauza, stop)) return false;
  Prenacitaj();
  return true;
}

void ZberHovorov::VyprazdniPush() {
  auto kolektor = z_.drzitel->AktualnyKolektor();
  if (auto* p = dynamic_cast<PushKolektor*>(kolektor.get())) {
    p->ZastavPrijem();
    auto pauza = Pauza();
    Importuj(*kolektor, pauza);
  }
}

void ZberHovorov::ZatvorKolektorZberu() {
  auto kolektor = z_.drzitel->NastavKolektor(nullptr);
  if (!kolektor) return;
  // A web request may still be using it (an unblock through the old guard):
  // it finishes before the collector closes under it.
  auto koniec = std::chrono::steady_clock::now() + z_.cakanieNaUvolnenie;
  while (kolektor.use_count() > 1 && std::chrono::steady_clock::now() < koniec) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ZatvorKolektor(kolektor.get());
}

void ZberHovorov::Prenacitaj() {
  auto n = PrenacitajConfig(z_.cfgPath);
  if (n.chyba) {
    Loguj("Nove nastavenie sa nepodarilo nacitat: {} - pokracujem s povodnym", *n.chyba);
    return;
  }
  // A push collector whose settings stay goes on as it is, its connections
  // and listener open.
  auto kolektor = z_.drzitel->AktualnyKolektor();
  auto* push = dynamic_cast<PushKolektor*>(kolektor.get());
  const bool ponechany = push != nullptr && push->ZostavaPri(n.hodnota);
  // What a push collector still holds arrived under the old settings and is
  // stored with them, before anything is replaced.
  if (ponechany) {
    auto pauza = Pauza();
    Importuj(*kolektor, pauza);
  } else {
    kolektor.reset();
    VyprazdniPush();
  }
  if (z_.NewTrunkRating) {
    auto r = z_.NewTrunkRating(n.hodnota);
    if (!r) {
      Loguj("Nove cenniky liniek sa nepodarilo nacitat: {} - pokracujem s povodnymi", r.error());
      if (z_.cenniky) z_.cenniky->Linky(r.error());
    } else {
      z_.drzitel->NastavTarifikaciu(std::move(*r));
      if (z_.cenniky) z_.cenniky->Linky(std::nullopt, LinkySVlastnymCennikom(n.hodnota));
    }
  }
  cfg_ = n.hodnota;
  // The new guard gets its blocker when the next collector is made; the old
  // one lets go of the collector that is about to close.
  auto stary = z_.drzitel->AktualnyStrazca();
  if (z_.NovyStrazcaPodvodov) {
    z_.drzitel->NastavStrazcu(z_.NovyStrazcaPodvodov(*z_.store, cfg_, z_.names, z_.drzitel->AktualnaTarifikacia()));
  }
  if (stary) stary->NastavBlokovac(nullptr);
  poslednaChyba_.clear();
  if (ponechany) {
    PriradBlokovac(*z_.drzitel, kolektor);
    Loguj("Nastavenie sa zmenilo - spojenie s ustrednou ostava, jeho nastavenie je rovnake ({})", cfg_.PBXType);
    return;
  }
  ZatvorKolektorZberu();
  Loguj("Nastavenie sa zmenilo - pripajam sa na ustredna znova ({})", cfg_.PBXType);
}

void ZberHovorov::Zastav() {
  VyprazdniPush();
  if (auto s = z_.drzitel->AktualnyStrazca()) s->NastavBlokovac(nullptr);
  ZatvorKolektorZberu();
}

void ZberHovorov::Prerus() {
  prerusene_ = true;
  zastavenie_.request_stop();
  PrerusKolektor(z_.drzitel->AktualnyKolektor().get());
}

void ZberHovorov::Bez(std::stop_token stop) {
  // A stop must not wait for a PBX that hangs in the middle of a reply.
  std::stop_callback prerus(stop, [this] { Prerus(); });
  while (!stop.stop_requested()) {
    auto pauza = Cyklus();
    Cakaj(pauza, stop);
  }
  Zastav();
}

}  // namespace brevlin
