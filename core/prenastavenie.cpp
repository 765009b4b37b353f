#include "core/prenastavenie.h"

#include <cmath>

namespace brevlin {

void Prenastavenie::Oznam() {
  {
    std::lock_guard z(mu_);
    slot_ = true;
  }
  cv_.notify_all();
}

void Prenastavenie::Zobud() {
  {
    std::lock_guard z(mu_);
    budik_ = true;
  }
  cv_.notify_all();
}

bool Prenastavenie::Vezmi(std::chrono::milliseconds najviac, std::stop_token stop) {
  std::unique_lock z(mu_);
  if (!cv_.wait_for(z, stop, najviac, [&] { return slot_ || budik_; })) return false;
  if (!slot_) {
    budik_ = false;
    return false;
  }
  slot_ = false;
  return true;
}

std::shared_ptr<Prenastavenie> NovePrenastavenie() { return std::make_shared<Prenastavenie>(); }

namespace {
bool RovnakeSMTP(const SMTPConfig& a, const SMTPConfig& b) {
  return a.Host == b.Host && a.Port == b.Port && a.User == b.User && a.Password == b.Password && a.From == b.From &&
         a.Zabezpecenie == b.Zabezpecenie && a.InsecureTLS == b.InsecureTLS;
}
}  // namespace

bool PotrebujeRestart(const Config& s, const Config& n) {
  bool dph = std::isnan(s.VATRate) || std::isnan(n.VATRate) || s.VATRate != n.VATRate;
  return s.Language != n.Language || s.Currency != n.Currency || dph || s.PricesWithVAT != n.PricesWithVAT ||
         s.BillingStartDay != n.BillingStartDay || s.AdminUser != n.AdminUser || s.AdminPass != n.AdminPass ||
         s.RetentionMonths != n.RetentionMonths || !RovnakeSMTP(s.SMTP, n.SMTP) ||
         s.Bezpecnost.Email != n.Bezpecnost.Email;
}

}  // namespace brevlin
