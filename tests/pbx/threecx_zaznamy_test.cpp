// What the 3CX call log sends, read without a PBX: the address as a user
// types it, the start-time forms, and rows turned into calls.

#include "pbx/threecx_zaznamy.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brevlin {
namespace {

using json = nlohmann::json;

TEST(Adresa3CX, IsNormalisedToSchemeHostAndPort) {
  const std::pair<const char*, const char*> pripady[] = {
      {"pbx.firma.sk", "https://pbx.firma.sk:5001"},
      {"  pbx.firma.sk/  ", "https://pbx.firma.sk:5001"},
      {"https://pbx.firma.sk:8443/", "https://pbx.firma.sk:8443"},
      {"https://pbx.firma.sk:8443///", "https://pbx.firma.sk:8443"},
      {"http://10.0.0.5", "http://10.0.0.5:5001"},
      {"https://pbx.firma.sk/cesta/", "https://pbx.firma.sk:5001/cesta"},
      {"https://[fd00::1]", "https://[fd00::1]:5001"},
      {"[fd00::1]:443", "https://[fd00::1]:443"},
      {"https://pbx:port", "https://pbx:port"},  // no URL: left as typed
      {"", ""},
      {"   ", ""},
  };
  for (auto [vstup, vysledok] : pripady) EXPECT_EQ(normalizujAdresu3CX(vstup), vysledok) << vstup;
}

TEST(Adresa3CX, ARefusedPort443SuggestsPort5001) {
  Chyba odmietnute("GET https://pbx:443/connect/token: connection refused");
  Chyba obalene = Chyba::Obal("pripojenie na 3CX zlyhalo: ...", odmietnute);
  EXPECT_EQ(napovedaPort3CX("https://pbx.firma.sk:443/", &odmietnute), "https://pbx.firma.sk:5001");
  EXPECT_EQ(napovedaPort3CX("https://pbx.firma.sk:443", &obalene), "https://pbx.firma.sk:5001");
  EXPECT_EQ(napovedaPort3CX("https://pbx.firma.sk:443", nullptr), "");
  Chyba windows("No connection could be made because the target machine actively refused it");
  EXPECT_EQ(napovedaPort3CX("https://10.0.0.5:443", &windows), "https://10.0.0.5:5001");
  EXPECT_EQ(napovedaPort3CX("https://pbx.firma.sk:5001", &odmietnute), "");
  Chyba cas("GET https://pbx:443/: i/o timeout");
  EXPECT_EQ(napovedaPort3CX("https://pbx.firma.sk:443", &cas), "");
}

TEST(StartTime3CX, ReadsEveryFormInUTCOrItsOwnOffset) {
  constexpr std::int64_t k = 1767258000;  // 2026-01-01 09:00:00 UTC
  const std::pair<const char*, std::int64_t> pripady[] = {
      {"2026-01-01T09:00:00Z", k},        {"2026-01-01T09:00:00.1234567Z", k}, {"2026-01-01T10:00:00+01:00", k},
      {"2026-01-01T10:00:00.5+01:00", k}, {"2026-01-01T09:00:00", k},          {"2026-01-01T09:00:00.302658", k},
      {"2026-01-01 09:00:00", k},         {" 2026-01-01 09:00:00.25 ", k},
  };
  for (auto [text, unix] : pripady) {
    auto c = trojcxCas(text);
    ASSERT_TRUE(c) << text;
    EXPECT_EQ(c->Unix(), unix) << text;
    EXPECT_TRUE(c->JeLokalny()) << text;
  }
  for (const char* zle : {"", "2026-01-01", "2026-01-01 09:00:00Z", "2026-02-30T09:00:00Z", "01.01.2026 09:00:00",
                          "2026-01-01T09:00", "2026-01-01T09:00:00 Z"}) {
    EXPECT_FALSE(trojcxCas(zle)) << zle;
  }
}

json Riadok(json r) {
  json z = {{"CallId", 7},
            {"SegmentId", 2},
            {"StartTime", "2026-01-01T09:00:00Z"},
            {"SourceType", 0},
            {"DestinationType", 1},
            {"RingingDuration", "00:00:03"},
            {"TalkingDuration", "00:01:00"},
            {"Answered", true}};
  z.update(r);
  return z;
}

Call Jeden(const json& riadok, const std::map<std::string, std::string>& mena = {}) {
  auto s = CitajStranu3CX(json{{"value", json::array({riadok})}}.dump(), 4, mena);
  EXPECT_TRUE(s) << s.error().text();
  EXPECT_EQ(s->hovory.size(), 1u);
  return s->hovory.empty() ? Call{} : s->hovory[0];
}

TEST(Riadok3CX, ClassicAndIsoDurationsGiveBilledAndTotalSeconds) {
  struct Pripad {
    const char *talk, *ring;
    bool answered;
    std::int64_t billsec, duration;
    const char* status;
  };
  for (Pripad p :
       {Pripad{"00:01:00", "00:00:03", true, 60, 63, "ANSWERED"},
        Pripad{"00:00:05", "00:00:10", false, 5, 15, "ANSWERED"},
        Pripad{"PT1M16.46S", "PT2.5S", true, 76, 78, "ANSWERED"}, Pripad{"PT2M", "PT0S", false, 120, 120, "ANSWERED"},
        Pripad{"PT0.03S", "PT12S", false, 0, 12, "NO ANSWER"}, Pripad{"PT0S", "PT0.9S", true, 0, 0, "ANSWERED"},
        Pripad{"", "", false, 0, 0, "NO ANSWER"}}) {
    Call c = Jeden(Riadok({{"TalkingDuration", p.talk},
                           {"RingingDuration", p.ring},
                           {"Answered", p.answered},
                           {"SourceDn", "201"},
                           {"DestinationCallerId", "0903123456"}}));
    EXPECT_EQ(c.BillSec, p.billsec) << p.talk;
    EXPECT_EQ(c.Duration, p.duration) << p.talk;
    EXPECT_EQ(c.Status, p.status) << p.talk;
    EXPECT_EQ(c.UniqueID, "3cx:7:2:1767258000:" + std::to_string(p.billsec)) << p.talk;
  }
}

TEST(Riadok3CX, NumbersDirectionTrunkAndIdentity) {
  const std::map<std::string, std::string> mena = {{"10000", "O2 SIP"}, {"10001", ""}};
  struct Pripad {
    json riadok;
    const char *src, *dst, *direction, *ext, *trunk;
  };
  const Pripad pripady[] = {
      // Incoming: the trunk is the source DN under its configured name.
      {{{"SourceDn", "10000"}, {"SourceCallerId", "+421903111222"}, {"DestinationDn", "201"}},
       "+421903111222",
       "201",
       "in",
       "201",
       "O2 SIP"},
      // A DN without a name, or with an empty one, stays the DN.
      {{{"SourceDn", "10002"}, {"SourceCallerId", "0903111222"}, {"DestinationDn", "201"}},
       "0903111222",
       "201",
       "in",
       "201",
       "10002"},
      {{{"SourceDn", "10001"}, {"SourceCallerId", "0903111222"}, {"DestinationDn", "201"}},
       "0903111222",
       "201",
       "in",
       "201",
       "10001"},
      // Outgoing: the destination DN, else the action DN.
      {{{"SourceDn", "201"}, {"DestinationDn", "10000"}, {"DestinationCallerId", " 0903111222 "}},
       "201",
       "0903111222",
       "out",
       "201",
       "O2 SIP"},
      {{{"SourceDn", "201"}, {"DestinationCallerId", "0903111222"}, {"ActionDnDn", "10000"}},
       "201",
       "0903111222",
       "out",
       "201",
       "O2 SIP"},
      // Internal: no trunk, even with an action DN.
      {{{"SourceDn", "201"}, {"DestinationDn", "202"}, {"ActionDnDn", "10000"}}, "201", "202", "internal", "201", ""},
      // The caller ID wins over the DN; blank caller IDs fall back to it.
      {{{"SourceCallerId", "  "}, {"SourceDn", "201"}, {"DestinationCallerId", "202"}, {"DestinationDn", "800"}},
       "201",
       "202",
       "internal",
       "201",
       ""},
  };
  for (const Pripad& p : pripady) {
    Call c = Jeden(Riadok(p.riadok), mena);
    EXPECT_EQ(c.Src, p.src) << p.riadok;
    EXPECT_EQ(c.Dst, p.dst) << p.riadok;
    EXPECT_EQ(c.Direction, p.direction) << p.riadok;
    EXPECT_EQ(c.Ext, p.ext) << p.riadok;
    EXPECT_EQ(c.Trunk, p.trunk) << p.riadok;
    EXPECT_EQ(c.LinkedID, "3cx:7") << p.riadok;
  }
  EXPECT_EQ(Jeden(Riadok({{"CallId", 0}})).LinkedID, "");
  EXPECT_EQ(Jeden(Riadok({{"CallId", 0}})).UniqueID, "3cx:0:2:1767258000:60");
  // Seven digits of fraction: the identity uses the whole second.
  EXPECT_EQ(Jeden(Riadok({{"StartTime", "2026-01-01T09:00:00.9999999Z"}})).UniqueID, "3cx:7:2:1767258000:60");
}

TEST(Riadok3CX, TheRecordIdNamesARowAndTheMainCallLinksIt) {
  struct Pripad {
    json riadok;
    const char *id, *linked;
  };
  const Pripad pripady[] = {
      {{{"CdrId", "00000000-01dd-43ab-4b50-9fb600000b4e"},
        {"MainCallHistoryId", "00000000-01dd-43ab-25e4-c24300000ic5"},
        {"CallHistoryId", "00000000-01dd-43ab-25e4-c24300000ic6"}},
       "3cx:00000000-01dd-43ab-4b50-9fb600000b4e",
       "3cx:00000000-01dd-43ab-25e4-c24300000ic5"},
      // Without a record id the row is named by its call, segment, start and talk.
      {{{"MainCallHistoryId", "m1"}}, "3cx:7:2:1767258000:60", "3cx:m1"},
      {{{"CdrId", "  "}, {"MainCallHistoryId", nullptr}}, "3cx:7:2:1767258000:60", "3cx:7"},
      {{{"CdrId", " c1 "}, {"CallId", 0}}, "3cx:c1", ""},
      {{{"CdrId", "c1"}, {"MainCallHistoryId", ""}, {"CallId", 0}}, "3cx:c1", ""},
  };
  for (const Pripad& p : pripady) {
    Call c = Jeden(Riadok(p.riadok));
    EXPECT_EQ(c.UniqueID, p.id) << p.riadok;
    EXPECT_EQ(c.LinkedID, p.linked) << p.riadok;
  }
  // Two legs of one call in the same second with the same talk time stay two.
  json v = json::array({Riadok({{"CdrId", "a"}, {"MainCallHistoryId", "m"}, {"SourceDn", "201"}}),
                        Riadok({{"CdrId", "b"}, {"MainCallHistoryId", "m"}, {"SourceDn", "202"}})});
  auto s = CitajStranu3CX(json{{"value", v}}.dump(), 4, {});
  ASSERT_TRUE(s);
  ASSERT_EQ(s->hovory.size(), 2u);
  EXPECT_NE(s->hovory[0].UniqueID, s->hovory[1].UniqueID);
  EXPECT_EQ(s->hovory[0].LinkedID, s->hovory[1].LinkedID);
}

TEST(Riadok3CX, RowsWithoutAReadableStartAreSkippedButCounted) {
  json v = json::array({Riadok({{"StartTime", "zajtra"}}), Riadok(json::object()), Riadok({{"StartTime", nullptr}})});
  auto s = CitajStranu3CX(json{{"value", v}}.dump(), 4, {});
  ASSERT_TRUE(s);
  EXPECT_EQ(s->riadkov, 3u);
  ASSERT_EQ(s->hovory.size(), 1u);
  EXPECT_EQ(s->hovory[0].Start.Unix(), 1767258000);
}

TEST(Riadok3CX, AReplyOfAnotherShapeIsUnreadable) {
  for (std::string telo :
       {std::string("<html></html>"), std::string("[]"), std::string(R"({"value":5})"), std::string(R"({"values":[]})"),
        json{{"value", json::array({Riadok({{"SourceType", "Extension"}})})}}.dump(),
        json{{"value", json::array({Riadok({{"CallId", "7"}})})}}.dump(),
        json{{"value", json::array({Riadok({{"CdrId", 7}})})}}.dump(),
        json{{"value", json::array({Riadok({{"MainCallHistoryId", json::array()}})})}}.dump(),
        json{{"value", json::array({Riadok({{"CallId", 1.5}})})}}.dump(),
        json{{"value", json::array({Riadok({{"Answered", "true"}})})}}.dump(),
        json{{"value", json::array({Riadok({{"TalkingDuration", 60}})})}}.dump(),
        json{{"value", json::array({5})}}.dump()}) {
    EXPECT_FALSE(CitajStranu3CX(telo, 4, {})) << telo;
  }
  // Nulls are empty values, and fields the collector does not use may be anything.
  EXPECT_TRUE(
      CitajStranu3CX(json{{"value", json::array({Riadok({{"SourceDn", nullptr}, {"Reason", 5}})})}}.dump(), 4, {}));
}

}  // namespace
}  // namespace brevlin
