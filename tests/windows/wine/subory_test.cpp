// Files through the wide API: UTF-8 names, the write-through replacement, the
// owner-only access list and the errno codes the program tests.
#include <windows.h>
// After windows.h.
#include <aclapi.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "base/cesty.h"
#include "base/siroke_texty_windows.h"
#include "base/subory.h"

namespace brevlin {
namespace {

// A fresh folder with a non-ASCII name under the temporary folder.
std::string NovyPriecinok(const char* meno) {
  wchar_t buf[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, buf);
  std::string p = SpojCesty(Uzky(std::wstring(buf, n)), std::string(meno) + std::to_string(GetCurrentProcessId()));
  (void)VytvorJedenPriecinok(p);
  return p;
}

TEST(Subory, NonAsciiNamesReplacementAndListing) {
  std::string d = NovyPriecinok("Dáta-");
  std::string ciel = SpojCesty(d, "config.json"), novy = SpojCesty(d, "nový.tmp");
  for (const auto& [cesta, obsah] : {std::pair{ciel, std::string("stary")}, std::pair{novy, std::string("nový")}}) {
    auto f = OtvorenySubor::Otvor(cesta, OtvorenySubor::Rezim::NovyVylucne);
    ASSERT_TRUE(f.has_value()) << f.error().text();
    ASSERT_TRUE(f->ZapisVsetko(obsah).has_value());
    ASSERT_TRUE(f->Synchronizuj().has_value());
    ASSERT_TRUE(f->Zatvor().has_value());
  }
  // A second exclusive create fails as EEXIST; a missing file reads as ENOENT.
  auto znova = OtvorenySubor::Otvor(ciel, OtvorenySubor::Rezim::NovyVylucne);
  ASSERT_FALSE(znova.has_value());
  EXPECT_TRUE(znova.error().Je(EEXIST)) << znova.error().text();
  auto chyba = CitajCelySubor(SpojCesty(d, "nie.json"));
  ASSERT_FALSE(chyba.has_value());
  EXPECT_TRUE(chyba.error().Je(ENOENT)) << chyba.error().text();
  EXPECT_TRUE(StavCesty(SpojCesty(d, "nie.json")).error().Je(ENOENT));

  ASSERT_TRUE(NahradSubor(novy, ciel).has_value());
  EXPECT_EQ(CitajCelySubor(ciel).value_or(""), "nový");
  EXPECT_FALSE(Existuje(novy));
  auto mena = MenaVPriecinku(d);
  ASSERT_TRUE(mena.has_value());
  EXPECT_EQ(*mena, std::vector<std::string>{"config.json"});
  auto st = StavCesty(ciel);
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->druh, DruhPolozky::Subor);
  EXPECT_EQ(st->velkost, std::string("nový").size());
  EXPECT_EQ(StavCesty(d)->druh, DruhPolozky::Priecinok);

  // The real path of the folder, without the "\\?\" prefix, the same place.
  auto skutocna = SkutocnaCesta(d);
  ASSERT_TRUE(skutocna.has_value()) << skutocna.error().text();
  EXPECT_EQ(skutocna->rfind("\\\\?\\", 0), std::string::npos) << *skutocna;
  EXPECT_TRUE(RovnakoZapisane(MenoSuboru(*skutocna), MenoSuboru(d))) << *skutocna;

  std::string predtym = PracovnyPriecinok();
  ASSERT_TRUE(ZmenPracovnyPriecinok(d).has_value());
  EXPECT_EQ(AbsolutnaCesta("config.json"), ciel);
  ASSERT_TRUE(ZmenPracovnyPriecinok(predtym).has_value());
  ASSERT_TRUE(ZmazSubor(ciel).has_value());
  EXPECT_TRUE(ZmazSubor(ciel).error().Je(ENOENT));
}

// What a file's access list allows this user and what it allows anyone
// else (Wine keeps the list as the file's Unix mode and shows it back as
// entries for the owner, the group and everyone).
struct Prava {
  ACCESS_MASK ja = 0, ostatni = 0;
};
Prava PravaSuboru(const std::string& cesta) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  Prava p;
  if (GetNamedSecurityInfoW(Siroky(cesta).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                            nullptr, &sd) != ERROR_SUCCESS) {
    return p;
  }
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  alignas(8) char buf[256];
  DWORD n = 0;
  GetTokenInformation(token, TokenUser, buf, sizeof buf, &n);
  CloseHandle(token);
  PSID ja = reinterpret_cast<TOKEN_USER*>(buf)->User.Sid;
  for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* a = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    (EqualSid(&a->SidStart, ja) ? p.ja : p.ostatni) |= a->Mask;
  }
  LocalFree(sd);
  return p;
}

