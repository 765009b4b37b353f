// Test entry: every test program runs with its own HOME and XDG folders, so
// nothing a test does can touch the real user's files.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  char sablona[] = "/tmp/brevlin-test-home-XXXXXX";
  const char* domov = mkdtemp(sablona);
  if (domov != nullptr) {
    setenv("HOME", domov, 1);
    setenv("XDG_CONFIG_HOME", (std::string(domov) + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(domov) + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (std::string(domov) + "/.cache").c_str(), 1);
    // The runtime folder (instance locks) is private to the test too.
    std::string beh = std::string(domov) + "/run";
    if (mkdir(beh.c_str(), 0700) == 0) setenv("XDG_RUNTIME_DIR", beh.c_str(), 1);
  }
  setenv("TZ", "Europe/Bratislava", 0);
  ::testing::InitGoogleTest(&argc, argv);
  int r = RUN_ALL_TESTS();
  if (domov != nullptr) {
    std::string prikaz = std::string("rm -rf '") + domov + "'";
    int ignor = std::system(prikaz.c_str());
    (void)ignor;
  }
  return r;
}
