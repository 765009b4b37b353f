// The scheduler on Linux: each task is a marked block in the user's crontab,
// read with "crontab -l" and written back whole with "crontab -"; lines
// outside the program's own blocks are kept as they are.
#include <chrono>
#include <sstream>

#include <fmt/format.h>

#include "windows/crontab.h"
#include "windows/procesy.h"
#include "windows/systemd.h"

namespace brevlin::platforma {

namespace {

constexpr std::chrono::seconds kLimitCrontabu{30};

std::string Zaciatok(std::string_view meno) { return fmt::format("# >>> {} (zapisuje Brevlin, neupravujte)", meno); }
std::string Koniec(std::string_view meno) { return fmt::format("# <<< {}", meno); }

std::vector<std::string> Riadky(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  std::string r;
  while (std::getline(in, r)) v.push_back(r);
  return v;
}

// The lines of the named block (markers excluded), and everything else.
struct Rozdelenie {
  bool najdeny = false;
  std::vector<std::string> blok;
  std::vector<std::string> ostatne;
};
Rozdelenie Rozdel(const std::string& crontab, std::string_view meno) {
  Rozdelenie r;
  std::string z = Zaciatok(meno), k = Koniec(meno);
  bool vnutri = false;
  for (auto& riadok : Riadky(crontab)) {
    if (!vnutri && riadok == z) {
      vnutri = r.najdeny = true;
    } else if (vnutri && riadok == k) {
      vnutri = false;
    } else if (vnutri) {
      r.blok.push_back(riadok);
    } else {
      r.ostatne.push_back(riadok);
    }
  }
  return r;
}

class Crontab : public Planovac {
public:
  explicit Crontab(std::string program) : program_(std::move(program)) {}

  // sh reads the line: each argument in single quotes. cron itself turns an
  // unescaped % into a line break, so % stands outside the quotes as \%.
  Vysledok<std::string> Prikaz(const std::vector<std::string>& argumenty) const override {
    std::string o;
    for (const auto& a : argumenty) {
      if (a.find_first_of("\r\n") != std::string::npos) {
        return Zlyhanie("argument {} obsahuje koniec riadku - do naplanovanej ulohy sa neda zapisat", a);
      }
      if (!o.empty()) o += ' ';
      o += '\'';
      for (char c : a) {
        if (c == '\'') {
          o += "'\\''";
        } else if (c == '%') {
          o += "'\\%'";
        } else {
          o += c;
        }
      }
      o += '\'';
    }
    return o;
  }

  Hotovo Vytvor(std::string_view meno, const std::vector<std::string>& argumenty, int kazdychMinut) override {
    auto prikaz = Prikaz(argumenty);
    if (!prikaz) return Zlyhanie(prikaz.error());
    auto text = Citaj();
    if (!text) return Zlyhanie(text.error());
    auto r = Rozdel(*text, meno);
    r.ostatne.push_back(Zaciatok(meno));
    r.ostatne.push_back(fmt::format("*/{} * * * * {}", kazdychMinut, *prikaz));
    r.ostatne.push_back(Koniec(meno));
    return Zapis(r.ostatne);
  }

  Vysledok<std::string> Vypis(std::string_view meno) override {
    auto text = Citaj();
    if (!text) return Zlyhanie(text.error());
    auto r = Rozdel(*text, meno);
    if (!r.najdeny) return Zlyhanie("uloha {} v crontabe nie je", meno);
    std::string o = fmt::format("Uloha: {}\n", meno);
    for (const auto& riadok : r.blok) o += riadok + "\n";
    return o;
  }

  Hotovo Zmaz(std::string_view meno) override {
    auto text = Citaj();
    if (!text) return Zlyhanie(text.error());
    auto r = Rozdel(*text, meno);
    if (!r.najdeny) return {};
    return Zapis(r.ostatne);
  }

private:
  Vysledok<std::string> Citaj() {
    auto v = SpustiPrikaz({program_, "-l"}, {}, kLimitCrontabu);
    if (!v) return Zlyhanie(v.error());
    if (v->kod == 0) return v->vystup;
    // A user without a crontab yet has an empty one.
    if (v->vystup.find("no crontab for") != std::string::npos) return std::string();
    return Zlyhanie("{} -l skoncil s kodom {}: {}", program_, v->kod, Orez(v->vystup));
  }

  Hotovo Zapis(const std::vector<std::string>& riadky) {
    std::string text;
    for (const auto& r : riadky) text += r + "\n";
    auto v = SpustiPrikaz({program_, "-"}, text, kLimitCrontabu);
    if (!v) return Zlyhanie(v.error());
    if (v->kod != 0) return Zlyhanie("{} - skoncil s kodom {}: {}", program_, v->kod, Orez(v->vystup));
    return {};
  }

  static std::string Orez(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
  }

  std::string program_;
};

}  // namespace

std::unique_ptr<Planovac> NovyCrontab(std::string program) { return std::make_unique<Crontab>(std::move(program)); }

// Where systemd runs, the unit's restart rule is the watchdog; crontab keeps
// the other tasks.
Planovac& PlanovacSystemu() {
  static const std::unique_ptr<Planovac> p =
      SystemdBezi() ? NovaStrazSystemd(NastaveniaSystemduUctu(), NovyCrontab("crontab")) : NovyCrontab("crontab");
  return *p;
}

}  // namespace brevlin::platforma
