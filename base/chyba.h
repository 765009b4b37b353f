#pragma once
// Errors are values: every operation that can fail returns Vysledok<T>, whose
// error carries the Slovak message shown to the user and, where there is one,
// the cause it came from (reachable, like a wrapped error).

#include <any>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <tl/expected.hpp>

namespace brevlin {

class Chyba {
public:
  Chyba() = default;
  explicit Chyba(std::string sprava) : sprava_(std::move(sprava)) {}

  // A platform error: the message and the errno it came from.
  static Chyba ZErrno(int kod, std::string sprava) {
    Chyba c(std::move(sprava));
    c.kod_ = kod;
    return c;
  }

  // A new message that wraps a cause; the cause stays reachable.
  static Chyba Obal(std::string sprava, Chyba pricina) {
    Chyba c(std::move(sprava));
    c.pricina_ = std::make_shared<const Chyba>(std::move(pricina));
    return c;
  }

  // A message that wraps a cause and carries a typed detail for whoever
  // handles the error (what a refused login was offered, say).
  template <class D> static Chyba SDetailom(std::string sprava, D detail, Chyba pricina) {
    Chyba c = Obal(std::move(sprava), std::move(pricina));
    c.detail_ = std::make_shared<const std::any>(std::move(detail));
    return c;
  }

  // A message with a typed detail and no cause (a client library's own
  // error code, say).
  template <class D> static Chyba SDetailom(std::string sprava, D detail) {
    Chyba c(std::move(sprava));
    c.detail_ = std::make_shared<const std::any>(std::move(detail));
    return c;
  }

  // The first detail of type D on this error or one of its causes; null when none.
  template <class D> const D* Detail() const {
    for (const Chyba* c = this; c != nullptr; c = c->pricina()) {
      if (c->detail_ != nullptr) {
        if (const D* d = std::any_cast<D>(c->detail_.get())) return d;
      }
    }
    return nullptr;
  }

  const std::string& text() const { return sprava_; }
  const char* c_str() const { return sprava_.c_str(); }
  int kod() const { return kod_; }
  const Chyba* pricina() const { return pricina_.get(); }

  // True when this error or any of its causes carries the given errno.
  bool Je(int kod) const {
    for (const Chyba* c = this; c != nullptr; c = c->pricina()) {
      if (c->kod_ == kod) return true;
    }
    return false;
  }

private:
  std::string sprava_;
  int kod_ = 0;
  std::shared_ptr<const Chyba> pricina_;
  std::shared_ptr<const std::any> detail_;
};

template <class T> using Vysledok = tl::expected<T, Chyba>;
using Hotovo = tl::expected<void, Chyba>;

// A result worth having even when the operation failed: the value and the
// error, if there was one. Unlike Vysledok's, the value is always there:
// whole on success; after an error what was done before it, or a stand-in
// to go on with, as each function says. An operation whose failure leaves
// nothing to use returns Vysledok instead.
template <class T> struct [[nodiscard]] Ciastocne {
  T hodnota{};
  std::optional<Chyba> chyba;
};

inline tl::unexpected<Chyba> Zlyhanie(Chyba c) { return tl::unexpected<Chyba>(std::move(c)); }

template <class... A> tl::unexpected<Chyba> Zlyhanie(fmt::format_string<A...> f, A&&... a) {
  return tl::unexpected<Chyba>(Chyba(fmt::format(f, std::forward<A>(a)...)));
}

// The text of an errno as the platform words it, e.g. "No such file or directory".
inline std::string TextErrno(int kod) {
  char buf[256];
#ifdef _WIN32
  if (strerror_s(buf, sizeof buf, kod) != 0) return "neznama chyba";
  return buf;
#else
  // GNU strerror_r returns the text, which may or may not live in buf.
  const char* t = strerror_r(kod, buf, sizeof buf);
  return t ? std::string(t) : std::string("neznama chyba");
#endif
}

// An error made from errno after a failed system call, "<operacia> <cesta>: <text>".
inline Chyba ChybaSystemu(int kod, const std::string& operacia, const std::string& cesta) {
  std::string s = operacia;
  if (!cesta.empty()) s += " " + cesta;
  s += ": " + TextErrno(kod);
  return Chyba::ZErrno(kod, s);
}

}  // namespace brevlin

template <> struct fmt::formatter<brevlin::Chyba> : fmt::formatter<std::string> {
  auto format(const brevlin::Chyba& c, fmt::format_context& ctx) const {
    return fmt::formatter<std::string>::format(c.text(), ctx);
  }
};
