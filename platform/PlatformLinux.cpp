// The Linux implementation of the generator's platform layer.

#include <pthread.h>      // pthread_atfork
#include <sys/mman.h>     // mmap, madvise: the page wiped on fork
#include <sys/sysinfo.h>  // sysinfo
#include <time.h>         // clock_gettime
#include <unistd.h>       // gethostname, sysconf, getpid

#include <cerrno>
#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/Platform.h"

namespace Quarn {
namespace internal {
namespace {

void Put(unsigned char* at, const void* value, std::size_t size) { std::memcpy(at, value, size); }

std::uint64_t Nanoseconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

void PlatformHostSnapshot(unsigned char (&snapshot)[kSnapshotSize]) {
  std::memset(snapshot, 0, sizeof snapshot);

  // Memory status: seven words of sysinfo.
  struct sysinfo info {};
  sysinfo(&info);
  const std::uint64_t memory[7] = {
      static_cast<std::uint64_t>(info.uptime),    info.totalram,  info.freeram,
      info.sharedram, info.bufferram, info.totalswap, info.freeswap};
  for (std::size_t i = 0; i < 7; ++i) {
    StoreLittle64(snapshot + kSnapshotMemoryAt + 8 * i, memory[i]);
  }

  // System information: processors, page size, process, 8 random bytes.
  unsigned char* const system = snapshot + kSnapshotSystemAt;
  StoreLittle64(system, static_cast<std::uint64_t>(sysconf(_SC_NPROCESSORS_ONLN)));
  StoreLittle64(system + 8, static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)));
  StoreLittle64(system + 16, static_cast<std::uint64_t>(getpid()));
  unsigned char random[8] = {};
  PlatformRandomBytes(random, sizeof random);
  Put(system + 24, random, sizeof random);

  StoreLittle64(snapshot + kSnapshotTimeAt, PlatformFileTime());
  StoreLittle64(snapshot + kSnapshotCounterAt, Nanoseconds(CLOCK_MONOTONIC));
  StoreLittle32(snapshot + kSnapshotTickAt,
                static_cast<std::uint32_t>(Nanoseconds(CLOCK_BOOTTIME) / 1000000));

  // Computer name as UTF-16 code units in a buffer of 16, with the length as
  // a name lookup into that buffer leaves it: the characters written when
  // the name fits, else the size it would need.
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  const std::size_t length = strnlen(name, sizeof name);
  const std::size_t written = length < 16 ? length : 15;
  for (std::size_t i = 0; i < written; ++i) {
    snapshot[kSnapshotNameAt + 2 * i] = static_cast<unsigned char>(name[i]);
  }
  StoreLittle32(snapshot + kSnapshotNameLengthAt,
                static_cast<std::uint32_t>(length < 16 ? length : length + 1));
}


void PlatformOnFork(void (*prepare)(), void (*parent)(), void (*child)()) {
  pthread_atfork(prepare, parent, child);
}

namespace {

// Whole pages for `size` bytes.
std::size_t PagesFor(std::size_t size) {
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t unit = page > 0 ? static_cast<std::size_t>(page) : 4096;
  return (size + unit - 1) / unit * unit;
}

}  // namespace

// Private anonymous pages that the kernel zeroes in every child
// (MADV_WIPEONFORK, Linux 4.14 and later).
void* PlatformWipedOnFork(std::size_t size) {
#if defined(MADV_WIPEONFORK)
  const std::size_t length = PagesFor(size);
  void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  if (madvise(block, length, MADV_WIPEONFORK) != 0) {
    munmap(block, length);
    return nullptr;
  }
  return block;
#else
  (void)size;
  return nullptr;
#endif
}

void PlatformReleaseWipedOnFork(void* block, std::size_t size) { munmap(block, PagesFor(size)); }

}  // namespace internal
}  // namespace Quarn
