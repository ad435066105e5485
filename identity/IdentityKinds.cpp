// The kinds of identity beside the generator's version 1 keys: random
// (version 4), time-ordered (version 7) and name-based (versions 3 and 5).
// Each key is the fromRfcBytes of its version's standard layout; the hot
// ones write the key's bytes directly.
//
// Random bytes reach keys through a buffer per thread, refilled in blocks
// from the platform's secure generator. A buffer records the fork
// generation it was filled in (a counter that the child's fork handler
// raises); a buffer of an earlier generation, one the child inherited from
// its parent, is dropped unread.

#include "identity/IdentityKinds.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "Quarn/Identities.h"
#include "identity/Generator.h"
#include "platform/ByteOrder.h"
#include "platform/Digest.h"
#include "platform/Platform.h"

namespace Quarn {
namespace internal {
namespace {

// Forks this process has seen in its line of children: each child's handler
// raises it.
std::atomic<std::uint64_t> forkGeneration{0};

void AfterForkInChild() { forkGeneration.fetch_add(1, std::memory_order_relaxed); }

// Registered when the library is loaded, before any buffer is filled.
[[maybe_unused]] const bool forkHandlerRegistered =
    (PlatformOnFork(nullptr, nullptr, AfterForkInChild), true);

std::atomic<RandomSource> sourceForTesting{nullptr};
// Raised by SetRandomSourceForTesting, so that every buffer counts as stale.
std::atomic<std::uint64_t> sourceGeneration{0};

// The bytes of one thread, drawn `kSize` at a time. Constant-initialized, so
// a thread's first use costs no initialization.
struct RandomBuffer {
  static constexpr std::size_t kSize = 4096;
  unsigned char bytes[kSize] = {};
  std::size_t used = kSize;  // the bytes before this one have been handed out
  std::uint64_t forks = 0;   // forkGeneration when filled
  std::uint64_t sources = 0; // sourceGeneration when filled
};

thread_local RandomBuffer threadBytes;

// Copies `size` (at most kSize) unused bytes of the thread's buffer to
// `out`, refilling it from the secure generator (or the test seam's source)
// when it has too few or was filled before the latest fork. Handed-out bytes
// are cleared. False when the source failed: the buffer is then empty and
// nothing is copied.
bool Take(unsigned char* out, std::size_t size) noexcept {
  RandomBuffer& buffer = threadBytes;
  const std::uint64_t forks = forkGeneration.load(std::memory_order_relaxed);
  const std::uint64_t sources = sourceGeneration.load(std::memory_order_relaxed);
  if (buffer.forks != forks || buffer.sources != sources ||
      RandomBuffer::kSize - buffer.used < size) {
    buffer.used = RandomBuffer::kSize;
    const RandomSource replacement = sourceForTesting.load(std::memory_order_relaxed);
    if (!(replacement != nullptr ? replacement : PlatformSecureRandom)(buffer.bytes,
                                                                      RandomBuffer::kSize)) {
      return false;
    }
    buffer.used = 0;
    buffer.forks = forks;
    buffer.sources = sources;
  }
  unsigned char* const from = buffer.bytes + buffer.used;
  std::memcpy(out, from, size);
  std::memset(from, 0, size);
  buffer.used += size;
  return true;
}

// 100-ns units from 1601-01-01 to 1970-01-01 (369 years, 89 of them leap).
constexpr std::uint64_t kUnixEpochIn1601 = 116444736000000000ull;
constexpr std::uint64_t kLatestMillisecond = (std::uint64_t{1} << 48) - 1;

// The Unix time in milliseconds from the generator's clock (its test
// replacement included): 0 before 1970, kLatestMillisecond from the year
// 10889 on.
std::uint64_t UnixMilliseconds() noexcept {
  const ClockFunction clock = ClockForTesting();
  const std::uint64_t since1601 = clock != nullptr ? clock() : PlatformFileTime();
  if (since1601 < kUnixEpochIn1601) return 0;
  const std::uint64_t ms = (since1601 - kUnixEpochIn1601) / 10000;
  return ms < kLatestMillisecond ? ms : kLatestMillisecond;
}

// The last time-ordered value handed out: the millisecond in the high 48
// bits, the counter in the low 16. On a cache line of its own.
struct alignas(64) LastValue {
  std::atomic<std::uint64_t> value{0};
};
LastValue lastTimeOrdered;

// The next time-ordered value: one greater than the last, or the first of
// the clock's millisecond when that is greater still. Every value comes from
// a successful change of `lastTimeOrdered` that raised it, so the values
// rise in the order of those changes, which orders every pair of calls one
// of which returned before the other began.
std::uint64_t NextTimeOrdered() noexcept {
  std::atomic<std::uint64_t>& last = lastTimeOrdered.value;
  const std::uint64_t start = UnixMilliseconds() << 16;
  std::uint64_t value = last.fetch_add(1, std::memory_order_relaxed) + 1;
  if (value >= start) return value;
  // A new millisecond: raise the value to its start, unless another thread
  // has moved it there or beyond meanwhile.
  std::uint64_t seen = value;
  while (seen < start) {
    if (last.compare_exchange_weak(seen, start, std::memory_order_relaxed)) return start;
  }
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Fills `out` when the secure generator failed: one step of the SplitMix64
// mix over the clock, the thread and the key's time-ordered value.
void MixWithoutSource(std::uint64_t value, unsigned char (&out)[8]) noexcept {
  std::uint64_t z = PlatformFileTime() ^ reinterpret_cast<std::uintptr_t>(&threadBytes) ^
                    (value * 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  StoreBig(out, z ^ (z >> 31));
}

// Sets the version (the high four bits of byte 6) and the RFC variant (the
// high two bits of byte 8, 10) in standard-order bytes.
void MarkVersion(unsigned char (&bytes)[16], unsigned version) noexcept {
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0fu) | (version << 4));
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3fu) | 0x80u);
}

}  // namespace

