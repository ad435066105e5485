// The generator's two small files and its claims on Linux: how "nodeid" and
// "state" are opened and read, the claim of "state" by this process, and the
// host-wide claim of what the record names.

#include <fcntl.h>       // open
#include <sys/file.h>    // flock
#include <sys/mman.h>    // mmap: the claim's hold on the open file
#include <sys/socket.h>  // the host-wide claim's abstract socket
#include <sys/stat.h>    // lstat, stat, fstat
#include <sys/statfs.h>  // fstatfs: which file system holds the file
#include <sys/un.h>      // sockaddr_un
#include <unistd.h>      // read, close, geteuid

#include <cerrno>
#include <cstring>

#include "platform/Platform.h"

namespace Quarn {
namespace internal {
namespace {

// File systems whose files are the kernel's views, not data an
// administrator wrote: reading one may consume or block on what it shows.
constexpr unsigned long kViewFileSystems[] = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0x62656570,  // configfs
    0xde5e81e4,  // efivarfs
    0xcafe4a11,  // bpf
    0x6165676c,  // pstore
    0x1cd1,      // devpts
};

bool OwnedByUsOrRoot(const struct stat& status) {
  return status.st_uid == geteuid() || status.st_uid == 0;
}

// Opens `name` for reading when it is a file an administrator would count
// as this process's: a regular file owned by the effective user or root, on
// a file system that holds data (not procfs, sysfs or another view of the
// kernel's), reached through a symbolic link only when the link too is
// owned by the effective user or root. -1 otherwise, as for a missing file.
// The entry is looked at before it is opened, so that a FIFO or a device is
// never opened (opening a FIFO would release a writer waiting on it); the
// open never blocks, and what it opened is checked again.
int OpenOwnFile(const char* name) {
  struct stat entry {};
  if (lstat(name, &entry) != 0) return -1;
  const bool link = S_ISLNK(entry.st_mode);
  if (link && !OwnedByUsOrRoot(entry)) return -1;
  struct stat target = entry;
  if (link && stat(name, &target) != 0) return -1;
  if (!S_ISREG(target.st_mode)) return -1;
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (link ? 0 : O_NOFOLLOW));
  if (fd < 0) return -1;
  struct stat status {};
  struct statfs system {};
  bool good = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && OwnedByUsOrRoot(status) &&
              status.st_dev == target.st_dev && status.st_ino == target.st_ino &&
              fstatfs(fd, &system) == 0;
  for (const unsigned long view : kViewFileSystems) {
    good = good && (static_cast<unsigned long>(system.f_type) & 0xffffffffu) != view;
  }
  if (good && link) {
    // The link that was checked is still the one in the directory.
    struct stat again {};
    good = lstat(name, &again) == 0 && again.st_dev == entry.st_dev && again.st_ino == entry.st_ino &&
           S_ISLNK(again.st_mode);
  }
  if (!good) {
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

// True when this process's flock on `name` belongs to the open file
// description, as flock's own locks do, so that a second open of the file
// in this process finds it taken. Where flock is emulated with byte-range
// locks (NFS), the lock belongs to the process instead, does not conflict
// with itself, and ends with any close of the file: no mapping keeps it.
bool OwnedByTheOpenFile(const char* name) {
  const int second = OpenOwnFile(name);
  if (second < 0) return false;
  const bool owned = flock(second, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(second);
  return owned;
}

}  // namespace

bool PlatformReadSmallFile(const char* name, unsigned char* out, std::size_t size) {
  std::memset(out, 0, size);
  const int fd = OpenOwnFile(name);
  if (fd < 0) return false;
  ReadUpTo(fd, out, size);
  close(fd);
  return true;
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
// refused, since it could be lost unnoticed.
bool PlatformReadAndClaimFile(const char* name, unsigned char* out, std::size_t size,
                              bool* claimed) {
  *claimed = false;
  std::memset(out, 0, size);
  const int fd = OpenOwnFile(name);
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
    } else {
      flock(fd, LOCK_UN);
    }
  }
  close(fd);
  return true;
}

// An abstract Unix socket bound to the name: the kernel lets one socket of
// the network namespace hold a name at a time and frees it when the socket
// closes (at the process's end; not across exec). The socket stays open for
// the rest of the process; a process that closes every descriptor gives this
// claim up (the file claim stays). Where no socket can be made, nothing
// tells: the claim counts as made.
bool PlatformClaimHostWide(const char* name) {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = strnlen(name, sizeof address.sun_path - 2);
  std::memcpy(address.sun_path + 1, name, length);  // sun_path[0] == 0: abstract
  const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0) return true;
  const bool taken = errno == EADDRINUSE;
  close(fd);
  return !taken;
}

}  // namespace internal
}  // namespace Quarn
