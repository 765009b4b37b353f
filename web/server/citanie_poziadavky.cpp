#include "web/server/citanie_poziadavky.h"

#include <algorithm>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/http/read.hpp>

#include "base/retazce.h"
#include "web/server/citanie_poziadavky_beast.h"

namespace brevlin {

namespace http = boost::beast::http;
using boost::beast::error_code;

namespace {

bool JeChybaHttp(const error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category();
}

// Whether the body's end is beyond doubt. A Transfer-Encoding other than
// the one coding this server reads ("xchunked", "chunked, identity",
// "identity"), one given twice, one beside a Content-Length or one in an
// HTTP/1.0 request leaves the parser to guess, and a guess that differs
// from a proxy's in front would read the body's bytes as a request of their
// own. The parser refuses some of these itself; the others are refused here.
bool RamcovanieJasne(const http::request_header<>& h) {
  int kodovani = 0;
  bool lenChunked = true;
  for (const auto& f : h) {
    if (f.name() != http::field::transfer_encoding) continue;
    ++kodovani;
    std::string_view v(f.value().data(), f.value().size());
    lenChunked = lenChunked && RovnakeBezVelkosti(Orez(v), "chunked");
  }
  if (kodovani == 0) return true;
  return kodovani == 1 && lenChunked && h.version() >= 11 && h.find(http::field::content_length) == h.end();
}

// The path and query of a request target; none for a target that is not a
// path (after an absolute form's scheme and host are dropped).
bool RozlozCiel(std::string_view t, std::string& cesta, std::string& dotaz) {
  for (std::string_view schema : {"http://", "https://"}) {
    if (t.size() >= schema.size() && RovnakeBezVelkosti(t.substr(0, schema.size()), schema)) {
      auto k = t.find('/', schema.size());
      t = k == std::string_view::npos ? std::string_view("/") : t.substr(k);
      break;
    }
  }
  if (t == "*") {
    cesta = "*";
    dotaz.clear();
    return true;
  }
  if (t.empty() || t[0] != '/') return false;
  auto q = t.find('?');
  std::string_view p = t.substr(0, q);
  dotaz = q == std::string_view::npos ? std::string() : std::string(t.substr(q + 1));
  auto d = DekodujPercenta(p, false);
  if (!d) return false;
  cesta = std::move(*d);
  return true;
}

// The bytes as a connection gives them: at most `kus` a read, then the end
// of the stream, as when the client has closed its side.
class ZdrojBajtov {
public:
  ZdrojBajtov(std::string_view bajty, std::size_t kus) : zvysok_(bajty), kus_(kus == 0 ? bajty.size() : kus) {}

