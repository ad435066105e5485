// The message digests of name-based keys (MD5 for version 3, SHA-1 for
// version 5) and of the node identifier (MD5 of the host snapshot). One
// implementation per platform: libmd on Linux (DigestLinux.cpp), CNG on
// Windows (DigestWindows.cpp).

#ifndef QUARN_PLATFORM_DIGEST_H_
#define QUARN_PLATFORM_DIGEST_H_

#include <cstddef>
#include <cstring>  // std::memcpy for PlatformMd5

namespace Quarn {
namespace internal {

// The hashes of PlatformDigest and their digest sizes.
enum class DigestKind { kMd5, kSha1 };
constexpr std::size_t kDigestSize[] = {16, 20};

// The digest of `headSize` bytes at `head` followed by `size` bytes at
// `data`, written to the first kDigestSize bytes of `digest`. Any thread, in
// any child after fork; allocates nothing, opens nothing and takes no lock.
// On Linux the hash is computed in this process (libmd) and never fails: no
// system policy (a FIPS-only configuration of a crypto library) is asked.
// On Windows CNG computes it; false when CNG failed, `digest` is then
// unspecified.
bool PlatformDigest(DigestKind kind, const void* head, std::size_t headSize, const void* data,
                    std::size_t size, unsigned char (&digest)[20]) noexcept;

// The MD5 digest (RFC 1321) of `size` bytes at `data`; false only where
// PlatformDigest may fail (Windows), leaving `digest` unspecified.
inline bool PlatformMd5(const void* data, std::size_t size, unsigned char (&digest)[16]) noexcept {
  unsigned char full[20];
  if (!PlatformDigest(DigestKind::kMd5, data, size, nullptr, 0, full)) return false;
  std::memcpy(digest, full, 16);
  return true;
}

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_PLATFORM_DIGEST_H_
