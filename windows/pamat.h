#pragma once
// Memory the program freed, given back to the system: a heavy answer (a
// month's calls read, allocated and sent) frees its memory at its end, but
// the allocator keeps freed pages for later use unless it is asked to
// return them, and a service that runs for years would hold its largest
// answer's memory for ever.

namespace brevlin::platforma {

// Returns the free memory of every heap of the process to the system, as
// far as the allocator can; false when the system refused.
bool VratUvolnenuPamat();

}  // namespace brevlin::platforma
