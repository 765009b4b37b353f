#pragma once
// Short readable texts from what a PBX answered when a collector did not
// expect it: the title or text of an HTML error page, a hint when HTTP and
// HTTPS are mixed up, and any reply cut to a length that fits a message.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/chyba.h"

namespace brevlin {

// Trimmed; longer than n bytes: the first n bytes and "…".
std::string orez(std::string_view s, std::size_t n);

// The reply body of an unexpected HTTP answer as a short text for the user.
std::string zrozumitelnaOdpoved(std::string_view telo);

// A hint for a transport error that says the server spoke plain HTTP to our
// TLS client; empty for any other error.
std::string vysvetliSpojenie(const Chyba* err);

// The trimmed text between the first bare <meno> and the </meno> after it
// (tag names matched without regard to case); empty when either is missing.
std::string textZnacky(std::string_view html, std::string_view meno);

// The text without tags, its words joined by single blanks.
std::string bezZnaciek(std::string_view s);

}  // namespace brevlin
