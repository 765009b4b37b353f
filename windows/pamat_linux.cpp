#include "windows/pamat.h"

#include <malloc.h>

namespace brevlin::platforma {

// glibc raises its thresholds after the first large block is freed (up to
// 32 MB mapped, 64 MB kept at a heap's end); fixed values keep them where a
// service wants them. One heap for every thread: malloc_trim gives back the
// free end of the main heap only, and each further heap kept the free end
// its thread's last heavy answer left (6 to 9 MB each after a year's tariff
// comparison), while the threads seldom allocate at the same moment.
void NastavPridelovaniePamate() {
  (void)mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  (void)mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
  (void)mallopt(M_ARENA_MAX, 1);
}

// glibc keeps freed chunks in its heap; malloc_trim gives their whole free
// pages and the heap's free end back (the answer says whether any went,
// which is no failure either way).
bool VratUvolnenuPamat() {
  (void)malloc_trim(0);
  return true;
}

}  // namespace brevlin::platforma
