// The brevlin executable: wires the subsystems together and hands over to start-up.
#include <string>
#include <vector>

#include "core/start.h"
#include "pbx/collector.h"

int main(int argc, char** argv) {
  std::vector<std::string> argumenty(argv + 1, argv + argc);
  brevlin::Zapojenie z;
  z.NewCollector = brevlin::NewCollector;
  return brevlin::Spusti(argc > 0 ? argv[0] : "brevlin", argumenty, z);
}