void SetRandomSourceForTesting(RandomSource source) {
  sourceForTesting.store(source, std::memory_order_relaxed);
  sourceGeneration.fetch_add(1, std::memory_order_relaxed);
}

void ResetTimeOrderedForTesting() { lastTimeOrdered.value.store(0); }

}  // namespace internal

Identity Identity::random() {
  // Random bytes in either order are random bytes: they are taken as the
  // key, and its version and variant bits (key bytes 7 and 8, where the
  // standard layout's bytes 6 and 8 land) set. Each half is changed as one
  // word, so that the key leaves as two whole stores.
  unsigned char key[16];
  if (!internal::Take(key, sizeof key)) {
    throw std::system_error(std::make_error_code(std::errc::io_error),
                            "Quarn::Identity::random: the secure random generator failed");
  }
  const std::uint64_t first = internal::LoadLittle64(key), second = internal::LoadLittle64(key + 8);
  internal::StoreLittle64(key, (first & ~(std::uint64_t{0xf0} << 56)) | (std::uint64_t{0x40} << 56));
  internal::StoreLittle64(key + 8, (second & ~std::uint64_t{0xc0}) | 0x80u);
  return Identity(key);
}

Identity Identity::timeOrdered() noexcept {
  const std::uint64_t value = internal::NextTimeOrdered();
  unsigned char random[8];
  if (!internal::Take(random, sizeof random)) internal::MixWithoutSource(value, random);
  // The standard layout: 48 bits of milliseconds, the version, the
  // counter's high 12 bits (the first 8 bytes, most significant first, are
  // `high`); the variant, the counter's low 4 bits and 58 random bits (byte
  // 8's low two bits and bytes 9 to 15). The key holds the first three
  // fields least significant byte first.
  const std::uint64_t counter = value & 0xffffu;
  const std::uint64_t high = ((value >> 16) << 16) | 0x7000u | (counter >> 4);
  const std::uint64_t byte8 = 0x80u | ((counter & 0x0fu) << 2);
  unsigned char key[16];
  internal::StoreLittle64(key, (high >> 32) | (((high >> 16) & 0xffffu) << 32) |
                                   ((high & 0xffffu) << 48));
  internal::StoreLittle64(key + 8, (internal::LoadLittle64(random) & ~std::uint64_t{0xfc}) | byte8);
  return Identity(key);
}

Identity Identity::fromName(const Identity& nameSpace, std::string_view name, NameHash hash) {
  unsigned char prefix[16];
  nameSpace.rfcBytes(prefix);
  const bool sha1 = hash == NameHash::Sha1;
  unsigned char digest[20];
  if (!internal::PlatformDigest(sha1 ? internal::DigestKind::kSha1 : internal::DigestKind::kMd5,
                                prefix, sizeof prefix, name.data(), name.size(), digest)) {
    throw std::system_error(std::make_error_code(std::errc::function_not_supported),
                            sha1 ? "Quarn::Identity::fromName: the system's SHA-1 failed"
                                 : "Quarn::Identity::fromName: the system's MD5 failed");
  }
  unsigned char bytes[16];
  std::memcpy(bytes, digest, 16);
  internal::MarkVersion(bytes, sha1 ? 5 : 3);
  return fromRfcBytes(bytes);
}

bool RfcOrder::operator()(const Identity& a, const Identity& b) const noexcept {
  unsigned char x[16], y[16];
  a.rfcBytes(x);
  b.rfcBytes(y);
  return std::memcmp(x, y, 16) < 0;
}

}  // namespace Quarn
