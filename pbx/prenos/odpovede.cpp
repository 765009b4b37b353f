#include "pbx/prenos/odpovede.h"

#include "base/retazce.h"

namespace brevlin {

namespace {
bool Medzera(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::string orez(std::string_view s, std::size_t n) {
  std::string_view o = Orez(s);
  if (o.size() <= n) return std::string(o);
  return std::string(o.substr(0, n)) + "…";
}

std::string textZnacky(std::string_view html, std::string_view meno) {
  std::string male = MaleAscii(html);
  std::string otvor = "<" + MaleAscii(meno) + ">";
  std::string zatvor = "</" + MaleAscii(meno) + ">";
  auto z = male.find(otvor);
  if (z == std::string::npos) return "";
  auto od = z + otvor.size();
  auto k = male.find(zatvor, od);
  if (k == std::string::npos) return "";
  return std::string(Orez(html.substr(od, k - od)));
}

std::string bezZnaciek(std::string_view s) {
  std::string bez;
  bool vZnacke = false;
  for (char c : s) {
    if (c == '>') {
      vZnacke = false;
      bez += ' ';
    } else if (c == '<') {
      vZnacke = true;
    } else if (!vZnacke) {
      bez += c;
    }
  }
  std::string vysledok;
  std::size_t i = 0;
  while (i < bez.size()) {
    while (i < bez.size() && Medzera(bez[i])) ++i;
    std::size_t z = i;
    while (i < bez.size() && !Medzera(bez[i])) ++i;
    if (i > z) {
      if (!vysledok.empty()) vysledok += ' ';
      vysledok.append(bez, z, i - z);
    }
  }
  return vysledok;
}

std::string zrozumitelnaOdpoved(std::string_view vstup) {
  std::string_view telo = Orez(vstup);
  if (MaleAscii(telo).find("plain http request was sent to https port") != std::string::npos) {
    return "ústredňa na tomto porte očakáva HTTPS – zapnite voľbu HTTPS v nastavení pripojenia";
  }
  if (ZacinaNa(telo, "<")) {
    std::string titul = textZnacky(telo, "title");
    if (!titul.empty()) return orez(titul, 200);
    return orez(bezZnaciek(telo), 200);
  }
  return orez(telo, 200);
}

std::string vysvetliSpojenie(const Chyba* err) {
  for (const Chyba* c = err; c != nullptr; c = c->pricina()) {
    if (c->text().find("first record does not look like a TLS handshake") != std::string::npos) {
      return "ústredňa na tomto porte hovorí obyčajným HTTP – vypnite voľbu HTTPS v nastavení pripojenia";
    }
  }
  return "";
}

}  // namespace brevlin
