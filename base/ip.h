#pragma once
// IP address literals as the system's own parser reads them (dotted IPv4,
// IPv6 without brackets).

#include <string_view>

namespace brevlin {

bool JeIPv4(std::string_view text);
bool JeIPv6(std::string_view text);
// 127.0.0.0/8 or ::1; with `ajMapovanu` also an IPv4 loopback address seen
// through an IPv6 socket (::ffff:127.x.y.z).
bool JeLoopbackIP(std::string_view text, bool ajMapovanu);

}  // namespace brevlin
