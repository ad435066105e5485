// The generator's two small files and its claims on Windows: how "nodeid"
// and "state" are opened and read, the claim of "state" by this process
// (LockFileEx), and the host-wide claim of what the record names (a named
// kernel object).

#include "platform/WindowsHeaders.h"  // first: the other system headers need it

#include <cstring>

#include "platform/Platform.h"

namespace Quarn {
namespace internal {
namespace {

// The byte of a claimed file that the claim locks: far beyond any data, so
// that the lock, which Windows enforces on reads of the range it covers,
// never stands in another process's way when it reads the file.
constexpr DWORD kClaimOffsetHigh = 0x7fffffff;
constexpr DWORD kClaimOffsetLow = 0;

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

// A named mutex in the session's namespace of kernel objects: the first
// process to create the name holds it, and the system frees it when the
// last handle closes (at the end of the process that holds it). Where no
// object can be made, nothing tells: the claim counts as made.
bool PlatformClaimHostWide(const char* name) {
  char full[128] = "Local\\";
  const std::size_t prefix = std::strlen(full);
  std::size_t length = 0;
  while (name[length] != '\0' && prefix + length + 1 < sizeof full) ++length;
  std::memcpy(full + prefix, name, length);
  full[prefix + length] = '\0';
  const HANDLE object = CreateMutexA(nullptr, FALSE, full);
  if (object == nullptr) return GetLastError() != ERROR_ACCESS_DENIED;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(object);
    return false;
  }
  return true;  // the handle stays open until the process ends
}

}  // namespace internal
}  // namespace Quarn
