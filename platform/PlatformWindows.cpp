// The Windows implementation of the generator's platform layer: the system's
// own calls for the clock and the host snapshot, CNG (bcrypt) for random
// bytes, and LockFileEx for the claim of a file.

#include "platform/WindowsHeaders.h"  // first: the other system headers need it
#include <bcrypt.h>  // BCryptGenRandom

#include <climits>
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

// The byte of a claimed file that the claim locks: far beyond any data, so
// that the lock, which Windows enforces on reads of the range it covers,
// never stands in another process's way when it reads the file.
constexpr DWORD kClaimOffsetHigh = 0x7fffffff;
constexpr DWORD kClaimOffsetLow = 0;

template <class T>
void Put(unsigned char (&snapshot)[kSnapshotSize], std::size_t at, const T& value,
         std::size_t size) {
  std::memcpy(snapshot + at, &value, size < sizeof value ? size : sizeof value);
}

// Opens `name` for reading when it is a regular disk file; sharing lets
// every other process read, write, rename or delete it meanwhile, and the
// handle is not inherited by child processes. INVALID_HANDLE_VALUE for
// anything else: missing, unreadable, a directory, a device, a pipe.
HANDLE OpenRegularFile(const char* name) {
  const HANDLE file =
      CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// Reads up to `size` bytes from the start of `file` into `out` (zeroed first).
void ReadUpTo(HANDLE file, unsigned char* out, std::size_t size) {
  std::memset(out, 0, size);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t left = size - done;
    const DWORD want = left < MAXDWORD ? static_cast<DWORD>(left) : MAXDWORD;
    DWORD got = 0;
    if (!ReadFile(file, out + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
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

bool PlatformReadSmallFile(const char* name, unsigned char* out, std::size_t size) {
  std::memset(out, 0, size);
  const HANDLE file = OpenRegularFile(name);
  if (file == INVALID_HANDLE_VALUE) return false;
  ReadUpTo(file, out, size);
  CloseHandle(file);
  return true;
}

bool PlatformReadAndClaimFile(const char* name, unsigned char* out, std::size_t size,
                              bool* claimed) {
  *claimed = false;
  std::memset(out, 0, size);
  const HANDLE file = OpenRegularFile(name);
  if (file == INVALID_HANDLE_VALUE) return false;
  ReadUpTo(file, out, size);
  OVERLAPPED at;
  std::memset(&at, 0, sizeof at);
  at.Offset = kClaimOffsetLow;
  at.OffsetHigh = kClaimOffsetHigh;
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    // The claim lasts as long as the handle: it stays open until the
    // process ends, when the system closes it and releases the lock.
    *claimed = true;
  } else {
    CloseHandle(file);
  }
  return true;
}


bool PlatformRandomBytes(void* out, std::size_t size) {
  unsigned char* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ULONG chunk = size < ULONG_MAX ? static_cast<ULONG>(size) : ULONG_MAX;
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    p += chunk;
    size -= chunk;
  }
  return true;
}

bool PlatformSecureRandom(void* out, std::size_t size) { return PlatformRandomBytes(out, size); }

// Windows has no fork: a new process starts the generator afresh.
void PlatformOnFork(void (*)(), void (*)(), void (*)()) {}

void* PlatformWipedOnFork() { return nullptr; }

}  // namespace internal
}  // namespace Quarn
