#pragma once
// The computer's offset from UTC at a moment: the one question about local
// time the program asks of the system (base/cas.h builds every local reading
// on it).

#include <cstdint>

namespace brevlin {

// Seconds east of UTC at the Unix moment `s`, by the zone the system keeps
// now (TZ when set; on Windows otherwise the zone of the control panel, with
// the daylight-saving rules of the moment's own year); 0 when it cannot say.
int LokalnyPosunUTC(std::int64_t s);

}  // namespace brevlin
