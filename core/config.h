#pragma once
// The configuration file config.json: the record with every section, the
// built-in defaults, the lookup of the file, reading over the defaults with
// relative paths made absolute, and writing back with paths made relative.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/chyba.h"

namespace brevlin {

struct SMTPConfig {
  std::string Host;
  int Port = 0;
  std::string User;
  std::string Password;
  std::string From;
  std::string Zabezpecenie;
  bool InsecureTLS = false;
};

struct ZostavyConfig {
  bool Zapnute = false;
  std::string Kedy;
  std::vector<std::string> Prijemcovia;
  std::vector<std::string> Zostavy;
  bool LimityMailom = false;
};

struct BezpecnostConfig {
  bool Vypnute = false;
  std::string Email;
  std::string KontaktServis;
  std::string TiesnovePotvrdene;
  std::string TiesnoveIP;
  std::string TiesnoveHost;

  // Whether the user has confirmed, for this very PBX address, that
  // emergency numbers stay reachable on a blocked extension. A changed
  // address needs a new confirmation.
  bool TiesnovePotvrdenePlati(std::string_view host) const {
    return !TiesnovePotvrdene.empty() && !host.empty() && TiesnoveHost == host;
  }
};

struct SukromieConfig {
  int MaskovatCislic = 0;
  bool MaskovatVsetkym = false;
  std::vector<std::string> LinkyPomoci;
};

struct PredajSposob {
  std::string Sposob;
  double Percent = 0;
  double ZaMinutu = 0;
  std::string Cennik;
  double Minimum = 0;
};

struct PredajConfig {
  bool Zapnute = false;
  PredajSposob Predvolene;
  std::map<std::string, PredajSposob> Skupiny;
};

struct FreePBXConfig {
  std::string Host;
  int Port = 3306;
  std::string User = "cdruser";
  std::string Password;
  std::string Database = "asteriskcdrdb";
};

struct YeastarConfig {
  std::string Host;
  int Port = 0;
  std::string ClientID;
  std::string ClientSecret;
  bool UseHTTPS = false;
  bool InsecureTLS = false;
};

struct GrandstreamConfig {
  std::string Host;
  int Port = 0;
  std::string User;
  std::string Password;
  bool InsecureTLS = false;
};

struct ThreeCXConfig {
  std::string URL;
  std::string ClientID;
  std::string ClientSecret;
  bool InsecureTLS = false;
  std::map<std::string, std::string> TrunkNames;
  std::string BlokPredvolby;
};

struct ThreeCXCDRConfig {
  std::string Rezim;
  std::string Host;
  int Port = 0;
  std::vector<std::string> PovoleneIP;
  std::vector<std::string> Polia;
  std::string SurovyLog;
  bool LogVsetkyRiadky = false;
  std::map<std::string, std::string> TrunkNames;
  std::string Zona;

  bool operator==(const ThreeCXCDRConfig&) const = default;
};

struct SMDRConfig {
  std::string Mode;
  std::string Host;
  int Port = 0;
  std::string Profile;
  std::string Pattern;
  std::string TimeLayout;
  std::string SurovyLog;
  bool LogVsetkyRiadky = false;
  // The login of a PBX whose SMDR port asks for one (client mode); the
  // password readable or protected ("dpapi:").
  std::string User;
  std::string Password;

