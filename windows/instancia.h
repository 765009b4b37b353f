#pragma once
// Who this installation is: one running instance per configuration file, a
// mark per data folder that the web servers send so that a probe can tell
// this installation's server from any other program on the port, and the
// probe itself.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/chyba.h"

namespace brevlin::platforma {

// "Brevlin-" and 16 hex digits from the configuration file's absolute path
// (folded to lower case where the platform's file names ignore case, as
// written on Linux): the name of the instance lock of that configuration.
std::string MenoInstancie(std::string_view cestaKonfiguracie);

// The name of a configuration's lock as the system knows it. On Linux an
// abstract Unix socket, "@Brevlin-" with the user id, a dash and the 16 hex
// digits of MenoInstancie; on Windows the global mutex's name. Neither
// depends on the environment, so every copy of one user finds the same lock.
[[nodiscard]] Vysledok<std::string> CestaZamkuInstancie(std::string_view cestaKonfiguracie);

// Claims the configuration's lock for the life of the process: true when
// claimed, false when another process runs this configuration, an error when
// the check itself failed. The lock goes with the process, however it ends;
// a program it starts does not inherit it.
[[nodiscard]] Vysledok<bool> ZaberInstanciu(std::string_view cestaKonfiguracie);

// "brevlin-" and 16 hex digits from the data folder's salt and its
// absolute, cleaned path, its case treated as in MenoInstancie. The mark is
// sent to anyone who asks, and the path names the Windows account: without
// the salt, which only the folder's owner can read, a guessed path cannot
// be confirmed by it.
std::string ZnamkaInstancie(std::string_view datovyPriecinok);

// The file in the data folder that keeps its salt.
inline constexpr std::string_view kSuborSoliZnamky = "znamka.sol";
// The data folder's salt (32 hex digits): read from its file, or drawn once
// and kept there owner-only, the folder made (owner-only) when missing, so
// that every process of the installation, the launcher's probe included,
// finds the same one until the folder is made anew.
[[nodiscard]] Vysledok<std::string> SolZnamky(std::string_view datovyPriecinok);
// SolZnamky, or when the folder can keep none, a salt drawn once for this
// process: its mark then matches no other process's, never the path alone.
std::string SolZnamkyAleboNahradna(std::string_view datovyPriecinok);

// The local address at which this installation's web server answers, e.g.
// "http://127.0.0.1:8088/".
std::string AdresaKontroly(std::string_view listen, bool https);

struct OdpovedSondy {
  bool bezi = false;       // an HTTP answer of any status arrived
  bool nasa = false;       // its X-Brevlin equals the expected mark
  std::string verzia;      // its X-Brevlin-Verzia, empty when absent
  std::string zostavenie;  // its X-Brevlin-Zostavenie, empty when absent
};

// Which build of the program this process runs: the program file's identity
// (volume, file number, size and modification time) when the process first
// asked, as hex. The version text stays the same from build to build; a new
// build, a copy or an installed upgrade is another file.
const std::string& ZostavenieProgramu();
inline constexpr std::chrono::seconds cakanieNaOdpoved{10};
// One GET to the address, certificate not checked, redirects not followed.
OdpovedSondy OdpovedaBrevlinVerzia(const std::string& url, std::string_view znamka, std::chrono::milliseconds limit);
// The same without the version: (running, ours).
std::pair<bool, bool> OdpovedaBrevlin(const std::string& url, std::string_view znamka, std::chrono::milliseconds limit);

// Changes the working folder to the program file's folder.
[[nodiscard]] Hotovo PrejdiDoPriecinkaProgramu();

}  // namespace brevlin::platforma
