// Reading the Grandstream UCM's CDR replies and answering its Digest
// challenge, without a PBX.

#include "pbx/grandstream_zaznamy.h"
#include "cesty_testov.h"

#include <regex>

#include <gtest/gtest.h>

#include "pbx/grandstream.h"
#include "pbx/prenos/http_digest.h"
#include "pomocky.h"

namespace brevlin {
namespace {

Cas Lokalne(int r, int m, int d, int h, int mi, int s) { return Cas::ZLokalnehoDatumu(Datum{r, m, d, h, mi, s}); }

TEST(Digest, MdFiveIsWrittenAsThirtyTwoLowerCaseHexDigits) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(Digest, TheAnswerTakesTheFormTheChallengeAsksFor) {
  // The first case is RFC 2617's own example; the others follow from it.
  const std::string ha1 = Md5Hex("Mufasa:testrealm@host.com:Circle Of Life");
  const std::string ha2 = Md5Hex("GET:/dir/index.html");
  const std::string nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
  const std::string plna = Md5Hex(ha1 + ":" + nonce + ":00000001:0a4f113b:auth:" + ha2);
  const std::string kratka = Md5Hex(ha1 + ":" + nonce + ":" + ha2);
  const std::string spolocne =
      R"(Digest username="Mufasa", realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", uri="/dir/index.html")";
  const std::string sQop =
      spolocne + R"(, qop=auth, nc=00000001, cnonce="0a4f113b", response=")" + plna + R"(", algorithm=MD5)";
  const std::string bezQop = spolocne + R"(, response=")" + kratka + R"(", algorithm=MD5)";
  // The opaque value goes back unchanged, as RFC 2617 asks.
  const std::string sOpaque = spolocne + R"(, qop=auth, nc=00000001, cnonce="0a4f113b", response=")" + plna +
                              R"(", opaque="5ccc069c403ebaf9f0171e9517f40e41", algorithm=MD5)";
  ASSERT_EQ(plna, "6629fae49393a05397450978507c4ef1");
  struct Pripad {
    std::string vyzva, hlavicka;
  };
  const Pripad pripady[] = {
      {R"(Digest realm="testrealm@host.com", qop="auth,auth-int", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41")",
       sOpaque},
      {R"(Digest realm="testrealm@host.com", opaque="", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093")",
       spolocne + R"(, response=")" + kratka + R"(", opaque="", algorithm=MD5)"},
      {R"(Digest realm="testrealm@host.com",qop=auth,nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093",algorithm=SHA-256)",
       sQop},
      {R"(Digest realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093")", bezQop},
      {R"(Digest realm="testrealm@host.com", qop="", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093")", bezQop},
      // Lower-case scheme and parameter names; a repeated parameter: the later one counts.
      {R"(digest REALM="stary", nonce="x", Realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", qop="auth")",
       sQop},
      {R"(DIGEST realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", ignored, qop="auth")", sQop},
  };
  for (const auto& p : pripady) {
    auto h = digestHlavickaS(p.vyzva, "Mufasa", "Circle Of Life", "GET", "/dir/index.html", "0a4f113b");
    ASSERT_TRUE(h) << p.vyzva;
    EXPECT_EQ(*h, p.hlavicka) << p.vyzva;
  }
  // A missing realm is empty in HA1.
  auto h = digestHlavickaS(R"(Digest nonce="n")", "u", "p", "GET", "/a", "c");
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, R"(Digest username="u", realm="", nonce="n", uri="/a", response=")" +
                    Md5Hex(Md5Hex("u::p") + ":n:" + Md5Hex("GET:/a")) + R"(", algorithm=MD5)");
}

TEST(Digest, AChallengeWithoutANonceIsIncomplete) {
  for (const char* vyzva : {R"(Digest realm="r", qop="auth")", R"(Digest realm="r", nonce="")", "Digest", ""}) {
    auto h = digestHlavicka(vyzva, "u", "p", "GET", "/cdrapi");
    ASSERT_FALSE(h) << vyzva;
    EXPECT_EQ(h.error().text(), "ústredňa poslala neúplnú výzvu na prihlásenie");
  }
}