  template <class Buffers> std::size_t read_some(const Buffers& b, error_code& ec) {
    ec = {};
    if (zvysok_.empty()) {
      ec = boost::asio::error::eof;
      return 0;
    }
    std::size_t n = boost::asio::buffer_copy(b, boost::asio::buffer(zvysok_.data(), std::min(kus_, zvysok_.size())));
    zvysok_.remove_prefix(n);
    return n;
  }
  template <class Buffers> std::size_t read_some(const Buffers& b) {
    error_code ec;
    std::size_t n = read_some(b, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

private:
  std::string_view zvysok_;
  std::size_t kus_;
};

}  // namespace

namespace citanie {

boost::beast::flat_buffer NovyBuffer(std::size_t maxHlavicka) { return boost::beast::flat_buffer(maxHlavicka); }

boost::beast::flat_buffer::mutable_buffers_type DalsieCitanie(boost::beast::flat_buffer& b) {
  return b.prepare(std::min<std::size_t>(4096, b.max_size() - b.size()));
}

void NovyParser(std::optional<ParserPoziadavky>& p, std::size_t maxHlavicka) {
  p.emplace();
  p->header_limit(static_cast<std::uint32_t>(maxHlavicka));
  p->body_limit(boost::none);
}

Krok PoHlavicke(const error_code& ec, const ParserPoziadavky& p, std::size_t hlavicka, std::size_t maxHlavicka,
                std::size_t maxTelo) {
  if (ec == http::error::header_limit) return Krok::Odpoved431;
  if (ec == http::error::end_of_stream || ec == http::error::partial_message) return Krok::Zavri;
  if (ec && JeChybaHttp(ec)) return Krok::Odpoved400;
  if (ec) return Krok::Zavri;
  // The parser applies its limit to the request line and then again to the
  // fields from where they begin (unless it had to wait for bytes within the
  // request line), so a header of up to twice the limit passes it, as the
  // reads happen to fall: the whole header's bound is checked here.
  if (hlavicka > maxHlavicka) return Krok::Odpoved431;
  if (!RamcovanieJasne(p.get())) return Krok::Odpoved400;
  auto dlzka = p.content_length();
  if (dlzka && *dlzka > maxTelo) return Krok::ObsluzPrilisVelke;
  if (p.is_done()) return Krok::Obsluz;
  return Krok::CitajTelo;
}

void LimitTela(ParserPoziadavky& p, std::size_t maxTelo) { p.body_limit(maxTelo); }

std::size_t ChybaNaZaciatokTela(const ParserPoziadavky& p, std::size_t vBufferi) {
  constexpr std::size_t kZaciatok = 4;
  return p.chunked() && vBufferi < kZaciatok ? kZaciatok - vBufferi : 0;
}

Krok PoTele(const error_code& ec) {
  if (ec == http::error::body_limit) return Krok::ObsluzPrilisVelke;
  // A client that left, or one that kept a size line or the trailer growing
  // past the buffer's bound, gets no answer; a body that is malformed (a
  // chunk size that overflows, a bad extension) is refused in words.
  if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == http::error::buffer_overflow) {
    return Krok::Zavri;
  }
  if (ec && JeChybaHttp(ec)) return Krok::Odpoved400;
  if (ec) return Krok::Zavri;
  return Krok::Obsluz;
}

bool Prevezmi(ParserPoziadavky& p, bool prilisVelke, Poziadavka& r, SposobOdpovede& s) {
  auto& m = p.get();
  r.Metoda = std::string(m.method_string());
  r.Ciel = std::string(m.target());
  if (!RozlozCiel(r.Ciel, r.Cesta, r.Dotaz)) return false;
  for (const auto& f : m) r.Hlavicky_.emplace_back(std::string(f.name_string()), std::string(f.value()));
  if (!prilisVelke) r.Telo = std::move(m.body());
  r.TeloPrilisVelke = prilisVelke;
  s.Verzia = m.version();
  s.Head = m.method() == http::verb::head;
  // The rest of an oversized body is never read, so the connection cannot
  // carry another request.
  s.Ponechat = m.keep_alive() && !prilisVelke;
  return true;
}

}  // namespace citanie

PrecitanaPoziadavka CitajPoziadavku(std::string_view bajty, std::size_t maxHlavicka, std::size_t maxTelo,
                                    std::size_t kus) {
  using citanie::Krok;
  ZdrojBajtov zdroj(bajty, kus);
  boost::beast::flat_buffer buf = citanie::NovyBuffer(maxHlavicka);
  std::optional<citanie::ParserPoziadavky> p;
  citanie::NovyParser(p, maxHlavicka);
  PrecitanaPoziadavka o;
  error_code ec;
  o.Precitane = http::read_header(zdroj, buf, *p, ec);
  Krok k = citanie::PoHlavicke(ec, *p, o.Precitane, maxHlavicka, maxTelo);
  if (k == Krok::CitajTelo) {
    citanie::LimitTela(*p, maxTelo);
    while (!ec && citanie::ChybaNaZaciatokTela(*p, buf.size()) > 0) {
      buf.commit(zdroj.read_some(citanie::DalsieCitanie(buf), ec));
    }
    if (ec) return o;  // the connection ended before the body began
    o.Precitane += http::read(zdroj, buf, *p, ec);
    k = citanie::PoTele(ec);
  }
  if (k == Krok::Zavri) return o;
  if (k == Krok::Obsluz || k == Krok::ObsluzPrilisVelke) {
    if (citanie::Prevezmi(*p, k == Krok::ObsluzPrilisVelke, o.Ziadost, o.Odpoved)) {
      o.Koniec = KoniecCitania::Obsluha;
      return o;
    }
    k = Krok::Odpoved400;
  }
  o.Koniec = KoniecCitania::Odpoved;
  o.Status = k == Krok::Odpoved431 ? 431 : 400;
  o.Odpoved = SposobOdpovede{};
  return o;
}

}  // namespace brevlin