TEST(Subory, OwnerOnlyModeIsSetAndLeavesTheOwnerEveryRight) {
  std::string d = NovyPriecinok("Ochrana-");
  std::string tajny = SpojCesty(d, "config.json"), log = SpojCesty(d, "brevlin.log");
  auto f = OtvorenySubor::Otvor(tajny, OtvorenySubor::Rezim::NovyVylucne, 0600);
  ASSERT_TRUE(f.has_value()) << f.error().text();
  ASSERT_TRUE(f->NastavMod(0600).has_value());
  ASSERT_TRUE(f->Zatvor().has_value());
  Prava p = PravaSuboru(tajny);
  EXPECT_EQ(p.ja & FILE_GENERIC_READ, static_cast<ACCESS_MASK>(FILE_GENERIC_READ));
  EXPECT_EQ(p.ja & FILE_GENERIC_WRITE, static_cast<ACCESS_MASK>(FILE_GENERIC_WRITE)) << "others: " << p.ostatni;
  // Wine keeps no access list of its own (it answers with entries made from
  // the Unix mode), so that nobody else is let in shows only on Windows;
  // here the owner-only list is made and set without error and leaves the
  // owner every right to the file.
  // A file others may read keeps what the folder gives it.
  auto l = OtvorenySubor::Otvor(log, OtvorenySubor::Rezim::Pripojenie, 0640);
  ASSERT_TRUE(l.has_value()) << l.error().text();
  ASSERT_TRUE(l->ZapisVsetko("riadok\n").has_value());
  ASSERT_TRUE(l->Zatvor().has_value());
  EXPECT_NE(PravaSuboru(log).ja & FILE_READ_DATA, 0u);
  (void)ZmazSubor(tajny);
  (void)ZmazSubor(log);
}

TEST(Subory, AnOpenFileIsKnownByItsIdentityUnderItsPathUntilThePathNamesAnother) {
  std::string d = NovyPriecinok("Totožnosť-");
  std::string db = SpojCesty(d, "brevlin.db"), iny = SpojCesty(d, "iný.db");
  // What a broken earlier run left (the folder is named by the process id, which Wine gives again).
  (void)ZmazSubor(db);
  (void)ZmazSubor(iny);
  auto f = OtvorenySubor::Otvor(db, OtvorenySubor::Rezim::Pripojenie);
  ASSERT_TRUE(f.has_value()) << f.error().text();
  ASSERT_TRUE(f->ZapisVsetko("databaza").has_value());
  // A handle without delete sharing, as SQLite holds its database, does not
  // keep the path from being described.
  HANDLE drzi = CreateFileW(Siroky(db).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(drzi, INVALID_HANDLE_VALUE);
  auto otvoreny = f->Totoznost();
  auto podlaCesty = TotoznostCesty(db);
  ASSERT_TRUE(otvoreny.has_value()) << otvoreny.error().text();
  ASSERT_TRUE(podlaCesty.has_value()) << podlaCesty.error().text();
  EXPECT_TRUE(otvoreny->TenIstySubor(*podlaCesty));
  EXPECT_EQ(otvoreny->mien, 1u);
  EXPECT_EQ(podlaCesty->velkost, 8u);
  CloseHandle(drzi);

  // Another file moved over the path: the path names it, not the file that was open.
  ASSERT_TRUE(f->Zatvor().has_value());
  {
    auto n = OtvorenySubor::Otvor(iny, OtvorenySubor::Rezim::NovyVylucne);
    ASSERT_TRUE(n.has_value()) << n.error().text();
    ASSERT_TRUE(n->Zatvor().has_value());
  }
  auto inyPodlaCesty = TotoznostCesty(iny);
  ASSERT_TRUE(inyPodlaCesty.has_value());
  EXPECT_FALSE(inyPodlaCesty->TenIstySubor(*otvoreny));
  ASSERT_TRUE(NahradSubor(iny, db).has_value());
  auto poNahrade = TotoznostCesty(db);
  ASSERT_TRUE(poNahrade.has_value());
  EXPECT_TRUE(poNahrade->TenIstySubor(*inyPodlaCesty));
  EXPECT_FALSE(poNahrade->TenIstySubor(*otvoreny));
  ASSERT_TRUE(ZmazSubor(db).has_value());
  EXPECT_TRUE(TotoznostCesty(db).error().Je(ENOENT));
}

}  // namespace
}  // namespace brevlin
