#pragma once
// Reading what the Grandstream UCM's CDR interface answers: a JSON object
// whose records are texts (the flat list of older firmware, or sessions that
// nest their legs), or CSV with a header row. Pure functions, no input or
// output.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cas.h"
#include "base/chyba.h"
#include "store/hovor.h"

namespace brevlin {

// One call record as the PBX writes it; every field is text.
struct grandstreamCDR {
  std::string AcctId;    // second choice for the identity
  std::string uniqueid;  // first choice for the identity
  std::string linkedid;
  std::string start;
  std::string src, dst;
  std::string duration, billsec;
  std::string disposition;
  std::string src_trunk_name;  // trunk of an incoming call
  std::string dst_trunk_name;  // trunk of an outgoing call
};

// The records of one reply and how many elements (JSON) or rows (CSV) the
// page held, which decides whether another page is asked for.
struct StranaGrandstream {
  std::vector<grandstreamCDR> zaznamy;
  std::size_t prvkov = 0;
};

// A reply body as records. JSON: the list "cdr_root" (else the older "cdr");
// an element that nests a session gives its "sub_cdr_N" legs, or "main_cdr"
// when it has none, and legs without a linkedid of their own take the
// session's "cdr" text as theirs. A record field that is neither text nor
// null fails the whole page ("ústredňa odpovedala neočakávane: ..."), and so
// does a body that begins with "<" or a CSV whose header names none of the
// record's columns. Any other non-empty body is CSV; a CSV that cannot be
// read or holds only its header gives no records and no error, as does an
// empty body.
[[nodiscard]] Vysledok<StranaGrandstream> rozoberGrandstream(std::string_view telo);

// "start" in local time as "2006-01-02 15:04:05", RFC 3339 (its own offset)
// or "2006-01-02T15:04:05", each with an optional fraction of a second.
std::optional<Cas> grandstreamCas(std::string_view start);

// One record as a call; none without a readable start.
std::optional<Call> naCall(const grandstreamCDR& z, int extMaxLen);

}  // namespace brevlin
