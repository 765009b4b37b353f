/*
 * Sends HTTP requests through libcurl for callers that never see it. Posli takes a transfer handle
 * from the pool in Stav and sets every option afresh. It runs the transfer while ZapisTela and
 * ZapisHlavicky fill an HttpOdpoved, then returns the handle and turns a failed libcurl code into
 * a short cause through PricinaCurl. All handles of one client are tied to one Zdielanie share, so
 * connections, name lookups and TLS sessions carry over between requests and threads; the share's
 * per-kind mutexes guard it during transfers, while Stav's mutex guards only the pool. The free
 * functions build paths, queries, form bodies and Basic credentials, and strip the query and user
 * part from addresses.
 */
#include "pbx/prenos/http_klient.h"

#include <curl/curl.h>

#include <array>
#include <cerrno>
#include <mutex>

#include <fmt/format.h>

#include "base/base64.h"
#include "base/ip.h"
#include "base/retazce.h"

namespace brevlin {

namespace {

constexpr const char* kNieTLS = "first record does not look like a TLS handshake";

void InicializujCurl() {
  static std::once_flag raz;
  // curl_global_init must run once before any handle is made and must not run in two threads at
  // once, so call_once guards it.
  std::call_once(raz, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The share handle lets every transfer handle of one client use the same
// connections, name lookups and TLS sessions; libcurl asks for a lock per
// kind of shared data.
struct Zdielanie {
  CURLSH* sh = nullptr;
  // One mutex per curl_lock_data kind, indexed by the kind libcurl passes, so a name lookup in one
  // thread does not wait on the connection pool's lock held by another.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> zamky;

  // The access kind (shared or single) is ignored, so every lock is exclusive.
  static void Zamkni(CURL*, curl_lock_data d, curl_lock_access, void* u) {
    static_cast<Zdielanie*>(u)->zamky[static_cast<std::size_t>(d)].lock();
  }
  static void Odomkni(CURL*, curl_lock_data d, void* u) {
    static_cast<Zdielanie*>(u)->zamky[static_cast<std::size_t>(d)].unlock();
  }

  bool Vytvor() {
    sh = curl_share_init();
    if (sh == nullptr) return false;
    curl_share_setopt(sh, CURLSHOPT_LOCKFUNC, &Zamkni);
    curl_share_setopt(sh, CURLSHOPT_UNLOCKFUNC, &Odomkni);
    // The callbacks find their mutexes through this pointer, so a Zdielanie must stay where it was
    // when Vytvor ran; Stav keeps it in place behind its unique_ptr.
    curl_share_setopt(sh, CURLSHOPT_USERDATA, this);
    curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return true;
  }
  // sh goes back to null, so a second call does nothing and Vezmi knows to build a new share.
  void Zrus() {
    if (sh != nullptr) curl_share_cleanup(sh);
    sh = nullptr;
  }
};

// WRITEDATA for ZapisTela: where the body goes and how many bytes it may reach.
struct Prenos {
  HttpOdpoved* odpoved;
  std::size_t najviac;
};

std::size_t ZapisTela(char* d, std::size_t velkost, std::size_t n, void* u) {
  auto* p = static_cast<Prenos*>(u);
  std::size_t dlzka = velkost * n;
  std::string& telo = p->odpoved->telo;
  // The room left; min keeps the subtraction from wrapping when the body already reached the cap.
  std::size_t miesto = p->najviac - std::min(p->najviac, telo.size());
  // Example: cap 1024, body at 1000 bytes, a chunk of 100 arrives. miesto is 24, so 24 bytes are
  // kept and orezane is set. Returning 0 instead of 100 makes libcurl end with CURLE_WRITE_ERROR,
  // which Posli then treats as success.
  if (dlzka > miesto) {
    telo.append(d, miesto);
    p->odpoved->orezane = true;
    return 0;  // stops the transfer; what was read so far is the body
  }
  telo.append(d, dlzka);
  return dlzka;
}

// libcurl passes one whole header line per call, CRLF included; the blank line that ends the
// headers has no colon and is skipped. Names are trimmed and lowercased and values trimmed, which
// is why Hlavicka lowercases its argument.
std::size_t ZapisHlavicky(char* d, std::size_t velkost, std::size_t n, void* u) {
  auto* o = static_cast<HttpOdpoved*>(u);
  std::string_view r(d, velkost * n);
  if (ZacinaNa(r, "HTTP/")) {
    o->hlavicky.clear();  // an interim answer (100 Continue) or a new one
  } else if (auto k = r.find(':'); k != std::string_view::npos) {
    // emplace leaves an existing key alone, which is how the first value of a repeated header
    // wins.
    o->hlavicky.emplace(MaleAscii(Orez(r.substr(0, k))), std::string(Orez(r.substr(k + 1))));
  }
  // Any count other than the full size would abort the transfer.
  return velkost * n;
}

// Lowercases only a leading ASCII capital, e.g. "Network is unreachable" becomes "network is
// unreachable", to match the lowercase causes below.
std::string MaleZaciatok(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// The cause of a failed transfer in the words the explanations match.
std::string PricinaCurl(CURLcode kod, long osChyba, std::string_view buf) {
  // The error buffer's trimmed text is preferred; if libcurl left it empty, the generic text for
  // the code is used. Cases that return a fixed phrase ignore both.
  std::string text(Orez(buf));
  if (text.empty()) text = curl_easy_strerror(kod);
  switch (kod) {
    case CURLE_COULDNT_RESOLVE_HOST: return "no such host";
    case CURLE_OPERATION_TIMEDOUT: return "i/o timeout";
    case CURLE_COULDNT_CONNECT:
      // osChyba is the errno of the failed connect, so a refused or timed-out dial gets the same
      // words as other network errors.
      if (osChyba == ECONNREFUSED) return "connection refused";
      if (osChyba == ETIMEDOUT) return "i/o timeout";
      if (osChyba != 0) return MaleZaciatok(TextErrno(static_cast<int>(osChyba)));
      return text;
    case CURLE_SSL_CONNECT_ERROR: {
      // A plain-HTTP answer read as a TLS record fails on its version bytes
      // or its length, depending on what the server wrote.
      std::string m = MaleAscii(text);
      if (m.find("wrong version number") != std::string::npos ||
          m.find("packet length too long") != std::string::npos || m.find("http request") != std::string::npos ||
          m.find("unknown protocol") != std::string::npos || m.find("record layer failure") != std::string::npos) {
        return kNieTLS;
      }
      // Checked only after the not-TLS texts, so a reset during the handshake is told apart from a
      // plain-HTTP answer.
      if (osChyba == ECONNRESET) return "connection reset by peer";
      return "TLS handshake failed: " + text;
    }
    case CURLE_PEER_FAILED_VERIFICATION: {
      constexpr std::string_view kUvod = "SSL certificate problem: ";
      // E.g. "SSL certificate problem: unable to get local issuer certificate" becomes
      // "certificate verify failed: unable to get local issuer certificate".
      if (ZacinaNa(text, kUvod)) text.erase(0, kUvod.size());
      return "certificate verify failed: " + text;
    }
    // No byte of an answer arrived before the close, whereas CURLE_PARTIAL_FILE means the body
    // ended short of its announced length.
    case CURLE_GOT_NOTHING: return "EOF";
    case CURLE_PARTIAL_FILE: return "unexpected EOF";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      if (osChyba == ECONNRESET) return "connection reset by peer";
      if (osChyba == EPIPE) return "broken pipe";
      return text;
    default: return text;
  }
}

}  // namespace

std::string HttpOdpoved::Hlavicka(std::string_view meno) const {
  // A missing header and one with an empty value both give an empty string.
  auto it = hlavicky.find(MaleAscii(meno));
  return it == hlavicky.end() ? std::string() : it->second;
}

struct HttpKlient::Stav {
  Nastavenie n;
  std::mutex mu;  // guards the pool and the share's life, never held during a transfer
  Zdielanie zdielanie;
  // Idle handles for reuse; vPouziti counts those lent out, and ZrusNecinne keeps the share while
  // any is.
  std::vector<CURL*> volne;
  int vPouziti = 0;

  CURL* Vezmi() {
    std::lock_guard z(mu);
    // The share is rebuilt here after ZrusNecinne dropped it; null goes back to Posli when it
    // cannot be made.
    if (zdielanie.sh == nullptr && !zdielanie.Vytvor()) return nullptr;
    ++vPouziti;
    if (!volne.empty()) {
      CURL* c = volne.back();
      volne.pop_back();
      return c;
    }
    CURL* c = curl_easy_init();
    // The count was raised before creating the handle, so a failed curl_easy_init undoes it.
    if (c == nullptr) --vPouziti;
    return c;
  }

  void Vrat(CURL* c) {
    std::lock_guard z(mu);
    --vPouziti;
    // At most velkostZasobnika idle handles are kept; with the default 4, a fifth handle returned
    // is cleaned up at once. Its connections stay in the share.
    if (volne.size() < n.velkostZasobnika) {
      volne.push_back(c);
    } else {
      curl_easy_cleanup(c);
    }
  }

  // Runs for ZatvorNecinne and the destructor; with requests still running, only the idle handles
  // go.
  void ZrusNecinne() {
    std::lock_guard z(mu);
    for (CURL* c : volne) curl_easy_cleanup(c);
    volne.clear();
    // The connections live in the share; it can go once no handle uses it.
    if (vPouziti == 0) zdielanie.Zrus();
  }
};

HttpKlient::HttpKlient(std::unique_ptr<Stav> s) : s_(std::move(s)) {}

HttpKlient::~HttpKlient() { s_->ZrusNecinne(); }

// Builds the share at once, so a libcurl that cannot be set up fails here rather than on the first
// request.
Vysledok<std::shared_ptr<HttpKlient>> HttpKlient::Novy(Nastavenie n) {
  InicializujCurl();
  auto s = std::make_unique<Stav>();
  s->n = std::move(n);
  if (!s->zdielanie.Vytvor()) return Zlyhanie("HTTP klienta sa nepodarilo pripravit");
  return std::shared_ptr<HttpKlient>(new HttpKlient(std::move(s)));
}

void HttpKlient::ZatvorNecinne() { s_->ZrusNecinne(); }

Vysledok<HttpOdpoved> HttpKlient::Posli(const HttpZiadost& z) {
  CURL* c = s_->Vezmi();
  if (c == nullptr) return Zlyhanie("{} {}: HTTP klienta sa nepodarilo pripravit", z.metoda, BezpecnaAdresa(z.url));

  HttpOdpoved o;
  // buf starts zeroed, so an error buffer libcurl never wrote reads as empty and PricinaCurl uses
  // the generic text.
  Prenos prenos{&o, z.najviacBajtov};
  std::array<char, CURL_ERROR_SIZE> buf{};
  curl_slist* hlavicky = nullptr;
  for (const auto& [meno, hodnota] : z.hlavicky) {
    // Each pair becomes one "Name: value" line; curl_slist_append keeps its own copy, so the
    // temporary string may go.
    hlavicky = curl_slist_append(hlavicky, (meno + ": " + hodnota).c_str());
  }
  // No "Expect: 100-continue" round trip before a body.
  hlavicky = curl_slist_append(hlavicky, "Expect:");

  // The same budget bounds the connect and the whole transfer: with 30000 ms, a connect taking 5 s
  // leaves 25 s for the rest.
  const long limit = s_->n.limit.count();
  // Every option returns to its default, so nothing set for the handle's last request carries
  // over; that is why the share is attached again next.
  curl_easy_reset(c);
  curl_easy_setopt(c, CURLOPT_SHARE, s_->zdielanie.sh);
  curl_easy_setopt(c, CURLOPT_URL, z.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // An empty proxy turns proxies off, those named by environment variables included.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  // Stops libcurl from using signals for its timeouts, which would not work with transfers on
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limit);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, limit);
  curl_easy_setopt(c, CURLOPT_USERAGENT, s_->n.userAgent.c_str());
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, s_->n.overitCertifikat ? 1L : 0L);
  // Level 2 checks the certificate's names against the host; both checks are off together when
  // overitCertifikat is false.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, s_->n.overitCertifikat ? 2L : 0L);
  if (!s_->n.caSubor.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, s_->n.caSubor.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, hlavicky);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, buf.data());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &ZapisTela);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &prenos);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &ZapisHlavicky);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &o);
  // GET without a body uses HTTPGET. POST with a body sends it as is. POST without one sends an
  // empty body with Content-Length 0. Any other method replaces the method word through
  // CUSTOMREQUEST and sends its body only when one is given.
  if (z.metoda == "GET" && !z.telo) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    if (z.metoda != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, z.metoda.c_str());
    if (z.telo) {
      // The size is set so libcurl does not measure the body by a terminating zero; POSTFIELDS
      // does not copy, and z.telo lives through the transfer.
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(z.telo->size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, z.telo->data());
    } else if (z.metoda == "POST") {
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
    }
  }

  // Blocks this thread until the answer ends or the limit passes; the pool's mutex is not held.
  CURLcode kod = curl_easy_perform(c);
  long osChyba = 0;
  curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osChyba);
  // The status stays 0 when no answer arrived.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &o.status);
  // The handle must not keep pointers into this call's frame.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  s_->Vrat(c);
  // The list is freed only after HTTPHEADER was cleared, so the pooled handle never points at
  // freed memory.
  curl_slist_free_all(hlavicky);

  if (kod == CURLE_WRITE_ERROR && o.orezane) kod = CURLE_OK;  // the cap stopped it on purpose
  if (kod != CURLE_OK) {
    std::string pricina = PricinaCurl(kod, osChyba, buf.data());
    // libcurl's own texts name hosts, not queries; should one ever carry the
    // query, it goes, since a token may be in it.
    if (auto q = z.url.find('?'); q != std::string::npos) {
      std::string dotaz = z.url.substr(q);
      for (auto k = pricina.find(dotaz); k != std::string::npos; k = pricina.find(dotaz))
        pricina.erase(k, dotaz.size());
    }
    return Zlyhanie(Chyba(fmt::format("{} {}: {}", z.metoda, BezpecnaAdresa(z.url), pricina)));
  }
  return o;
}

