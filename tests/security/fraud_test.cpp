// The fraud guard over a real store: the evaluation window, the exception
// filter and each rule's threshold just under, at and over, with the night
// rule across midnight and daylight-saving changes. Every pass hands each
// rule's result to the incident step, where the tests catch it.
#include "security/fraud.h"

#include <gtest/gtest.h>

#include <map>

#include "billing/rating.h"
#include "billing/smtp_pomocky.h"
#include "billing/sprava_pomocky.h"
#include "fraud_pomocky.h"

using namespace brevlin;
using brevlin::test::FraudStore;
using brevlin::test::L;
using brevlin::test::Odchadzajuci;

namespace {

// The guard with the incident step replaced by a record of what it got.
class ZachytavajuciStrazca : public StrazcaPodvodov {
public:
  using StrazcaPodvodov::StrazcaPodvodov;
  // One call of the incident step: the rule code and a copy of its hit, empty when the rule found
  // nothing.
  struct Krok {
    std::string kod;
    std::optional<zasahPravidla> zasah;
  };
  std::vector<Krok> kroky;
  std::map<std::string, std::string> chyby;  // rule code -> error its step returns

  // Searches from the newest step back, so after several passes the latest one for the code
  // counts; nullptr means the code never reached the step.
  const Krok* Posledny(const std::string& kod) const {
    for (auto k = kroky.rbegin(); k != kroky.rend(); ++k) {
      if (k->kod == kod) return &*k;
    }
    return nullptr;
  }

protected:
  // Records the step before looking up the error, so a failing step is still in kroky; a code
  // listed in chyby returns that text as its error, any other returns success.
  Hotovo spracujIncident(const FraudPravidlo& p, const zasahPravidla* z, const Cas&) override {
    kroky.push_back({p.Kod, z ? std::optional<zasahPravidla>(*z) : std::nullopt});
    if (auto c = chyby.find(p.Kod); c != chyby.end()) return Zlyhanie(Chyba(c->second));
    return {};
  }
};

// The default rule for a code; an unknown code gives a default-constructed rule.
FraudPravidlo Pravidlo(const std::string& kod) {
  for (const auto& p : PredvolenePravidla()) {
    if (p.Kod == kod) return p;
  }
  return {};
}

// Every rule but the given one switched off, that one stored as given.
void Len(Store& s, const FraudPravidlo& p) {
  // Writes all six rules, so the guard finds none missing to fill with its enabled default; an
  // ASSERT here returns from this helper only and the calling test goes on.
  for (const auto& d : PredvolenePravidla()) {
    FraudPravidlo x = d.Kod == p.Kod ? p : d;
    if (d.Kod != p.Kod) x.Zapnute = false;
    ASSERT_TRUE(UlozFraudPravidlo(s, x));
  }
}

// A series of n calls of one extension to one number, `krok` seconds apart
// going back from `od`.
std::vector<Call> Seria(int n, const std::string& ext, const std::string& dst, const Cas& od, int krok = 60,
                        double cena = 0, std::int64_t trvanie = 60) {
  std::vector<Call> v;
  // Call i starts i*krok seconds before od, so the first call is the newest.
  for (int i = 0; i < n; ++i) v.push_back(Odchadzajuci(ext, dst, od.PridajSekundy(-i * krok), cena, trvanie));
  return v;
}

std::vector<Call> Spolu(std::initializer_list<std::vector<Call>> casti) {
  std::vector<Call> v;
  for (const auto& c : casti) v.insert(v.end(), c.begin(), c.end());
  return v;
}

Config KonfiguraciaTestu(const FraudStore& s) {
  Config cfg = defaultConfig();
  // No risky-list file beside this price list: the built-in list holds.
  cfg.Pricelist = s.priecinok() + "/cenniky/sk_vzor.csv";
  return cfg;
}

// Without a rating the guard uses the risky list the rizikove tests count as 81 rows.
std::shared_ptr<ZachytavajuciStrazca> NovyTestovaci(FraudStore& s,
                                                    std::shared_ptr<const Tarifikacia> rating = nullptr) {
  return std::make_shared<ZachytavajuciStrazca>(*s, KonfiguraciaTestu(s), nullptr, std::move(rating));
}

// A weekday afternoon (a function: the time zone is set when the tests start).
Cas Den() { return L(2026, 3, 10, 14, 0); }

// popis is compared exactly even when empty, so a case with a hit must give the whole expected
// text.
struct Pripad {
  const char* nazov;
  FraudPravidlo pravidlo;
  Cas teraz;
  std::vector<Call> hovory;
  int hovorov;  // calls of the hit; -1: no hit
  std::string popis = "";
};

// Runs one pass with only the case's rule on, over a window reaching 24
// hours back.
void Over(const Pripad& p) {
  // One store per case, so no call, rule or mark carries over.
  SCOPED_TRACE(p.nazov);
  FraudStore s;
  Len(*s, p.pravidlo);
  // A mark far in the past leaves only the guard's one-day limit on the window.
  ASSERT_TRUE(s->SetState("fraud_od", "2000-01-01T00:00:00Z").has_value());
  if (!p.hovory.empty()) s.Vloz(p.hovory);
  auto g = NovyTestovaci(s);
  ASSERT_TRUE(g->Vyhodnot(p.teraz));
  const auto* k = g->Posledny(p.pravidlo.Kod);
  ASSERT_NE(k, nullptr);
  // For no hit only the empty result is checked; a rule that never reached the step fails either
  // way.
  if (p.hovorov < 0) {
    EXPECT_FALSE(k->zasah.has_value());
    return;
  }
  ASSERT_TRUE(k->zasah.has_value());
  EXPECT_EQ(static_cast<int>(k->zasah->hovory.size()), p.hovorov);
  EXPECT_EQ(k->zasah->popis, p.popis);
}

// Widens before multiplying so a large minute count cannot overflow int.
Cas Min(const Cas& t, int minut) { return t.PridajSekundy(static_cast<std::int64_t>(minut) * 60); }

}  // namespace

