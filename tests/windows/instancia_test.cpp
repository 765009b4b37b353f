#include "windows/instancia.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "pomocky.h"
#include "windows/platforma.h"

namespace brevlin::platforma {
namespace {

// Claims the lock in a child process with the environment changed as given
// (nullptr: unset): 0 claimed, 1 held elsewhere, 2 the check failed.
int ZaberVInomProcese(const std::string& cfg, std::initializer_list<std::pair<const char*, const char*>> prostredie) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    for (const auto& [meno, hodnota] : prostredie) {
      if (hodnota == nullptr)
        ::unsetenv(meno);
      else
        ::setenv(meno, hodnota, 1);
    }
    auto z = ZaberInstanciu(cfg);
    ::_exit(!z ? 2 : *z ? 0 : 1);
  }
  int stav = 0;
  if (::waitpid(pid, &stav, 0) != pid || !WIFEXITED(stav)) return -1;
  return WEXITSTATUS(stav);
}

TEST(Instancia, TheNameComesFromTheConfigurationsPath) {
  std::string a = MenoInstancie("/srv/Brevlin/config.json");
  EXPECT_EQ(a.size(), 24u);
  EXPECT_EQ(a.substr(0, 8), "Brevlin-");
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef", 8), std::string::npos);
  // Linux file names are case-sensitive: another case is another installation.
  EXPECT_NE(a, MenoInstancie("/srv/brevlin/config.json"));
  EXPECT_EQ(a, MenoInstancie("/srv//Brevlin/./x/../config.json"));
  EXPECT_NE(a, MenoInstancie("/srv/Brevlin/config2.json"));

  test::DocasnyPriecinok d;
  char povodny[4096];
  ASSERT_NE(::getcwd(povodny, sizeof povodny), nullptr);
  ASSERT_EQ(::chdir(d.cesta().c_str()), 0);
  std::string relativna = MenoInstancie("config.json");
  ASSERT_EQ(::chdir(povodny), 0);
  EXPECT_EQ(relativna, MenoInstancie(d / "config.json"));
}

TEST(Instancia, TheMarkComesFromTheDataFolder) {
  test::DocasnyPriecinok d;
  std::string z = ZnamkaInstancie(d / "Data/");
  EXPECT_EQ(z.size(), 24u);
  EXPECT_EQ(z.substr(0, 8), "brevlin-");
  EXPECT_EQ(z, ZnamkaInstancie(d / "Data"));
  EXPECT_NE(z, ZnamkaInstancie(d / "data"));
  EXPECT_EQ(z, ZnamkaInstancie(d.cesta() + "//Data/./"));
  EXPECT_NE(z, ZnamkaInstancie(d / "data2"));
}

// The first 8 bytes of SHA-1 in hex: what a path alone would give.
std::string Odtlacok16(const std::string& s) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EXPECT_EQ(EVP_Digest(s.data(), s.size(), md, &n, EVP_sha1(), nullptr), 1);
  std::string o;
  for (unsigned i = 0; i < 8 && i < n; ++i) o += fmt::format("{:02x}", md[i]);
  return o;
}

TEST(Instancia, TheMarkIsSaltedByTheDataFolderItself) {
  test::DocasnyPriecinok d;
  const std::string data = d / "data";
  const std::string sol = data + "/" + std::string(kSuborSoliZnamky);
  // The folder and its salt are made by the first ask, owner-only.
  std::string z = ZnamkaInstancie(data);
  struct stat st {};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(sol.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string ulozena = test::Precitaj(sol);
  EXPECT_EQ(ulozena.size(), 32u);
  EXPECT_EQ(SolZnamky(data), ulozena);
  // Kept: every later ask (another process of the installation) finds it.
  EXPECT_EQ(ZnamkaInstancie(data), z);
  EXPECT_EQ(test::Precitaj(sol), ulozena);
  // Nothing of the path alone gives it.
  for (const std::string& cesta : {data, data + "/"}) {
    EXPECT_NE(z, "brevlin-" + Odtlacok16(cesta)) << cesta;
    EXPECT_EQ(z.find(Odtlacok16(cesta).substr(0, 8)), std::string::npos) << cesta;
  }
  // Another salt, another mark; a folder made anew at the same path draws its own.
  test::Zapis(sol, std::string(32, 'a'));
  std::string ina = ZnamkaInstancie(data);
  EXPECT_NE(ina, z);
  ASSERT_EQ(std::system(("rm -rf '" + data + "'").c_str()), 0);
  std::string znova = ZnamkaInstancie(data);
  EXPECT_NE(znova, z);
  EXPECT_NE(znova, ina);
  EXPECT_NE(test::Precitaj(sol), ulozena);
  // A file cut short holds no salt: it is replaced by one that is kept.
  test::Zapis(sol, "0123");
  std::string opravena = ZnamkaInstancie(data);
  EXPECT_EQ(test::Precitaj(sol).size(), 32u);
  EXPECT_EQ(ZnamkaInstancie(data), opravena);
}

TEST(Instancia, ProcessesAskingAtOnceAgreeOnOneSalt) {
  test::DocasnyPriecinok d;
  const std::string data = d / "data";
  constexpr int kProcesov = 8;
  std::vector<pid_t> deti;
  std::vector<std::string> subory;
  for (int i = 0; i < kProcesov; ++i) {
    subory.push_back(d / ("znamka" + std::to_string(i)));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      test::Zapis(subory.back(), ZnamkaInstancie(data));
      ::_exit(0);
    }
    deti.push_back(pid);
  }
  for (pid_t pid : deti) {
    int stav = 0;
    ASSERT_EQ(::waitpid(pid, &stav, 0), pid);
    EXPECT_TRUE(WIFEXITED(stav) && WEXITSTATUS(stav) == 0);
  }
  const std::string z = ZnamkaInstancie(data);
  for (const auto& s : subory) EXPECT_EQ(test::Precitaj(s), z) << s;
  // No temporary file is left beside the salt.
  EXPECT_EQ(test::Zoznam(data), std::vector<std::string>{std::string(kSuborSoliZnamky)});
}

