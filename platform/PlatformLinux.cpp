// The Linux implementation of the generator's platform layer.

#include <pthread.h>      // pthread_atfork
#include <sys/mman.h>     // mmap, madvise: the page wiped on fork
#include <sys/random.h>   // getrandom
#include <sys/sysinfo.h>  // sysinfo
#include <time.h>         // clock_gettime
#include <unistd.h>       // gethostname, sysconf, getpid

#include <openssl/evp.h>         // EVP_MD_fetch, the digest context, EVP_RAND
#include <openssl/core_names.h>  // OSSL_DRBG_PARAM_CIPHER
#include <openssl/rand.h>        // RAND_get0_primary

#include <cerrno>
#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/Platform.h"

namespace Quarn {
namespace internal {
namespace {

void Put(unsigned char* at, const void* value, std::size_t size) { std::memcpy(at, value, size); }

std::uint64_t Nanoseconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

void PlatformHostSnapshot(unsigned char (&snapshot)[kSnapshotSize]) {
  std::memset(snapshot, 0, sizeof snapshot);

  // Memory status: seven words of sysinfo.
  struct sysinfo info {};
  sysinfo(&info);
  const std::uint64_t memory[7] = {
      static_cast<std::uint64_t>(info.uptime),    info.totalram,  info.freeram,
      info.sharedram, info.bufferram, info.totalswap, info.freeswap};
  for (std::size_t i = 0; i < 7; ++i) {
    StoreLittle64(snapshot + kSnapshotMemoryAt + 8 * i, memory[i]);
  }

  // System information: processors, page size, process, 8 random bytes.
  unsigned char* const system = snapshot + kSnapshotSystemAt;
  StoreLittle64(system, static_cast<std::uint64_t>(sysconf(_SC_NPROCESSORS_ONLN)));
  StoreLittle64(system + 8, static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)));
  StoreLittle64(system + 16, static_cast<std::uint64_t>(getpid()));
  unsigned char random[8] = {};
  PlatformRandomBytes(random, sizeof random);
  Put(system + 24, random, sizeof random);

  StoreLittle64(snapshot + kSnapshotTimeAt, PlatformFileTime());
  StoreLittle64(snapshot + kSnapshotCounterAt, Nanoseconds(CLOCK_MONOTONIC));
  StoreLittle32(snapshot + kSnapshotTickAt,
                static_cast<std::uint32_t>(Nanoseconds(CLOCK_BOOTTIME) / 1000000));

  // Computer name as UTF-16 code units in a buffer of 16, with the length as
  // a name lookup into that buffer leaves it: the characters written when
  // the name fits, else the size it would need.
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  const std::size_t length = strnlen(name, sizeof name);
  const std::size_t written = length < 16 ? length : 15;
  for (std::size_t i = 0; i < written; ++i) {
    snapshot[kSnapshotNameAt + 2 * i] = static_cast<unsigned char>(name[i]);
  }
  StoreLittle32(snapshot + kSnapshotNameLengthAt,
                static_cast<std::uint32_t>(length < 16 ? length : length + 1));
}

bool PlatformRandomBytes(void* out, std::size_t size) {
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

// A generator of this library's own in the crypto library (a CTR-DRBG with
// AES-256, seeded from OpenSSL's primary generator, which reseeds it
// periodically and in a child after fork), with its own lock so that any
// thread may draw from it. Made when this library is loaded, so that no
// later draw sets anything up. Null when it could not be made.
EVP_RAND_CTX* MakeSharedGenerator() {
  EVP_RAND* const method = EVP_RAND_fetch(nullptr, "CTR-DRBG", nullptr);
  if (method == nullptr) return nullptr;
  EVP_RAND_CTX* const generator = EVP_RAND_CTX_new(method, RAND_get0_primary(nullptr));
  EVP_RAND_free(method);
  if (generator == nullptr) return nullptr;
  char cipher[] = "AES-256-CTR";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_CIPHER, cipher, 0),
      OSSL_PARAM_construct_end()};
  if (EVP_RAND_CTX_set_params(generator, params) != 1 || EVP_RAND_enable_locking(generator) != 1 ||
      EVP_RAND_instantiate(generator, 0, 0, nullptr, 0, nullptr) != 1) {
    EVP_RAND_CTX_free(generator);
    return nullptr;
  }
  return generator;
}

EVP_RAND_CTX* const sharedGenerator = MakeSharedGenerator();

}  // namespace

bool PlatformSecureRandom(void* out, std::size_t size) {
  if (sharedGenerator == nullptr) return PlatformRandomBytes(out, size);
  unsigned char* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    // Well below what one request of the generator may ask.
    const std::size_t chunk = size < 4096 ? size : 4096;
    if (EVP_RAND_generate(sharedGenerator, p, chunk, 0, 0, nullptr, 0) != 1) return false;
    p += chunk;
    size -= chunk;
  }
  return true;
}

namespace {

// The digest of each kind, fetched from the default provider once and kept
// for the life of the process (null when the provider refuses it).
EVP_MD* FetchedDigest(DigestKind kind) {
  static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  return kind == DigestKind::kMd5 ? md5 : sha1;
}

}  // namespace

bool PlatformDigest(DigestKind kind, const void* head, std::size_t headSize, const void* data,
                    std::size_t size, unsigned char (&digest)[20]) {
  EVP_MD* const md = FetchedDigest(kind);
  if (md == nullptr) return false;
  EVP_MD_CTX* const context = EVP_MD_CTX_new();
  if (context == nullptr) return false;
  unsigned char full[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool done = EVP_DigestInit_ex(context, md, nullptr) == 1 &&
                    EVP_DigestUpdate(context, head, headSize) == 1 &&
                    EVP_DigestUpdate(context, data, size) == 1 &&
                    EVP_DigestFinal_ex(context, full, &length) == 1 &&
                    length == kDigestSize[static_cast<int>(kind)];
  EVP_MD_CTX_free(context);
  if (done) std::memcpy(digest, full, length);
  return done;
}

void PlatformOnFork(void (*prepare)(), void (*parent)(), void (*child)()) {
  pthread_atfork(prepare, parent, child);
}

// One private anonymous page that the kernel zeroes in every child
// (MADV_WIPEONFORK, Linux 4.14 and later).
void* PlatformWipedOnFork() {
#if defined(MADV_WIPEONFORK)
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t size = page > 0 ? static_cast<std::size_t>(page) : 4096;
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  if (madvise(block, size, MADV_WIPEONFORK) != 0) {
    munmap(block, size);
    return nullptr;
  }
  return block;
#else
  return nullptr;
#endif
}

}  // namespace internal
}  // namespace Quarn
