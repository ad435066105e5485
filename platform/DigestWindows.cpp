// MD5 and SHA-1 from CNG (bcrypt). Each algorithm's provider is opened at
// the first digest of its kind and kept for the life of the process; each
// digest makes its hash object in a buffer on the stack where the provider's
// object fits (CNG allocates it otherwise).

#include "platform/WindowsHeaders.h"  // first: the other system headers need it
#include <bcrypt.h>  // BCryptOpenAlgorithmProvider, BCryptCreateHash

#include <climits>

#include "platform/Digest.h"

namespace Quarn {
namespace internal {
namespace {

// The hash objects that fit in the stack buffer of PlatformDigest.
constexpr ULONG kHashObjectSpace = 1024;

// A provider and the size of its hash objects. Its hash objects may be made
// on any number of threads at once.
struct Provider {
  BCRYPT_ALG_HANDLE handle = nullptr;  // null when the system refuses the hash
  ULONG objectSize = 0;                // 0: CNG allocates the hash object

  explicit Provider(LPCWSTR name) noexcept {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, name, nullptr, 0))) {
      handle = nullptr;
      return;
    }
    DWORD size = 0;
    ULONG written = 0;
    if (BCRYPT_SUCCESS(BCryptGetProperty(handle, BCRYPT_OBJECT_LENGTH,
                                         reinterpret_cast<PUCHAR>(&size), sizeof size, &written,
                                         0)) &&
        written == sizeof size && size <= kHashObjectSpace) {
      objectSize = size;
    }
  }
};

// Opened once, at the first digest of its kind (Windows has no fork, so no
// child can find the initialisation half done).
const Provider& OpenedProvider(DigestKind kind) noexcept {
  static const Provider md5(BCRYPT_MD5_ALGORITHM);
  static const Provider sha1(BCRYPT_SHA1_ALGORITHM);
  return kind == DigestKind::kMd5 ? md5 : sha1;
}

bool HashData(BCRYPT_HASH_HANDLE hash, const void* data, std::size_t size) noexcept {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ULONG chunk = size < ULONG_MAX ? static_cast<ULONG>(size) : ULONG_MAX;
    if (!BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(p), chunk, 0))) return false;
    p += chunk;
    size -= chunk;
  }
  return true;
}

}  // namespace

bool PlatformDigest(DigestKind kind, const void* head, std::size_t headSize, const void* data,
                    std::size_t size, unsigned char (&digest)[20]) noexcept {
  const Provider& provider = OpenedProvider(kind);
  if (provider.handle == nullptr) return false;
  alignas(16) UCHAR object[kHashObjectSpace];
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(provider.handle, &hash,
                                       provider.objectSize != 0 ? object : nullptr,
                                       provider.objectSize, nullptr, 0, 0))) {
    return false;
  }
  const bool done =
      HashData(hash, head, headSize) && HashData(hash, data, size) &&
      BCRYPT_SUCCESS(BCryptFinishHash(hash, digest,
                                      static_cast<ULONG>(kDigestSize[static_cast<int>(kind)]), 0));
  BCryptDestroyHash(hash);
  return done;
}

}  // namespace internal
}  // namespace Quarn
