#pragma once
// A March of two trunks shared by three departments, for the tests of
// filtered allocations: trunk A with a 9.90 fee and 10 free minutes that
// calls of Obchod and Servis use up between them, trunk B with a 5.00 fee
// and no allowance. The firm's call charges are 7.90:
//   201 Obchod   0.00  (its 300 s on A are free; an incoming call on B)
//   101 Servis   3.80  (half of its 600 s on A after the allowance runs out,
//                       then a private 0.80 on A)
//   102 Servis   0.50  (on B; an internal call on A costs nothing)
//   301 Vedenie  3.60  (1.20 on A after the allowance, 2.40 on B)
// Filtered to Servis alone, the whole allowance would wrongly go to 101's
// call and make it 0.80.

#include <map>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/extnames.h"
#include "hovor.h"

namespace brevlin::test {

inline std::vector<ExtNameRow> KlapkyDvochLiniek() {
  return {{.Ext = "101", .Name = "Ada", .Skupina = "Servis", .Limit = 4},
          {.Ext = "102", .Name = "Bea", .Skupina = "Servis"},
          {.Ext = "201", .Name = "Cyril", .Skupina = "Obchod"},
          {.Ext = "301", .Name = "Dana", .Skupina = "Vedenie"}};
}

// The directory files as the web reads them.
inline const char* kKlapkyDvochLiniek = "klapka;meno;limit;sukromie\n101;Ada;4;\n102;Bea;;\n201;Cyril;;\n301;Dana;;\n";
inline const char* kSkupinyDvochLiniek = "klapka;skupina\n101;Servis\n102;Servis\n201;Obchod\n301;Vedenie\n";

inline void LinkyDvochLiniek(Config& cfg) {
  cfg.RoundDecimals = 2;
  cfg.Trunks["A"] = {.Operator = "Telekom", .MonthlyFee = 9.9, .FreeMinutes = 10};
  cfg.Trunks["B"] = {.Operator = "Orange", .MonthlyFee = 5};
}

inline std::vector<Call> HovoryDvochLiniek() {
  return {
      Hovor({.uid = "h1", .ext = "201", .start = "2026-03-02T09:00:00+01:00", .billsec = 300, .cost = 3, .trunk = "A"}),
      Hovor({.uid = "h2", .ext = "101", .start = "2026-03-02T10:00:00+01:00", .billsec = 600, .cost = 6, .trunk = "A"}),
      Hovor(
          {.uid = "h3", .ext = "301", .start = "2026-03-03T09:00:00+01:00", .billsec = 120, .cost = 1.2, .trunk = "A"}),
      Hovor({.uid = "h4", .ext = "102", .start = "2026-03-03T10:00:00+01:00", .cost = 0.5, .trunk = "B"}),
      Hovor({.uid = "h5",
             .ext = "101",
             .start = "2026-03-04T09:00:00+01:00",
             .cost = 0.8,
             .trunk = "A",
             .sukromny = true}),
      Hovor({.uid = "h6", .ext = "201", .start = "2026-03-04T10:00:00+01:00", .trunk = "B", .direction = "in"}),
      Hovor(
          {.uid = "h7", .ext = "301", .start = "2026-03-05T09:00:00+01:00", .billsec = 240, .cost = 2.4, .trunk = "B"}),
      Hovor({.uid = "h8", .ext = "102", .start = "2026-03-05T11:00:00+01:00", .trunk = "A", .direction = "internal"}),
  };
}

// One view of that March and what it shows.
struct PohladDvochLiniek {
  std::string nazov;
  // The filter, as the page's query names it.
  std::string ext, smer, trunk, sukromne, skupina;
  std::map<std::string, double> klapky;  // ext -> cost
  double hovorne;
  bool pausalyFirmy;
  std::vector<std::string> pausaly;  // the trunks of the fee rows
  double pausalySpolu, zaklad;
};

inline std::vector<PohladDvochLiniek> PohladyDvochLiniek() {
  const std::vector<std::string> obe = {"A", "B"};
  return {
      {"the firm",
       "",
       "",
       "",
       "",
       "",
       {{"101", 3.8}, {"102", 0.5}, {"201", 0}, {"301", 3.6}},
       7.9,
       false,
       obe,
       14.9,
       22.8},
      {"Servis", "", "", "", "", "Servis", {{"101", 3.8}, {"102", 0.5}}, 4.3, true, obe, 0, 4.3},
      {"Obchod", "", "", "", "", "Obchod", {{"201", 0}}, 0, true, obe, 0, 0},
      {"Vedenie", "", "", "", "", "Vedenie", {{"301", 3.6}}, 3.6, true, obe, 0, 3.6},
      {"extension 101", "101", "", "", "", "", {{"101", 3.8}}, 3.8, true, obe, 0, 3.8},
      {"outgoing",
       "",
       "out",
       "",
       "",
       "",
       {{"101", 3.8}, {"102", 0.5}, {"201", 0}, {"301", 3.6}},
       7.9,
       true,
       obe,
       0,
       7.9},
      {"incoming", "", "in", "", "", "", {{"201", 0}}, 0, true, obe, 0, 0},
      {"private", "", "", "", "1", "", {{"101", 0.8}}, 0.8, true, obe, 0, 0.8},
      {"trunk A",
       "",
       "",
       "A",
       "",
       "",
       {{"101", 3.8}, {"102", 0}, {"201", 0}, {"301", 1.2}},
       5,
       false,
       {"A"},
       9.9,
       14.9},
      {"trunk B", "", "", "B", "", "", {{"102", 0.5}, {"201", 0}, {"301", 2.4}}, 2.9, false, {"B"}, 5, 7.9},
      {"trunk A, Servis", "", "", "A", "", "Servis", {{"101", 3.8}, {"102", 0}}, 3.8, true, {"A"}, 0, 3.8},
  };
}

}  // namespace brevlin::test
