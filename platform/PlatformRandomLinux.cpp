// The random module's Linux layer: getrandom(2), libsodium's ChaCha20, and
// the thread pointer with a pthread key for the thread's end.

#include <pthread.h>     // pthread_key_create, pthread_setspecific
#include <sodium.h>      // sodium_init, crypto_stream_chacha20_ietf_xor_ic, sodium_memzero
#include <sys/random.h>  // getrandom

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/PlatformRandom.h"

namespace Quarn {
namespace internal {

QUARN_INITIAL_EXEC __thread void* platformThreadPointer = nullptr;

bool PlatformRandomBytes(void* out, std::size_t size) noexcept {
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

namespace {

// libsodium's setup, made by the first refill of the process.
enum SodiumState { kNotBegun, kBeginning, kReady, kFailed };
std::atomic<int> sodiumState{kNotBegun};

// Whether libsodium may be called. One thread calls sodium_init (which is
// thread-safe, but takes a lock of its own); the others do not wait for it.
bool SodiumReady() noexcept {
  int state = sodiumState.load(std::memory_order_acquire);
  if (state == kReady) return true;
  if (state != kNotBegun || !sodiumState.compare_exchange_strong(state, kBeginning)) return false;
  const bool ready = sodium_init() >= 0;
  sodiumState.store(ready ? kReady : kFailed, std::memory_order_release);
  return ready;
}

}  // namespace

void PlatformChaCha20(const unsigned char* key, const unsigned char* nonce, std::uint32_t counter,
                      unsigned char* out, std::size_t size) noexcept {
  std::memset(out, 0, size);
  crypto_stream_chacha20_ietf_xor_ic(out, out, size, nonce, counter, key);
}

bool PlatformStreamRefill(unsigned char* stream, std::size_t size) noexcept {
  if (!SodiumReady()) {
    std::memset(stream, 0, size);
    return false;
  }
  // Each key streams once, so one nonce serves them all.
  static constexpr unsigned char kNonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};
  unsigned char key[kStreamKeySize];
  std::memcpy(key, stream, sizeof key);
  PlatformChaCha20(key, kNonce, 0, stream, size);
  sodium_memzero(key, sizeof key);
  return true;
}

namespace {

// The pthread key whose destructor ends a thread's pointer, plus one (zero:
// none made yet), and the function it calls.
std::atomic<unsigned long> endKey{0};
std::atomic<void (*)(void*)> atThreadExit{nullptr};

void EndOfThread(void* value) {
  platformThreadPointer = nullptr;
  atThreadExit.load(std::memory_order_acquire)(value);
}

// The key, made by the first call; threads that make it at once each make
// one, and one is kept. Zero when none could be made.
unsigned long EndKey() noexcept {
  const unsigned long key = endKey.load(std::memory_order_acquire);
  if (key != 0) return key;
  pthread_key_t made;
  if (pthread_key_create(&made, EndOfThread) != 0) return 0;
  unsigned long expected = 0;
  if (endKey.compare_exchange_strong(expected, made + 1ul)) return made + 1ul;
  pthread_key_delete(made);
  return expected;
}

}  // namespace

bool PlatformSetThreadPointer(void* value, void (*atExit)(void*)) noexcept {
  atThreadExit.store(atExit, std::memory_order_release);
  const unsigned long key = EndKey();
  if (key == 0 || pthread_setspecific(static_cast<pthread_key_t>(key - 1), value) != 0) return false;
  platformThreadPointer = value;
  return true;
}

}  // namespace internal
}  // namespace Quarn
