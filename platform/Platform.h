// The generator's view of the host. One implementation per platform; this
// is all the generator asks of it.

#ifndef QUARN_PLATFORM_PLATFORM_H_
#define QUARN_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>

#include "platform/PlatformRandom.h"  // the system's random source and the stream

#if !defined(_WIN32)
#include <time.h>  // clock_gettime, for the inline PlatformFileTime
#endif

#include "platform/Epochs.h"

namespace Quarn {
namespace internal {

// Wall-clock time in UTC as 100-nanosecond units since 1601-01-01. Any
// thread; costs one clock reading. Inline where the system's clock call can
// be made from a header (POSIX clock_gettime, which Linux answers without
// entering the kernel), so that a caller pays no call of its own around it;
// defined in the platform's source elsewhere (Windows).
#if defined(_WIN32)
std::uint64_t PlatformFileTime();
#else
inline std::uint64_t PlatformFileTime() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return KeyClock::FileTimeOfUnix(static_cast<std::uint64_t>(ts.tv_sec) * kUnitsPerSecond +
                                  // Below 10^9: a 32-bit division, a multiply and a shift.
                                  static_cast<std::uint32_t>(ts.tv_nsec) / 100u);
}
#endif

inline KeyClock::time_point KeyClock::now() noexcept {
  return FromTimestamp(FromFileTime(PlatformFileTime()));
}

// Where each field of the host snapshot starts, and its size.
constexpr std::size_t kSnapshotMemoryAt = 0;        // 56 bytes: memory status
constexpr std::size_t kSnapshotSystemAt = 56;       // 48: system information
constexpr std::size_t kSnapshotTimeAt = 104;        // 8: current time (PlatformFileTime)
constexpr std::size_t kSnapshotCounterAt = 112;     // 8: high-resolution counter
constexpr std::size_t kSnapshotTickAt = 120;        // 4: tick count (ms)
constexpr std::size_t kSnapshotNameLengthAt = 124;  // 4: computer-name length
constexpr std::size_t kSnapshotNameAt = 128;        // 32: computer name, 16 UTF-16 code units
constexpr std::size_t kSnapshotSize = 160;

// The 160-byte host snapshot whose digest names the node, laid out as the
// offsets above say. Every field holds host- and moment-dependent facts;
// bytes nothing fills are zero.
void PlatformHostSnapshot(unsigned char (&snapshot)[kSnapshotSize]);

// Reads up to `size` bytes of the file `name` (relative to the current
// directory) into `out`, which is zeroed first. Only a file that an
// administrator would count as the process's own is read: on Linux a
// regular file owned by the effective user or root, on a file system that
// holds data (not procfs, sysfs or another of the kernel's views), reached
// through a symbolic link only when the link is owned by the effective user
// or root; on Windows a regular disk file. Anything else (missing,
// unreadable, a directory, a FIFO, a device, a link or file of another
// user) returns false without opening it where it can be told beforehand,
// and never blocks or disturbs a writer.
bool PlatformReadSmallFile(const char* name, unsigned char* out, std::size_t size);

// Reads like PlatformReadSmallFile and, when the file was read, also tries to
// claim it for this process: an exclusive, non-blocking lock on the open
// file, held for the rest of the process and not across exec, in a form
// that the process's own descriptor or handle operations cannot end (on
// Linux an advisory lock held by a mapping of the file, not by a descriptor,
// which keeps the file system busy until the process ends; on Windows
// LockFileEx on a handle that stays open). `*claimed` tells whether this
// call took the claim (false when another open of the file, in this or
// another live process, holds it, or when the claim could not be made to
// last). Never creates, writes or blocks.
bool PlatformReadAndClaimFile(const char* name, unsigned char* out, std::size_t size,
                              bool* claimed);

// Claims `name` (at most 100 printable ASCII characters) host-wide for the
// rest of the process, not across exec: on Linux an abstract Unix socket of
// the network namespace, held by a descriptor (a process that closes all
// its descriptors gives it up); on Windows a named kernel object of the
// session. False only when another live process holds the name; true when
// this process now holds it, or when the system offers no way to tell.
bool PlatformClaimHostWide(const char* name);

// Registers handlers that run around fork(): `prepare` in the parent before,
// `parent` in the parent after, `child` in the child after.
void PlatformOnFork(void (*prepare)(), void (*parent)(), void (*child)());

// A fresh zeroed block of at least `size` bytes (whole pages) that reads zero
// again in every child made from this process, however it was made (fork(),
// _Fork(), a clone of the address space that runs no fork handlers), and in
// their children. Null where the system offers no such memory (Linux before
// 4.14) or none is left. On Windows, which has no fork, plain memory. Each
// call makes another; it lives until PlatformReleaseWipedOnFork or the end
// of the process.
void* PlatformWipedOnFork(std::size_t size = 64);

// Gives back a block of PlatformWipedOnFork, with the size it was asked for.
void PlatformReleaseWipedOnFork(void* block, std::size_t size);

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_PLATFORM_PLATFORM_H_
