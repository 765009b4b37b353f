#pragma once
// The MariaDB server of the FreePBX tests: the one the test run started (in
// the build folder's "mariadb"), or, when a test program runs on its own,
// one started for that program's lifetime by the same script.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cesty_testov.h"
#include "core/config.h"
#include "pomocky.h"

namespace brevlin::test {

class TestovaciaDatabaza {
public:
  static const TestovaciaDatabaza& Ja() {
    static TestovaciaDatabaza d;
    return d;
  }
  ~TestovaciaDatabaza() {
    if (!vlastny_.empty()) Skript("cleanup " + vlastny_);
  }

  bool Bezi() const { return port_ > 0; }
  int Port() const { return port_; }
  const std::string& Heslo() const { return heslo_; }

  // The configuration of a FreePBX source on this server.
  Config Konfiguracia(const std::string& databaza = "asteriskcdrdb") const {
    Config cfg = defaultConfig();
    cfg.FreePBX.Host = "127.0.0.1";
    cfg.FreePBX.Port = port_;
    cfg.FreePBX.User = "cdruser";
    cfg.FreePBX.Password = heslo_;
    cfg.FreePBX.Database = databaza;
    return cfg;
  }

  // Runs SQL as the server's administrator (over the Unix socket).
  bool AkoSpravca(const std::string& sql) const {
    std::string prikaz = "mariadb --no-defaults -S '" + socket_ + "' -u root -e \"" + sql + "\" >/dev/null 2>&1";
    return std::system(prikaz.c_str()) == 0;
  }

  // Runs a file of SQL as the server's administrator.
  bool AkoSpravcaZoSuboru(const std::string& subor) const {
    std::string prikaz = "mariadb --no-defaults -S '" + socket_ + "' -u root < '" + subor + "' >/dev/null";
    return std::system(prikaz.c_str()) == 0;
  }

  // What a query run as the administrator prints, without column names and
  // the last line feed; empty when it fails.
  std::string Hodnota(const std::string& sql) const {
    std::string prikaz = "mariadb --no-defaults -S '" + socket_ + "' -u root -N -e \"" + sql + "\" 2>/dev/null";
    std::string v;
    if (FILE* f = ::popen(prikaz.c_str(), "r")) {
      char buf[256];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) v.append(buf, n);
      ::pclose(f);
    }
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  }

  // Ends every connection of a user on the server's side.
  bool Odpoj(const std::string& pouzivatel) const {
    std::string klient = "mariadb --no-defaults -S '" + socket_ + "' -u root";
    std::string prikaz = klient + " -N -e \"SELECT ID FROM information_schema.PROCESSLIST WHERE USER = '" + pouzivatel +
                         "'\" | while read id; do " + klient + " -e \"KILL CONNECTION $id\" || exit 1; done";
    return std::system(prikaz.c_str()) == 0;
  }

private:
  TestovaciaDatabaza() {
    std::string priecinok = test::PriecinokZostavenia() + "/mariadb";
    int pid = std::atoi(Precitaj(priecinok + "/pid").c_str());
    if (pid <= 0 || ::kill(pid, 0) != 0) {
      char sablona[] = "/tmp/brevlin-mariadb-XXXXXX";
      if (const char* t = mkdtemp(sablona)) {
        vlastny_ = t;
        priecinok = vlastny_;
        if (Skript("start " + priecinok + " >/dev/null") != 0) return;
      }
    }
    port_ = std::atoi(Precitaj(priecinok + "/port").c_str());
    heslo_ = Precitaj(priecinok + "/heslo");
    socket_ = Precitaj(priecinok + "/socket");
    while (!socket_.empty() && socket_.back() == '\n') socket_.pop_back();
  }
  static int Skript(const std::string& argumenty) {
    std::string prikaz = std::string("bash '") + test::PriecinokTestov() + "/pbx/mariadb_server.sh' " + argumenty;
    return std::system(prikaz.c_str());
  }

  std::string vlastny_;
  int port_ = 0;
  std::string heslo_;
  std::string socket_;
};

}  // namespace brevlin::test
