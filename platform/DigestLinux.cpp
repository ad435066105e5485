// MD5 and SHA-1 from libmd: plain functions over a context on the stack, with
// no state of their own, so that a digest costs no setup, no allocation and
// no lock, and a child after fork digests as its parent does.

#include <md5.h>   // MD5Init, MD5Update, MD5Final
#include <sha1.h>  // SHA1Init, SHA1Update, SHA1Final

#include <cstdint>

#include "platform/Digest.h"

// An empty part is skipped rather than passed: it may be a null pointer,
// which the update functions would hand to memcpy.

namespace Quarn {
namespace internal {

static_assert(kDigestSize[static_cast<int>(DigestKind::kMd5)] == MD5_DIGEST_LENGTH &&
                  kDigestSize[static_cast<int>(DigestKind::kSha1)] == SHA1_DIGEST_LENGTH,
              "libmd's digest sizes");

bool PlatformDigest(DigestKind kind, const void* head, std::size_t headSize, const void* data,
                    std::size_t size, unsigned char (&digest)[20]) noexcept {
  const auto* const first = static_cast<const std::uint8_t*>(head);
  const auto* const second = static_cast<const std::uint8_t*>(data);
  if (kind == DigestKind::kMd5) {
    MD5_CTX context;
    MD5Init(&context);
    if (headSize > 0) MD5Update(&context, first, headSize);
    if (size > 0) MD5Update(&context, second, size);
    MD5Final(digest, &context);
  } else {
    SHA1_CTX context;
    SHA1Init(&context);
    if (headSize > 0) SHA1Update(&context, first, headSize);
    if (size > 0) SHA1Update(&context, second, size);
    SHA1Final(digest, &context);
  }
  return true;
}

}  // namespace internal
}  // namespace Quarn
