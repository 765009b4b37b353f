// The brevlin executable: hands its command line over to start-up.
#include <string>
#include <vector>

#include "app/start.h"
#include "windows/platforma.h"

int main(int argc, char** argv) {
  brevlin::platforma::UstalCasovePasmo();
  std::vector<std::string> argumenty(argv + 1, argv + argc);
  return brevlin::Spusti(argc > 0 ? argv[0] : "brevlin", argumenty);
}
