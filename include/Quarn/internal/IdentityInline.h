// Not part of the interface: the inline definitions of the constexpr
// members of Identity and of the literals that Quarn/Identities.h declares
// and documents. Included at that header's end; callers never include it.

#ifndef QUARN_INTERNAL_IDENTITYINLINE_H_
#define QUARN_INTERNAL_IDENTITYINLINE_H_

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint64_t
#include <cstring>      // std::memcpy
#include <string_view>  // std::string_view, and std::hash's primary template
#include <utility>      // std::pair

#include "Quarn/Export.h"  // QUARN_EXPORT
#include "Quarn/Identities.h"
#include "Quarn/internal/ConstantKeyText.h"  // the texts of constants

namespace Quarn {
namespace internal {

// Throws std::invalid_argument(what): the run-time answer of fromRfcText and
// fromText to a malformed text. Out of line, so that this header needs no
// <stdexcept> (and the <string> it brings); in a constant expression the
// call is what makes a malformed text ill-formed.
[[noreturn]] QUARN_EXPORT void RejectMalformedText(const char* what);

// The bytes of `v` reversed: one instruction.
constexpr std::uint64_t ByteSwap64(std::uint64_t v) noexcept {
#if defined(QUARN_INTERNAL_GNU)
  return __builtin_bswap64(v);
#else
  v = ((v & 0x00ff00ff00ff00ffu) << 8) | ((v >> 8) & 0x00ff00ff00ff00ffu);
  v = ((v & 0x0000ffff0000ffffu) << 16) | ((v >> 16) & 0x0000ffff0000ffffu);
  return (v << 32) | (v >> 32);
#endif
}

}  // namespace internal

// True while a constant expression is evaluated, so that the helpers below
// use memcpy and at most one byte swap at run time and go byte by byte only
// in constant expressions. Where the compiler cannot tell, always true: byte
// by byte everywhere.
constexpr bool Identity::ConstantEvaluated() noexcept {
#if defined(QUARN_INTERNAL_HAVE_IS_CONSTANT_EVALUATED)
  return __builtin_is_constant_evaluated();
#else
  return true;
#endif
}

constexpr void Identity::CopyKey(const unsigned char* from, unsigned char* to) noexcept {
  if (!ConstantEvaluated()) {
    std::memcpy(to, from, 16);
    return;
  }
  for (int i = 0; i < 16; ++i) to[i] = from[i];
}

// The 8 bytes at `p` as a word, the first byte most significant when
// `bigEndian`, else least significant.
constexpr std::uint64_t Identity::Word(const unsigned char* p, bool bigEndian) noexcept {
  std::uint64_t v = 0;
#if defined(QUARN_INTERNAL_LITTLE_ENDIAN) || defined(QUARN_INTERNAL_BIG_ENDIAN)
  if (!ConstantEvaluated()) {
    std::memcpy(&v, p, 8);
#if defined(QUARN_INTERNAL_LITTLE_ENDIAN)
    return bigEndian ? internal::ByteSwap64(v) : v;
#else
    return bigEndian ? v : internal::ByteSwap64(v);
#endif
  }
#endif
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[bigEndian ? i : 7 - i];
  return v;
}

// Swaps the first three fields between the key's order (least significant
// byte first) and the standard one (most significant first); the last 8
// bytes stay. The swap is its own inverse.
constexpr void Identity::SwapFieldOrder(const unsigned char* from, unsigned char* to) noexcept {
  constexpr unsigned char kFrom[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) to[i] = from[kFrom[i]];
}

// fromRfcBytes, in a constant expression too.
constexpr Identity Identity::FromRfcOrder(const unsigned char* bytes) noexcept {
  unsigned char key[16] = {};
  SwapFieldOrder(bytes, key);
  return Identity(key);
}

constexpr Identity Identity::Filled(unsigned char byte) noexcept {
  unsigned char key[16] = {};
  for (unsigned char& b : key) b = byte;
  return Identity(key);
}

// 6ba7b8xx-9dad-11d1-80b4-00c04fd430c8, xx the namespace's own.
constexpr Identity Identity::Namespace(unsigned char last) noexcept {
  const unsigned char bytes[16] = {0x6b, 0xa7, 0xb8, last, 0x9d, 0xad, 0x11, 0xd1,
                                   0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
  return FromRfcOrder(bytes);
}

constexpr Identity Identity::null() noexcept { return Filled(0); }
constexpr Identity(Identity::max)() noexcept { return Filled(0xff); }
constexpr Identity Identity::namespaceDns() noexcept { return Namespace(0x10); }
constexpr Identity Identity::namespaceUrl() noexcept { return Namespace(0x11); }
constexpr Identity Identity::namespaceOid() noexcept { return Namespace(0x12); }
constexpr Identity Identity::namespaceX500() noexcept { return Namespace(0x14); }

constexpr std::pair<std::uint64_t, std::uint64_t> Identity::toU64Pair() const noexcept {
  // The key's first 8 bytes, least significant first, hold the first field
  // in their low 32 bits, the second in the next 16 and the third in the
  // top 16; the standard order has them the other way round.
  const std::uint64_t w = Word(key_, false);
  return {(w << 32) | ((w >> 16) & 0xffff0000u) | (w >> 48), LowWord()};
}

constexpr Identity Identity::fromU64Pair(std::uint64_t high, std::uint64_t low) noexcept {
  unsigned char bytes[16] = {};
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<unsigned char>(high >> (56 - 8 * i));
    bytes[8 + i] = static_cast<unsigned char>(low >> (56 - 8 * i));
  }
  return FromRfcOrder(bytes);
}

#if defined(QUARN_INTERNAL_HAVE_INT128)
constexpr Uint128 Identity::toU128() const noexcept {
  const std::pair<std::uint64_t, std::uint64_t> words = toU64Pair();
  return (Uint128{words.first} << 64) | words.second;
}

constexpr Identity Identity::fromU128(Uint128 value) noexcept {
  return fromU64Pair(static_cast<std::uint64_t>(value >> 64), static_cast<std::uint64_t>(value));
}
#endif

constexpr Identity Identity::fromRfcText(std::string_view text) {
  unsigned char bytes[16] = {};
  if (!internal::ReadConstantHyphenated(text, bytes)) {
    internal::RejectMalformedText("Quarn::Identity::fromRfcText: not a standard UUID text");
  }
  return FromRfcOrder(bytes);
}

constexpr Identity Identity::fromText(std::string_view text) {
  unsigned char key[16] = {};
  if (!internal::ReadConstantHyphenated(text, key) && !internal::ReadConstantBase64(text, key)) {
    internal::RejectMalformedText("Quarn::Identity::fromText: not a hyphenated or Base64 key text");
  }
  return Identity(key);
}

// The literals of constants, consteval where the language has it.
#if defined(QUARN_INTERNAL_HAVE_CONSTEVAL)
#define QUARN_INTERNAL_LITERAL consteval
#else
#define QUARN_INTERNAL_LITERAL constexpr
#endif
inline namespace literals {
QUARN_INTERNAL_LITERAL Identity operator""_rfc(const char* text, std::size_t size) {
  return Identity::fromRfcText(std::string_view(text, size));
}
QUARN_INTERNAL_LITERAL Identity operator""_quarn(const char* text, std::size_t size) {
  return Identity::fromText(std::string_view(text, size));
}
}  // namespace literals

}  // namespace Quarn

// The hash that Quarn/Identities.h promises.
namespace std {
template <>
struct hash<Quarn::Identity> {
  constexpr std::size_t operator()(const Quarn::Identity& id) const noexcept {
    // The first word spread (a shift and an odd multiplier: invertible, and
    // no longer linear, so that no bit of it cancels a bit of the second),
    // the second joined to it, and the sum through MurmurHash3's 64-bit
    // finaliser, which carries each of its input bits to every output bit.
    // Keys that differ in one half only never share a 64-bit hash.
    std::uint64_t h = Quarn::Identity::Word(id.key_, false);
    h ^= h >> 32;
    h *= 0x9e3779b97f4a7c15u;
    h ^= Quarn::Identity::Word(id.key_ + 8, false);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53u;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
  }
};
}  // namespace std

#endif  // QUARN_INTERNAL_IDENTITYINLINE_H_
