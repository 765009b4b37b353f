#include "base/base64.h"

namespace brevlin {

namespace {
const char kAbeceda[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
int Hodnota(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string Base64(std::string_view d) {
  std::string o;
  o.reserve((d.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= d.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(d[i]) << 16) | (static_cast<unsigned char>(d[i + 1]) << 8) |
                 static_cast<unsigned char>(d[i + 2]);
    o += kAbeceda[(v >> 18) & 63];
    o += kAbeceda[(v >> 12) & 63];
    o += kAbeceda[(v >> 6) & 63];
    o += kAbeceda[v & 63];
  }
  if (std::size_t r = d.size() - i; r > 0) {
    unsigned v = static_cast<unsigned char>(d[i]) << 16;
    if (r == 2) v |= static_cast<unsigned char>(d[i + 1]) << 8;
    o += kAbeceda[(v >> 18) & 63];
    o += kAbeceda[(v >> 12) & 63];
    o += r == 2 ? kAbeceda[(v >> 6) & 63] : '=';
    o += '=';
  }
  return o;
}

std::optional<std::string> ZBase64(std::string_view t) {
  if (t.size() % 4 != 0) return std::nullopt;
  std::string o;
  o.reserve(t.size() / 4 * 3);
  for (std::size_t i = 0; i < t.size(); i += 4) {
    bool posledny = i + 4 == t.size();
    int a = Hodnota(t[i]), b = Hodnota(t[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    unsigned v = (static_cast<unsigned>(a) << 18) | (static_cast<unsigned>(b) << 12);
    if (posledny && t[i + 2] == '=') {
      if (t[i + 3] != '=' || (b & 15) != 0) return std::nullopt;
      o += static_cast<char>((v >> 16) & 255);
      break;
    }
    int c = Hodnota(t[i + 2]);
    if (c < 0) return std::nullopt;
    v |= static_cast<unsigned>(c) << 6;
    if (posledny && t[i + 3] == '=') {
      if ((c & 3) != 0) return std::nullopt;
      o += static_cast<char>((v >> 16) & 255);
      o += static_cast<char>((v >> 8) & 255);
      break;
    }
    int d = Hodnota(t[i + 3]);
    if (d < 0) return std::nullopt;
    v |= static_cast<unsigned>(d);
    o += static_cast<char>((v >> 16) & 255);
    o += static_cast<char>((v >> 8) & 255);
    o += static_cast<char>(v & 255);
  }
  return o;
}

}  // namespace brevlin
