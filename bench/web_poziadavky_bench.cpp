// The web server's CPU per request beside nginx's: the real server on
// 127.0.0.1 (directory, masking and resale on, a month of calls in the
// store) and an nginx started here on another loopback port, serving files
// of the same size as the server's answers, each asked by wrk over kept-alive
// connections for the same time. The CPU is what each server's process
// used while wrk ran (the benchmark's own thread waits meanwhile), divided
// by the requests wrk counted. Exits non-zero when a target is missed.
//
//   web_poziadavky_bench [--calls N] [--seconds S] [--connections C]
//                        [--wrk PATH] [--nginx PATH] [--dir FOLDER]

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "billing/predaj.h"
#include "billing/rating.h"
#include "core/extnames.h"
#include "http_klient.h"
#include "meranie.h"
#include "mesiac_hovorov.h"
#include "program.h"
#include "rok_v_store.h"
#include "security/sukromie.h"
#include "store/store.h"
#include "web/web.h"

namespace fs = std::filesystem;
using namespace brevlin;
using bench::Zlyhaj;

namespace {

// The CPU seconds of this process (every thread) so far.
double CpuTohtoProcesu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The CPU seconds of another process so far.
double CpuIneho(pid_t pid) {
  auto c = bench::CpuProcesu(pid);
  if (!c) Zlyhaj("/proc/" + std::to_string(pid) + "/stat sa neda precitat");
  return *c;
}

// Runs `argv` with its output in `vystup`; its exit code.
int Spusti(const std::vector<std::string>& argv, const fs::path& vystup) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) Zlyhaj("fork");
  if (pid == 0) {
    if (std::freopen(vystup.c_str(), "w", stdout) == nullptr || std::freopen(vystup.c_str(), "a", stderr) == nullptr) {
      _exit(126);
    }
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
}

