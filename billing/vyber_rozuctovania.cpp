#include "billing/vyber_rozuctovania.h"

namespace brevlin {

CallFilter CeleObdobie(const CallFilter& f) {
  CallFilter c = f;
  c.Ext.clear();
  c.Direction.clear();
  c.Trunk.clear();
  c.Search.clear();
  c.Sukromne.clear();
  c.Klapky.clear();
  c.BezKlapiek.clear();
  return c;
}

bool PotrebujeNazvy(const CallFilter& f) { return !f.Search.empty(); }

VyberRozuctovania::VyberRozuctovania(const CallFilter& f)
    : ext_(f.Ext),
      smer_(f.Direction),
      trunk_(f.Trunk),
      sukromne_(f.Sukromne == "1" || f.Sukromne == "0" ? f.Sukromne : std::string()),
      hladanie_(f.Search.empty() ? std::string() : "%" + f.Search + "%"),
      klapky_(f.Klapky.begin(), f.Klapky.end()),
      bezKlapiek_(f.BezKlapiek.begin(), f.BezKlapiek.end()) {
  const bool ine = !ext_.empty() || !smer_.empty() || !sukromne_.empty() || !hladanie_.empty() || !klapky_.empty() ||
                   !bezKlapiek_.empty();
  zuzuje_ = ine || !trunk_.empty();
  lenLinka_ = !trunk_.empty() && !ine;
}

bool VyberRozuctovania::Najdi(std::string_view text) const { return PodobneAkoLike(text, hladanie_); }

namespace {

char Male(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The bytes of the UTF-8 character that starts at `i`.
std::size_t DlzkaZnaku(std::string_view t, std::size_t i) {
  std::size_t n = 1;
  while (i + n < t.size() && (static_cast<unsigned char>(t[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

bool PodobneAkoLike(std::string_view text, std::string_view vzor) {
  // The greedy walk with one point to come back to: the last "%" and the
  // text position it has swallowed up to. Linear for a pattern with one run
  // of "%" at each end, as the search's is.
  std::size_t t = 0, v = 0;
  std::size_t hviezdaV = std::string_view::npos, hviezdaT = 0;
  while (t < text.size()) {
    if (v < vzor.size() && vzor[v] == '%') {
      hviezdaV = v++;
      hviezdaT = t;
    } else if (v < vzor.size() && vzor[v] == '_') {
      ++v;
      t += DlzkaZnaku(text, t);
    } else if (v < vzor.size() && Male(vzor[v]) == Male(text[t])) {
      ++v;
      ++t;
    } else if (hviezdaV != std::string_view::npos) {
      v = hviezdaV + 1;
      hviezdaT += DlzkaZnaku(text, hviezdaT);
      t = hviezdaT;
    } else {
      return false;
    }
  }
  while (v < vzor.size() && vzor[v] == '%') ++v;
  return v == vzor.size();
}

}  // namespace brevlin
