#pragma once
// Where a test finds the checkout, its build folder and the tests' own
// files. The paths are compiled into one small file of each test program
// (cesty_testov.cpp), not into every test: a compile command that carries
// the checkout's path differs in every clone, and the compiler cache could
// not reuse the tests' objects from one clone in the next.

#include <string>

namespace brevlin::test {

// The checkout's top folder.
const std::string& PriecinokZdrojov();
// The build folder of this test build.
const std::string& PriecinokZostavenia();
// The tests' folder of the checkout (PriecinokZdrojov() + "/tests").
const std::string& PriecinokTestov();

}  // namespace brevlin::test
