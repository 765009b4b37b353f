#include "pbx/smdr_panasonic.h"

#include <re2/re2.h>

#include "base/retazce.h"

namespace brevlin {

namespace {

// The longest dial-number column (pattern C).
constexpr std::size_t kStlpecCisla = 50;

// Ring, duration, then cost, account code and condition code. A record
// without a duration is an unanswered or a transferred call and ends with
// its condition code ("NA", "TR"), so that a record cut short is no call.
const std::string kKoniec =
    R"((?:\s+(\d{1,2}'\d{2}))?(?:\s+(\d{2}:\d{2}'\d{2})(?:\s+\d{1,8}\.\d{2}[A-Z]{0,3})?(?:\s+[\d.]{1,10})?)"
    R"((?:\s+[A-Z]{2})?|(?:\s+[\d.]{1,10})?\s+[A-Z]{2})\s*)";

struct Tvary {
  re2::RE2 hlava{R"((\d{2}/\d{2}/\d{2})\s+\*?(\d{2}:\d{2}(?:[AP]M|:\d{2}))(?:\s+(.*))?)"};
  re2::RE2 stav{R"([DT*]?\d{1,5}\s+(?:In the office|LOG IN|LOG OUT|Check in|Check out|)"
                R"(Timed Reminder/(?:Start|No Answer|Answer))(?:\s.*)?)"};
  re2::RE2 interkom{R"(([DT*]?\d{1,5})\s+EXT(\d{1,5}))" + kKoniec};
  re2::RE2 prichadzajuci{R"((?:(\d{1,5})\s+)?(\d{1,4})\s+((?:<D>.*?)?<\s*(?i:I|INCOMING)\s*>(.*?)))" + kKoniec};
  re2::RE2 odchadzajuci{R"(([DT*]?\d{1,5})\s+(\d{1,4})\s+([\d*#PF=.X\-]{1,50}))" + kKoniec};
};

const Tvary& Vzory() {
  static const Tvary t;
  return t;
}

re2::StringPiece Kus(std::string_view s) { return re2::StringPiece(s.data(), s.size()); }

}  // namespace

std::string CisloVolajuceho(std::string_view text) {
  auto cislica = [](char c) { return c >= '0' && c <= '9'; };
  std::string_view najdlhsie;
  std::size_t najviacCislic = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (!cislica(text[i])) {
      ++i;
      continue;
    }
    std::size_t od = i;
    while (i < text.size() && cislica(text[i])) ++i;
    if (i - od > najviacCislic) {
      najviacCislic = i - od;
      std::size_t so = od > 0 && text[od - 1] == '+' ? od - 1 : od;
      najdlhsie = text.substr(so, i - so);
    }
  }
  return std::string(najdlhsie);
}

PoliaPanasonic RozlozPanasonic(std::string_view riadok) {
  const Tvary& t = Vzory();
  PoliaPanasonic p;
  std::string zvysok;
  if (!re2::RE2::FullMatch(Kus(BezKoncovychMedzier(riadok)), t.hlava, &p.datum, &p.cas, &zvysok)) return p;
  std::string_view r = Orez(zvysok);
  if (re2::RE2::FullMatch(Kus(r), t.stav)) {
    p.druh = PoliaPanasonic::Druh::stav;
    return p;
  }
  std::string stlpec, volajuci;
  if (re2::RE2::FullMatch(Kus(r), t.odchadzajuci, &p.klapka, &p.linka, &p.cislo, &p.zvonenie, &p.trvanie)) {
    p.smer = "out";
    // The digits after a transfer's dash are what the extension the call
    // was handed to entered, not the number called.
    p.cislo = p.cislo.substr(0, p.cislo.find('-'));
  } else if (re2::RE2::FullMatch(Kus(r), t.interkom, &p.klapka, &p.cislo, &p.zvonenie, &p.trvanie)) {
    p.smer = "internal";
  } else if (re2::RE2::FullMatch(Kus(r), t.prichadzajuci, &p.klapka, &p.linka, &stlpec, &volajuci, &p.zvonenie,
                                 &p.trvanie) &&
             Orez(stlpec).size() <= kStlpecCisla) {
    p.smer = "in";
    p.cislo = CisloVolajuceho(volajuci);
  } else {
    p.druh = PoliaPanasonic::Druh::nesedi;
    return p;
  }
  p.druh = PoliaPanasonic::Druh::hovor;
  return p;
}

}  // namespace brevlin