TEST(Digest, EveryAnswerHasAFreshClientNonceOfSixteenHexDigits) {
  std::regex tvar(R"re(cnonce="([0-9a-f]{16})")re");
  std::string predosly;
  for (int i = 0; i < 2; ++i) {
    auto h = digestHlavicka(R"(Digest realm="r", nonce="n", qop="auth")", "u", "p", "GET", "/cdrapi");
    ASSERT_TRUE(h);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*h, m, tvar)) << *h;
    EXPECT_NE(m[1].str(), predosly);
    predosly = m[1].str();
  }
}

TEST(Digest, TheUriIsThePathWithTheQueryExactlyAsWritten) {
  struct Pripad {
    const char *adresa, *ciel;
  };
  for (Pripad p : {Pripad{"https://10.0.0.4:8443/cdrapi?endTime=2026-01-01T10%3A00%3A00%2B01%3A00&format=json",
                          "/cdrapi?endTime=2026-01-01T10%3A00%3A00%2B01%3A00&format=json"},
                   Pripad{"https://[fe80::1]:8443/cdrapi", "/cdrapi"}, Pripad{"https://h:1/a/b?x=1#kotva", "/a/b?x=1"},
                   Pripad{"https://h:1?x", "?x"}, Pripad{"nie adresa", "nie adresa"}}) {
    EXPECT_EQ(CielPoziadavky(p.adresa), p.ciel) << p.adresa;
  }
}

TEST(GrandstreamZaznamy, TimesGoOutWithTheirOwnOffsetNeverAsZ) {
  EXPECT_EQ(CasGrandstream(Cas::ZDatumu(Datum{2026, 1, 5, 9, 3, 7}, 3600)), "2026-01-05T09:03:07+01:00");
  EXPECT_EQ(CasGrandstream(Cas::ZDatumu(Datum{2026, 7, 5, 23, 0, 0}, 0)), "2026-07-05T23:00:00+00:00");
  EXPECT_EQ(CasGrandstream(Cas::ZDatumu(Datum{2026, 7, 5, 23, 0, 0}, -(5 * 3600 + 1800))), "2026-07-05T23:00:00-05:30");
  EXPECT_EQ(CasGrandstream(Lokalne(2026, 7, 5, 8, 0, 0)), "2026-07-05T08:00:00+02:00");
}

