#include "base/subory.h"

#include <utility>

namespace brevlin {

OtvorenySubor::OtvorenySubor(OtvorenySubor&& o) noexcept
    : h_(std::exchange(o.h_, kZiadny)), cesta_(std::move(o.cesta_)) {}

OtvorenySubor& OtvorenySubor::operator=(OtvorenySubor&& o) noexcept {
  if (this != &o) {
    (void)Zatvor();
    h_ = std::exchange(o.h_, kZiadny);
    cesta_ = std::move(o.cesta_);
  }
  return *this;
}

OtvorenySubor::~OtvorenySubor() { (void)Zatvor(); }

Vysledok<std::string> CitajCelySubor(const std::string& cesta) {
  auto f = OtvorenySubor::Otvor(cesta, OtvorenySubor::Rezim::Citanie);
  if (!f) return Zlyhanie(f.error());
  std::string out;
  char buf[65536];
  for (;;) {
    auto n = f->Citaj(buf, sizeof buf);
    if (!n) return Zlyhanie(n.error());
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

}  // namespace brevlin
