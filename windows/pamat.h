#pragma once
// Memory the program freed, given back to the system: a heavy answer (a
// month's calls read, allocated and sent) frees its memory at its end, but
// the allocator keeps freed pages for later use unless it is asked to
// return them, and a service that runs for years would hold its largest
// answer's memory for ever.

namespace brevlin::platforma {

// Sets the allocator up for a long-running service, once at start: large
// blocks (a month's calls) are mapped on their own and unmapped when freed,
// freed memory at a heap's end goes back at once, and the threads share a
// few heaps, so that what one answer freed is not kept in a heap of its own
// per connection. Nothing where the allocator does this by itself.
void NastavPridelovaniePamate();

// Returns the free memory of every heap of the process to the system, as
// far as the allocator can; false when the system refused.
bool VratUvolnenuPamat();

}  // namespace brevlin::platforma
