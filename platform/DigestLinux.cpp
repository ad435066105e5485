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

namespace {

// SHA1Final's padding, given to SHA1Update in one piece: libmd's own pads
// one byte per call, which costs a name-based key more than its block's
// compression. The standard padding of a message of `length` bytes: 0x80,
// zeros up to 56 bytes into a block, the length in bits as 8 bytes, most
// significant first; the last update completes the final block, and the
// digest is the state's five words, most significant byte first.
void FinishSha1(SHA1_CTX& context, std::uint64_t length, unsigned char (&digest)[20]) noexcept {
  std::uint8_t padding[SHA1_BLOCK_LENGTH + 8] = {0x80};
  const std::size_t used = static_cast<std::size_t>(length % SHA1_BLOCK_LENGTH);
  const std::size_t zeros = (used < 56 ? 55 : 119) - used;
  const std::uint64_t bits = length << 3;
  for (int i = 0; i < 8; ++i) {
    padding[1 + zeros + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  }
  SHA1Update(&context, padding, 1 + zeros + 8);
  for (int i = 0; i < 5; ++i) {
    const std::uint32_t word = context.state[i];
    for (int j = 0; j < 4; ++j) {
      digest[4 * i + j] = static_cast<unsigned char>(word >> (24 - 8 * j));
    }
  }
}

}  // namespace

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
    FinishSha1(context, static_cast<std::uint64_t>(headSize) + size, digest);
  }
  return true;
}

}  // namespace internal
}  // namespace Quarn
