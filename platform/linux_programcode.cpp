#include "platform/linux_programcode.h"

#include <sys/mman.h>

#include <cstdint>

// The first byte of the program's image and the end of its code, as the
// linker's default layout names them.
extern "C" char __executable_start;
extern "C" char etext;

void mapProgramCodeAtOnce() {
#ifdef MADV_POPULATE_READ
  const auto start = reinterpret_cast<std::uintptr_t>(&__executable_start);
  const auto end = reinterpret_cast<std::uintptr_t>(&etext);
  if (end <= start) return;
  // The image starts on a page, where the kernel mapped it. Refused by an
  // older kernel (EINVAL) or for any other reason, the code is mapped as
  // it runs, as it always was.
  static_cast<void>(madvise(&__executable_start, end - start, MADV_POPULATE_READ));
#endif
}