TEST(FraudRules, CostInTheLastHourAndInTheWholeWindow) {
  const FraudPravidlo p1 = Pravidlo("P1");
  const FraudPravidlo p2 = Pravidlo("P2");
  // P1 sums cost over the last 60 minutes and hits only above 20 after rounding to cents: 12.00 +
  // 8.01 = 20.01 hits, 15 + 5 = 20 and 20.004 rounded to 20.00 do not; threshold 0 switches it
  // off; the hit holds every call of the hour, the free one too. P2 sums the 24-hour window above
  // 100: 60 + 40.01 hits, 60 + 40 does not, and a call 25 hours back is outside.
  const Pripad pripady[] = {
      {"P1 over 20 after rounding",
       p1,
       Den(),
       {Odchadzajuci("101", "0903123456", Min(Den(), -10), 12.00),
        Odchadzajuci("102", "0903123456", Min(Den(), -50), 8.01)},
       2},
      {"P1 exactly 20",
       p1,
       Den(),
       {Odchadzajuci("101", "0903123456", Min(Den(), -10), 15.00),
        Odchadzajuci("101", "0903123456", Min(Den(), -20), 5.00)},
       -1},
      {"P1 20.004 rounds to 20.00", p1, Den(), {Odchadzajuci("101", "0903123456", Min(Den(), -10), 20.004)}, -1},
      {"P1 threshold 0 never hits",
       {"P1", true, 0, 0, 0, 0, 0, false},
       Den(),
       {Odchadzajuci("101", "0903123456", Min(Den(), -10), 500)},
       -1},
      {"P1 leaves out a call 61 minutes old",
       p1,
       Den(),
       {Odchadzajuci("101", "0903123456", Min(Den(), -10), 12.00),
        Odchadzajuci("101", "0903123456", Min(Den(), -61), 8.01)},
       -1},
      {"P1 hit holds calls without cost too",
       p1,
       Den(),
       {Odchadzajuci("101", "0903123456", Min(Den(), -10), 12.00),
        Odchadzajuci("101", "0903123456", Min(Den(), -50), 8.01), Odchadzajuci("103", "0903123456", Min(Den(), -5), 0)},
       3},
      {"P2 counts a call 23 hours old",
       p2,
       Den(),
       {Odchadzajuci("101", "0903123456", Min(Den(), -23 * 60), 60),
        Odchadzajuci("101", "0903123456", Min(Den(), -5), 40.01)},
       2},
      {"P2 exactly 100",
       p2,
       Den(),
       {Odchadzajuci("101", "0903123456", Min(Den(), -23 * 60), 60),
        Odchadzajuci("101", "0903123456", Min(Den(), -5), 40)},
       -1},
      {"P2 leaves out a call 25 hours old",
       p2,
       Den(),
       {Odchadzajuci("101", "0903123456", Min(Den(), -25 * 60), 60),
        Odchadzajuci("101", "0903123456", Min(Den(), -5), 50)},
       -1},
  };
  for (const auto& p : pripady) Over(p);
}

TEST(FraudRules, RiskyDestinationsInTheLastHourAndTheWindowReachingAnHourAhead) {
  const FraudPravidlo p3 = Pravidlo("P3");
  const std::string satelit = "Globálna mobilná satelitná služba";
  // P3 judges calls from an hour before now to an hour after it; each prefix name appears once, in
  // the order of its first match with calls newest first, so 00881 at minus 5 minutes precedes
  // 0900 at minus 10.
  const Pripad pripady[] = {
      {"a satellite number", p3, Den(), {Odchadzajuci("101", "00881234567", Min(Den(), -5))}, 1, satelit},
      {"two calls name it once",
       p3,
       Den(),
       {Odchadzajuci("101", "00881234567", Min(Den(), -5)), Odchadzajuci("102", "00881999", Min(Den(), -15))},
       2,
       satelit},
      {"names in the order of their first match, newest first",
       p3,
       Den(),
       {Odchadzajuci("101", "0900123456", Min(Den(), -10)), Odchadzajuci("101", "00881234567", Min(Den(), -5)),
        Odchadzajuci("101", "00881234568", Min(Den(), -20))},
       3,
       satelit + ", Prémiová linka"},
      {"a call 70 minutes old", p3, Den(), {Odchadzajuci("101", "00881234567", Min(Den(), -70))}, -1},
      {"an ordinary national number", p3, Den(), {Odchadzajuci("101", "0903123456", Min(Den(), -5))}, -1},
      {"a call 30 minutes ahead of now is judged",
       p3,
       Den(),
       {Odchadzajuci("101", "00881234567", Min(Den(), 30))},
       1,
       satelit},
      {"a call 61 minutes ahead is not", p3, Den(), {Odchadzajuci("101", "00881234567", Min(Den(), 61))}, -1},
  };
  for (const auto& p : pripady) Over(p);
}

