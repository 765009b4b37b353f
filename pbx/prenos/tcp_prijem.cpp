// The transport's own thread around the side its settings choose: the
// client side dials (tcp_vytacanie.cpp), the server side listens
// (tcp_pocuvanie.cpp).
#include "pbx/prenos/tcp_prijem.h"

#include <utility>

#include <fmt/format.h>
#include <boost/asio/post.hpp>

#include "pbx/prenos/tcp_spojenie.h"

namespace brevlin {

std::string SpojHostPort(std::string_view host, int port) {
  if (host.find(':') != std::string_view::npos) return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}

PrijemRiadkov::PrijemRiadkov(NastaveniePrijmu n, UdalostiPrijmu& udalosti)
    : s_(n.server ? prenos_tcp::NovePrijimaniePocuvanim(std::move(n), udalosti)
                  : prenos_tcp::NovePrijimanieVytacanim(std::move(n), udalosti)) {
  boost::asio::post(s_->io, [s = s_.get()] { s->Pokus(); });
  vlakno_ = std::thread([s = s_.get()] { s->io.run(); });
}

PrijemRiadkov::~PrijemRiadkov() { Zastav(); }

void PrijemRiadkov::Zastav() {
  std::lock_guard z(mu_);
  if (zastavene_) return;
  zastavene_ = true;
  boost::asio::post(s_->io, [s = s_.get()] { s->Zastav(); });
  if (vlakno_.joinable()) vlakno_.join();
}

}  // namespace brevlin
