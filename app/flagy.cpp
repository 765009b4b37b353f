#include "app/flagy.h"

#include <charconv>

#include <fmt/format.h>

#include "base/retazce.h"

namespace brevlin {

void Flagy::Text(const std::string& meno, std::string predvolene, std::string pouzitie) {
  flagy_[meno] = Flag{Typ::Text, predvolene, std::move(pouzitie), predvolene};
}
void Flagy::Cislo(const std::string& meno, int predvolene, std::string pouzitie) {
  flagy_[meno] = Flag{Typ::Cislo, std::to_string(predvolene), std::move(pouzitie), std::to_string(predvolene)};
}
void Flagy::Prepinac(const std::string& meno, std::string pouzitie) {
  flagy_[meno] = Flag{Typ::Prepinac, "false", std::move(pouzitie), "false"};
}

std::string Flagy::Pouzitie() const {
  std::string o = fmt::format("Usage of {}:\n", program_);
  for (const auto& [meno, f] : flagy_) {
    o += "  -" + meno;
    if (f.typ == Typ::Text) o += " string";
    if (f.typ == Typ::Cislo) o += " int";
    o += "\n    \t" + f.pouzitie;
    if (f.typ == Typ::Text && !f.predvolene.empty()) o += " (default " + Citat(f.predvolene) + ")";
    if (f.typ == Typ::Cislo && f.predvolene != "0") o += " (default " + f.predvolene + ")";
    o += "\n";
  }
  return o;
}

bool Flagy::Nastav(const std::string& meno, Flag& f, const std::string& hodnota) {
  switch (f.typ) {
    case Typ::Text: f.hodnota = hodnota; break;
    case Typ::Cislo: {
      int v = 0;
      std::string_view s = hodnota;
      if (!s.empty() && s[0] == '+') s.remove_prefix(1);
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      if (s.empty() || ec != std::errc() || p != s.data() + s.size()) {
        hlasenie_ = fmt::format("invalid value {} for flag -{}: parse error\n", Citat(hodnota), meno) + Pouzitie();
        return false;
      }
      f.hodnota = std::to_string(v);
      break;
    }
    case Typ::Prepinac: {
      static const char* ano[] = {"1", "t", "T", "true", "TRUE", "True"};
      static const char* nie[] = {"0", "f", "F", "false", "FALSE", "False"};
      bool ok = false;
      for (const char* a : ano)
        if (hodnota == a) {
          f.hodnota = "true";
          ok = true;
        }
      for (const char* n : nie)
        if (hodnota == n) {
          f.hodnota = "false";
          ok = true;
        }
      if (!ok) {
        hlasenie_ = fmt::format("invalid boolean value {} for -{}: parse error\n", Citat(hodnota), meno) + Pouzitie();
        return false;
      }
      break;
    }
  }
  f.zadany = true;
  return true;
}

Flagy::Vysledok Flagy::Parsuj(const std::vector<std::string>& args) {
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-') break;
    std::size_t pomlcky = (a[1] == '-') ? 2 : 1;
    if (pomlcky == 2 && a.size() == 2) {  // "--" ends the flags
      ++i;
      break;
    }
    std::string meno = a.substr(pomlcky);
    if (meno.empty() || meno[0] == '-' || meno[0] == '=') {
      hlasenie_ = fmt::format("bad flag syntax: {}\n", a) + Pouzitie();
      return Vysledok::Chyba;
    }
    std::string hodnota;
    bool sHodnotou = false;
    if (auto rov = meno.find('='); rov != std::string::npos) {
      hodnota = meno.substr(rov + 1);
      meno = meno.substr(0, rov);
      sHodnotou = true;
    }
    ++i;
    auto it = flagy_.find(meno);
    if (it == flagy_.end()) {
      if (meno == "h" || meno == "help") {
        hlasenie_ = Pouzitie();
        return Vysledok::Pomoc;
      }
      hlasenie_ = fmt::format("flag provided but not defined: -{}\n", meno) + Pouzitie();
      return Vysledok::Chyba;
    }
    Flag& f = it->second;
    if (f.typ == Typ::Prepinac) {
      if (!Nastav(meno, f, sHodnotou ? hodnota : "true")) return Vysledok::Chyba;
      continue;
    }
    if (!sHodnotou) {
      if (i >= args.size()) {
        hlasenie_ = fmt::format("flag needs an argument: -{}\n", meno) + Pouzitie();
        return Vysledok::Chyba;
      }
      hodnota = args[i++];
    }
    if (!Nastav(meno, f, hodnota)) return Vysledok::Chyba;
  }
  zvysok_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return Vysledok::Ok;
}

std::string Flagy::TextHodnota(const std::string& meno) const {
  auto it = flagy_.find(meno);
  return it == flagy_.end() ? std::string() : it->second.hodnota;
}
int Flagy::CisloHodnota(const std::string& meno) const {
  auto it = flagy_.find(meno);
  return it == flagy_.end() ? 0 : std::stoi(it->second.hodnota);
}
bool Flagy::Zapnuty(const std::string& meno) const {
  auto it = flagy_.find(meno);
  return it != flagy_.end() && it->second.hodnota == "true";
}
bool Flagy::Zadany(const std::string& meno) const {
  auto it = flagy_.find(meno);
  return it != flagy_.end() && it->second.zadany;
}

}  // namespace brevlin
