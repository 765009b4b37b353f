#pragma once
// A store's folder copied as a backup would hold it, and the calls a store
// holds, for the tests that take the data folder away and put it back.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "store/store.h"

namespace brevlin::test {

// The database and its write-ahead log, without the shared memory that a
// new connection builds again.
inline void SkopirujDatabazu(const std::string& z, const std::string& na) {
  namespace fs = std::filesystem;
  fs::create_directory(na);
  for (const char* m : {"brevlin.db", "brevlin.db-wal"}) {
    if (fs::exists(fs::path(z) / m)) fs::copy_file(fs::path(z) / m, fs::path(na) / m);
  }
}

// The unique IDs of every call the store lists, sorted.
inline std::vector<std::string> Idcka(Store& s) {
  CallFilter f;
  f.From = Cas::ZUnix(0, 0);
  f.To = Cas::ZUnix(4102444800, 0);
  std::vector<std::string> v;
  for (const Call& c : s.QueryCalls(f).hodnota.hovory) v.push_back(c.UniqueID);
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace brevlin::test
