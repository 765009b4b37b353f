#include <gtest/gtest.h>

#include "base/retazce.h"

using namespace brevlin;

TEST(Retazce, QuotingEscapesWhatCannotBeShown) {
  struct Pripad {
    std::string vstup, vystup;
  };
  const Pripad pripady[] = {
      {"", "\"\""},
      {"abc", "\"abc\""},
      {"C:\\data", "\"C:\\\\data\""},
      {"a\"b", "\"a\\\"b\""},
      {"riadok\nďalší\t", "\"riadok\\nďalší\\t\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {"\xff", "\"\\xff\""},
      {"\xc3", "\"\\xc3\""},
      {"\u00a0\u200b", "\"\u00a0\\u200b\""},
      {"Linka 1", "\"Linka 1\""},
  };
  for (const auto& p : pripady) EXPECT_EQ(Citat(p.vstup), p.vystup) << p.vstup;
}

TEST(Retazce, SmallHelpers) {
  EXPECT_EQ(Orez("  \t a b \r\n"), "a b");
  EXPECT_EQ(Orez("   "), "");
  EXPECT_EQ(MaleAscii("AbC-Ž"), "abc-Ž");
  EXPECT_TRUE(RovnakeBezVelkosti("Listen", "listen"));
  EXPECT_FALSE(RovnakeBezVelkosti("listen", "listens"));
  EXPECT_TRUE(ZacinaNa("dpapi:x", "dpapi:"));
  EXPECT_FALSE(ZacinaNa("dp", "dpapi:"));
  EXPECT_TRUE(KonciNa("a.log", ".log"));
  EXPECT_EQ(Rozdel("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(Spoj({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_TRUE(SamCislice("0123"));
  EXPECT_FALSE(SamCislice(""));
  EXPECT_FALSE(SamCislice("12a"));
}

TEST(Retazce, AControlCharacterIsEveryByteBelowABlankAndDelOnly) {
  // Every byte, so that the edges (0x1F, 0x20, 0x7E, 0x7F, 0x80) and the
  // bytes of UTF-8 characters are all decided.
  for (int b = 0; b < 256; ++b) {
    bool ocakavane = b < 0x20 || b == 0x7F;
    EXPECT_EQ(RiadiaciZnak(static_cast<char>(b)), ocakavane) << b;
  }
}

TEST(Retazce, LineEndsAndQuotesAreDroppedOnlyWhereTheyBelong) {
  struct Pripad {
    std::string vstup, bezMedzier, bezUvodzoviek;
  };
  const Pripad pripady[] = {
      {"", "", ""},
      {"  0815 Linka \t\r\n", "  0815 Linka", "  0815 Linka \t\r\n"},
      {"a\vb\f", "a\vb\f", "a\vb\f"},  // only spaces, tabs and line ends end a line
      {"\"\"101\"\"", "\"\"101\"\"", "101"},
      {"\"a \"b\" \r\n", "\"a \"b\"", "a \"b\" \r\n"},  // the inner quote stays
      {"\"\"\"", "\"\"\"", ""},
      {" \r\n\t", "", " \r\n\t"},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(BezKoncovychMedzier(p.vstup), p.bezMedzier) << Citat(p.vstup);
    EXPECT_EQ(BezUvodzoviek(p.vstup), p.bezUvodzoviek) << Citat(p.vstup);
  }
}

TEST(Retazce, HtmlCharactersInJsonBecomeEscapes) {
  EXPECT_EQ(EscapujHtmlZnaky(R"({"a":"<b>&</b>"})"), R"({"a":"\u003cb\u003e\u0026\u003c/b\u003e"})");
  EXPECT_EQ(EscapujHtmlZnaky("bez zmeny: \"x\""), "bez zmeny: \"x\"");
}
