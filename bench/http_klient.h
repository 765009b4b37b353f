#pragma once
// One reused curl handle for the benchmarks that ask the web interface over
// loopback: what a request answered, its body collected whole.

#include <curl/curl.h>

#include <string>

namespace brevlin::bench {

struct OdpovedHTTP {
  CURLcode kod = CURLE_OK;
  long status = 0;
  std::string telo;

  bool Uspech() const { return kod == CURLE_OK && status == 200; }
  std::string Popis(const std::string& url) const {
    return url + ": " + curl_easy_strerror(kod) + " " + std::to_string(status);
  }
};

class KlientHTTP {
public:
  explicit KlientHTTP(long limitMs) : c_(curl_easy_init()) {
    curl_easy_setopt(c_, CURLOPT_PROXY, "");
    curl_easy_setopt(c_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c_, CURLOPT_TIMEOUT_MS, limitMs);
    curl_easy_setopt(c_, CURLOPT_WRITEFUNCTION, Zber);
  }
  ~KlientHTTP() { curl_easy_cleanup(c_); }
  KlientHTTP(const KlientHTTP&) = delete;
  KlientHTTP& operator=(const KlientHTTP&) = delete;

  OdpovedHTTP Ziskaj(const std::string& url) {
    curl_easy_setopt(c_, CURLOPT_HTTPGET, 1L);
    return Vykonaj(url);
  }

  // A POST of a JSON body.
  OdpovedHTTP PosliJSON(const std::string& url, const std::string& telo) {
    curl_slist* hlavicky = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(c_, CURLOPT_HTTPHEADER, hlavicky);
    curl_easy_setopt(c_, CURLOPT_POSTFIELDS, telo.c_str());
    curl_easy_setopt(c_, CURLOPT_POSTFIELDSIZE, static_cast<long>(telo.size()));
    OdpovedHTTP o = Vykonaj(url);
    curl_easy_setopt(c_, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(hlavicky);
    return o;
  }

private:
  OdpovedHTTP Vykonaj(const std::string& url) {
    OdpovedHTTP o;
    curl_easy_setopt(c_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c_, CURLOPT_WRITEDATA, &o.telo);
    o.kod = curl_easy_perform(c_);
    if (o.kod == CURLE_OK) curl_easy_getinfo(c_, CURLINFO_RESPONSE_CODE, &o.status);
    return o;
  }

  static std::size_t Zber(char* d, std::size_t v, std::size_t n, void* u) {
    static_cast<std::string*>(u)->append(d, v * n);
    return v * n;
  }

  CURL* c_;
};

}  // namespace brevlin::bench