TEST(FraudRules, NightCallsCountFromTheStartOfTheCurrentNight) {
  const FraudPravidlo p4 = Pravidlo("P4");  // 22 to 6, more than 5 calls or 5.00
  // 23:30 and 02:00 lie in one night, which starts at 22:00 of the first evening.
  const Cas vecer = L(2026, 3, 10, 23, 30);
  const Cas noc = L(2026, 3, 11, 2, 0);
  // Daylight saving: the clocks went forward at 02:00 on 29 March and back
  // at 03:00 on 25 October 2026.
  const Cas jar = L(2026, 3, 29, 4, 0);
  const Cas jesen = L(2026, 10, 25, 5, 0);
  // The same wall time 02:30 twice in the autumn night: at +02:00 before the clocks go back and at
  // +01:00 after, an hour apart.
  const Cas druha0230 = Cas::ZDatumu({2026, 10, 25, 2, 30, 0}, 3600).Lokalne();
  const Cas prva0230 = Cas::ZDatumu({2026, 10, 25, 2, 30, 0}, 7200).Lokalne();
  // Series in 600 s steps back from 23:20 run down to 22:30, all inside the night; at 02:00 three
  // calls from 22:30 and three from 01:50 make six; the night from 1 takes calls from 02:50 back
  // in 20-minute steps to 01:10. Both clock-change nights keep six calls from 22:00 on, and a
  // first call at 21:59 leaves five.
  const Pripad pripady[] = {
      {"not judged by day", p4, Den(), Seria(10, "101", "0903123456", L(2026, 3, 10, 3, 0)), -1},
      {"six calls since 22:00", p4, vecer, Seria(6, "101", "0903123456", Min(vecer, -10), 600), 6},
      {"five calls", p4, vecer, Seria(5, "101", "0903123456", Min(vecer, -10), 600), -1},
      {"a call before the night began", p4, vecer,
       Spolu({Seria(5, "101", "0903123456", Min(vecer, -10), 600),
              {Odchadzajuci("101", "0903", L(2026, 3, 10, 21, 59))}}),
       -1},
      {"at 02:00 the night began at 22:00 the evening before", p4, noc,
       Spolu({Seria(3, "101", "0903123456", L(2026, 3, 10, 22, 30), 600),
              Seria(3, "101", "0903123456", Min(noc, -10), 600)}),
       6},
      {"cost over 5.00",
       p4,
       vecer,
       {Odchadzajuci("101", "0903", Min(vecer, -10), 2.50), Odchadzajuci("101", "0903", Min(vecer, -20), 2.51)},
       2},
      {"cost exactly 5.00",
       p4,
       vecer,
       {Odchadzajuci("101", "0903", Min(vecer, -10), 2.50), Odchadzajuci("101", "0903", Min(vecer, -20), 2.50)},
       -1},
      {"calls without an extension form one group", p4, vecer, Seria(6, "", "0903123456", Min(vecer, -10), 600), 6},
      {"each extension is its own group", p4, vecer,
       Spolu(
           {Seria(3, "101", "0903123456", Min(vecer, -10), 600), Seria(3, "102", "0903123456", Min(vecer, -10), 600)}),
       -1},
      {"night from 1 to 5, at 03:00",
       {"P4", true, 5, 5, 1, 5, 0, false},
       L(2026, 3, 11, 3, 0),
       Seria(6, "101", "0903123456", L(2026, 3, 11, 2, 50), 1200),
       6},
      {"night from 1 to 5, a call at 00:30 is not in it",
       {"P4", true, 5, 5, 1, 5, 0, false},
       L(2026, 3, 11, 3, 0),
       Spolu({Seria(5, "101", "0903123456", L(2026, 3, 11, 2, 50), 1200),
              {Odchadzajuci("101", "0903", L(2026, 3, 11, 0, 30))}}),
       -1},
      {"equal hours never hit",
       {"P4", true, 5, 5, 3, 3, 0, false},
       L(2026, 3, 11, 3, 0),
       Seria(20, "101", "0903123456", Min(L(2026, 3, 11, 3, 0), -5), 60),
       -1},
      {"the night the clocks go forward",
       p4,
       jar,
       {Odchadzajuci("101", "0903", L(2026, 3, 28, 22, 30)), Odchadzajuci("101", "0903", L(2026, 3, 28, 23, 30)),
        Odchadzajuci("101", "0903", L(2026, 3, 29, 0, 30)), Odchadzajuci("101", "0903", L(2026, 3, 29, 1, 30)),
        Odchadzajuci("101", "0903", L(2026, 3, 29, 3, 10)), Odchadzajuci("101", "0903", L(2026, 3, 29, 3, 40))},
       6},
      {"the night the clocks go back",
       p4,
       jesen,
       {Odchadzajuci("101", "0903", L(2026, 10, 24, 22, 0)), Odchadzajuci("101", "0903", L(2026, 10, 24, 23, 0)),
        Odchadzajuci("101", "0903", L(2026, 10, 25, 0, 0)), Odchadzajuci("101", "0903", L(2026, 10, 25, 1, 0)),
        Odchadzajuci("101", "0903", prva0230), Odchadzajuci("101", "0903", druha0230)},
       6},
      {"the night the clocks go back, first call just before 22:00",
       p4,
       jesen,
       {Odchadzajuci("101", "0903", L(2026, 10, 24, 21, 59)), Odchadzajuci("101", "0903", L(2026, 10, 24, 23, 0)),
        Odchadzajuci("101", "0903", L(2026, 10, 25, 0, 0)), Odchadzajuci("101", "0903", L(2026, 10, 25, 1, 0)),
        Odchadzajuci("101", "0903", prva0230), Odchadzajuci("101", "0903", druha0230)},
       -1},
  };
  for (const auto& p : pripady) Over(p);
}

