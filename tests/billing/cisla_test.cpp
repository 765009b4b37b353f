#include "billing/cisla.h"

#include <ostream>

#include <gtest/gtest.h>

namespace brevlin {
namespace {

struct PripadNormalizacie {
  const CislovaciPlan* plan;
  const char* vstup;
  const char* vystup;
};
void PrintTo(const PripadNormalizacie& p, std::ostream* os) { *os << p.plan->Kod << " " << p.vstup; }

class Normalizacia : public ::testing::TestWithParam<PripadNormalizacie> {};

TEST_P(Normalizacia, NumbersTakeTheirNationalForm) {
  const auto& p = GetParam();
  EXPECT_EQ(p.plan->Normalizuj(p.vstup), p.vystup) << p.plan->Kod << " " << p.vstup;
}

const CislovaciPlan kNulovy{};

INSTANTIATE_TEST_SUITE_P(
    SK, Normalizacia,
    ::testing::Values(PripadNormalizacie{&PlanSK, "  +421903123456 ", "0903123456"},
                      PripadNormalizacie{&PlanSK, "00421903123456", "0903123456"},
                      PripadNormalizacie{&PlanSK, "421903123456", "0903123456"},
                      PripadNormalizacie{&PlanSK, "0903123456", "0903123456"},
                      PripadNormalizacie{&PlanSK, "00421123", "00421123"},        // only three digits follow
                      PripadNormalizacie{&PlanSK, "004211234", "01234"},          // four digits follow
                      PripadNormalizacie{&PlanSK, "903123456", "903123456"},      // no 0 is added
                      PripadNormalizacie{&PlanSK, "42190312345", "42190312345"},  // not nine digits after 421
                      PripadNormalizacie{&PlanSK, "+420602123456", "00420602123456"},
                      PripadNormalizacie{&PlanSK, "004369912345678", "004369912345678"},
                      PripadNormalizacie{&PlanSK, "+", "+"}, PripadNormalizacie{&PlanSK, "", ""},
                      PripadNormalizacie{&PlanSK, "   ", ""}, PripadNormalizacie{&PlanSK, "*21#", "*21#"},
                      PripadNormalizacie{&PlanSK, "anonymous", "anonymous"},
                      PripadNormalizacie{&PlanSK, "+421 903 123 456", "+421 903 123 456"},
                      PripadNormalizacie{&PlanSK, "++421903123456", "++421903123456"},
                      PripadNormalizacie{&PlanSK, "112", "112"},
                      PripadNormalizacie{&kNulovy, "+421903123456", "0903123456"}));

INSTANTIATE_TEST_SUITE_P(CZ, Normalizacia,
                         ::testing::Values(PripadNormalizacie{&PlanCZ, "+420602123456", "602123456"},
                                           PripadNormalizacie{&PlanCZ, "00420602123456", "602123456"},
                                           PripadNormalizacie{&PlanCZ, "420602123456", "602123456"},
                                           PripadNormalizacie{&PlanCZ, "0602123456", "602123456"},  // the 0 goes
                                           PripadNormalizacie{&PlanCZ, "602123456", "602123456"},
                                           PripadNormalizacie{&PlanCZ, "0060212345",
                                                              "0060212345"},  // a leading 00 is never cut
                                           PripadNormalizacie{&PlanCZ, "00602123456", "00602123456"},
                                           PripadNormalizacie{&PlanCZ, "06021234567", "06021234567"},  // eleven digits
                                           PripadNormalizacie{&PlanCZ, "+421903123456", "00421903123456"}));

INSTANTIATE_TEST_SUITE_P(PL, Normalizacia,
                         ::testing::Values(PripadNormalizacie{&PlanPL, "+48601123456", "601123456"},
                                           PripadNormalizacie{&PlanPL, "0048221234567", "221234567"},
                                           PripadNormalizacie{&PlanPL, "48601123456", "601123456"},
                                           PripadNormalizacie{&PlanPL, "0601123456", "601123456"},
                                           PripadNormalizacie{&PlanPL, "4860112345",
                                                              "4860112345"},  // eight digits after 48
                                           PripadNormalizacie{&PlanPL, "997", "997"}));

INSTANTIATE_TEST_SUITE_P(Ziadny, Normalizacia,
                         ::testing::Values(PripadNormalizacie{&PlanZiadny, "+421903123456", "00421903123456"},
                                           PripadNormalizacie{&PlanZiadny, "0903123456", "0903123456"},
                                           PripadNormalizacie{&PlanZiadny, "421903123456", "421903123456"},
                                           PripadNormalizacie{&PlanZiadny, " 123 ", "123"}));

TEST(CislovaciPlan, TheNationalFormAndTheFallbackPlan) {
  EXPECT_EQ(PlanSK.narodny("903"), "0903");
  EXPECT_EQ(PlanCZ.narodny("603"), "603");
  EXPECT_EQ(kNulovy.alebo(), PlanSK);
  EXPECT_EQ(PlanPL.alebo(), PlanPL);
  EXPECT_EQ(PlanZiadny.alebo(), PlanZiadny);
}

TEST(CislovaciPlan, APlanIsFoundByItsCode) {
  struct P {
    const char* kod;
    const CislovaciPlan* plan;
    bool znamy;
  };
  for (const P& p : {P{"sk", &PlanSK, true}, P{" CZ ", &PlanCZ, true}, P{"Pl", &PlanPL, true},
                     P{"-", &PlanZiadny, true}, P{"NONE", &PlanZiadny, true}, P{"ziadny", &PlanZiadny, true},
                     P{"de", &PlanSK, false}, P{"", &PlanSK, false}, P{"s k", &PlanSK, false}}) {
    auto [plan, znamy] = PlanPodlaKodu(p.kod);
    EXPECT_EQ(plan, *p.plan) << p.kod;
    EXPECT_EQ(znamy, p.znamy) << p.kod;
  }
}

TEST(CislovaciPlan, APlanIsWrittenAsJson) {
  nlohmann::json j = PlanSK;
  EXPECT_EQ(j.dump(), R"({"kod":"sk","narodna_dlzka":9,"narodna_nula":true,"predvolba":"421"})");
}

}  // namespace
}  // namespace brevlin