TEST(GrandstreamZaznamy, TheStartIsReadInEveryFormOfThePbx) {
  struct Pripad {
    const char* text;
    std::optional<Cas> start;
  };
  const Pripad pripady[] = {
      {"2026-03-05 07:08:09", Lokalne(2026, 3, 5, 7, 8, 9)},
      {" 2026-03-05 7:08:09.250 ", Lokalne(2026, 3, 5, 7, 8, 9)},
      {"2026-03-05T07:08:09", Lokalne(2026, 3, 5, 7, 8, 9)},
      {"2026-03-05T07:08:09.5", Lokalne(2026, 3, 5, 7, 8, 9)},
      {"2026-03-05T07:08:09.123-03:00", Cas::ZDatumu(Datum{2026, 3, 5, 7, 8, 9}, -3 * 3600)},
      {"2026-03-05T07:08:09Z", Cas::ZDatumu(Datum{2026, 3, 5, 7, 8, 9}, 0)},
      {"2026-02-30 07:08:09", std::nullopt},
      {"2026-03-05 24:00:00", std::nullopt},
      {"2026-03-05 07:08", std::nullopt},
      {"2026-03-05 07:08:09.", std::nullopt},
      {"05.03.2026 07:08:09", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& p : pripady) {
    auto c = grandstreamCas(p.text);
    ASSERT_EQ(c.has_value(), p.start.has_value()) << p.text;
    if (c) {
      EXPECT_EQ(c->Unix(), p.start->Unix()) << p.text;
      EXPECT_TRUE(c->JeLokalny()) << p.text;
    }
  }
}

TEST(GrandstreamZaznamy, ARecordBecomesACallWithDirectionTrunkAndIdentity) {
  struct Pripad {
    grandstreamCDR z;
    const char *smer, *ext, *trunk, *uniqueID, *linkedID;
  };
  auto Z = [](std::string src, std::string dst, std::string srcTrunk, std::string dstTrunk) {
    grandstreamCDR z;
    z.AcctId = "62";
    z.uniqueid = "1386092800.0";
    z.linkedid = "1386092800.0";
    z.start = "2013-12-03 11:46:40";
    z.src = std::move(src);
    z.dst = std::move(dst);
    z.duration = "9";
    z.billsec = "6";
    z.disposition = "answered";
    z.src_trunk_name = std::move(srcTrunk);
    z.dst_trunk_name = std::move(dstTrunk);
    return z;
  };
  const std::int64_t t = Lokalne(2013, 12, 3, 11, 46, 40).Unix();
  const std::string id = "gs:1386092800.0:" + std::to_string(t) + ":6";
  grandstreamCDR bezIdentity = Z("201", "202", "", "");
  bezIdentity.uniqueid = " ";
  bezIdentity.AcctId = "";
  bezIdentity.linkedid = "";
  grandstreamCDR lenAcct = Z("201", "202", "", "");
  lenAcct.uniqueid = "";
  lenAcct.AcctId = " 62 ";
  const std::string bez = "gs::" + std::to_string(t) + ":6";
  const std::string acct = "gs:62:" + std::to_string(t) + ":6";
  const Pripad pripady[] = {
      {Z("201", "0903123456", "O2-in", "SIP-O2"), "out", "201", "SIP-O2", id.c_str(), "gs:1386092800.0"},
      {Z("0903123456", "201", "O2-in", "SIP-O2"), "in", "201", "O2-in", id.c_str(), "gs:1386092800.0"},
      {Z("201", "202", "O2-in", ""), "internal", "201", "", id.c_str(), "gs:1386092800.0"},
      // Both look like extensions, but the call left on a trunk.
      {Z("201", "202", "", "SIP-O2"), "out", "201", "SIP-O2", id.c_str(), "gs:1386092800.0"},
      {Z("0903123456", "0212345678", "O2-in", "SIP-O2"), "in", "", "O2-in", id.c_str(), "gs:1386092800.0"},
      {bezIdentity, "internal", "201", "", bez.c_str(), ""},
      {lenAcct, "internal", "201", "", acct.c_str(), "gs:1386092800.0"},
  };
  for (const auto& p : pripady) {
    auto c = naCall(p.z, 4);
    ASSERT_TRUE(c) << p.z.src << " " << p.z.dst;
    EXPECT_EQ(c->Direction, p.smer) << p.z.src << " " << p.z.dst;
    EXPECT_EQ(c->Ext, p.ext) << p.z.src << " " << p.z.dst;
    EXPECT_EQ(c->Trunk, p.trunk) << p.z.src << " " << p.z.dst;
    EXPECT_EQ(c->UniqueID, p.uniqueID);
    EXPECT_EQ(c->LinkedID, p.linkedID);
    EXPECT_EQ(c->Src, p.z.src);
    EXPECT_EQ(c->Dst, p.z.dst);
    EXPECT_EQ(c->Start.Unix(), t);
    EXPECT_EQ(c->Duration, 9);
    EXPECT_EQ(c->BillSec, 6);
    EXPECT_EQ(c->Status, "ANSWERED");
  }
  grandstreamCDR casy = Z("201", "202", "", "");
  casy.duration = "00:01:23";
  casy.billsec = "1:05";
  casy.disposition = " no answer ";
  auto c = naCall(casy, 4);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Duration, 83);
  EXPECT_EQ(c->BillSec, 65);
  EXPECT_EQ(c->Status, "NO ANSWER");
  casy.start = "vcera";
  EXPECT_FALSE(naCall(casy, 4));
}

