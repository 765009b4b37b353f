#pragma once
// Small text helpers shared by every subsystem.

#include <string>
#include <string_view>
#include <vector>

namespace brevlin {

// The text in double quotes with escapes, as messages quote user-supplied
// values ("%q"): \" \\ \n \t and the like, invalid UTF-8 bytes as \xNN,
// other unprintable characters as \uNNNN.
std::string Citat(std::string_view s);

std::string_view Orez(std::string_view s);  // trims ASCII white space at both ends
// Drops the spaces, tabs and line ends at the end of a received line; its
// leading spaces may be a fixed-width field and stay.
std::string_view BezKoncovychMedzier(std::string_view s);
// Drops every double quote at either end: a field that a PBX quoted, or
// quoted twice.
std::string_view BezUvodzoviek(std::string_view s);
std::string MaleAscii(std::string_view s);
bool RovnakeBezVelkosti(std::string_view a, std::string_view b);  // ASCII case-insensitive
bool ZacinaNa(std::string_view s, std::string_view predpona);
bool KonciNa(std::string_view s, std::string_view pripona);
std::vector<std::string> Rozdel(std::string_view s, char oddelovac);
std::string Spoj(const std::vector<std::string>& casti, std::string_view oddelovac);
bool SamCislice(std::string_view s);  // not empty and every byte a decimal digit
// An ASCII control character (below a blank, or DEL): what ends a line, a
// header or a log entry, or moves a terminal's cursor, where a text from
// outside must not.
bool RiadiaciZnak(char c);

// The shortest decimal form that reads back as the same value, with a point
// and never an exponent: 20, 0.05, 1.5.
std::string KratkeCislo(double v);

// JSON text with "<", ">" and "&" written as their \u escapes, so that it can
// stand inside HTML. In JSON those characters only occur inside strings, where
// the escape means the same character.
std::string EscapujHtmlZnaky(std::string_view json);

// Decodes one UTF-8 character at s[i]; returns its code point and advances i.
// An invalid byte gives -1 and advances by one.
int DekodujUtf8(std::string_view s, std::size_t& i);
// The characters of a UTF-8 text, an invalid byte counting as one.
int PocetZnakov(std::string_view s);

}  // namespace brevlin
