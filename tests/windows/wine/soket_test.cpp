// TCP keep-alive as the Windows socket layer sets it.
#include <windows.h>
#include <winsock2.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "windows/soket.h"

namespace brevlin::platforma {
namespace {

TEST(KeepAlive, ASocketAsksItsSilentPeerAndAClosedOneRefuses) {
  using namespace std::chrono_literals;
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(s, INVALID_SOCKET);
  auto zapnute = [&] {
    BOOL v = FALSE;
    int n = sizeof v;
    getsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&v), &n);
    return v != FALSE;
  };
  EXPECT_FALSE(zapnute());
  EXPECT_TRUE(ZapniKeepAlive(static_cast<std::intptr_t>(s), 60s, 10s, 5));
  EXPECT_TRUE(zapnute());
  closesocket(s);
  EXPECT_FALSE(ZapniKeepAlive(static_cast<std::intptr_t>(s), 60s, 10s, 5));
  WSACleanup();
}

}  // namespace
}  // namespace brevlin::platforma