TEST(Instancia, TheCheckAddressFollowsListen) {
  struct Pripad {
    std::string listen;
    bool https;
    std::string url;
  } pripady[] = {
      {":8088", false, "http://127.0.0.1:8088/"},
      {"0.0.0.0:9000", true, "https://127.0.0.1:9000/"},
      {"[::1]:8088", false, "http://[::1]:8088/"},
      {"[::]:8088", false, "http://127.0.0.1:8088/"},
      {"8090", false, "http://127.0.0.1:8090/"},
      {"", false, "http://127.0.0.1:8088/"},
      {"  ", false, "http://127.0.0.1:8088/"},
      {"pbx-pc:", false, "http://pbx-pc:8088/"},
      {" 192.168.1.5:8443 ", true, "https://192.168.1.5:8443/"},
  };
  for (const auto& p : pripady) EXPECT_EQ(AdresaKontroly(p.listen, p.https), p.url) << p.listen;
}

TEST(Instancia, ASecondClaimOfTheSameConfigurationFails) {
  test::DocasnyPriecinok d;
  std::string a = d / "a/config.json";
  auto prvy = ZaberInstanciu(a);
  ASSERT_TRUE(prvy) << prvy.error().text();
  EXPECT_TRUE(*prvy);
  // Another open of the same lock, even in this process, finds it taken.
  auto druhy = ZaberInstanciu(d / "b/../a/config.json");
  ASSERT_TRUE(druhy) << druhy.error().text();
  EXPECT_FALSE(*druhy);
  // The same path in another case is another folder on Linux.
  auto velke = ZaberInstanciu(d / "A/config.json");
  ASSERT_TRUE(velke) << velke.error().text();
  EXPECT_TRUE(*velke);
  // Another configuration claims its own.
  auto iny = ZaberInstanciu(d / "b.json");
  ASSERT_TRUE(iny) << iny.error().text();
  EXPECT_TRUE(*iny);

  // Another process sees the lock as taken, whatever its environment: a
  // cron job has neither a runtime folder nor the session's cache folder.
  EXPECT_EQ(ZaberVInomProcese(a, {{"XDG_RUNTIME_DIR", nullptr}, {"XDG_CACHE_HOME", nullptr}}), 1);
  EXPECT_EQ(ZaberVInomProcese(a, {{"HOME", "/nonexistent"}, {"XDG_RUNTIME_DIR", "/tmp"}}), 1);
  EXPECT_EQ(ZaberVInomProcese(d / "c.json", {{"XDG_RUNTIME_DIR", nullptr}}), 0);
}

TEST(Instancia, TheLockIsANameOfThisUserThatNoEnvironmentChanges) {
  auto meno = CestaZamkuInstancie("/x/config.json");
  ASSERT_TRUE(meno);
  EXPECT_EQ(*meno, "@Brevlin-" + std::to_string(::geteuid()) + "-" + MenoInstancie("/x/config.json").substr(8));
  const char* stary = std::getenv("XDG_RUNTIME_DIR");
  std::string zaloha = stary ? stary : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  auto bez = CestaZamkuInstancie("/x/config.json");
  if (stary) ::setenv("XDG_RUNTIME_DIR", zaloha.c_str(), 1);
  ASSERT_TRUE(bez);
  EXPECT_EQ(*bez, *meno);
}

