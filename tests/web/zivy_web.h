#pragma once
// The main web interface on 127.0.0.1 for route tests: opened on a free
// port, served on a thread of its own, stopped at the end; requests with or
// without the login.

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "klient.h"
#include "web/web.h"

namespace brevlin::test {

class ZivyWeb {
public:
  ~ZivyWeb() { Zastav(); }

  // Listens on 127.0.0.1 whatever `listen` says.
  void Spusti(WebObjekty o, MoznostiWebu m = {}) {
    o.cfg.Listen = "127.0.0.1:0";
    auto w = WebRozhranie::Otvor(o, std::move(m));
    ASSERT_TRUE(w.has_value()) << w.error().text();
    web_ = std::move(*w);
    vlakno_ = std::thread([this] { (void)web_->Obsluhuj(); });
  }
  void Zastav() {
    if (web_) web_->Zastav();
    if (vlakno_.joinable()) vlakno_.join();
    web_.reset();
  }

  // A request; a body goes as `typ` (JSON unless told otherwise).
  Odozva Ziadaj(const std::string& ciel, const std::string& metoda = "GET",
                std::optional<std::string> telo = std::nullopt, const std::string& typ = "application/json") const {
    Ziadost z;
    z.url = "http://127.0.0.1:" + std::to_string(web_->Port()) + ciel;
    z.metoda = metoda;
    z.telo = std::move(telo);
    if (z.telo && !typ.empty()) z.hlavicky.push_back("Content-Type: " + typ);
    z.menoHeslo = prihlasenie;
    return Posli(z);
  }

  std::uint16_t Port() const { return web_->Port(); }

  // "user:password" sent with every request; none by default.
  std::optional<std::string> prihlasenie;

private:
  std::unique_ptr<WebRozhranie> web_;
  std::thread vlakno_;
};

}  // namespace brevlin::test
