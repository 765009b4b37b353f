#pragma once
// An HTTP client for the web tests: libcurl for whole requests (methods,
// Basic credentials, TLS with the test's own certificate) and a raw socket
// for what a normal client never sends (slow or oversized requests).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "pomocky.h"

namespace brevlin::test {

struct Odozva {
  CURLcode kod = CURLE_OK;
  long status = 0;
  std::map<std::string, std::string> hlavicky;  // names in lower case
  std::string telo;
  std::string Hlavicka(const std::string& meno) const {
    auto it = hlavicky.find(meno);
    return it == hlavicky.end() ? std::string() : it->second;
  }
  bool Ma(const std::string& meno) const { return hlavicky.count(meno) != 0; }
};

struct Ziadost {
  std::string url;
  std::string metoda = "GET";
  std::optional<std::string> telo;
  std::vector<std::string> hlavicky;
  std::optional<std::string> menoHeslo;  // "user:password" for Basic
  std::string ca;                        // the server certificate to trust (HTTPS)
  long limitMs = 120000;                 // only a hang reaches it
};

inline std::size_t ZberHlaviciek(char* d, std::size_t v, std::size_t n, void* u) {
  auto* o = static_cast<Odozva*>(u);
  std::string r(d, v * n);
  if (r.rfind("HTTP/", 0) == 0) {
    o->hlavicky.clear();
  } else if (auto k = r.find(':'); k != std::string::npos) {
    std::string meno = r.substr(0, k);
    for (char& c : meno) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string hodnota = r.substr(k + 1);
    while (!hodnota.empty() && (hodnota.front() == ' ')) hodnota.erase(0, 1);
    while (!hodnota.empty() && (hodnota.back() == '\r' || hodnota.back() == '\n')) hodnota.pop_back();
    o->hlavicky.emplace(meno, hodnota);
  }
  return v * n;
}

inline std::size_t ZberTela(char* d, std::size_t v, std::size_t n, void* u) {
  static_cast<Odozva*>(u)->telo.append(d, v * n);
  return v * n;
}

inline Odozva Posli(const Ziadost& z) {
  Odozva o;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, z.url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, z.limitMs);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ZberHlaviciek);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &o);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ZberTela);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &o);
  if (z.metoda == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (z.metoda != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, z.metoda.c_str());
  }
  if (z.telo) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, z.telo->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(z.telo->size()));
  }
  curl_slist* h = nullptr;
  for (const auto& x : z.hlavicky) h = curl_slist_append(h, x.c_str());
  if (h) curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
  if (z.menoHeslo) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(c, CURLOPT_USERPWD, z.menoHeslo->c_str());
  }
  if (!z.ca.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, z.ca.c_str());
    // The test certificate names "localhost"; the client dials 127.0.0.1.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  o.kod = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &o.status);
  curl_slist_free_all(h);
  curl_easy_cleanup(c);
  return o;
}

inline Odozva Ziadaj(const std::string& url, const std::string& metoda = "GET") {
  Ziadost z;
  z.url = url;
  z.metoda = metoda;
  return Posli(z);
}

// A raw TCP connection to 127.0.0.1 with bounded waits.
class Surovy {
public:
  // `zdroj`: the local address to connect from (any of 127.0.0.0/8), so that
  // a test can play several clients. `prijimaci`: a fixed receive buffer of
  // that many bytes (the system's own, growing one when 0), for a client
  // that stops reading.
  explicit Surovy(int port, const char* zdroj = nullptr, int prijimaci = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (prijimaci > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &prijimaci, sizeof prijimaci);
    if (zdroj != nullptr) {
      sockaddr_in z{};
      z.sin_family = AF_INET;
      ::inet_pton(AF_INET, zdroj, &z.sin_addr);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&z), sizeof z) != 0) return;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    pripojeny_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Surovy() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Pripojeny() const { return pripojeny_; }
  // The bytes that arrived and wait to be read.
  int Caka() const {
    int n = 0;
    return ::ioctl(fd_, FIONREAD, &n) == 0 ? n : -1;
  }
  bool Posli(const std::string& s) {
    return ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
  }

  // Reads until the server closes the connection or `limit` passes; true
  // when it closed (a reset counts as closed).
  bool CakajNaZatvorenie(std::chrono::milliseconds limit, std::string* prijate = nullptr) {
    auto koniec = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    for (;;) {
      auto zostava = std::chrono::duration_cast<std::chrono::milliseconds>(koniec - std::chrono::steady_clock::now());
      if (zostava.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      int r = ::poll(&p, 1, static_cast<int>(zostava.count()));
      if (r <= 0) return false;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return true;
      if (prijate) prijate->append(buf, static_cast<std::size_t>(n));
    }
  }

  // What arrives within `limit`, appended to `kam`: the bytes read, 0 when
  // the server closed the connection, -1 when nothing came.
  ssize_t Prijmi(std::string& kam, std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return -1;
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return 0;
    kam.append(buf, static_cast<std::size_t>(n));
    return n;
  }

  // True while the server has not closed the connection (nothing waiting to
  // be read tells of an end); it does not wait.
  bool Otvoreny() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return true;
    char b;
    return ::recv(fd_, &b, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }

  // Reads until `koniec` appears in what arrived or `limit` passes.
  std::string CitajPo(const std::string& koniec, std::chrono::milliseconds limit) {
    std::string o;
    auto do_ = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    while (o.find(koniec) == std::string::npos) {
      auto zostava = std::chrono::duration_cast<std::chrono::milliseconds>(do_ - std::chrono::steady_clock::now());
      if (zostava.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(zostava.count())) <= 0) break;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      o.append(buf, static_cast<std::size_t>(n));
    }
    return o;
  }

private:
  int fd_ = -1;
  bool pripojeny_ = false;
};

// A self-signed certificate and key for "localhost", made with openssl.
inline bool VytvorCertifikat(const std::string& cert, const std::string& kluc) {
  std::string prikaz = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -keyout '" + kluc +
                       "' -out '" + cert + "' >/dev/null 2>&1";
  return std::system(prikaz.c_str()) == 0;
}

}  // namespace brevlin::test