  bool operator==(const SMDRConfig&) const = default;
};

struct TrunkConfig {
  std::string Operator;
  std::string Pricelist;
  double MonthlyFee = 0;
  int FreeMinutes = 0;
};

struct Config {
  std::string Listen = ":8088";
  std::string PBXType = "freepbx";
  std::string DataDir = "data";
  std::string Pricelist = "pricelists/sk_vzor.csv";
  std::string Currency = "EUR";
  std::string Language = "sk";
  int ExtMaxLen = 4;
  int PollSec = 60;
  bool SetupDone = false;
  int ImportMonths = 3;
  std::string ExtNames = "klapky.csv";
  std::string Groups = "skupiny.csv";
  std::string PrivatePrefix;
  std::string AdminUser;
  std::string AdminPass;
  int RetentionMonths = 0;
  int LogDays = 0;
  std::string TLSCert;
  std::string TLSKey;
  double VATRate = 0;
  bool PricesWithVAT = false;
  int RoundDecimals = 0;
  bool RoundEachCall = false;
  int BillingStartDay = 0;
  SMTPConfig SMTP;
  ZostavyConfig Zostavy;
  BezpecnostConfig Bezpecnost;
  SukromieConfig Sukromie;
  PredajConfig Predaj;
  FreePBXConfig FreePBX;
  YeastarConfig Yeastar;
  GrandstreamConfig Grandstream;
  ThreeCXConfig ThreeCX;
  ThreeCXCDRConfig ThreeCXCDR;
  SMDRConfig SMDR;
  std::map<std::string, TrunkConfig> Trunks;
};

// The largest configuration file that is read, and so the largest written.
inline constexpr long long kNajviacKonfiguracie = 4LL << 20;

Config defaultConfig();

// Where config.json is: the flag's value when given and not blank, else the
// one beside the program, else the one in the data home (which is created;
// the error when it cannot be).
[[nodiscard]] Vysledok<std::string> NajdiKonfiguraciu(const std::string& zadana, bool zadal);

// The found path as the program goes on with it: absolute, its folder with
// every link resolved (the file's own name kept, even when it is a link), so
// that a start through a linked install folder is the same installation,
// with the same instance lock and mark. A folder that is not there is the
// error: no configuration can be read or written in it.
[[nodiscard]] Vysledok<std::string> SkutocnaCestaKonfiguracie(const std::string& cesta);

// Reads the file. The record is there even when reading failed: the
// defaults, as far as the file could be read.
Ciastocne<Config> loadConfig(const std::string& cesta);

// Decodes the file's bytes over `cfg` (no path conversion).
[[nodiscard]] Hotovo DekodujConfig(std::string_view json, Config& cfg);
// Encodes the record in the file's form (no path conversion).
std::string KodujConfig(const Config& cfg);

// The "predaj" section alone in the file's JSON form, for the resale
// settings route: written as the file writes it, read as the file is read
// (keys in any case, other keys ignored, a wrong type is the error).
nlohmann::ordered_json KodujPredaj(const PredajConfig& c);
[[nodiscard]] Hotovo DekodujPredaj(const nlohmann::json& j, PredajConfig& c);

void ZnormalizujCesty(Config& cfg, const std::string& priecinokKonfiguracie);
void OdnormalizujCesty(Config& cfg, const std::string& priecinokKonfiguracie);

// Whether the record holds a secret: a password or client secret of a PBX
// or of the mail server (readable or protected) or the web password (or its
// hash). Such a file is the owner's alone.
bool MaTajomstvo(const Config& cfg);

// Writes the whole record through a temporary file and a rename.
[[nodiscard]] Hotovo ulozConfig(const std::string& cesta, const Config& cfg);
// Writes the file's bytes the same way, owner-only (mode 0600, or narrower
// when the present file is); every write but the first sample goes through it.
[[nodiscard]] Hotovo ZapisConfigSubor(const std::string& cesta, std::string_view obsah);
// Whether a write was refused because the settings would not fit in
// kNajviacKonfiguracie: what a change asked for is too much (a settings
// route answers 400 with the reason), the file itself did not fail.
bool NadHranicouKonfiguracie(const Chyba& e);

// The read-change-write cycle of every settings change: the file is read,
// `zmena` changes the writer's own keys, and the whole record is written, all
// under one process-wide lock so that two changes at once never lose one.
// When `zmena` returns an error nothing is written.
[[nodiscard]] Hotovo ZmenConfig(const std::string& cesta, const std::function<Hotovo(Config&)>& zmena);

// The reload read of the collection loop: the file with the FreePBX password decrypted.
// After an error the record is loadConfig's.
Ciastocne<Config> PrenacitajConfig(const std::string& cesta);

// Whether the web serves HTTPS: only with both a certificate and its key.
bool webCezHttps(const Config& cfg);

// The local address of the web interface, e.g. "http://localhost:8088".
std::string webAdresa(const Config& cfg);

}  // namespace brevlin
