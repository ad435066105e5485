// The Windows implementation of the generator's platform layer: the system's
// own calls for the clock and the host snapshot.

#include "platform/WindowsHeaders.h"  // first: the other system headers need it

#include <cstring>

#include "platform/Platform.h"

namespace Quarn {
namespace internal {
namespace {

// The snapshot's fields lie as the 64-bit layouts of these structures do.
#if defined(_WIN64)
static_assert(sizeof(MEMORYSTATUS) == kSnapshotSystemAt - kSnapshotMemoryAt,
              "MEMORYSTATUS fills the snapshot's memory status");
static_assert(sizeof(SYSTEM_INFO) == kSnapshotTimeAt - kSnapshotSystemAt,
              "SYSTEM_INFO fills the snapshot's system information");
#endif
static_assert(sizeof(FILETIME) == 8 && sizeof(LARGE_INTEGER) == 8 && sizeof(DWORD) == 4,
              "the snapshot's time, counter, tick and length fields");
static_assert(sizeof(WCHAR) == 2, "the computer name is 16 UTF-16 code units");

constexpr DWORD kNameUnits = 16;

template <class T>
void Put(unsigned char (&snapshot)[kSnapshotSize], std::size_t at, const T& value,
         std::size_t size) {
  std::memcpy(snapshot + at, &value, size < sizeof value ? size : sizeof value);
}

}  // namespace

std::uint64_t PlatformFileTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

void PlatformHostSnapshot(unsigned char (&snapshot)[kSnapshotSize]) {
  std::memset(snapshot, 0, sizeof snapshot);

  MEMORYSTATUS memory;
  std::memset(&memory, 0, sizeof memory);
  memory.dwLength = sizeof memory;
  GlobalMemoryStatus(&memory);
  Put(snapshot, kSnapshotMemoryAt, memory, kSnapshotSystemAt - kSnapshotMemoryAt);

  SYSTEM_INFO system;
  std::memset(&system, 0, sizeof system);
  GetSystemInfo(&system);
  Put(snapshot, kSnapshotSystemAt, system, kSnapshotTimeAt - kSnapshotSystemAt);

  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  Put(snapshot, kSnapshotTimeAt, now, 8);

  LARGE_INTEGER counter;
  counter.QuadPart = 0;
  QueryPerformanceCounter(&counter);
  Put(snapshot, kSnapshotCounterAt, counter, 8);

  const DWORD ticks = GetTickCount();
  Put(snapshot, kSnapshotTickAt, ticks, 4);

  // The name's buffer holds 16 code units; the length goes in as 16 and
  // comes out as the call leaves it (the characters written, or the size a
  // longer name needs).
  WCHAR name[kNameUnits];
  std::memset(name, 0, sizeof name);
  DWORD length = kNameUnits;
  GetComputerNameW(name, &length);
  Put(snapshot, kSnapshotNameLengthAt, length, 4);
  Put(snapshot, kSnapshotNameAt, name, sizeof name);
}


// Windows has no fork: a new process starts the generator afresh.
void PlatformOnFork(void (*)(), void (*)(), void (*)()) {}

// Plain memory: no process is ever a copy of another.
void* PlatformWipedOnFork(std::size_t size) {
  return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void PlatformReleaseWipedOnFork(void* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }

}  // namespace internal
}  // namespace Quarn
