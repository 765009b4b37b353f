#pragma once
// The MySQL (or MariaDB) client layer under the FreePBX source: a connection
// over TCP with deadlines on connecting, on each read and on each write; a
// stop from another task that ends every wait on the server at once; the
// client's errors in readable words; statements prepared and run with their
// parameters; and result columns bound to buffers of their kind. The MariaDB
// client library shows through this header alone, and only the FreePBX
// source includes it.

#include <mysql.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "base/cas.h"
#include "base/chyba.h"
#include "pbx/prenos/mysql_limity.h"

namespace brevlin {

// What an error says when a stop ended the wait on the server.
inline constexpr const char* kPreruseneMySQL = "citanie z ustredne bolo prerusene";

// The MySQL client's code of an error, kept on the Chyba made from it.
struct KodKlientaMySQL {
  unsigned kod = 0;
};

// Whether the client's error code says that the connection broke.
bool ChybaSpojeniaMySQL(unsigned kod);

// One open connection; closed with the object. A user of the layer may add
// what it learns about the connection's database.
struct SpojenieMySQL {
  MYSQL* m = nullptr;
  std::chrono::steady_clock::time_point vznik;

  SpojenieMySQL() = default;
  SpojenieMySQL(const SpojenieMySQL&) = delete;
  SpojenieMySQL& operator=(const SpojenieMySQL&) = delete;
  ~SpojenieMySQL() {
    if (m != nullptr) mysql_close(m);
  }
};

// The address of one database with its deadlines, and the stop of every
// wait on it.
class KlientMySQL {
public:
  std::string host;
  int port = 3306;
  std::string user;
  std::string heslo;
  std::string databaza;
  CasoveLimityMySQL limity;

  // Whether a stop came; otherwise the given connection (none: no
  // connection) becomes the one a stop cuts.
  bool Sleduj(SpojenieMySQL* s);
  bool Prerusene() const;
  // From now on every wait ends at once: the socket of the one in progress
  // is shut, so that its poll returns.
  void Prerus();
  // The client is about to wait on `h`; false when a stop came (the socket
  // is then shut here, so that the client gives up on it).
  bool ZacniCakanie(my_socket h);
  // The wait is over: the client may close the socket from now on.
  void SkonciCakanie();

  std::string Adresa() const;

  // The client's error in readable words: a failed connection names the
  // address and says why in the usual network phrases, a reply that did not
  // come in time says "i/o timeout"; everything else as the client words it.
  // The error carries the client's code (KodKlientaMySQL), so that a fetch
  // knows whether the connection broke.
  Chyba ChybaKlienta(unsigned kod, const std::string& text, std::chrono::steady_clock::duration trvalo,
                     std::chrono::seconds limit) const;

  // Connects `s` over TCP with the deadlines, every wait of the client going
  // through the stop of the task's CakanieZa.
  Hotovo Otvor(SpojenieMySQL& s) const;

private:
  std::string TextChybyKlienta(unsigned kod, const std::string& text, std::chrono::steady_clock::duration trvalo,
                               std::chrono::seconds limit) const;

  // The socket of the connection in use, for Prerus from another task; none
  // outside a use. Guarded by its own mutex, since a user's own lock is held
  // for the whole of a read.
  mutable std::mutex muPrerusenia_;
  std::optional<my_socket> socket_;
  // The socket the client is waiting on this moment (connecting, greeting,
  // login, ping or a reply), for a stop from another task; none outside a wait.
  std::optional<my_socket> cakajuci_;
  bool prerusene_ = false;
};

// For its life, the client's waits on this task belong to `k`, whose stop
// ends them. The client's wait hook carries no context, hence the task's own
// pointer.
class CakanieZa {
public:
  explicit CakanieZa(KlientMySQL* k);
  ~CakanieZa();
  CakanieZa(const CakanieZa&) = delete;
  CakanieZa& operator=(const CakanieZa&) = delete;

private:
  KlientMySQL* predtym_;
};

// The statements of one read, each prepared and run with its parameters;
// their errors in the client's words, with the time the read has taken.
class PrikazyMySQL {
public:
  PrikazyMySQL(const KlientMySQL& klient, SpojenieMySQL& s)
      : klient_(klient), s_(s), zaciatok_(std::chrono::steady_clock::now()) {}

  Chyba operator()(MYSQL_STMT* st) const;
  Vysledok<MYSQL_STMT*> Novy(const std::string& text, MYSQL_BIND* parametre) const;

private:
  const KlientMySQL& klient_;
  SpojenieMySQL& s_;
  std::chrono::steady_clock::time_point zaciatok_;
};

// Closes a statement at the end of its scope.
struct ZatvorPrikaz {
  MYSQL_STMT* st;
  ~ZatvorPrikaz() { mysql_stmt_close(st); }
};

// `since` as the local clock shows it (a DATETIME is local time without zone).
MYSQL_TIME CasMySQL(const Cas& since);
// A DATETIME parameter read from `t`.
MYSQL_BIND CasovyParameter(MYSQL_TIME& t);

enum class DruhStlpca { Datum, Cislo, Text };

// Text columns are read into a buffer of this size first; a longer value is
// fetched again whole.
inline constexpr unsigned long kBufferStlpca = 256;

// The buffer one result column is fetched into.
struct VystupStlpca {
  MYSQL_TIME datum{};
  long long cislo = 0;
  char text[kBufferStlpca];
  unsigned long dlzka = 0;
  my_bool null = 0;
  my_bool chyba = 0;
};

// Binds result column `b` to the buffer of its kind.
void ViazStlpec(DruhStlpca druh, VystupStlpca& v, MYSQL_BIND& b);

// The fetched text of result column `i`, read again whole when it is longer
// than its buffer.
Vysledok<std::string> TextStlpca(MYSQL_STMT* st, std::size_t i, const VystupStlpca& v, const PrikazyMySQL& prikazy);

}  // namespace brevlin