TEST(FraudRules, ANightThatBeginsInTheHourTheClocksChange) {
  // Night from 02:00 to 06:00, more than 5 calls; the clocks go back at
  // 03:00 +02:00 on 25 October and forward at 02:00 +01:00 on 29 March 2026.
  const FraudPravidlo od2 = {"P4", true, 5, 5, 2, 6, 0, false};
  // Local 02:mm before the autumn change, at +02:00; the next lambda gives the same wall time
  // after it, at +01:00.
  auto leto = [](int h, int m) { return Cas::ZDatumu({2026, 10, 25, h, m, 0}, 7200).Lokalne(); };
  auto zima = [](int h, int m) { return Cas::ZDatumu({2026, 10, 25, h, m, 0}, 3600).Lokalne(); };
  // In the repeated hour the night starts at the first 02:00, so calls at 02:30, 02:20 and 02:10
  // +02:00 count beside their +01:00 twins and 01:59 +02:00 falls before; in spring 02:00 never
  // occurs and the night begins at 03:00, so a 01:59 call stays out.
  const Pripad pripady[] = {
      {"the first pass of the repeated hour", od2, leto(2, 45), Seria(6, "101", "0903123456", leto(2, 40), 300), 6},
      {"the second pass: the night began at the first 02:00", od2, zima(2, 45),
       Spolu({Seria(3, "101", "0903123456", leto(2, 30), 600), Seria(3, "101", "0903123456", zima(2, 30), 600)}), 6},
      {"the second pass, before the night began", od2, zima(2, 45),
       Spolu({Seria(5, "101", "0903123456", zima(2, 30), 600), {Odchadzajuci("101", "0903", leto(1, 59))}}), -1},
      {"the night begins in the hour that is skipped: at 03:00", od2, L(2026, 3, 29, 3, 45),
       Seria(6, "101", "0903123456", L(2026, 3, 29, 3, 40), 300), 6},
      {"the night begins in the hour that is skipped, a call just before it", od2, L(2026, 3, 29, 3, 45),
       Spolu({Seria(5, "101", "0903123456", L(2026, 3, 29, 3, 40), 300),
              {Odchadzajuci("101", "0903", L(2026, 3, 29, 1, 59))}}),
       -1},
  };
  // Each case after the others, in both orders: what was read before must not matter.
  for (const auto& p : pripady) Over(p);
  for (auto i = std::rbegin(pripady); i != std::rend(pripady); ++i) Over(*i);
}

// zaciatokNoci gives the latest start of the night at or before t, in the offset valid at that
// start: across a month end, at +01:00 before the spring change, at +02:00 for an autumn 22:00
// seen after the clocks went back, and at t's own offset when t carries a non-local one.
TEST(FraudRules, TheStartOfTheNightFollowsTheLocalCalendar) {
  struct Pripad {
    Cas t;
    int od;
    Cas ocakavany;
  };
  const Pripad pripady[] = {
      {L(2026, 3, 10, 23, 30), 22, L(2026, 3, 10, 22, 0)},
      {L(2026, 3, 11, 2, 0), 22, L(2026, 3, 10, 22, 0)},
      {L(2026, 3, 1, 2, 0), 22, L(2026, 2, 28, 22, 0)},
      {L(2026, 3, 11, 3, 0), 1, L(2026, 3, 11, 1, 0)},
      {L(2026, 3, 29, 4, 0), 22, Cas::ZDatumu({2026, 3, 28, 22, 0, 0}, 3600)},
      {Cas::ZDatumu({2026, 10, 25, 2, 30, 0}, 3600).Lokalne(), 22, Cas::ZDatumu({2026, 10, 24, 22, 0, 0}, 7200)},
      {Cas::ZDatumu({2026, 3, 10, 1, 0, 0}, -5 * 3600), 22, Cas::ZDatumu({2026, 3, 9, 22, 0, 0}, -5 * 3600)},
      // A night from 02:00 on the days the clocks change: the first 02:00 of
      // the repeated hour, and 03:00 where 02:00 is skipped.
      {Cas::ZDatumu({2026, 10, 25, 2, 45, 0}, 7200).Lokalne(), 2, Cas::ZDatumu({2026, 10, 25, 2, 0, 0}, 7200)},
      {Cas::ZDatumu({2026, 10, 25, 2, 45, 0}, 3600).Lokalne(), 2, Cas::ZDatumu({2026, 10, 25, 2, 0, 0}, 7200)},
      {L(2026, 10, 25, 5, 0), 2, Cas::ZDatumu({2026, 10, 25, 2, 0, 0}, 7200)},
      {L(2026, 3, 29, 3, 45), 2, Cas::ZDatumu({2026, 3, 29, 3, 0, 0}, 7200)},
      {L(2026, 3, 29, 1, 45), 2, Cas::ZDatumu({2026, 3, 28, 2, 0, 0}, 3600)},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(zaciatokNoci(p.t, p.od, 6), p.ocakavany) << FormatujRFC3339(p.t);
    // The offset must match too, not only the instant.
    EXPECT_EQ(zaciatokNoci(p.t, p.od, 6).Posun(), p.ocakavany.Posun()) << FormatujRFC3339(p.t);
  }
  // The start hour is inside, the end hour outside; 22 to 6 wraps past midnight, and equal hours
  // make no night.
  EXPECT_TRUE(vNocnychHodinach(L(2026, 3, 10, 22, 0), 22, 6));
  EXPECT_TRUE(vNocnychHodinach(L(2026, 3, 10, 5, 59), 22, 6));
  EXPECT_FALSE(vNocnychHodinach(L(2026, 3, 10, 6, 0), 22, 6));
  EXPECT_FALSE(vNocnychHodinach(L(2026, 3, 10, 21, 59), 22, 6));
  EXPECT_TRUE(vNocnychHodinach(L(2026, 3, 10, 1, 0), 1, 5));
  EXPECT_FALSE(vNocnychHodinach(L(2026, 3, 10, 5, 0), 1, 5));
  EXPECT_FALSE(vNocnychHodinach(L(2026, 3, 10, 3, 0), 3, 3));
}