// The records of a reply, each as "uniqueid|linkedid|start|src|dst|billsec".
std::vector<std::string> Zaznamy(const StranaGrandstream& s) {
  std::vector<std::string> v;
  for (const auto& z : s.zaznamy)
    v.push_back(z.uniqueid + "|" + z.linkedid + "|" + z.start + "|" + z.src + "|" + z.dst + "|" + z.billsec);
  return v;
}

// A reply and what it reads as.
struct PripadStrany {
  const char* telo;
  std::size_t prvkov;
  std::vector<std::string> zaznamy;
};
void OverStrany(const std::vector<PripadStrany>& pripady) {
  for (const auto& p : pripady) {
    auto s = rozoberGrandstream(p.telo);
    ASSERT_TRUE(s) << p.telo << ": " << s.error().text();
    EXPECT_EQ(s->prvkov, p.prvkov) << p.telo;
    EXPECT_EQ(Zaznamy(*s), p.zaznamy) << p.telo;
  }
}

TEST(GrandstreamZaznamy, JsonRepliesFlatNestedAndOfOlderFirmware) {
  using V = std::vector<std::string>;
  const std::vector<PripadStrany> pripady = {
      {R"({"status": 0, "cdr_root": [{"uniqueid": "u1", "start": "s", "src": "201", "dst": "202", "billsec": "6", "userfield": 5, "recordfiles": []}]})",
       1, V{"u1||s|201|202|6"}},
      // "status" is not read, whatever it holds; null reads as empty.
      {R"({"status": "0", "cdr_root": [{"uniqueid": "u1", "linkedid": null, "src": "201"}]})", 1, V{"u1|||201||"}},
      {R"({"status": 0, "cdr_root": []})", 0, V{}},
      {R"({"status": 0, "cdr_root": null})", 0, V{}},
      {R"({"status": 0})", 0, V{}},
      // The older flat answer.
      {R"({"cdr": [{"uniqueid": "u1"}, {"uniqueid": "u2"}]})", 2, V{"u1|||||", "u2|||||"}},
      {R"({"cdr": "x"})", 0, V{}},
      // A session: its legs in their order, main_cdr left out; the session
      // links legs that name no link of their own.
      {R"({"cdr_root": [{"cdr": "S1", "main_cdr": {"uniqueid": "m"}, "sub_cdr_10": {"uniqueid": "c"}, "sub_cdr_2": {"uniqueid": "b", "linkedid": "L"}, "sub_cdr_1": {"uniqueid": "a"}}]})",
       1, V{"a|S1||||", "b|L||||", "c|S1||||"}},
      // Without legs the main record stands for the session.
      {R"({"cdr_root": [{"cdr": "S2", "main_cdr": {"uniqueid": "m", "linkedid": ""}}, {"uniqueid": "f"}]})", 2,
       V{"m|S2||||", "f|||||"}},
      {R"({"cdr_root": [{"cdr": 77, "main_cdr": {"uniqueid": "m"}}]})", 1, V{"m|77||||"}},
  };
  OverStrany(pripady);
}

TEST(GrandstreamZaznamy, AJsonReplyThatCannotBeReadFailsTheWholePage) {
  for (const char* telo : {
           R"({"status": 0, "cdr_root": [{"uniqueid": "u1", "duration": 9}]})",
           R"({"cdr_root": [{"uniqueid": "u1"}, {"uniqueid": "u2", "billsec": true}]})",
           R"({"cdr_root": [{"cdr": "S", "sub_cdr_1": {"uniqueid": "a", "src": 201}}]})",
           R"({"cdr_root": [{"cdr": "S", "main_cdr": {"start": ["2026"]}}]})",
           R"({"cdr_root": {"uniqueid": "u1"}})",
           R"({"cdr_root": ["u1"]})",
           R"({"cdr_root": [)",
       }) {
    auto s = rozoberGrandstream(telo);
    ASSERT_FALSE(s) << telo;
    EXPECT_EQ(s.error().text(), std::string("ústredňa odpovedala neočakávane: ") + telo) << telo;
  }
  std::string dlhe = R"({"cdr_root": [{"duration": 1, "x": ")" + std::string(400, 'a') + R"("}]})";
  auto s = rozoberGrandstream(dlhe);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "ústredňa odpovedala neočakávane: " + dlhe.substr(0, 200) + "…");
}

