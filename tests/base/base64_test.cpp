#include <gtest/gtest.h>

#include "base/base64.h"

using namespace brevlin;

TEST(Base64, StrictPaddedForm) {
  struct Pripad {
    std::string data, text;
  };
  const Pripad pripady[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                            {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff", 2), "AP8="}};
  for (const auto& p : pripady) {
    EXPECT_EQ(Base64(p.data), p.text);
    EXPECT_EQ(ZBase64(p.text), p.data);
  }
  for (const char* zly : {"Zg", "Zg=", "Z===", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "Zg==Zg=="}) {
    EXPECT_EQ(ZBase64(zly), std::nullopt) << zly;
  }
}
