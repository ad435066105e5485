// The random module's Windows layer: BCryptGenRandom for the system's source
// and the stream alike, and the thread pointer in fiber-local storage, whose
// callback runs when the thread ends.

#include "platform/WindowsHeaders.h"  // first: the other system headers need it
#include <bcrypt.h>  // BCryptGenRandom

#include <atomic>
#include <climits>
#include <cstring>

#include "platform/PlatformRandom.h"

namespace Quarn {
namespace internal {

bool PlatformRandomBytes(void* out, std::size_t size) noexcept {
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

bool PlatformStreamRefill(unsigned char* stream, std::size_t size) noexcept {
  if (PlatformRandomBytes(stream, size)) return true;
  SecureZeroMemory(stream, size);
  return false;
}

namespace {

// The fiber-local index of the thread pointer, plus one (zero: none made
// yet), and the function its callback calls.
std::atomic<DWORD> pointerIndex{0};
std::atomic<void (*)(void*)> atThreadExit{nullptr};

void NTAPI EndOfThread(void* value) {
  if (value != nullptr) atThreadExit.load(std::memory_order_acquire)(value);
}

// The index, made by the first call; threads that make it at once each make
// one, and one is kept. Zero when none could be made.
DWORD PointerIndex() noexcept {
  const DWORD index = pointerIndex.load(std::memory_order_acquire);
  if (index != 0) return index;
  const DWORD made = FlsAlloc(EndOfThread);
  if (made == FLS_OUT_OF_INDEXES) return 0;
  DWORD expected = 0;
  if (pointerIndex.compare_exchange_strong(expected, made + 1)) return made + 1;
  FlsFree(made);
  return expected;
}

}  // namespace

void* PlatformThreadPointer() noexcept {
  const DWORD index = pointerIndex.load(std::memory_order_acquire);
  return index != 0 ? FlsGetValue(index - 1) : nullptr;
}

bool PlatformSetThreadPointer(void* value, void (*atExit)(void*)) noexcept {
  atThreadExit.store(atExit, std::memory_order_release);
  const DWORD index = PointerIndex();
  return index != 0 && FlsSetValue(index - 1, value);
}

}  // namespace internal
}  // namespace Quarn