TEST(FraudRules, AnExtensionUsedToNightCallsGetsDoubleThresholdsUntilAnIncidentNamesIt) {
  const Cas vecer = L(2026, 3, 10, 23, 30);
  const Call historia = Odchadzajuci("101", "0903123456", L(2026, 3, 1, 23, 0));  // nine days ago, at night
  struct Pripad {
    const char* nazov;
    std::vector<Call> noc;
    std::optional<Cas> incident;  // an incident listing 101 opened then
    bool vcera = false;           // the history call only 20 hours ago instead
    int hovorov;
  };
  // A night call nine days back marks a habit and doubles P4's limits to more than 10 calls or
  // 10.00: ten calls and 5.00 + 5.00 stay, eleven calls and 10.01 hit. An incident naming 101
  // opened five days back cancels the habit, one 31 days back does not, and a night call only 20
  // hours back makes no habit.
  const Pripad pripady[] = {
      {"six calls stay under ten", Seria(6, "101", "0903", Min(vecer, -10), 300), {}, false, -1},
      {"ten calls stay under ten", Seria(10, "101", "0903", Min(vecer, -10), 300), {}, false, -1},
      {"eleven calls hit", Seria(11, "101", "0903", Min(vecer, -10), 300), {}, false, 11},
      {"cost 10.00 stays", Seria(2, "101", "0903", Min(vecer, -10), 300, 5.00), {}, false, -1},
      {"cost 10.01 hits",
       {Odchadzajuci("101", "0903", Min(vecer, -10), 5.00), Odchadzajuci("101", "0903", Min(vecer, -20), 5.01)},
       {},
       false,
       2},
      {"an incident five days ago takes the habit away", Seria(6, "101", "0903", Min(vecer, -10), 300),
       L(2026, 3, 5, 12, 0), false, 6},
      {"an incident 31 days ago does not", Seria(6, "101", "0903", Min(vecer, -10), 300), L(2026, 2, 7, 12, 0), false,
       -1},
      {"a night call within the last day is no habit", Seria(6, "101", "0903", Min(vecer, -10), 300), {}, true, 6},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    FraudStore s;
    Len(*s, Pravidlo("P4"));
    ASSERT_TRUE(s->SetState("fraud_od", "2000-01-01T00:00:00Z").has_value());
    Call h = historia;
    // 03:30 of the evening's own day is 20 hours before 23:30.
    if (p.vcera) h.Start = L(2026, 3, 10, 3, 30);
    s.Vloz(Spolu({p.noc, {h}}));
    if (p.incident) {
      FraudIncident i;
      i.Pravidlo = "P1";
      // A P1 incident is enough to cancel P4's habit, as long as it lists 101 as a whole item.
      i.Vznik = i.Zaciatok = i.Posledny = i.Pripomienka = *p.incident;
      i.Klapky = "100,101";
      ASSERT_TRUE(ZalozIncident(*s, i));
    }
    auto g = NovyTestovaci(s);
    ASSERT_TRUE(g->Vyhodnot(vecer));
    const auto* k = g->Posledny("P4");
    ASSERT_NE(k, nullptr);
    if (p.hovorov < 0) {
      EXPECT_FALSE(k->zasah);
    } else {
      ASSERT_TRUE(k->zasah);
      EXPECT_EQ(static_cast<int>(k->zasah->hovory.size()), p.hovorov);
      // The history call, outside the window, is not among the hit's calls; the hit names just
      // 101.
      EXPECT_EQ(k->zasah->klapky(), std::vector<std::string>{"101"});
      // Earliest first.
      EXPECT_LT(k->zasah->hovory.front().Start, k->zasah->hovory.back().Start);
    }
  }
}

// 101 with three calls is under the plain limit and never asked about; 102 with six is over it and
// asked; the group without an extension is never asked. The answer true doubles 102's limits, so
// six stays under and the hit is the unnamed group.
TEST(FraudRules, TheNightHabitIsAskedOnlyForExtensionsOverTheUndoubledThresholds) {
  const Cas vecer = L(2026, 3, 10, 23, 30);
  std::vector<Call> hovory =
      Spolu({Seria(3, "101", "0903", Min(vecer, -10), 300), Seria(6, "102", "0903", Min(vecer, -10), 300),
             Seria(6, "", "0903", Min(vecer, -10), 300)});
  HovoryPravidla vsetky;
  // Pointers into hovory, which outlives the call below.
  for (const Call& c : hovory) vsetky.push_back(&c);
  std::vector<std::string> opytane;
  auto z = nocneVolania(vsetky, Pravidlo("P4"), vecer, [&](const std::string& ext) {
    opytane.push_back(ext);
    return true;
  });
  EXPECT_EQ(opytane, std::vector<std::string>{"102"});
  ASSERT_TRUE(z);  // the group without an extension, never doubled
  EXPECT_EQ(z->hovory.size(), 6u);
  EXPECT_TRUE(z->klapky().empty());
}

