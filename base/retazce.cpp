#include "base/retazce.h"

#include <fmt/format.h>

#include <charconv>

namespace brevlin {

std::string KratkeCislo(double v) {
  // Wide enough for the largest double in fixed notation.
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return fmt::format("{}", v);
  return std::string(buf, r.ptr);
}

int DekodujUtf8(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  int n = 0;
  int cp = 0;
  int min = 0;
  if ((b & 0xE0) == 0xC0) {
    n = 1;
    cp = b & 0x1F;
    min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 2;
    cp = b & 0x0F;
    min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 3;
    cp = b & 0x07;
    min = 0x10000;
  } else {
    ++i;
    return -1;
  }
  if (i + n >= s.size()) {
    ++i;
    return -1;
  }
  for (int k = 1; k <= n; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += n + 1;
  return cp;
}

int PocetZnakov(std::string_view s) {
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) DekodujUtf8(s, i);
  return n;
}

namespace {
bool Tlacitelny(int cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp < 0xA0) return false;
  if (cp == 0xAD) return false;  // soft hyphen
  if (cp >= 0x2028 && cp <= 0x2029) return false;
  if (cp >= 0x200B && cp <= 0x200F) return false;
  if (cp == 0xFEFF) return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;  // private use
  if ((cp & 0xFFFE) == 0xFFFE) return false;
  return true;
}
}  // namespace

std::string Citat(std::string_view s) {
  std::string o = "\"";
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t zac = i;
    int cp = DekodujUtf8(s, i);
    if (cp < 0) {
      o += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[zac]));
      continue;
    }
    switch (cp) {
      case '"': o += "\\\""; continue;
      case '\\': o += "\\\\"; continue;
      case '\a': o += "\\a"; continue;
      case '\b': o += "\\b"; continue;
      case '\f': o += "\\f"; continue;
      case '\n': o += "\\n"; continue;
      case '\r': o += "\\r"; continue;
      case '\t': o += "\\t"; continue;
      case '\v': o += "\\v"; continue;
      default: break;
    }
    if (Tlacitelny(cp)) {
      o.append(s.substr(zac, i - zac));
    } else if (cp < 0x80) {
      o += fmt::format("\\x{:02x}", cp);
    } else if (cp < 0x10000) {
      o += fmt::format("\\u{:04x}", cp);
    } else {
      o += fmt::format("\\U{:08x}", cp);
    }
  }
  o += '"';
  return o;
}

std::string_view Orez(std::string_view s) {
  auto biely = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && biely(s.front())) s.remove_prefix(1);
  while (!s.empty() && biely(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view BezKoncovychMedzier(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string_view BezUvodzoviek(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

std::string MaleAscii(std::string_view s) {
  std::string o(s);
  for (auto& c : o) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return o;
}

bool RovnakeBezVelkosti(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool ZacinaNa(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool KonciNa(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

std::vector<std::string> Rozdel(std::string_view s, char odd) {
  std::vector<std::string> v;
  std::size_t zac = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == odd) {
      v.emplace_back(s.substr(zac, i - zac));
      zac = i + 1;
    }
  }
  return v;
}

std::string Spoj(const std::vector<std::string>& casti, std::string_view odd) {
  std::string o;
  for (std::size_t i = 0; i < casti.size(); ++i) {
    if (i) o += odd;
    o += casti[i];
  }
  return o;
}

std::string EscapujHtmlZnaky(std::string_view json) {
  std::string o;
  o.reserve(json.size() + 16);
  for (char c : json) {
    switch (c) {
      case '<': o += "\\u003c"; break;
      case '>': o += "\\u003e"; break;
      case '&': o += "\\u0026"; break;
      default: o += c;
    }
  }
  return o;
}

bool RiadiaciZnak(char c) {
  auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

bool SamCislice(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace brevlin