TEST(GrandstreamZaznamy, CsvRepliesAreReadByTheirHeader) {
  using V = std::vector<std::string>;
  const std::vector<PripadStrany> pripady = {
      {"AcctId,uniqueid,start,src,dst,billsec\r\n62,1386092800.0,2013-12-03 11:46:40,5300,5301,6\r\n", 1,
       V{"1386092800.0||2013-12-03 11:46:40|5300|5301|6"}},
      // Cells and names are trimmed; quoting holds commas; columns in any order.
      {" src , uniqueid ,dst\n \"Novak, Jan\",  u1  , 0903\n", 1, V{"u1|||Novak, Jan|0903|"}},
      // A short row leaves the missing cells empty.
      {"uniqueid,src,dst,billsec\nu1,201\nu2,201,202,7\n", 2, V{"u1|||201||", "u2|||201|202|7"}},
      // A repeated column: the last one counts.
      {"uniqueid,src,uniqueid\nprvy,201,druhy\n", 1, V{"druhy|||201||"}},
      {"\xEF\xBB\xBFuniqueid,src\nu1,201\n", 1, V{"u1|||201||"}},
      // Only a header, nothing, a CSV that cannot be read: no records.
      {"AcctId,uniqueid,start,src,dst\r\n", 0, V{}},
      {"", 0, V{}},
      {"  \r\n ", 0, V{}},
      {"uniqueid,src\nu\"1,201\n", 0, V{}},
  };
  OverStrany(pripady);
}

TEST(GrandstreamZaznamy, APageOrACsvOfOtherColumnsIsNoEmptyReply) {
  const std::pair<const char*, const char*> pripady[] = {
      {"<html><head><title>Login</title></head></html>", "Login"},
      {"  <p>Service <b>unavailable</b></p>", "Service unavailable"},
      {"Unauthorized", "Unauthorized"},
      {"status,message\n-1,not allowed\n", "status,message\n-1,not allowed"},
  };
  // A header with one known column among others is an export.
  for (auto [telo, text] : pripady) {
    auto s = rozoberGrandstream(telo);
    ASSERT_FALSE(s) << telo;
    EXPECT_EQ(s.error().text(), std::string("ústredňa odpovedala neočakávane: ") + text) << telo;
  }
  auto s = rozoberGrandstream("cislo,uniqueid\n1,u1\n");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->zaznamy.size(), 1u);
  EXPECT_EQ(s->zaznamy[0].uniqueid, "u1");
}

TEST(GrandstreamZaznamy, ThePublishedSamplesBecomeTheirCalls) {
  auto s = rozoberGrandstream(test::Precitaj(test::PriecinokTestov() + "/pbx/grandstream_cdr.json"));
  ASSERT_TRUE(s) << s.error().text();
  ASSERT_EQ(s->zaznamy.size(), 3u);
  auto c = naCall(s->zaznamy[0], 4);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->UniqueID, "gs:1386092800.0:" + std::to_string(Lokalne(2013, 12, 3, 11, 46, 40).Unix()) + ":6");
  EXPECT_EQ(c->Direction, "internal");
  EXPECT_EQ(c->Ext, "5300");
  EXPECT_EQ(c->Dst, "5301");
  EXPECT_EQ(c->Duration, 9);
  EXPECT_EQ(c->LinkedID, "");
}

}  // namespace
}  // namespace brevlin