TEST(FraudRules, ManyCallsPerExtensionAndSeriesOfShortInternationalCalls) {
  const FraudPravidlo p5 = Pravidlo("P5");  // more than 30
  const FraudPravidlo p6 = Pravidlo("P6");  // at least 10 shorter than 30 s
  const Cas t = Min(Den(), -1);
  // Sixty seconds long but billed five: short by BillSec, not by length.
  std::vector<Call> dlhe = Seria(10, "101", "0049301234", t, 60, 0, 60);
  for (auto& c : dlhe) c.BillSec = 5;
  std::vector<Call> jedenTridsat = Seria(10, "101", "0049301234", t, 60, 0, 29);
  // One call of exactly 30 s leaves nine shorter ones, one under the ten needed.
  jedenTridsat[4].Duration = 30;
  // P5 hits above 30 calls of one extension in the last hour, leaving out calls without an
  // extension; P6 needs at least 10 calls shorter than Sekundy to one number abroad, lists the
  // numbers in text order, and does nothing when Sekundy is 0.
  const Pripad pripady[] = {
      {"P5 thirty calls", p5, Den(), Seria(30, "101", "0903123456", t, 60), -1},
      {"P5 thirty-one calls", p5, Den(), Seria(31, "101", "0903123456", t, 60), 31},
      {"P5 leaves out calls without an extension", p5, Den(), Seria(40, "", "0903123456", t, 60), -1},
      {"P5 leaves out a call 61 minutes old", p5, Den(),
       Spolu({Seria(30, "101", "0903123456", t, 60), {Odchadzajuci("101", "0903", Min(Den(), -61))}}), -1},
      {"P6 ten short calls to one foreign number", p6, Den(), Seria(10, "101", "0049301234", t, 60, 0, 29), 10,
       "0049301234"},
      {"P6 nine", p6, Den(), Seria(9, "101", "0049301234", t, 60, 0, 29), -1},
      {"P6 a call of exactly 30 seconds does not take part", p6, Den(), jedenTridsat, -1},
      {"P6 national numbers never take part", p6, Den(), Seria(10, "101", "0903123456", t, 60, 0, 5), -1},
      {"P6 judges the whole length, not the billed seconds", p6, Den(), dlhe, -1},
      {"P6 two numbers, described in text order", p6, Den(),
       Spolu({Seria(10, "101", "0049301234", t, 60, 0, 5), Seria(10, "102", "0041441234", t, 60, 0, 5)}), 20,
       "0041441234, 0049301234"},
      {"P6 with no seconds set",
       {"P6", true, 0, 10, 0, 0, 0, false},
       Den(),
       Seria(10, "101", "0049301234", t, 60, 0, 5),
       -1},
  };
  for (const auto& p : pripady) Over(p);
}

TEST(FraudGuard, AnExceptionRemovesCallsFromItsRuleOnly) {
  FraudStore s;
  ASSERT_TRUE(s->SetState("fraud_od", "2000-01-01T00:00:00Z").has_value());
  // 31 calls of 12 at 1.00 each and one of 13 to 00881 at 4.00; without exceptions P1, P3 and P5
  // would all hit.
  s.Vloz(Spolu({Seria(31, "12", "0903123456", Min(Den(), -1), 60, 1.00),
                {Odchadzajuci("13", "00881234567", Min(Den(), -2), 4.00)}}));
  ASSERT_TRUE(PridajVynimku(*s, {0, "P5", "12", "", "", Den(), "admin"}));
  ASSERT_TRUE(PridajVynimku(*s, {0, "", "", "00881", "", Den(), "admin"}));
  auto g = NovyTestovaci(s);
  ASSERT_TRUE(g->Vyhodnot(Den()));
  EXPECT_FALSE(g->Posledny("P5")->zasah);
  EXPECT_FALSE(g->Posledny("P3")->zasah);
  ASSERT_TRUE(g->Posledny("P1")->zasah);
  // The prefix exception names no rule, so it takes the call to 00881 out
  // of P1 as well; the extension exception is P5's alone.
  EXPECT_EQ(g->Posledny("P1")->zasah->hovory.size(), 31u);
  EXPECT_EQ(g->Posledny("P1")->zasah->suma(), 31.00);
  EXPECT_EQ(g->Posledny("P1")->zasah->klapky(), (std::vector<std::string>{"12"}));
}

// A disabled rule and failing steps skip no rule: all six reach the step in FraudKody order, and
// the pass fails with each error as code: text, joined by "; " in rule order.
TEST(FraudGuard, EveryRuleReachesTheIncidentStepOnceAPassInOrder) {
  FraudStore s;
  ASSERT_TRUE(s->SetState("fraud_od", "2000-01-01T00:00:00Z").has_value());
  FraudPravidlo vypnute = Pravidlo("P3");
  vypnute.Zapnute = false;
  ASSERT_TRUE(UlozFraudPravidlo(*s, vypnute));
  s.Vloz({Odchadzajuci("101", "00881234567", Min(Den(), -2), 25)});
  auto g = NovyTestovaci(s);
  g->chyby = {{"P2", "disk je plny"}, {"P5", "zamknute"}};
  auto r = g->Vyhodnot(Den());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "P2: disk je plny; P5: zamknute");
  ASSERT_EQ(g->kroky.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(g->kroky[i].kod, FraudKody[i]);
  EXPECT_TRUE(g->kroky[0].zasah);   // 25 over 20
  EXPECT_FALSE(g->kroky[2].zasah);  // the risky call, but the rule is off
}

