// The brevlin executable: hands its command line over to start-up.
#include <string>
#include <vector>

#include "app/start.h"
#include "windows/konzola.h"
#include "windows/platforma.h"

int main(int argc, char** argv) {
  brevlin::platforma::PresmerujPrudy();
  brevlin::platforma::UstalCasovePasmo();
  std::vector<std::string> argumenty = brevlin::platforma::ArgumentyProgramu(argc, argv);
  if (argumenty.empty()) return brevlin::Spusti("brevlin", {});
  const std::string program = argumenty.front();
  argumenty.erase(argumenty.begin());
  return brevlin::Spusti(program, argumenty);
}