std::string Citaj(const fs::path& p) {
  std::ifstream f(p);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct Meranie {
  long long poziadaviek = 0;
  double zaSekundu = 0;
  double cpuNaPoziadavku = 0;  // microseconds
};

// wrk against `url` for `sekund`; the CPU comes from `cpu` before and after.
template <class Cpu>
Meranie Zatazuj(const bench::Argumenty& arg, const fs::path& dir, const std::string& url, Cpu cpu) {
  const fs::path vystup = dir / "wrk.txt";
  const double pred = cpu();
  int rc = Spusti({arg["wrk"], "-t", "2", "-c", arg["connections"], "-d", arg["seconds"] + "s", url}, vystup);
  const double po = cpu();
  std::string text = Citaj(vystup);
  if (rc != 0) Zlyhaj("wrk skoncil s kodom " + std::to_string(rc) + ":\n" + text);
  if (text.find("Non-2xx") != std::string::npos || text.find("Socket errors") != std::string::npos) {
    Zlyhaj("wrk hlasi chybne odpovede pre " + url + ":\n" + text);
  }
  std::smatch m;
  Meranie v;
  if (!std::regex_search(text, m, std::regex(R"((\d+) requests in)"))) Zlyhaj("wrk bez poctu poziadaviek:\n" + text);
  v.poziadaviek = std::atoll(m[1].str().c_str());
  if (std::regex_search(text, m, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
    v.zaSekundu = std::atof(m[1].str().c_str());
  if (v.poziadaviek <= 0) Zlyhaj("wrk neposlal ziadnu poziadavku na " + url);
  v.cpuNaPoziadavku = (po - pred) * 1e6 / static_cast<double>(v.poziadaviek);
  return v;
}

// An nginx of its own in `dir`, serving `dir`/www on the port, one process.
class Nginx {
public:
  Nginx(const std::string& program, const fs::path& dir, int port) : dir_(dir) {
    fs::create_directories(dir / "nginx");
    std::ofstream c(dir / "nginx" / "nginx.conf");
    c << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << (dir / "nginx" / "nginx.pid").string()
      << ";\nerror_log " << (dir / "nginx" / "error.log").string()
      << ";\nevents { worker_connections 1024; }\nhttp {\n  access_log off;\n"
      << "  client_body_temp_path " << (dir / "nginx").string() << ";\n  proxy_temp_path " << (dir / "nginx").string()
      << ";\n  fastcgi_temp_path " << (dir / "nginx").string() << ";\n  uwsgi_temp_path " << (dir / "nginx").string()
      << ";\n  scgi_temp_path " << (dir / "nginx").string() << ";\n  keepalive_requests 1000000;\n"
      << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << (dir / "www").string()
      << ";\n    default_type application/octet-stream;\n  }\n}\n";
    c.close();
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ < 0) Zlyhaj("fork");
    if (pid_ == 0) {
      std::string log = (dir / "nginx" / "out.log").string();
      if (std::freopen(log.c_str(), "w", stdout) == nullptr || std::freopen(log.c_str(), "a", stderr) == nullptr) {
        _exit(126);
      }
      std::string conf = (dir / "nginx" / "nginx.conf").string(), prefix = (dir / "nginx").string() + "/";
      execl(program.c_str(), program.c_str(), "-e", (dir / "nginx" / "error.log").c_str(), "-p", prefix.c_str(), "-c",
            conf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Nginx() {
    if (pid_ <= 0) return;
    kill(pid_, SIGQUIT);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;
  pid_t Pid() const { return pid_; }
  std::string Vystup() const { return Citaj(dir_ / "nginx" / "out.log") + Citaj(dir_ / "nginx" / "error.log"); }

private:
  fs::path dir_;
  pid_t pid_ = -1;
};

struct Adresa {
  const char* cesta;  // asked of both servers
  const char* subor;  // nginx's file of the same size, under www
  double cielMikro;   // the program's target, microseconds of CPU; 0: none
};

}  // namespace

int main(int argc, char** argv) {
  bench::Argumenty arg(argc, argv, 1,
                       {{"calls", "20000"},
                        {"seconds", "5"},
                        {"connections", "8"},
                        {"wrk", "/usr/bin/wrk"},
                        {"nginx", "/usr/sbin/nginx"}});
  bench::Priecinok priecinok(arg.priecinok);
  const fs::path& dir = priecinok.Cesta();
  fs::create_directories(dir / "data");

  // A month of calls up to now, so that the page's default period holds them.
  auto cennik = LoadPricelist((fs::path(BREVLIN_BENCH_DIR) / ".." / "pricelists" / "sk_vzor.csv").string());
  if (!cennik) Zlyhaj(cennik.error().text());
  const Cas teraz = Cas::Teraz();
  auto s = OpenStore((dir / "brevlin.db").string());
  if (!s) Zlyhaj(s.error().text());
  {
    std::vector<Call> hovory =
        bench::MesiacHovorov(std::atoll(arg["calls"].c_str()), teraz.PridajMesiace(-1), teraz, *cennik);
    if (auto r = (*s)->InsertCalls(hovory); r.chyba) Zlyhaj(r.chyba->text());
  }
  bench::ZapisAdresar(dir);
  auto names = NovyKlapkyStore((dir / "klapky.csv").string(), (dir / "skupiny.csv").string());
  if (names.chyba) Zlyhaj(names.chyba->text());
  if (auto r = (*s)->NastavTriedyKlapiek(names.hodnota->Triedy()); !r) Zlyhaj(r.error().text());

  WebObjekty o;
  o.cfgPath = (dir / "config.json").string();
  o.cfg.Listen = "127.0.0.1:0";
  o.cfg.DataDir = (dir / "data").string();
  o.cfg.Sukromie.MaskovatCislic = 3;
  o.cfg.Predaj.Zapnute = true;
  o.cfg.Predaj.Predvolene.Sposob = "prirazka";
  o.cfg.Predaj.Predvolene.Percent = 15;
  o.store = s->get();
  o.names = names.hodnota;
  o.sukromie = NoveSukromie(o.cfg.Sukromie, names.hodnota);
  o.predaj = NovePredajNastavenie(o.cfg.Predaj);
  auto w = WebRozhranie::Otvor(o);
  if (!w) Zlyhaj(w.error().text());
  std::thread server([&] { (void)(*w)->Obsluhuj(); });
  const std::string program = "http://127.0.0.1:" + std::to_string((*w)->Port());

  const std::vector<Adresa> adresy = {
      {"/favicon.svg", "favicon.svg", 0},
      {"/api/info", "info.json", 200},
      {"/api/calls?limit=100", "calls.json", 1000},
  };
  // nginx's files: the program's own answers.
  fs::create_directories(dir / "www");
  {
    bench::KlientHTTP klient(30000L);
    for (const Adresa& a : adresy) {
      auto odp = klient.Ziskaj(program + a.cesta);
      if (!odp.Uspech()) Zlyhaj(odp.Popis(program + a.cesta));
      std::ofstream(dir / "www" / a.subor, std::ios::binary) << odp.telo;
    }
  }
  const int portNginx = bench::VolnyPort();
  Nginx nginx(arg["nginx"], dir, portNginx);
  const std::string zakladNginx = "http://127.0.0.1:" + std::to_string(portNginx) + "/";
  {
    bench::KlientHTTP klient(1000L);
    bool bezi = false;
    for (int i = 0; i < 100 && !bezi; ++i) {
      bezi = klient.Ziskaj(zakladNginx + adresy[0].subor).Uspech();
      if (!bezi) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!bezi) Zlyhaj("nginx neodpoveda:\n" + nginx.Vystup());
  }

  std::printf("wrk, 2 threads, %s kept-alive connections, %s s per address; CPU per request of each server's process\n",
              arg["connections"].c_str(), arg["seconds"].c_str());
  std::printf("  %-22s %9s %12s %10s %12s %10s %8s %10s\n", "address", "bytes", "program us", "req/s", "nginx us",
              "req/s", "x nginx", "target us");
  bool splnene = true;
  for (const Adresa& a : adresy) {
    Meranie p = Zatazuj(arg, dir, program + a.cesta, CpuTohtoProcesu);
    Meranie n = Zatazuj(arg, dir, zakladNginx + a.subor, [&] { return CpuIneho(nginx.Pid()); });
    const bool ok = a.cielMikro <= 0 || p.cpuNaPoziadavku < a.cielMikro;
    splnene = splnene && ok;
    std::printf("  %-22s %9ju %12.1f %10.0f %12.1f %10.0f %8.1f %10s%s\n", a.cesta,
                fs::file_size(dir / "www" / a.subor), p.cpuNaPoziadavku, p.zaSekundu, n.cpuNaPoziadavku, n.zaSekundu,
                p.cpuNaPoziadavku / std::max(n.cpuNaPoziadavku, 0.001),
                a.cielMikro > 0 ? std::to_string(static_cast<int>(a.cielMikro)).c_str() : "-", ok ? "" : "  MISSED");
  }
  (*w)->Zastav();
  server.join();
  return splnene ? 0 : 1;
}