TEST(FraudGuard, TheFirstPassMarksItsTimeAndNeverJudgesEarlierCalls) {
  FraudStore s;
  s.Vloz({Odchadzajuci("101", "00881234567", Min(Den(), -5), 50)});
  auto g = NovyTestovaci(s);
  ASSERT_TRUE(g->Vyhodnot(Den()));
  EXPECT_EQ(s->GetState("fraud_od"), "2026-03-10T14:00:00+01:00");
  EXPECT_FALSE(g->Posledny("P1")->zasah);
  EXPECT_FALSE(g->Posledny("P3")->zasah);

  s.Vloz({Odchadzajuci("102", "00881234999", Min(Den(), 2))});
  // The call two minutes after the mark is judged; the earlier one still is not.
  ASSERT_TRUE(g->Vyhodnot(Min(Den(), 10)));
  ASSERT_TRUE(g->Posledny("P3")->zasah);
  EXPECT_EQ(g->Posledny("P3")->zasah->hovory.size(), 1u);
  EXPECT_EQ(g->Posledny("P3")->zasah->hovory[0].Ext, "102");
  EXPECT_EQ(s->GetState("fraud_od"), "2026-03-10T14:00:00+01:00");
}

// The window starts at the later of the mark and 24 hours back. The 150.00 call ten hours old
// exceeds P2's 100 alone; the 900.00 call 25 hours old never enters, so a mark a week back is
// clamped and the hit holds one call. An unreadable mark gives the one-day limit, and no pass
// rewrites the mark.
TEST(FraudGuard, TheWindowStartsAtTheMarkButNeverMoreThanADayBack) {
  struct Pripad {
    const char* nazov;
    std::string znacka;
    bool zasah;  // P2 over a call 10 hours old costing 150
  };
  const Pripad pripady[] = {
      {"mark two hours ago", "2026-03-10T12:00:00+01:00", false},
      {"mark eleven hours ago", "2026-03-10T03:00:00+01:00", true},
      {"mark a week ago", "2026-03-03T14:00:00+01:00", true},
      {"unreadable mark", "vcera", true},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    FraudStore s;
    ASSERT_TRUE(s->SetState("fraud_od", p.znacka).has_value());
    s.Vloz({Odchadzajuci("101", "0903123456", Min(Den(), -600), 150),
            Odchadzajuci("101", "0903", Min(Den(), -25 * 60), 900)});
    auto g = NovyTestovaci(s);
    ASSERT_TRUE(g->Vyhodnot(Den()));
    ASSERT_EQ(g->Posledny("P2")->zasah.has_value(), p.zasah);
    if (p.zasah) {
      EXPECT_EQ(g->Posledny("P2")->zasah->hovory.size(), 1u);
    }
    EXPECT_EQ(s->GetState("fraud_od"), p.znacka);
  }
}

// When reading the mark fails, the pass uses the one-day limit and writes no new mark over the
// stored one.
TEST(FraudGuard, AMarkThatCannotBeReadGivesTheDayLimitAndIsLeftAsItIs) {
  FraudStore s;
  // Reading the key fails (json() of a text that is not JSON), while the
  // stored mark, an hour old, stays in the table behind the view.
  s.Sql(
      "ALTER TABLE state RENAME TO state_data;"
      "CREATE VIEW state AS SELECT key, json(value) AS value FROM state_data;"
      "INSERT INTO state_data VALUES ('fraud_od', '2026-03-10T13:00:00+01:00');");
  s.Vloz({Odchadzajuci("101", "0903123456", Min(Den(), -600), 150)});
  auto g = NovyTestovaci(s);
  ASSERT_TRUE(g->Vyhodnot(Den()));
  ASSERT_TRUE(g->Posledny("P2")->zasah);
  EXPECT_EQ(s.Hodnota("SELECT value FROM state_data WHERE key='fraud_od'"), "2026-03-10T13:00:00+01:00");
}

// Switched off, a pass succeeds without reaching any step, storing a mark or writing default
// rules.
TEST(FraudGuard, AGuardSwitchedOffReadsAndWritesNothing) {
  FraudStore s;
  s.Vloz({Odchadzajuci("101", "00881234567", Min(Den(), -5), 500)});
  Config cfg = KonfiguraciaTestu(s);
  cfg.Bezpecnost.Vypnute = true;
  cfg.Bezpecnost.Email = "bezpecnost@example.sk";
  auto g = std::make_shared<ZachytavajuciStrazca>(*s, cfg, nullptr, nullptr);
  EXPECT_FALSE(g->Zapnuta());
  ASSERT_TRUE(g->Vyhodnot(Den()));
  EXPECT_TRUE(g->kroky.empty());
  EXPECT_EQ(s.Hodnota("SELECT COUNT(*) FROM state WHERE key='fraud_od'"), "0");
  EXPECT_EQ(s.Hodnota("SELECT COUNT(*) FROM fraud_pravidla"), "0");

  // Switched on through the settings, the next pass runs.
  BezpecnostConfig b = g->Bezpecnost();
  EXPECT_EQ(b.Email, "bezpecnost@example.sk");
  b.Vypnute = false;
  // Switching on through NastavBezpecnost takes effect at the next pass, which stores the mark as
  // any first pass does.
  g->NastavBezpecnost(b);
  EXPECT_TRUE(g->Zapnuta());
  ASSERT_TRUE(g->Vyhodnot(Den()));
  EXPECT_EQ(g->kroky.size(), 6u);
  EXPECT_EQ(s->GetState("fraud_od"), "2026-03-10T14:00:00+01:00");
}

// A failed read of the calls or of the exceptions fails the pass before any rule reaches the step;
// the calls error keeps the table's name.
TEST(FraudGuard, AWindowThatCannotBeReadEndsThePassBeforeAnyRule) {
  FraudStore s;
  ASSERT_TRUE(s->SetState("fraud_od", "2000-01-01T00:00:00Z").has_value());
  s.Sql("ALTER TABLE calls RENAME TO calls_stare;");
  auto g = NovyTestovaci(s);
  auto r = g->Vyhodnot(Den());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("calls"), std::string::npos) << r.error().text();
  EXPECT_TRUE(g->kroky.empty());

  FraudStore bezVynimiek;
  ASSERT_TRUE(bezVynimiek->SetState("fraud_od", "2000-01-01T00:00:00Z").has_value());
  bezVynimiek.Sql("DROP TABLE fraud_vynimky;");
  auto h = NovyTestovaci(bezVynimiek);
  EXPECT_FALSE(h->Vyhodnot(Den()));
  EXPECT_TRUE(h->kroky.empty());
}

