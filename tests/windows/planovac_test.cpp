// The Linux scheduler and logon record against stand-ins: a crontab(1)
// stand-in and the test's own XDG configuration folder.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "pomocky.h"
#include "windows/crontab.h"
#include "windows/platforma.h"
#include "windows/zaznam_spustania.h"
#include "zastupca_crontabu.h"

namespace brevlin::platforma {
namespace {

TEST(Crontab, TaskIsAMarkedBlockAndOtherLinesStay) {
  test::DocasnyPriecinok d;
  auto c = NovyCrontab(test::ZastupcaCrontabu(d.cesta()));
  // No crontab yet: no task, and removing it is no error.
  EXPECT_FALSE(c->Vypis("Brevlin-strazca").has_value());
  EXPECT_TRUE(c->Zmaz("Brevlin-strazca").has_value());

  test::Zapis(d / "tabulka", "MAILTO=admin\n0 3 * * * /usr/bin/zaloha\n");
  ASSERT_TRUE(c->Vytvor("Brevlin-strazca", {"/opt/brevlin/brevlin", "-straz"}, 5).has_value());
  ASSERT_TRUE(
      c->Vytvor("Brevlin-strazca", {"/opt/brevlin/brevlin", "-straz", "-config", "/srv/c.json"}, 5).has_value());
  EXPECT_EQ(test::Precitaj(d / "tabulka"),
            "MAILTO=admin\n0 3 * * * /usr/bin/zaloha\n"
            "# >>> Brevlin-strazca (zapisuje Brevlin, neupravujte)\n"
            "*/5 * * * * '/opt/brevlin/brevlin' '-straz' '-config' '/srv/c.json'\n"
            "# <<< Brevlin-strazca\n");

  auto v = c->Vypis("Brevlin-strazca");
  ASSERT_TRUE(v.has_value());
  EXPECT_NE(v->find("'/opt/brevlin/brevlin' '-straz'"), std::string::npos);
  // The old start task's name is a block of its own, not a prefix match.
  EXPECT_FALSE(c->Vypis("Brevlin").has_value());

  ASSERT_TRUE(c->Zmaz("Brevlin-strazca").has_value());
  EXPECT_EQ(test::Precitaj(d / "tabulka"), "MAILTO=admin\n0 3 * * * /usr/bin/zaloha\n");
}

TEST(Crontab, ARefusedWriteCarriesTheProgramsOwnMessage) {
  test::DocasnyPriecinok d;
  auto c = NovyCrontab(test::ZastupcaCrontabu(d.cesta()));
  test::Zapis(d / "zlyhaj", "");
  auto r = c->Vytvor("Brevlin-strazca", {"/opt/brevlin/brevlin", "-straz"}, 5);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text().find("crontab: permission denied"), std::string::npos) << r.error().text();

  auto chybajuci = NovyCrontab(d / "nie-je-tu");
  auto e = chybajuci->Vypis("Brevlin-strazca");
  ASSERT_FALSE(e.has_value());
}

// The command comes back from cron and sh exactly as the arguments were.
TEST(Crontab, CommandReadsBackThroughCronAndShell) {
  test::DocasnyPriecinok d;
  auto c = NovyCrontab(test::ZastupcaCrontabu(d.cesta()));
  std::vector<std::string> argv = {"/opt/my dir/it's/brevlin", "-config", "/srv/100%/$HOME/`x`/\\%/c.json", "%"};
  auto prikaz = c->Prikaz(argv);
  ASSERT_TRUE(prikaz.has_value());
  // What cron does before sh runs the line: "\%" becomes "%", a bare "%"
  // would end the command.
  std::string poCrone;
  for (std::size_t i = 0; i < prikaz->size(); ++i) {
    ASSERT_FALSE((*prikaz)[i] == '%' && (i == 0 || (*prikaz)[i - 1] != '\\')) << *prikaz;
    if ((*prikaz)[i] == '\\' && i + 1 < prikaz->size() && (*prikaz)[i + 1] == '%') continue;
    poCrone += (*prikaz)[i];
  }
  std::string vystup = d / "argv";
  test::Zapis(d / "skript.sh",
              "set -- " + poCrone + "\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + vystup + "'\n");
  ASSERT_EQ(std::system(("/bin/sh '" + d / "skript.sh" + "'").c_str()), 0);
  EXPECT_EQ(test::Precitaj(vystup), "[/opt/my dir/it's/brevlin]\n[-config]\n[/srv/100%/$HOME/`x`/\\%/c.json]\n[%]\n");

  for (const char* zlomeny : {"/opt/a\nb/brevlin", "/opt/a\rb/brevlin"}) {
    EXPECT_FALSE(c->Prikaz({zlomeny, "-straz"}).has_value());
  }
}

TEST(XdgAutostart, EntryIsWrittenReadAndRemoved) {
  auto& z = ZaznamSpustaniaSystemu();
  std::string subor = PouzivatelskyKonfiguracnyPriecinok() + "/autostart/brevlin.desktop";
  ASSERT_NE(subor.rfind("/tmp/", 0), std::string::npos) << "the test must run in its own HOME";
  ASSERT_TRUE(z.Zmaz().has_value());
  auto prazdny = z.Citaj();
  ASSERT_TRUE(prazdny.has_value());
  EXPECT_EQ(*prazdny, "");

  std::vector<std::string> argv = {"/opt/brevlin/brevlin", "-workdir", "/opt/brevlin"};
  ASSERT_TRUE(z.Zapis(argv).has_value());
  auto hodnota = z.Citaj();
  ASSERT_TRUE(hodnota.has_value());
  EXPECT_EQ(*hodnota, "\"/opt/brevlin/brevlin\" \"-workdir\" \"/opt/brevlin\"");
  EXPECT_EQ(*hodnota, *z.Prikaz(argv));
  std::string obsah = test::Precitaj(subor);
  EXPECT_EQ(obsah.rfind("[Desktop Entry]\n", 0), 0u) << obsah;
  EXPECT_NE(obsah.find("\nType=Application\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(subor.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  ASSERT_TRUE(z.Zmaz().has_value());
  EXPECT_EQ(*z.Citaj(), "");
  EXPECT_TRUE(z.Zmaz().has_value());
}

TEST(XdgAutostart, ExecQuotingFollowsTheDesktopEntryRules) {
  auto& z = ZaznamSpustaniaSystemu();
  struct Pripad {
    std::string argument, exec;
  } pripady[] = {
      {"/opt/brevlin", "\"/opt/brevlin\""},
      {"/opt/my dir", "\"/opt/my dir\""},
      {"/opt/\"q\"", "\"/opt/\\\\\"q\\\\\"\""},  // \" in the quoting, each backslash doubled in the file
      {"/opt/$HOME`x`", "\"/opt/\\\\$HOME\\\\`x\\\\`\""},
      {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},  // a literal backslash is four in the file
      {"/opt/100%", "\"/opt/100%%\""},
  };
  for (const auto& p : pripady) {
    auto e = z.Prikaz({p.argument});
    ASSERT_TRUE(e.has_value()) << p.argument;
    EXPECT_EQ(*e, p.exec) << p.argument;
  }
  EXPECT_FALSE(z.Prikaz({"/opt/a\nExec=/bin/evil"}).has_value());
  EXPECT_FALSE(z.Zapis({"/opt/a\r/brevlin"}).has_value());
}

}  // namespace
}  // namespace brevlin::platforma
