// A process for the helper to take as its parent, one that never talks to it: the test ends it
// as a crash would. It ends by itself after a minute, so a failed test leaves nothing behind.
#include <windows.h>

int wmain() {
  ::Sleep(60000);
  return 0;
}
