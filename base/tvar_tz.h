#pragma once
// Whether a TZ text is one the Windows C runtime reads: three letters of the
// zone's name, its offset west of UTC in hours (with optional minutes and
// seconds) and optionally its summer name (three letters or more), such as
// "CET-1CEST" or "EST5EDT". Anything else, an IANA name ("Europe/Bratislava")
// above all, the runtime takes silently for UTC; the program then keeps to
// the zone of the system instead.

#include <string_view>

namespace brevlin {

bool TZVTvareRuntimu(std::string_view tz);

}  // namespace brevlin
