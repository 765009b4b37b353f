#include "core/citanie_json.h"

#include <string>
#include <type_traits>

#include <fmt/format.h>

namespace brevlin {

namespace {

// Builds the document as the library's own parse does, but stops at the
// first value nested too deep, and keeps the byte at which a syntax error
// begins.
template <class J> class CitacDokumentu : public nlohmann::detail::json_sax_dom_parser<J> {
  using Zaklad = nlohmann::detail::json_sax_dom_parser<J>;

public:
  explicit CitacDokumentu(J& j) : Zaklad(j, false) {}
  bool start_object(std::size_t n) { return Hlbsie() && Zaklad::start_object(n); }
  bool end_object() {
    --hlbka_;
    return Zaklad::end_object();
  }
  bool start_array(std::size_t n) { return Hlbsie() && Zaklad::start_array(n); }
  bool end_array() {
    --hlbka_;
    return Zaklad::end_array();
  }
  template <class Vynimka> bool parse_error(std::size_t pozicia, const std::string& token, const Vynimka& e) {
    if constexpr (std::is_same_v<Vynimka, nlohmann::json::parse_error>) {
      chyba.bajt = e.byte > 0 ? e.byte - 1 : 0;
    } else {
      // A number out of range: the position is the byte after it, and its
      // first byte is where the reader should look.
      chyba.bajt = pozicia > token.size() ? pozicia - token.size() : 0;
    }
    sprava = e.what();
    return Zaklad::parse_error(pozicia, token, e);
  }

  ChybaJSON chyba;
  std::string sprava = "text nie je platny JSON";

private:
  bool Hlbsie() {
    if (++hlbka_ <= kNajviacVnoreniaJSON) return true;
    chyba.prilisHlboko = true;
    return false;
  }
  int hlbka_ = 0;
};

template <class J> Vysledok<J> Citaj(std::string_view text) {
  J j;
  CitacDokumentu<J> citac(j);
  if (J::sax_parse(text.begin(), text.end(), &citac)) return j;
  if (citac.chyba.prilisHlboko) {
    return Zlyhanie(
        Chyba::SDetailom(fmt::format("hodnoty su vnorene hlbsie ako {} urovni", kNajviacVnoreniaJSON), citac.chyba));
  }
  return Zlyhanie(Chyba::SDetailom(citac.sprava, citac.chyba));
}

}  // namespace

Vysledok<nlohmann::json> CitajJSON(std::string_view text) { return Citaj<nlohmann::json>(text); }

Vysledok<nlohmann::ordered_json> CitajJSONVPoradi(std::string_view text) { return Citaj<nlohmann::ordered_json>(text); }

}  // namespace brevlin
