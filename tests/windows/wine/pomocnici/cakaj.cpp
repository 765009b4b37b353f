// Waits ten minutes and ends: a program that outlives any limit of a test.
#include <windows.h>

int wmain() {
  Sleep(600000);
  return 0;
}
