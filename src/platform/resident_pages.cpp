#include "platform/resident_pages.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace korvel {

namespace {

int adviseObject(dl_phdr_info* info, size_t /*size*/, void* /*data*/) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    // Writable segments are the process's own copies once written; the
    // read-only ones are the file's pages.
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    const std::uintptr_t first = start & ~(page - 1);
    const std::uintptr_t end = start + segment.p_memsz;
    if (end <= first) continue;
    madvise(reinterpret_cast<void*>(first), end - first, MADV_RANDOM);
  }
  return 0;
}

}  // namespace

void residentPagesOnlyWhenTouched() { dl_iterate_phdr(adviseObject, nullptr); }

}  // namespace korvel
