#include "windows/pamat.h"

#include <malloc.h>

namespace brevlin::platforma {

// glibc keeps freed chunks in every thread's arena; malloc_trim gives the
// whole free pages of each of them back (the answer says whether any went,
// which is no failure either way).
bool VratUvolnenuPamat() {
  (void)malloc_trim(0);
  return true;
}

}  // namespace brevlin::platforma