std::string BezpecnaAdresa(std::string_view url) {
  if (auto k = url.find_first_of("?#"); k != std::string_view::npos) url = url.substr(0, k);
  auto schema = url.find("://");
  // Without "://" only the query and fragment are cut; a user part stays.
  if (schema == std::string_view::npos) return std::string(url);
  std::string_view zvysok = url.substr(schema + 3);
  auto lomka = zvysok.find('/');
  std::string_view autorita = zvysok.substr(0, lomka);
  // The last '@' counts, so a user part with its own '@' is still removed whole.
  if (auto at = autorita.rfind('@'); at != std::string_view::npos) autorita.remove_prefix(at + 1);
  std::string vysledok(url.substr(0, schema + 3));
  vysledok += autorita;
  if (lomka != std::string_view::npos) vysledok += zvysok.substr(lomka);
  return vysledok;
}

std::string EscapeCesty(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kPonechat = "-_.~$&+:=@";
  std::string v;
  v.reserve(s.size());
  for (char ch : s) {
    auto u = static_cast<unsigned char>(ch);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
        kPonechat.find(ch) != std::string_view::npos) {
      v += ch;
    } else {
      v += '%';
      // High nibble, then low: '/' (0x2F) becomes "%2F", and the byte 0xC3 becomes "%C3", being
      // read as unsigned.
      v += kHex[u >> 4];
      v += kHex[u & 15];
    }
  }
  return v;
}

