#include "cesty_testov.h"

namespace brevlin::test {

const std::string& PriecinokZdrojov() {
  static const std::string p = BREVLIN_SOURCE_DIR;
  return p;
}

const std::string& PriecinokZostavenia() {
  static const std::string p = BREVLIN_BINARY_DIR;
  return p;
}

const std::string& PriecinokTestov() {
  static const std::string p = BREVLIN_TEST_DIR;
  return p;
}

}  // namespace brevlin::test
