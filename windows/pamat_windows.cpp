#include "windows/pamat.h"

#include <malloc.h>
#include <windows.h>

namespace brevlin::platforma {

// The process heap decommits freed memory by itself.
void NastavPridelovaniePamate() {}

// The C runtime's free blocks go back to the process heap, and the heap
// decommits what it can.
bool VratUvolnenuPamat() {
  (void)_heapmin();
  SetLastError(NO_ERROR);
  const SIZE_T najvacsi = HeapCompact(GetProcessHeap(), 0);
  return najvacsi != 0 || GetLastError() == NO_ERROR;
}

}  // namespace brevlin::platforma
