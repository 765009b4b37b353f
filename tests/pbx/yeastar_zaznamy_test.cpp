// Reading the Yeastar API's records and lists, without a PBX.

#include "pbx/yeastar_zaznamy.h"

#include <gtest/gtest.h>

#include "core/collector.h"

namespace brevlin {
namespace {

using json = nlohmann::json;

Cas Lokalne(int r, int m, int d, int h, int mi, int s) { return Cas::ZLokalnehoDatumu(Datum{r, m, d, h, mi, s}); }

TEST(YeastarZaznamy, TheStartIsReadFromTheTimestampOrEveryTimeForm) {
  struct Pripad {
    const char* zaznam;
    std::optional<Cas> start;
  };
  const Pripad pripady[] = {
      {R"({"timestamp": 1767258000, "time": "2020-01-01 00:00:00"})", Cas::Lokalny(1767258000)},
      {R"({"timestamp": "1767258000"})", Cas::Lokalny(1767258000)},
      {R"({"timestamp": 0, "time": "2026-03-05 07:08:09"})", Lokalne(2026, 3, 5, 7, 8, 9)},
      {R"({"timestamp": "0", "time": " 2026-03-05 07:08:09.250 "})", Lokalne(2026, 3, 5, 7, 8, 9)},
      {R"({"timestamp": -5, "time": "2026-03-05 7:08:09"})", Lokalne(2026, 3, 5, 7, 8, 9)},
      {R"({"timestamp": "17.5", "time": "03/05/2026 07:08:09"})", Lokalne(2026, 3, 5, 7, 8, 9)},
      // Both slash orders fit: month first.
      {R"({"time": "03/05/2026 07:08:09"})", Lokalne(2026, 3, 5, 7, 8, 9)},
      {R"({"time": "2026/03/05 07:08:09.5"})", Lokalne(2026, 3, 5, 7, 8, 9)},
      // A day above 12 only fits day/month/year.
      {R"({"timestamp": 0, "time": "25/03/2026 07:08:09"})", Lokalne(2026, 3, 25, 7, 8, 9)},
      {R"({"time": "2026-03-05T07:08:09.123+02:00"})", Cas::ZDatumu(Datum{2026, 3, 5, 7, 8, 9}, 7200)},
      {R"({"time": "2026-02-30 07:08:09"})", std::nullopt},
      {R"({"time": "25/13/2026 07:08:09"})", std::nullopt},
      {R"({"time": "2026-03-05"})", std::nullopt},
      {R"({"time": "vcera"})", std::nullopt},
      {R"({"timestamp": 0})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& p : pripady) {
    auto c = yeastarCas(json::parse(p.zaznam));
    ASSERT_EQ(c.has_value(), p.start.has_value()) << p.zaznam;
    if (c) {
      EXPECT_EQ(c->Unix(), p.start->Unix()) << p.zaznam;
      EXPECT_TRUE(c->JeLokalny()) << p.zaznam;
    }
  }
}

TEST(YeastarZaznamy, ARecordBecomesACallWithDirectionExtensionTrunkAndIdentity) {
  struct Pripad {
    const char* zaznam;
    const char* smer;
    const char* ext;
    const char* src;
    const char* dst;
    const char* trunk;
    const char* uniqueID;  // after "yeastar:", without the start
    const char* linkedID;
    const char* stav;
  };
  const Pripad pripady[] = {
      {R"({"uid": "u1", "call_id": "c1", "call_from_number": "201", "call_to_number": "0903123456",
           "call_type": "Outbound", "dst_trunk": "SIP-O2", "src_trunk": "X", "talk_duration": 42,
           "disposition": "answered"})",
       "out", "201", "201", "0903123456", "SIP-O2", "u1:42", "yeastar:c1", "ANSWERED"},
      {R"J({"id": 77, "uid": "", "call_from": "Novak <0905111222>", "call_to": "200 (Recepcia)",
           "call_type": "INBOUND", "src_trunk": " O2 ", "disposition": " no answer "})J",
       "in", "200", "0905111222", "200", "O2", "77:0", "", "NO ANSWER"},
      {R"({"id": "78", "call_id": "c2", "call_from_number": " ", "call_from": "201", "call_to": "202",
           "call_type": "Internal", "dst_trunk": "SIP-O2", "disposition": "VOICEMAIL"})",
       "internal", "201", "201", "202", "", "78:0", "yeastar:c2", "ANSWERED"},
      // Without a call type the numbers decide, and no trunk is known.
      {R"({"call_id": "c3", "call_from_number": "201", "call_to_number": "0903123456", "dst_trunk": "SIP-O2",
           "disposition": "BUSY"})",
       "out", "201", "201", "0903123456", "", "c3:0", "yeastar:c3", "BUSY"},
      {R"({"call_id": "c4", "call_from_number": "0903123456", "call_to_number": "205", "disposition": "CONGESTION"})",
       "in", "205", "0903123456", "205", "", "c4:0", "yeastar:c4", "FAILED"},
  };
  for (const auto& p : pripady) {
    json z = json::parse(p.zaznam);
    z["timestamp"] = 1767258000;
    auto c = naCall(z, 4);
    ASSERT_TRUE(c) << p.zaznam;
    EXPECT_EQ(c->Direction, p.smer) << p.zaznam;
    EXPECT_EQ(c->Ext, p.ext) << p.zaznam;
    EXPECT_EQ(c->Src, p.src) << p.zaznam;
    EXPECT_EQ(c->Dst, p.dst) << p.zaznam;
    EXPECT_EQ(c->Trunk, p.trunk) << p.zaznam;
    std::string id(p.uniqueID);
    auto dvojbodka = id.find(':');
    EXPECT_EQ(c->UniqueID, "yeastar:" + id.substr(0, dvojbodka) + ":1767258000" + id.substr(dvojbodka)) << p.zaznam;
    EXPECT_EQ(c->LinkedID, p.linkedID) << p.zaznam;
    EXPECT_EQ(c->Status, p.stav) << p.zaznam;
  }
}

