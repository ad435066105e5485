// The kinds of identity beside the generator's version 1 keys: random
// (version 4), time-ordered (version 7) and name-based (versions 3 and 5).
// Each key is the fromRfcBytes of its version's standard layout; the hot
// ones write the key's bytes directly. Random bytes come from the random
// module (identity/Random.h), the clock from the platform.

#include "identity/IdentityKinds.h"

#include <cstdint>
#include <cstring>
#include <system_error>

#include "Quarn/Identities.h"
#include "identity/Random.h"
#include "platform/ByteOrder.h"
#include "platform/Digest.h"
#include "platform/Platform.h"

namespace Quarn {
namespace internal {

void ThrowRandomSourceFailed() {
  throw std::system_error(std::make_error_code(std::errc::io_error),
                          "Quarn::Identity::random: the system's random source failed");
}

std::uint64_t MixWithoutSource(std::uint64_t reading, std::uint64_t value) noexcept {
  const unsigned char here = 0;
  std::uint64_t z = reading ^ reinterpret_cast<std::uintptr_t>(&here) ^ (value * 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

namespace {

// The process's environment of time-ordered keys: the platform clock and
// the random module, and no pause.
struct SystemEnvironment {
  static std::uint64_t Clock() noexcept { return PlatformFileTime(); }
  static bool Random(void* out, std::size_t size) noexcept { return RandomBytes(out, size); }
  static void Pause() noexcept {}
};

// Constant-initialized: nothing is made when the library is loaded.
TimeOrderedKeys<SystemEnvironment> theTimeOrderedKeys;

// Sets the version (the high four bits of byte 6) and the RFC variant (the
// high two bits of byte 8, 10) in standard-order bytes.
void MarkVersion(unsigned char (&bytes)[16], unsigned version) noexcept {
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0fu) | (version << 4));
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3fu) | 0x80u);
}

}  // namespace
}  // namespace internal

Identity Identity::random() {
  return internal::MakeRandomKey(
      [](void* out, std::size_t size) noexcept { return internal::RandomBytes(out, size); });
}

Identity Identity::timeOrdered() noexcept { return internal::theTimeOrderedKeys.Next(); }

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
