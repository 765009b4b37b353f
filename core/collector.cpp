#include "core/collector.h"

#include <fmt/format.h>

namespace brevlin {

bool JePushUstredna(std::string_view t) {
  return t == "3cx-cdr" || t == "threecx-cdr" || t == "smdr" || t == "avaya" || t == "alcatel" || t == "panasonic";
}

void ZatvorKolektor(Collector* c) {
  if (auto* z = dynamic_cast<zatvoritelny*>(c)) (void)z->Close();
}

Chyba ChybaSPrestavkou::Nova(Chyba err, std::chrono::milliseconds prestavka) {
  std::string text = err.text();
  return Chyba::SDetailom(std::move(text), ChybaSPrestavkou{prestavka}, std::move(err));
}

std::chrono::milliseconds PrestavkaPoChybe(const Chyba& err, std::chrono::milliseconds pauza) {
  if (const auto* p = err.Detail<ChybaSPrestavkou>(); p != nullptr && p->Prestavka > pauza) return p->Prestavka;
  return pauza;
}

std::string trvanieTextom(std::chrono::milliseconds d) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  if (s < 60) return fmt::format("{} s", s);
  return fmt::format("{} min", s / 60);
}

}  // namespace brevlin