TEST(Instancia, AProgramStartedByTheHolderDoesNotKeepTheLock) {
  test::DocasnyPriecinok d;
  std::string cfg = d / "config.json";
  // The child claims, reports it, then becomes another program, which
  // reports once it runs: by then the exec has closed what it was to close.
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(p[0]);
    auto z = ZaberInstanciu(cfg);
    char c = z && *z ? '1' : '0';
    if (::write(p[1], &c, 1) != 1 || ::dup2(p[1], 3) != 3) ::_exit(3);
    ::execl("/bin/sh", "sh", "-c", "printf x >&3; exec 3>&-; exec sleep 30", static_cast<char*>(nullptr));
    ::_exit(4);
  }
  ::close(p[1]);
  char c[2] = {};
  ASSERT_EQ(::read(p[0], c, 1), 1);
  EXPECT_EQ(c[0], '1');
  ASSERT_EQ(::read(p[0], c + 1, 1), 1);
  EXPECT_EQ(c[1], 'x');
  ::close(p[0]);
  auto z = ZaberInstanciu(cfg);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_TRUE(z) << z.error().text();
  EXPECT_TRUE(*z);
}

// A small server that answers every connection with fixed bytes.
class PevnyServer {
public:
  explicit PevnyServer(std::string odpoved) : odpoved_(std::move(odpoved)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    vlakno_ = std::thread([this] {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      ::recv(c, buf, sizeof buf, 0);
      ::send(c, odpoved_.data(), odpoved_.size(), MSG_NOSIGNAL);
      ::shutdown(c, SHUT_WR);
      ::close(c);
    });
  }
  ~PevnyServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    vlakno_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
  std::string odpoved_;
  int fd_ = -1;
  int port_ = 0;
  std::thread vlakno_;
};

TEST(Instancia, TheProbeReadsTheMarkAndTheVersion) {
  {
    PevnyServer s(
        "HTTP/1.1 200 OK\r\nX-Brevlin: brevlin-0011223344556677\r\nX-Brevlin-Verzia: 9.8.7\r\n"
        "Content-Length: 5\r\nConnection: close\r\n\r\nahoj\n");
    auto o = OdpovedaBrevlinVerzia(s.Url(), "brevlin-0011223344556677", std::chrono::seconds(5));
    EXPECT_TRUE(o.bezi);
    EXPECT_TRUE(o.nasa);
    EXPECT_EQ(o.verzia, "9.8.7");
  }
  {
    PevnyServer s("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    auto o = OdpovedaBrevlinVerzia(s.Url(), "brevlin-0011223344556677", std::chrono::seconds(5));
    EXPECT_TRUE(o.bezi);
    EXPECT_FALSE(o.nasa);
    EXPECT_EQ(o.verzia, "");
  }
  {
    // A redirect is the answer itself.
    PevnyServer s(
        "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nX-Brevlin: brevlin-aa\r\n"
        "X-Brevlin-Verzia: 0.1.11\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    auto [bezi, nasa] = OdpovedaBrevlin(s.Url(), "brevlin-aa", std::chrono::seconds(5));
    EXPECT_TRUE(bezi);
    EXPECT_TRUE(nasa);
  }
  {
    // An empty expected mark matches nothing, not even a missing header.
    PevnyServer s("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    auto o = OdpovedaBrevlinVerzia(s.Url(), "", std::chrono::seconds(5));
    EXPECT_TRUE(o.bezi);
    EXPECT_FALSE(o.nasa);
  }
  // Nobody listening: not running.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
  auto o = OdpovedaBrevlinVerzia(url, "brevlin-aa", std::chrono::seconds(5));
  ::close(fd);
  EXPECT_FALSE(o.bezi);
  EXPECT_FALSE(o.nasa);
}

TEST(Instancia, TheWorkingFolderBecomesTheProgramsFolder) {
  char povodny[4096];
  ASSERT_NE(::getcwd(povodny, sizeof povodny), nullptr);
  ASSERT_TRUE(PrejdiDoPriecinkaProgramu());
  char teraz[4096];
  ASSERT_NE(::getcwd(teraz, sizeof teraz), nullptr);
  std::string exe = CestaProgramu();
  EXPECT_EQ(std::string(teraz), exe.substr(0, exe.rfind('/')));
  ASSERT_EQ(::chdir(povodny), 0);
}

}  // namespace
}  // namespace brevlin::platforma
