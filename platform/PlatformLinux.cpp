// The Linux implementation of the generator's platform layer.

#include <fcntl.h>        // open
#include <pthread.h>      // pthread_atfork
#include <sys/file.h>     // flock
#include <sys/mman.h>     // mmap, munmap: the claim's hold on the open file
#include <sys/random.h>   // getrandom
#include <sys/stat.h>     // fstat
#include <sys/sysinfo.h>  // sysinfo
#include <time.h>         // clock_gettime
#include <unistd.h>       // read, close, gethostname, sysconf, getpid

#include <atomic>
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

namespace {

// Opens `name` for reading when it is a regular file; -1 otherwise.
// Non-blocking, so that a FIFO or a device cannot stall the open.
int OpenRegularFile(const char* name) {
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads up to `size` bytes; what the file does not supply stays as it was.
void ReadUpTo(int fd, unsigned char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, out + done, size - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // end of file or an error
    }
  }
}

// The mapping that holds this process's claim, or null.
std::atomic<void*> claimMapping{nullptr};

}  // namespace

bool PlatformReadSmallFile(const char* name, unsigned char* out, std::size_t size) {
  std::memset(out, 0, size);
  const int fd = OpenRegularFile(name);
  if (fd < 0) return false;
  ReadUpTo(fd, out, size);
  close(fd);
  return true;
}

// True when this process's flock on `name` belongs to the open file
// description, as flock's own locks do, so that a second open of the file
// in this process finds it taken. Where flock is emulated with byte-range
// locks (NFS), the lock belongs to the process instead, does not conflict
// with itself, and ends with any close of the file: no mapping keeps it.
bool OwnedByTheOpenFile(const char* name) {
  const int second = OpenRegularFile(name);
  if (second < 0) return false;
  const bool owned = flock(second, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(second);
  return owned;
}

// The claim is an exclusive flock on the open file description, held by a
// one-page mapping of the file that nothing reads (PROT_NONE) instead of by
// a descriptor: the mapping keeps the open file description, and so the
// lock, alive after the descriptor is closed, so a process that closes or
// dup2s over its descriptors (closefrom, as daemons do) cannot lose the
// claim. The lock ends with the mapping: at exit, at exec, or when the last
// process that shares it ends. A child after fork shares it with its parent
// (one open file description). Where the file cannot be mapped, or the lock
// would not outlive the descriptor (OwnedByTheOpenFile), the claim is
// refused, since it could be lost unnoticed. Only the generator's
// testing reset makes a second call in one process; the earlier mapping is
// removed first, which gives up the earlier claim.
bool PlatformReadAndClaimFile(const char* name, unsigned char* out, std::size_t size,
                              bool* claimed) {
  *claimed = false;
  std::memset(out, 0, size);
  void* previous = claimMapping.exchange(nullptr);
  if (previous != nullptr) munmap(previous, 1);
  const int fd = OpenRegularFile(name);
  if (fd < 0) return false;
  ReadUpTo(fd, out, size);
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    void* mapping = OwnedByTheOpenFile(name) ? mmap(nullptr, 1, PROT_NONE, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    if (mapping != MAP_FAILED) {
      *claimed = true;
      claimMapping.store(mapping);
    } else {
      flock(fd, LOCK_UN);
    }
  }
  close(fd);
  return true;
}


bool PlatformRandomBytes(void* out, std::size_t size) {
  unsigned char* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t got = getrandom(p, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool PlatformSecureRandom(void* out, std::size_t size) { return PlatformRandomBytes(out, size); }

void PlatformOnFork(void (*prepare)(), void (*parent)(), void (*child)()) {
  pthread_atfork(prepare, parent, child);
}

// One private anonymous page that the kernel zeroes in every child
// (MADV_WIPEONFORK, Linux 4.14 and later).
void* PlatformWipedOnFork() {
#if defined(MADV_WIPEONFORK)
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t size = page > 0 ? static_cast<std::size_t>(page) : 4096;
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  if (madvise(block, size, MADV_WIPEONFORK) != 0) {
    munmap(block, size);
    return nullptr;
  }
  return block;
#else
  return nullptr;
#endif
}

}  // namespace internal
}  // namespace Quarn
