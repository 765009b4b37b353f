/*
 * Opens MySQL or MariaDB connections over TCP with deadlines, and lets another task stop any wait
 * on them. Otvor installs CakajNaSiet as the client library's socket wait. That hook finds its
 * KlientMySQL through the thread-local pointer set by the task's CakanieZa. ZacniCakanie and
 * SkonciCakanie record the polled socket under muPrerusenia_, Sleduj records the connection in
 * use, and Prerus shuts whichever is recorded so the poll returns. Failures become Chyba values
 * whose text TextChybyKlienta rewords, PrikazyMySQL prepares and runs statements, and the bind
 * helpers fill MYSQL_BIND structs for DATETIME parameters and result columns.
 */
#include "pbx/prenos/mysql_klient.h"

#include <errmsg.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include <fmt/format.h>

#include "pbx/prenos/tcp_skuska.h"
#include "windows/soket.h"

namespace brevlin {

namespace {

void InicializujKlienta() {
  static std::once_flag raz;
  std::call_once(raz, [] { mysql_library_init(0, nullptr, nullptr); });
}

// The client whose connection this task is using, for CakajNaSiet.
thread_local KlientMySQL* tKlientCakania = nullptr;

// The client's wait on a socket (MARIADB_OPT_IO_WAIT): a poll like its own,
// registered with the client the calling task works for, so that a stop
// from another task ends it.
int CakajNaSiet(my_socket h, my_bool citanie, int ms) {
  // Without a CakanieZa on this thread the wait is a plain poll that no stop can end.
  KlientMySQL* k = tKlientCakania;
  if (k != nullptr && !k->ZacniCakanie(h)) {
    // After a stop the client sees a failed wait with ECANCELED; ZacniCakanie has already shut the
    // socket.
    errno = ECANCELED;
    return -1;
  }
  int rc = platforma::CakajNaSoket(static_cast<std::intptr_t>(h), citanie != 0, ms);
  // errno is kept across SkonciCakanie, whose locking may change it, so the client reads the
  // poll's own error.
  const int chyba = errno;
  if (k != nullptr) k->SkonciCakanie();
  errno = chyba;
  return rc;
}

}  // namespace

bool ChybaSpojeniaMySQL(unsigned kod) {
  return kod == CR_SERVER_GONE_ERROR || kod == CR_SERVER_LOST || kod == CR_SERVER_LOST_EXTENDED ||
         kod == CR_COMMANDS_OUT_OF_SYNC || kod == CR_CONNECTION_ERROR || kod == CR_CONN_HOST_ERROR;
}

// The previous pointer comes back in the destructor, so nested scopes unwind to the outer client.
CakanieZa::CakanieZa(KlientMySQL* k) : predtym_(tKlientCakania) { tKlientCakania = k; }
CakanieZa::~CakanieZa() { tKlientCakania = predtym_; }

bool KlientMySQL::Sleduj(SpojenieMySQL* s) {
  std::lock_guard z(muPrerusenia_);
  socket_.reset();
  // A null connection only clears the socket; the returned flag lets the caller give up before
  // starting.
  if (s != nullptr) socket_ = mysql_get_socket(s->m);
  return prerusene_;
}

bool KlientMySQL::Prerusene() const {
  std::lock_guard z(muPrerusenia_);
  return prerusene_;
}

void KlientMySQL::Prerus() {
  std::lock_guard z(muPrerusenia_);
  // Nothing in the class clears prerusene_, so a stop lasts for the client's life.
  prerusene_ = true;
  if (socket_) platforma::PrerusSoket(static_cast<std::intptr_t>(*socket_));
  if (cakajuci_) platforma::PrerusSoket(static_cast<std::intptr_t>(*cakajuci_));
}

bool KlientMySQL::ZacniCakanie(my_socket h) {
  std::lock_guard z(muPrerusenia_);
  if (prerusene_) {
    // The socket was not yet recorded when Prerus ran, so it is shut here instead.
    platforma::PrerusSoket(static_cast<std::intptr_t>(h));
    return false;
  }
  cakajuci_ = h;
  return true;
}

void KlientMySQL::SkonciCakanie() {
  std::lock_guard z(muPrerusenia_);
  cakajuci_.reset();
}

std::string KlientMySQL::Adresa() const { return fmt::format("{}:{}", host.empty() ? "localhost" : host, port); }

Chyba KlientMySQL::ChybaKlienta(unsigned kod, const std::string& text, std::chrono::steady_clock::duration trvalo,
                                std::chrono::seconds limit) const {
  return Chyba::SDetailom(TextChybyKlienta(kod, text, trvalo, limit), KodKlientaMySQL{kod});
}

std::string KlientMySQL::TextChybyKlienta(unsigned kod, const std::string& text,
                                          std::chrono::steady_clock::duration trvalo,
                                          std::chrono::seconds limit) const {
  // 200 ms of slack: with a 10 s limit, 9.85 s taken gives 10.05 s, which counts as timed out.
  bool vyprsal = trvalo + std::chrono::milliseconds(200) >= limit;
  if (kod == CR_UNKNOWN_HOST) return fmt::format("spojenie na {}: no such host", Adresa());
  if (kod == CR_CONNECTION_ERROR || kod == CR_CONN_HOST_ERROR) {
    if (vyprsal) return fmt::format("spojenie na {}: i/o timeout", Adresa());
    // The client's own words do not say why TCP failed; a dial of our own does.
    auto tcp = SkusSpojenieTCP(host.empty() ? "localhost" : host, port,
                               std::chrono::duration_cast<std::chrono::milliseconds>(limity.pripojenie));
    // A dial of our own that succeeds falls through to the client's text.
    if (!tcp) return fmt::format("spojenie na {}: {}", Adresa(), tcp.error().text());
  }
  if ((kod == CR_SERVER_LOST || kod == CR_SERVER_LOST_EXTENDED) && vyprsal) {
    return fmt::format("spojenie na {}: i/o timeout", Adresa());
  }
  return text;
}

Hotovo KlientMySQL::Otvor(SpojenieMySQL& s) const {
  InicializujKlienta();
  s.m = mysql_init(nullptr);
  if (s.m == nullptr) return Zlyhanie("MySQL klienta sa nepodarilo pripravit");
  // The client takes its deadlines in whole seconds as unsigned values.
  unsigned pripojenie = static_cast<unsigned>(limity.pripojenie.count());
  unsigned citanie = static_cast<unsigned>(limity.citanie.count());
  unsigned zapis = static_cast<unsigned>(limity.zapis.count());
  unsigned tcp = MYSQL_PROTOCOL_TCP;
  unsigned nie = 0;
  mysql_optionsv(s.m, MYSQL_OPT_CONNECT_TIMEOUT, &pripojenie);
  mysql_optionsv(s.m, MYSQL_OPT_READ_TIMEOUT, &citanie);
  mysql_optionsv(s.m, MYSQL_OPT_WRITE_TIMEOUT, &zapis);
  // Forcing TCP keeps "localhost" from meaning a local socket.
  mysql_optionsv(s.m, MYSQL_OPT_PROTOCOL, &tcp);
  // The server must not be able to ask for files of this computer.
  mysql_optionsv(s.m, MYSQL_OPT_LOCAL_INFILE, &nie);
  mysql_optionsv(s.m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // Every wait of the client on the network goes through CakajNaSiet, which a stop can end.
  mysql_options(s.m, MARIADB_OPT_IO_WAIT, reinterpret_cast<const void*>(&CakajNaSiet));
  auto zaciatok = std::chrono::steady_clock::now();
  if (mysql_real_connect(s.m, host.empty() ? "localhost" : host.c_str(), user.c_str(), heslo.c_str(), databaza.c_str(),
                         static_cast<unsigned>(port), nullptr, 0) == nullptr) {
    // The stop is checked first, so a connect ended by Prerus reports kPreruseneMySQL rather than
    // the client's own text.
    if (Prerusene()) return Zlyhanie(kPreruseneMySQL);
    // s.m stays set on failure; SpojenieMySQL's destructor closes it.
    return Zlyhanie(ChybaKlienta(mysql_errno(s.m), mysql_error(s.m), std::chrono::steady_clock::now() - zaciatok,
                                 limity.pripojenie));
  }
  s.vznik = std::chrono::steady_clock::now();
  return {};
}

Chyba PrikazyMySQL::operator()(MYSQL_STMT* st) const {
  // Time is counted from the PrikazyMySQL's creation and judged against the read limit.
  return klient_.ChybaKlienta(mysql_stmt_errno(st), mysql_stmt_error(st), std::chrono::steady_clock::now() - zaciatok_,
                              klient_.limity.citanie);
}

Vysledok<MYSQL_STMT*> PrikazyMySQL::Novy(const std::string& text, MYSQL_BIND* parametre) const {
  MYSQL_STMT* st = mysql_stmt_init(s_.m);
  if (st == nullptr)
    return Zlyhanie(klient_.ChybaKlienta(mysql_errno(s_.m), mysql_error(s_.m), {}, klient_.limity.citanie));
  // The steps stop at the first failure, and the error is read before mysql_stmt_close frees st.
  if (mysql_stmt_prepare(st, text.data(), text.size()) != 0 || mysql_stmt_bind_param(st, parametre) != 0 ||
      mysql_stmt_execute(st) != 0) {
    Chyba e = (*this)(st);
    mysql_stmt_close(st);
    return Zlyhanie(std::move(e));
  }
  // The caller owns st, e.g. through ZatvorPrikaz.
  return st;
}

MYSQL_TIME CasMySQL(const Cas& since) {
  Datum d = since.Lokalne().Rozloz();
  // t{} leaves the fraction of a second at zero.
  MYSQL_TIME t{};
  t.year = static_cast<unsigned>(d.rok);
  t.month = static_cast<unsigned>(d.mesiac);
  t.day = static_cast<unsigned>(d.den);
  t.hour = static_cast<unsigned>(d.hodina);
  t.minute = static_cast<unsigned>(d.minuta);
  t.second = static_cast<unsigned>(d.sekunda);
  t.time_type = MYSQL_TIMESTAMP_DATETIME;
  return t;
}

MYSQL_BIND CasovyParameter(MYSQL_TIME& t) {
  MYSQL_BIND b{};
  b.buffer_type = MYSQL_TYPE_DATETIME;
  // The binding points at t, so t must live until the statement has run.
  b.buffer = &t;
  return b;
}

void ViazStlpec(DruhStlpca druh, VystupStlpca& v, MYSQL_BIND& b) {
  // is_null and error point into v, so each fetch reports NULL and truncation per column.
  b.is_null = &v.null;
  b.error = &v.chyba;
  switch (druh) {
    case DruhStlpca::Datum:
      b.buffer_type = MYSQL_TYPE_DATETIME;
      b.buffer = &v.datum;
      break;
    case DruhStlpca::Cislo:
      b.buffer_type = MYSQL_TYPE_LONGLONG;
      b.buffer = &v.cislo;
      break;
    case DruhStlpca::Text:
      b.buffer_type = MYSQL_TYPE_STRING;
      b.buffer = v.text;
      b.buffer_length = kBufferStlpca;
      // A text longer than kBufferStlpca is cut in the buffer, but dlzka still gets its full
      // length, which TextStlpca relies on.
      b.length = &v.dlzka;
      break;
  }
}

Vysledok<std::string> TextStlpca(MYSQL_STMT* st, std::size_t i, const VystupStlpca& v, const PrikazyMySQL& prikazy) {
  std::string hodnota;
  // Example: dlzka 300 exceeds 256, so the string grows to 300 bytes and the column is fetched
  // again whole from offset 0.
  if (v.dlzka <= kBufferStlpca) {
    hodnota.assign(v.text, v.dlzka);
    return hodnota;
  }
  hodnota.resize(v.dlzka);
  MYSQL_BIND cely{};
  unsigned long dlzka = 0;
  cely.buffer_type = MYSQL_TYPE_STRING;
  cely.buffer = hodnota.data();
  cely.buffer_length = v.dlzka;
  cely.length = &dlzka;
  if (mysql_stmt_fetch_column(st, &cely, static_cast<unsigned>(i), 0) != 0) return Zlyhanie(prikazy(st));
  // min keeps the string no longer than the buffer libcurl was given, should the reported length
  // differ.
  hodnota.resize(std::min(dlzka, v.dlzka));
  return hodnota;
}

}  // namespace brevlin
