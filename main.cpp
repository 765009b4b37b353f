// The brevlin executable: wires the subsystems together and hands over to start-up.
#include <string>
#include <vector>

#include "core/start.h"
#include "web/heslo.h"
#include "web/web.h"

int main(int argc, char** argv) {
  std::vector<std::string> argumenty(argv + 1, argv + argc);
  brevlin::Zapojenie z;
  z.web = [](const brevlin::ObjektyWebu& o) {
    brevlin::WebObjekty w;
    w.cfgPath = o.cfgPath;
    w.cfg = o.cfg;
    w.store = o.store;
    return brevlin::RunWeb(w);
  };
  z.jeHashHesla = [](std::string_view v) { return brevlin::JeHash(v); };
  z.zahashujHeslo = [](std::string_view heslo) { return brevlin::ZahashujHeslo(heslo); };
  return brevlin::Spusti(argc > 0 ? argv[0] : "brevlin", argumenty, z);
}