// Example: "a b&c" becomes "a+b%26c".
std::string EscapeDotazu(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string v;
  v.reserve(s.size());
  for (char ch : s) {
    auto u = static_cast<unsigned char>(ch);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_' ||
        u == '.' || u == '~') {
      v += ch;
    } else if (u == ' ') {
      v += '+';
    } else {
      v += '%';
      v += kHex[u >> 4];
      v += kHex[u & 15];
    }
  }
  return v;
}

std::string KodujDotaz(const std::map<std::string, std::string>& hodnoty) {
  // A std::map iterates its keys in byte order, e.g. {b:2, a:1} gives "a=1&b=2".
  std::vector<std::pair<std::string, std::string>> polia(hodnoty.begin(), hodnoty.end());
  return KodujFormular(polia);
}

std::string KodujFormular(const std::vector<std::pair<std::string, std::string>>& polia) {
  std::string v;
  for (const auto& [k, h] : polia) {
    // An empty list gives an empty string.
    if (!v.empty()) v += '&';
    v += EscapeDotazu(k);
    v += '=';
    v += EscapeDotazu(h);
  }
  return v;
}

std::string BasicAutorizacia(std::string_view meno, std::string_view heslo) {
  std::string spolu(meno);
  spolu += ':';
  spolu += heslo;
  return "Basic " + Base64(spolu);
}

bool JeLoopback(std::string_view host) {
  std::string h(host);
  // "[::1]" loses its brackets and "localhost." its final dot before the checks; "localhost"
  // matches in any case.
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (!h.empty() && h.back() == '.') h.pop_back();
  if (RovnakeBezVelkosti(h, "localhost")) return true;
  return JeLoopbackIP(h, false);
}

std::string HostDoURL(std::string_view host) {
  // Any colon without a leading '[' is taken as an IPv6 literal: "::1" becomes "[::1]", while
  // "[::1]" and "example.com" stay.
  if (host.find(':') != std::string_view::npos && !ZacinaNa(host, "[")) return "[" + std::string(host) + "]";
  return std::string(host);
}

}  // namespace brevlin
