/*
 * Tests CitajJSON and CitajJSONVPoradi, which read text with the nlohmann JSON parser. Nesting is
 * limited to sixteen levels, with arrays and objects counted together. Failures carry a ChybaJSON
 * detail holding either the too-deep flag or the byte where parsing failed. The ordered reader
 * keeps keys in the order they were written.
 */
#include "core/citanie_json.h"

#include <gtest/gtest.h>

#include <string>

namespace brevlin {
namespace {

// Gives n nested empty arrays; Polia(2) is "[[]]".
std::string Polia(int n) { return std::string(static_cast<std::size_t>(n), '[') + std::string(n, ']'); }

// `n` objects, one inside the other, around `jadro`.
std::string Objekty(int n, const std::string& jadro) {
  // Objekty(2, "1") builds {"k":{"k":1}}: each object adds one level around the core.
  std::string s;
  for (int i = 0; i < n; ++i) s += "{\"k\":";
  s += jadro;
  return s + std::string(static_cast<std::size_t>(n), '}');
}

// Eight objects around eight arrays make sixteen levels. Brackets inside strings, in keys or after
// an escaped quote are not counted, and siblings close their levels again.
TEST(CitanieJSON, NestingIsReadToSixteenLevelsAndRefusedBeyond) {
  struct Pripad {
    std::string nazov, text;
    bool precitane;
  } pripady[] = {
      {"sixteen arrays", Polia(16), true},
      {"seventeen arrays", Polia(17), false},
      {"sixteen objects", Objekty(16, "1"), true},
      {"seventeen objects", Objekty(17, "1"), false},
      {"arrays inside objects, sixteen in all", Objekty(8, Polia(8)), true},
      {"arrays inside objects, seventeen in all", Objekty(8, Polia(9)), false},
      {"deep in a value of an object", "{\"a\":1,\"b\":{\"c\":" + Polia(200000) + "}}", false},
      {"a hundred thousand levels", Polia(100000), false},
      {"a million open brackets", std::string(1 << 20, '['), false},
      // Levels close again: siblings do not add up.
      {"siblings of fifteen levels in one array", "[" + Polia(15) + "," + Polia(15) + "," + Objekty(14, "[]") + "]",
       true},
      // Brackets in a text are characters, not levels.
      {"brackets inside a text", "[\"" + std::string(100000, '[') + std::string(100000, '{') + "\"]", true},
      {"brackets after an escaped quote", "{\"a\":\"\\\"" + std::string(1000, '[') + "\"}", true},
      {"brackets in a key", "{\"" + std::string(1000, '[') + "\":" + Polia(15) + "}", true},
  };
  for (const auto& p : pripady) {
    auto j = CitajJSON(p.text);
    ASSERT_EQ(j.has_value(), p.precitane) << p.nazov;
    if (j) {
      // Any accepted text must give exactly what the library's own parser gives.
      EXPECT_EQ(j->dump(), nlohmann::json::parse(p.text).dump()) << p.nazov;
      continue;
    }
    // Every refused case here is refused only for depth, so this is the only message expected.
    EXPECT_EQ(j.error().text(), "hodnoty su vnorene hlbsie ako 16 urovni") << p.nazov;
    const ChybaJSON* d = j.error().Detail<ChybaJSON>();
    ASSERT_NE(d, nullptr) << p.nazov;
    EXPECT_TRUE(d->prilisHlboko) << p.nazov;
    // The ordered reader keeps the same bound.
    EXPECT_FALSE(CitajJSONVPoradi(p.text).has_value()) << p.nazov;
  }
}

// bajt is a zero-based offset. In "{\"a\": [1, 2,]}" byte 12 is the "]" after the trailing comma.
// In "{} x" byte 3 is the "x". In the nested case the "x" follows ten open brackets, at byte 10,
// before any depth limit applies.
TEST(CitanieJSON, TextsThatAreNoJSONNameTheByteWhereTheyGoWrong) {
  struct Pripad {
    std::string text;
    std::size_t bajt;
  } pripady[] = {
      {"", 0},
      {"{\"a\": [1, 2,]}", 12},
      {"{} x", 3},
      {"[1e400]", 1},  // a number out of range: where it begins
      {"{\"a\" 1}", 5},
      // A syntax error before the seventeenth level is the syntax error.
      {Polia(10).substr(0, 10) + "x" + Polia(20), 10},
  };
  for (const auto& p : pripady) {
    auto j = CitajJSON(p.text);
    ASSERT_FALSE(j) << p.text;
    const ChybaJSON* d = j.error().Detail<ChybaJSON>();
    ASSERT_NE(d, nullptr) << p.text;
    EXPECT_FALSE(d->prilisHlboko) << p.text;
    EXPECT_EQ(d->bajt, p.bajt) << p.text;
    // The library's own account of the fault.
    EXPECT_EQ(j.error().text().rfind("[json.exception.", 0), 0u) << j.error().text();
  }
}

// CitajJSON returns keys sorted, with "a" before "b". CitajJSONVPoradi keeps the order of first
// appearance. Both keep the later value of a repeated key, so "b" stays first but holds 4.
TEST(CitanieJSON, TheOrderedReaderKeepsTheKeysAsWrittenAndTheLaterOfTwo) {
  auto j = CitajJSONVPoradi(R"({"b": 1, "a": {"y": 2, "x": 3}, "b": 4})");
  ASSERT_TRUE(j) << j.error().text();
  EXPECT_EQ(j->dump(), R"({"b":4,"a":{"y":2,"x":3}})");
  auto n = CitajJSON(R"({"b": 1, "a": 2, "b": 4})");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->dump(), R"({"a":2,"b":4})");
}

}  // namespace
}  // namespace brevlin
