/* Preloaded into the compilers and linkers of the build (see CMakeLists.txt): their large anonymous
 * mappings start on a 2 MiB boundary and are marked for transparent huge pages.
 *
 * A compiler touches gigabytes of fresh memory. On a virtual machine each first touch of a 4 KiB page
 * traps through the hypervisor, and a batch of eight files makes half a million of those traps; with
 * huge pages it makes a few thousand, and the compile takes about a fifth less CPU time. The kernel
 * gives huge pages only to aligned 2 MiB ranges that ask for them, unless the machine is set to give
 * them to every mapping, which this build does not change. gcc's collector maps its memory in 2 MiB
 * pieces with mmap; glibc's malloc is told the same by GLIBC_TUNABLES=glibc.malloc.hugetlb=1 beside
 * this library, because its own calls to mmap do not pass through here.
 *
 * What the tools produce is unchanged: only where their memory lies and how the kernel backs it.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/types.h>

typedef void* (*mmap_fn)(void*, size_t, int, int, int, off_t);

static const size_t kHuge = (size_t)2 << 20;

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  /* Every thread finds the same function, so a race here only looks it up twice. */
  static mmap_fn next;
  if (next == NULL) next = (mmap_fn)dlsym(RTLD_NEXT, "mmap");
  const int anonymous = (flags & MAP_ANONYMOUS) && (flags & MAP_PRIVATE) && fd == -1;
  if (addr != NULL || (flags & MAP_FIXED) || !anonymous || length < kHuge || length > SIZE_MAX - kHuge) {
    return next(addr, length, prot, flags, fd, offset);
  }
  /* Map a huge page more than asked, keep the aligned part and give the ends back. */
  char* const mapped = next(NULL, length + kHuge, prot, flags, fd, offset);
  if (mapped == MAP_FAILED) return mapped;
  const uintptr_t start = (uintptr_t)mapped;
  const uintptr_t aligned = (start + kHuge - 1) & ~(uintptr_t)(kHuge - 1);
  const uintptr_t end = start + length + kHuge;
  if (aligned > start) munmap(mapped, aligned - start);
  if (end > aligned + length) munmap((void*)(aligned + length), end - (aligned + length));
  madvise((void*)aligned, length, MADV_HUGEPAGE); /* advice: a kernel without huge pages ignores it */
  return (void*)aligned;
}