TEST(YeastarZaznamy, DurationsAreJsonNumbersAndTheSameRecordKeepsItsIdentity) {
  json z = json::parse(R"({"uid": "u9", "time": "2026-03-05 07:08:09", "duration": 65, "talk_duration": "61",
                            "call_from_number": "201", "call_to_number": "202"})");
  auto a = naCall(z, 4);
  auto b = naCall(z, 4);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Duration, 65);
  EXPECT_EQ(a->BillSec, 61);
  EXPECT_EQ(a->UniqueID, b->UniqueID);
  z["duration"] = json::object();
  EXPECT_EQ(naCall(z, 4)->Duration, 0);
  // Numbers no call can last are passed on too long, never wrapped or cut
  // to a plausible length; the import keeps the record with 0 seconds.
  const std::pair<const char*, std::int64_t> velke[] = {
      {"10000000000000", kPrilisDlheTrvanie},
      {"18446744073709551615", kPrilisDlheTrvanie},
      {"1e30", kPrilisDlheTrvanie},
      {"-1e30", -kPrilisDlheTrvanie},
      {"604800.5", 604800},
      {"604801.0", kPrilisDlheTrvanie},
  };
  for (const auto& [cislo, s] : velke) {
    z["talk_duration"] = json::parse(cislo);
    EXPECT_EQ(naCall(z, 4)->BillSec, s) << cislo;
  }
}

TEST(YeastarZaznamy, TextOrNumberFieldsReadTheSameEitherWay) {
  const std::pair<const char*, const char*> pripady[] = {
      {"101", "101"},   {R"("101")", "101"}, {"null", ""},        {R"("")", ""},
      {"12.5", "12.5"}, {"true", "true"},    {R"(" a ")", " a "},
  };
  for (const auto& [vstup, vystup] : pripady) {
    json v = json::parse(vstup);
    EXPECT_EQ(textAleboCislo(&v), vystup) << vstup;
  }
  EXPECT_EQ(textAleboCislo(nullptr), "");
}

