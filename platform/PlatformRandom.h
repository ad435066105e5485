// The random module's view of the host: the system's random source, the
// keyed stream that refills the per-thread buffers, and one pointer per
// thread with a call when the thread ends. One implementation per platform
// (PlatformRandomLinux.cpp, PlatformRandomWindows.cpp).

#ifndef QUARN_PLATFORM_PLATFORMRANDOM_H_
#define QUARN_PLATFORM_PLATFORMRANDOM_H_

#include <cstddef>
#include <cstdint>

#include "platform/Config.h"  // QUARN_INITIAL_EXEC

namespace Quarn {
namespace internal {

// Fills `out` with `size` bytes from the system's random source (Linux
// getrandom(2), waiting only until the system's pool is first seeded at
// boot; Windows BCryptGenRandom). Any thread; takes no lock in this process
// and allocates nothing; async-signal-safe on Linux. False when the system
// refused (`out` is then unspecified).
bool PlatformRandomBytes(void* out, std::size_t size) noexcept;

// The size of the stream's key.
constexpr std::size_t kStreamKeySize = 32;

// Refills `stream`, `size` bytes whose first kStreamKeySize hold a key, with
// the stream under that key: its first kStreamKeySize bytes are the next key,
// and the old key is wiped (fast key erasure: what was handed out before
// cannot be computed from what stays). On Linux libsodium's ChaCha20 (RFC
// 8439, a zero nonce, from block 0), with the fastest code for the
// processor: the first refill of the process calls sodium_init. On Windows
// BCryptGenRandom fills it all. False when the stream cannot serve: on Linux
// while another thread is in sodium_init (and for good in a child forked
// while one was, whose libsodium lock stays held), or when libsodium failed;
// `stream` is then zero and the caller draws from PlatformRandomBytes.
// REQUIRES: size > kStreamKeySize.
bool PlatformStreamRefill(unsigned char* stream, std::size_t size) noexcept;

#if !defined(_WIN32)
// RFC 8439's ChaCha20 through libsodium: `size` bytes of the key stream
// under `key` (32 bytes) and `nonce` (12 bytes) from block `counter` on, the
// function PlatformStreamRefill uses. Linux only.
void PlatformChaCha20(const unsigned char* key, const unsigned char* nonce, std::uint32_t counter,
                      unsigned char* out, std::size_t size) noexcept;
#endif

// This thread's pointer of the random module: null until
// PlatformSetThreadPointer sets it. Inline on Linux (a thread-local variable
// in the initial-exec model, which takes no allocation even in a library
// loaded with dlopen; the loader then places it in its static surplus).
#if defined(_WIN32)
void* PlatformThreadPointer() noexcept;
#else
QUARN_INITIAL_EXEC extern __thread void* platformThreadPointer;
inline void* PlatformThreadPointer() noexcept { return platformThreadPointer; }
#endif

// Sets this thread's pointer to `value` (not null) and arranges that
// `atExit(value)` runs when the thread ends, after which the pointer reads
// null again; `atExit` must be the same function at every call. False when
// the system could not arrange the call (the pointer is then left as it
// was): on Linux when no pthread key is left, or when pthread_setspecific
// cannot allocate (glibc allocates 32 entries once per thread when the
// process already uses more than 32 keys); on Windows when no fiber-local
// index is left.
bool PlatformSetThreadPointer(void* value, void (*atExit)(void*)) noexcept;

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_PLATFORM_PLATFORMRANDOM_H_
