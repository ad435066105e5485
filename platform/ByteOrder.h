// Loads and stores of unsigned integers in a given byte order at any
// address: the library's one set of byte-order helpers.

#ifndef QUARN_PLATFORM_BYTEORDER_H_
#define QUARN_PLATFORM_BYTEORDER_H_

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint16_t, std::uint32_t, std::uint64_t
#include <cstring>  // std::memcpy, the aligned-or-not native load

#include "platform/Config.h"

namespace Quarn {
namespace internal {

// The unsigned value of type T at `p`, least significant byte first.
template <class T>
inline T LoadLittle(const unsigned char* p) {
#if defined(QUARN_INTERNAL_LITTLE_ENDIAN)
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
#else
  T v = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<T>((v << 8) | p[i]);
  return v;
#endif
}

// Reverses the bytes of `v`: one instruction where the compiler offers it.
inline std::uint16_t ByteSwap(std::uint16_t v) {
  return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}
inline std::uint32_t ByteSwap(std::uint32_t v) {
#if defined(QUARN_INTERNAL_GNU)
  return __builtin_bswap32(v);
#else
  return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
#endif
}
inline std::uint64_t ByteSwap(std::uint64_t v) {
#if defined(QUARN_INTERNAL_GNU)
  return __builtin_bswap64(v);
#else
  return (std::uint64_t{ByteSwap(static_cast<std::uint32_t>(v))} << 32) |
         ByteSwap(static_cast<std::uint32_t>(v >> 32));
#endif
}

// The unsigned value at `p`, most significant byte first.
template <class T>
inline T LoadBig(const unsigned char* p) {
#if defined(QUARN_INTERNAL_BIG_ENDIAN)
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
#elif defined(QUARN_INTERNAL_LITTLE_ENDIAN)
  T v;
  std::memcpy(&v, p, sizeof v);
  return ByteSwap(v);
#else
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>((v << 8) | p[i]);
  return v;
#endif
}

// Writes `v` at `p`, least significant byte first.
template <class T>
inline void StoreLittle(unsigned char* p, T v) {
#if defined(QUARN_INTERNAL_LITTLE_ENDIAN)
  std::memcpy(p, &v, sizeof v);
#else
  for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
#endif
}

// Writes `v` at `p`, most significant byte first.
template <class T>
inline void StoreBig(unsigned char* p, T v) {
#if defined(QUARN_INTERNAL_LITTLE_ENDIAN)
  v = ByteSwap(v);
  std::memcpy(p, &v, sizeof v);
#elif defined(QUARN_INTERNAL_BIG_ENDIAN)
  std::memcpy(p, &v, sizeof v);
#else
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    p[sizeof(T) - 1 - i] = static_cast<unsigned char>(v >> (8 * i));
  }
#endif
}

inline std::uint16_t LoadLittle16(const unsigned char* p) { return LoadLittle<std::uint16_t>(p); }
inline std::uint32_t LoadLittle32(const unsigned char* p) { return LoadLittle<std::uint32_t>(p); }
inline std::uint64_t LoadLittle64(const unsigned char* p) { return LoadLittle<std::uint64_t>(p); }
inline std::uint32_t LoadBig32(const unsigned char* p) { return LoadBig<std::uint32_t>(p); }
inline void StoreLittle32(unsigned char* p, std::uint32_t v) { StoreLittle(p, v); }
inline void StoreLittle64(unsigned char* p, std::uint64_t v) { StoreLittle(p, v); }
inline void StoreBig32(unsigned char* p, std::uint32_t v) { StoreBig(p, v); }

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_PLATFORM_BYTEORDER_H_