TEST(FraudGuard, OnlyTheNewest200000CallsOfTheWindowAreJudged) {
  // 200,001 calls of one night. The two oldest are the only calls of their
  // extensions and each costs more than the night rule allows: 998 at
  // 22:00:05, the 200,000th newest, and 999 at 22:00:00 behind it. The others
  // belong to an extension whose thresholds nothing reaches.
  FraudStore s;
  // A count threshold of a billion leaves only P4's cost above 5.00 to hit, and the calls of 101
  // cost nothing.
  Len(*s, {"P4", true, 5, 1000000000, 22, 6, 0, false});
  ASSERT_TRUE(s->SetState("fraud_od", "2000-01-01T00:00:00Z").has_value());
  const Cas teraz = L(2026, 3, 11, 5, 0);
  const Cas noc = L(2026, 3, 10, 22, 0);
  // Rows 1 to 199,999 belong to 101, row i at 10 + i*24000/200000 seconds after 22:00, the latest
  // at 04:40:09, before 05:00; row 200,000 is 998 at 22:00:05 and row 200,001 is 999 at 22:00:00,
  // both costing 6.
  s.Sql(fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 200001) "
      "INSERT INTO calls (unique_id, ext, src, dst, direction, start_time, duration, billsec, status, cost, trunk) "
      "SELECT 'v:' || i, CASE i WHEN 200000 THEN '998' WHEN 200001 THEN '999' ELSE '101' END, '101', '0903123456', "
      "'out', strftime('%Y-%m-%dT%H:%M:%SZ', CASE i WHEN 200000 THEN {0} + 5 WHEN 200001 THEN {0} "
      "ELSE {0} + 10 + (i * 24000) / 200000 END, 'unixepoch'), 60, 60, 'ANSWERED', "
      "CASE WHEN i >= 200000 THEN 6 ELSE 0 END, 'O2' FROM n;",
      noc.Unix()));
  auto g = NovyTestovaci(s);
  ASSERT_TRUE(g->Vyhodnot(teraz));
  ASSERT_TRUE(g->Posledny("P4")->zasah);
  ASSERT_EQ(g->Posledny("P4")->zasah->hovory.size(), 1u);
  // 999, the 200,001st newest, is dropped; 998 is the one call of the hit.
  EXPECT_EQ(g->Posledny("P4")->zasah->hovory[0].Ext, "998");
}

// NastavBlokovac replaces the blocker the guard hands out, and nullptr clears it.
TEST(FraudGuard, KeepsTheBlockerItIsGiven) {
  // A blocker that does nothing; only its identity is compared.
  struct Blokovac : BlokovacKlapiek {
    Hotovo NastavBlokovanie(int, bool) override { return {}; }
    Vysledok<StavKlapkyPBX> StavKlapky(const std::string&) override { return StavKlapkyPBX{}; }
  };
  class Pohlad : public ZachytavajuciStrazca {
  public:
    using ZachytavajuciStrazca::ZachytavajuciStrazca;
    std::shared_ptr<BlokovacKlapiek> Blokovac() const { return aktualnyBlokovac(); }
  };
  FraudStore s;
  Pohlad g(*s, KonfiguraciaTestu(s), nullptr, nullptr);
  EXPECT_EQ(g.Blokovac(), nullptr);
  auto b = std::make_shared<Blokovac>();
  g.NastavBlokovac(b);
  EXPECT_EQ(g.Blokovac(), b);
  g.NastavBlokovac(nullptr);
  EXPECT_EQ(g.Blokovac(), nullptr);
}

// posli() gives a sender taking recipients, subject, body and attachments; the message arrives
// through the configured server with its CRLF body unchanged and no attachment.
TEST(FraudGuard, MailsThroughTheConfiguredServerWithoutAttachments) {
  class Posta : public ZachytavajuciStrazca {
  public:
    using ZachytavajuciStrazca::ZachytavajuciStrazca;
    Hotovo Posli(const std::string& komu) { return posli()({komu}, "Podozrivé hovory", "Riadok 1\r\nRiadok 2", {}); }
  };
  test::Certifikat cert;
  test::TestovaciSMTPServer server({.mod = "plain"}, cert);
  ASSERT_GT(server.port(), 0);
  FraudStore s;
  Config cfg = KonfiguraciaTestu(s);
  cfg.SMTP.Host = "127.0.0.1";
  cfg.SMTP.Port = server.port();
  // Set to none to match the server's plain mode.
  cfg.SMTP.Zabezpecenie = "none";
  cfg.SMTP.From = "brevlin@firma.sk";
  Posta g(*s, cfg, nullptr, nullptr);
  ASSERT_TRUE(g.Posli("bezpecnost@firma.sk"));
  auto spravy = test::Druhu(server.Udalosti(), "sprava");
  ASSERT_EQ(spravy.size(), 1u);
  auto m = test::Rozober(spravy[0]);
  EXPECT_EQ(m.komu, std::vector<std::string>{"bezpecnost@firma.sk"});
  EXPECT_EQ(m.predmet, "Podozrivé hovory");
  EXPECT_EQ(m.text, "Riadok 1\r\nRiadok 2");
  EXPECT_TRUE(m.prilohy.empty());
}
