/*
 * Keeps month costs in a short vector under one mutex; a lookup scans it for the exact range and
 * mark, and storing replaces that range's entry unless a later mark already holds it.
 */
#include "web/ceny_mesiacov.h"

#include <algorithm>

namespace brevlin {

namespace {
constexpr std::size_t kNajviacMesiacov = 24;
}  // namespace

std::optional<double> CenyMesiacov::Najdi(const Cas& od, const Cas& po, std::uint64_t znacka) const {
  std::lock_guard<std::mutex> zamok(mu_);
  for (const Zaznam& z : zaznamy_) {
    if (z.od == od && z.po == po && z.znacka == znacka) return z.cena;
  }
  return std::nullopt;
}

void CenyMesiacov::Uloz(const Cas& od, const Cas& po, std::uint64_t znacka, double cena) {
  std::lock_guard<std::mutex> zamok(mu_);
  // Marks only grow: of two answers that overlapped, the later mark's cost
  // stays.
  for (const Zaznam& z : zaznamy_) {
    if (z.od == od && z.po == po && z.znacka > znacka) return;
  }
  std::erase_if(zaznamy_, [&](const Zaznam& z) { return z.od == od && z.po == po; });
  // At 24 entries the front one, the oldest stored, is dropped before the new one goes to the
  // back.
  if (zaznamy_.size() >= kNajviacMesiacov) zaznamy_.erase(zaznamy_.begin());
  zaznamy_.push_back({od, po, znacka, cena});
}

}  // namespace brevlin
