// The store's file leaving its path under the running program: deleted,
// renamed, replaced by a backup or a copy, or by something that is no
// database of the program.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "hovor.h"
#include "kopia_databazy.h"
#include "pomocky.h"
#include "store/store.h"

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Hodiny = std::chrono::steady_clock::time_point;
const Hodiny kT0 = Hodiny{} + 1000h;

class Miesto : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directory(data());
    auto s = OpenStore(data() + "/brevlin.db");
    ASSERT_TRUE(s) << s.error().text();
    store = std::move(*s);
    store->NastavUsadenie(10s);
  }
  std::string data() const { return dir / "data"; }
  std::int64_t Vloz(const std::string& uid) {
    std::vector<Call> v{Hovor({.uid = uid, .ext = "201"})};
    auto r = store->InsertCalls(v);
    if (r.chyba) return -1;
    return r.hodnota.vlozenych;
  }

  DocasnyPriecinok dir;
  std::unique_ptr<Store> store;
};

// What happens to the folder, what the store says while it is away, and
// how it comes back.
struct Udalost {
  const char* nazov;
  std::function<void(const std::string& data)> odide;
  const char* chybaPocas;
  std::function<void(const std::string& data)> vrati;
  Store::Miesto navrat;
};

TEST_F(Miesto, WhileTheFileIsAwayNothingIsStoredAndWhatComesBackIsUsedOnceSettled) {
  const Udalost udalosti[] = {
      {"deleted, then its backup put back",
       [](const std::string& d) {
         SkopirujDatabazu(d, d + ".zaloha");
         fs::remove_all(d);
       },
       "už nie je na svojom mieste", [](const std::string& d) { fs::rename(d + ".zaloha", d); },
       Store::Miesto::kNahradeny},
      {"renamed away and back", [](const std::string& d) { fs::rename(d, d + ".inde"); }, "už nie je na svojom mieste",
       [](const std::string& d) { fs::rename(d + ".inde", d); }, Store::Miesto::kVrateny},
      {"replaced at once by a copy of itself",
       [](const std::string& d) {
         SkopirujDatabazu(d, d + ".kopia");
         fs::remove_all(d);
         fs::rename(d + ".kopia", d);
       },
       "je iný súbor", [](const std::string&) {}, Store::Miesto::kNahradeny},
  };
  for (const Udalost& u : udalosti) {
    SCOPED_TRACE(u.nazov);
    SetUp();
    ASSERT_EQ(store->OverMiesto(kT0), Store::Miesto::kNaMieste);
    ASSERT_EQ(Vloz("t:pred"), 1);
    u.odide(data());

    auto m = store->OverMiesto(kT0);
    ASSERT_FALSE(m);
    EXPECT_NE(m.error().text().find(u.chybaPocas), std::string::npos) << m.error().text();
    EXPECT_NE(m.error().text().find(data() + "/brevlin.db"), std::string::npos) << m.error().text();
    EXPECT_EQ(Vloz("t:pocas"), -1);  // refused, not written where no one finds it

    u.vrati(data());
    const Hodiny t1 = kT0;
    m = store->OverMiesto(t1);
    if (u.navrat == Store::Miesto::kNahradeny) {
      // Another file is taken only once it has stayed as it is.
      ASSERT_FALSE(m);
      EXPECT_NE(m.error().text().find("použije sa, keď sa 10 s nezmení"), std::string::npos) << m.error().text();
      EXPECT_FALSE(store->OverMiesto(t1 + 9s));
      EXPECT_EQ(Vloz("t:pocas"), -1);
      m = store->OverMiesto(t1 + 10s);
    }
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_EQ(*m, u.navrat);
    EXPECT_EQ(store->OverMiesto(t1 + 11s), Store::Miesto::kNaMieste);
    ASSERT_EQ(Vloz("t:pocas"), 1);

    // Another connection to the path, as another process would open it,
    // sees every call: the old file's close took no name from the new one.
    auto iny = OpenStore(data() + "/brevlin.db");
    ASSERT_TRUE(iny) << iny.error().text();
    EXPECT_EQ(Idcka(**iny), (std::vector<std::string>{"t:pocas", "t:pred"}));
    EXPECT_EQ(Idcka(*store), (std::vector<std::string>{"t:pocas", "t:pred"}));
    ASSERT_TRUE((*iny)->Close());
    ASSERT_TRUE(store->Close());
    store.reset();
    fs::remove_all(data());
  }
}

TEST_F(Miesto, AFileStillBeingWrittenIsTakenOnlyAfterItStoppedChanging) {
  SkopirujDatabazu(data(), data() + ".kopia");
  fs::remove_all(data());
  ASSERT_FALSE(store->OverMiesto(kT0));
  fs::rename(data() + ".kopia", data());
  ASSERT_FALSE(store->OverMiesto(kT0 + 1s));
  // Written on at 9 s: the settling starts again from the check that saw it.
  fs::last_write_time(data() + "/brevlin.db", fs::last_write_time(data() + "/brevlin.db") + 1s);
  EXPECT_FALSE(store->OverMiesto(kT0 + 9s));
  EXPECT_FALSE(store->OverMiesto(kT0 + 18s));
  EXPECT_EQ(store->OverMiesto(kT0 + 19s), Store::Miesto::kNahradeny);
}

TEST_F(Miesto, WhatIsNoDatabaseOfTheProgramIsNeverTakenNorWrittenTo) {
  struct Pripad {
    const char* nazov;
    std::function<void(const std::string& data)> polozi;
    const char* chyba;
  };
  const Pripad pripady[] = {
      {"a folder made again, empty", [](const std::string& d) { fs::create_directory(d); },
       "už nie je na svojom mieste"},
      {"an empty file",
       [](const std::string& d) {
         fs::create_directory(d);
         Zapis(d + "/brevlin.db", "");
       },
       "nie je databázou Brevlinu"},
      {"another program's database",
       [](const std::string& d) {
         fs::create_directory(d);
         sqlite3* db = nullptr;
         sqlite3_open((d + "/brevlin.db").c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE ine(x); INSERT INTO ine VALUES(1);", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       "nie je databázou Brevlinu"},
      {"text",
       [](const std::string& d) {
         fs::create_directory(d);
         Zapis(d + "/brevlin.db", std::string(8192, 'x'));
       },
       "nie je databázou Brevlinu"},
  };
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.nazov);
    SetUp();
    ASSERT_EQ(Vloz("t:pred"), 1);
    fs::remove_all(data());
    p.polozi(data());
    const std::string subor = data() + "/brevlin.db";
    const std::vector<std::string> obsah = Zoznam(data());
    const std::string bajty = Precitaj(subor);
    ASSERT_FALSE(store->OverMiesto(kT0));
    // Past any settling: the file is looked at, and refused.
    for (Hodiny t : {kT0 + 1h, kT0 + 2h}) {
      auto m = store->OverMiesto(t);
      ASSERT_FALSE(m);
      EXPECT_NE(m.error().text().find(p.chyba), std::string::npos) << m.error().text();
    }
    EXPECT_EQ(Vloz("t:pocas"), -1);
    EXPECT_EQ(Zoznam(data()), obsah);
    EXPECT_EQ(Precitaj(subor), bajty);
    // The open file still answers reads of what it holds.
    EXPECT_EQ(Idcka(*store), (std::vector<std::string>{"t:pred"}));
    ASSERT_TRUE(store->Close());
    store.reset();
    fs::remove_all(data());
  }
}

}  // namespace
