#include "pbx/prenos/surovy_log.h"

#include <cstdint>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "base/cas.h"
#include "base/retazce.h"
#include "base/subory.h"

namespace brevlin {

namespace {

struct DenLogu {
  int rok = 0, mesiac = 0, den = 0;
  std::uint64_t zapisanych = 0;  // bytes written this day
  std::uint64_t vynechanychRiadkov = 0, vynechanychBajtov = 0;
};

std::mutex& MuLogu() {
  static std::mutex mu;
  return mu;
}

std::map<std::string, DenLogu>& Dni() {
  static std::map<std::string, DenLogu> dni;
  return dni;
}

void Zapis(const std::string& cesta, const std::string& text) {
  auto f = OtvorenySubor::Otvor(cesta, OtvorenySubor::Rezim::Pripojenie, 0600);
  if (f) (void)f->ZapisVsetko(text);
}

void PridajEscapovane(std::string& z, std::string_view riadok) {
  for (char c : riadok) {
    if (RiadiaciZnak(c) && c != '\t') {
      z += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
    } else {
      z += c;
    }
  }
}

}  // namespace

void zapisSurovyRiadok(const std::string& cesta, std::string_view riadok, std::size_t denneNajviac) {
  if (cesta.empty()) return;
  Datum d = Cas::Teraz().Rozloz();
  std::string cas =
      fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}\t", d.rok, d.mesiac, d.den, d.hodina, d.minuta, d.sekunda);
  std::string zaznam = cas;
  PridajEscapovane(zaznam, riadok);
  zaznam += '\n';

  std::lock_guard z(MuLogu());
  DenLogu& den = Dni()[cesta];
  std::string text;
  if (den.rok != d.rok || den.mesiac != d.mesiac || den.den != d.den) {
    if (den.vynechanychRiadkov > 0) {
      text =
          cas + fmt::format("--- {:04}-{:02}-{:02}: vynechanych {} riadkov ({} bajtov) nad denny limit {} bajtov\n",
                            den.rok, den.mesiac, den.den, den.vynechanychRiadkov, den.vynechanychBajtov, denneNajviac);
    }
    den = DenLogu{d.rok, d.mesiac, d.den};
  }
  if (den.zapisanych + zaznam.size() > denneNajviac) {
    if (den.vynechanychRiadkov++ == 0) {
      text += cas + fmt::format("--- denny limit {} bajtov dosiahnuty, dalsie riadky dnes vynechavam\n", denneNajviac);
    }
    den.vynechanychBajtov += riadok.size();
  } else {
    den.zapisanych += zaznam.size();
    text += zaznam;
  }
  if (!text.empty()) Zapis(cesta, text);
}

}  // namespace brevlin
