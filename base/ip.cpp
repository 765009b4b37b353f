#include "base/ip.h"

// inet_pton is the same call on both systems, declared in different headers.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <string>

namespace brevlin {

namespace {

bool V4(std::string_view text, in_addr& a) { return ::inet_pton(AF_INET, std::string(text).c_str(), &a) == 1; }
bool V6(std::string_view text, in6_addr& a) { return ::inet_pton(AF_INET6, std::string(text).c_str(), &a) == 1; }

}  // namespace

bool JeIPv4(std::string_view text) {
  in_addr a{};
  return V4(text, a);
}

bool JeIPv6(std::string_view text) {
  in6_addr a{};
  return V6(text, a);
}

bool JeLoopbackIP(std::string_view text, bool ajMapovanu) {
  in_addr a4{};
  if (V4(text, a4)) return (ntohl(a4.s_addr) >> 24) == 127;
  in6_addr a6{};
  if (!V6(text, a6)) return false;
  const unsigned char* b = a6.s6_addr;
  bool nuly10 = true;
  for (int i = 0; i < 10; ++i) nuly10 = nuly10 && b[i] == 0;
  if (nuly10 && b[10] == 0 && b[11] == 0 && b[12] == 0 && b[13] == 0 && b[14] == 0 && b[15] == 1) return true;
  return ajMapovanu && nuly10 && b[10] == 0xff && b[11] == 0xff && b[12] == 127;
}

}  // namespace brevlin
