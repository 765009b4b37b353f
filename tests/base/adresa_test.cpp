#include <gtest/gtest.h>

#include "base/adresa.h"

using namespace brevlin;

TEST(Adresa, HostAndPortSplitWithIPv6InBrackets) {
  struct Pripad {
    std::string adresa;
    std::string host, port;  // expected parts
    std::string chyba;       // expected error; empty when the text splits
  } pripady[] = {
      {"127.0.0.1:8088", "127.0.0.1", "8088", ""},
      {":8088", "", "8088", ""},
      {"[::1]:8088", "::1", "8088", ""},
      {"[::]:", "::", "", ""},
      {"pbx-pc:", "pbx-pc", "", ""},
      {"8088", "", "", "v adrese chyba port"},
      {"", "", "", "v adrese chyba port"},
      {"::1", "", "", "adresu IPv6 treba zapisat v hranatych zatvorkach"},
      {"fe80::1:8088", "", "", "adresu IPv6 treba zapisat v hranatych zatvorkach"},
      {"[::1]", "", "", "adresa nema tvar host:port"},
      {"[::1]8088", "", "", "adresa nema tvar host:port"},
      {"[::1:8088", "", "", "adresa nema tvar host:port"},
  };
  for (const auto& p : pripady) {
    auto r = RozdelHostPort(p.adresa);
    if (p.chyba.empty()) {
      ASSERT_TRUE(r.has_value()) << p.adresa << ": " << r.error().text();
      EXPECT_EQ(r->host, p.host) << p.adresa;
      EXPECT_EQ(r->port, p.port) << p.adresa;
    } else {
      ASSERT_FALSE(r.has_value()) << p.adresa;
      EXPECT_EQ(r.error().text(), p.chyba) << p.adresa;
    }
  }
}

TEST(Adresa, PortOfAListenTextThatDoesNotSplitKeepsTheText) {
  struct Pripad {
    std::string listen, port;
  } pripady[] = {
      {":8088", "8088"}, {"127.0.0.1:8088", "8088"}, {"[::1]:8088", "8088"}, {"8088", "8088"},
      {"", ""},          {"localhost:", ""},         {"::1", ":1"},          {"pc:9000", "9000"},
  };
  for (const auto& p : pripady) EXPECT_EQ(PortZAdresy(p.listen), p.port) << p.listen;
}