TEST(YeastarZaznamy, TheEnvelopeNeedsAnObjectWithAWholeErrcode) {
  EXPECT_TRUE(CitajOdpovedYeastar(R"({"errcode": 0, "errmsg": "SUCCESS"})"));
  EXPECT_EQ(CitajOdpovedYeastar(R"({"errcode": 10004, "errmsg": "X"})")->errcode, 10004);
  for (const char* zle :
       {"", "[]", R"({"errmsg": "SUCCESS"})", R"({"errcode": "0"})", "<html></html>", R"({"errcode": 0)"}) {
    EXPECT_FALSE(CitajOdpovedYeastar(zle)) << zle;
  }
}

TEST(YeastarZaznamy, ASearchPageCountsItsElementsAndSkipsRecordsWithoutAStart) {
  auto s = CitajStranuCDR(json::parse(R"({"data": [{"time": "2026-03-05 07:08:09"}, {"time": "zle"}]})"), 4);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->prvkov, 2u);
  EXPECT_EQ(s->hovory.size(), 1u);
  EXPECT_EQ(CitajStranuCDR(json::parse(R"({"errcode": 0})"), 4)->prvkov, 0u);
  EXPECT_FALSE(CitajStranuCDR(json::parse(R"({"data": {"time": "x"}})"), 4));
  EXPECT_FALSE(CitajStranuCDR(json::parse(R"({"data": [1]})"), 4));
}

TEST(YeastarZaznamy, ExtensionEntriesTakeNumberNameAndAnIdThatIsANumber) {
  auto k = CitajKlapky(json::parse(R"({"data": [
      {"id": 3, "number": "", "ext_number": 205, "caller_id_name": "", "first_name": "Jana", "last_name": "Nova"},
      {"id": "12.5", "number": "206", "last_name": "Nova"},
      {"number": "207", "caller_id_name": " Recepcia "}]})"),
                       true);
  ASSERT_TRUE(k);
  ASSERT_EQ(k->size(), 3u);
  EXPECT_EQ((*k)[0].cislo, "205");
  EXPECT_EQ((*k)[0].meno, "Jana Nova");
  EXPECT_EQ((*k)[0].id, 3);
  EXPECT_EQ((*k)[1].meno, "Nova");
  EXPECT_EQ((*k)[1].idText, "12.5");
  EXPECT_EQ((*k)[2].meno, "Recepcia");
  EXPECT_FALSE((*k)[2].id);

  json zle = json::parse(R"({"data": [{"id": "12a", "number": "201"}]})");
  auto e = CitajKlapky(zle, true);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text(), R"("id" "12a" nie je cislo)");
  // The list of names does not read the ids.
  EXPECT_TRUE(CitajKlapky(zle, false));
}

TEST(YeastarZaznamy, OnlyOneAsNumberOrTextMeansBlocked) {
  const std::pair<const char*, bool> pripady[] = {
      {R"({"data": {"disable_outb_call": 1}})", true},  {R"({"data": {"disable_outb_call": "1"}})", true},
      {R"({"data": {"disable_outb_call": 0}})", false}, {R"({"data": {"disable_outb_call": ""}})", false},
      {R"({"data": {"number": "201"}})", false},        {R"({"data": {"disable_outb_call": 2}})", false},
  };
  for (const auto& [vstup, blok] : pripady) {
    auto b = CitajBlokovanie(json::parse(vstup));
    ASSERT_TRUE(b) << vstup;
    EXPECT_EQ(*b, blok) << vstup;
  }
  EXPECT_FALSE(CitajBlokovanie(json::parse(R"({"data": []})")));
}

TEST(YeastarZaznamy, TrunkNamesComeFromTheFirstFieldThatIsSetAndAppearOnce) {
  auto m = CitajLinky(json::parse(R"({"data": [
      {"name": "SIP-O2", "trunk_name": "x"}, {"name": "", "trunk_name": "Telekom"}, {"trunk_id": 3},
      {"username": "gsm"}, {"name": " "}, {"name": "SIP-O2"}]})"));
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (std::vector<std::string>{"SIP-O2", "Telekom", "3", "gsm"}));
}

}  // namespace
}  // namespace brevlin
