// Quarn.Base identities: the 16-byte key, its three text forms, and the
// Identity value type that names every identified thing.
//
// A key is 16 unsigned bytes, byte 0 first; the null key is all zero. It has
// three external forms:
//   - hyphenated: 36 lower-case hexadecimal digits and hyphens,
//     "00010203-0405-0607-0809-0a0b0c0d0e0f" for the key 00 01 .. 0f;
//   - Base64: 22 characters of the standard alphabet, encoding the key with
//     each group of four bytes reversed ("AwIBAAcGBQQLCgkIDw4NDA" for the key
//     above); the last character is always one of A, Q, g, w;
//   - four integers: integer i holds bytes 4i..4i+3, byte 4i most significant.
// Beside them, Identity writes and reads the standard UUID text and bytes
// (RFC 9562 order: the first three fields most significant byte first,
// "03020100-0504-0706-0809-0a0b0c0d0e0f" for the key above) and decodes the
// fields and the time of each version's layout.
//
// Threads: the key-form functions keep no state and may be called from any
// thread at any time. An Identity is a plain value. Only the default
// constructor, generate, random and timeOrdered touch process-wide state
// (the generator of fresh keys, the random sources, the last time-ordered
// key), and the library serialises that itself: identities may be generated
// on any number of threads at once and are all distinct.

#ifndef QUARN_IDENTITIES_H_
#define QUARN_IDENTITIES_H_

// What this header includes is kept to what its declarations name, so that
// a unit that only holds or compares identities pays little to compile:
// to_string (std::string) has Quarn/IdentityText.h, the formatters
// Quarn/Format.h; Quarn/Base.h includes every header but Format.h.
#include <chrono>       // std::chrono::system_clock, the result of time() and timeOfKey()
#include <cstddef>      // std::size_t for the hash and generate
#include <cstdint>      // std::uint64_t for the word-wise comparison
#include <cstring>      // std::memcpy, std::memcmp, std::strlen for the inline functions
#include <iosfwd>       // std::ostream for operator<<
#include <optional>     // std::optional, the result of parse and parseRfc
#include <string_view>  // std::string_view, the text of parse, parseRfc and fromName; and
                        // std::hash's primary template, which it declares for its own
#include <utility>      // std::pair, the result of toU64Pair

#include "Quarn/Export.h"            // QUARN_EXPORT, QUARN_INLINE_EXPORT
#include "Quarn/KeyForms.h"          // the key text forms, which Identity converts through
#include "Quarn/internal/Config.h"   // the feature tests
#include "Quarn/internal/KeyText.h"  // the text forms a unit compiled for them inlines
#if defined(QUARN_INTERNAL_HAVE_THREE_WAY)
#include <compare>  // std::strong_ordering for operator<=>
#endif

namespace Quarn {

class Object;

// How Identity::parse reads a text.
//   Lenient: as the text constructor reads it (KeyFromBase64, KeyFromString),
//     with their tolerance of white space, signs, "0x" and any character
//     where the hyphens stand.
//   Strict: only the canonical forms: 32 hexadecimal digits of either case
//     with hyphens at positions 8, 13, 18 and 23; or 22 characters of the
//     Base64 alphabet, the last one of A, Q, g, w.
enum class TextReading { Lenient, Strict };

// The hash of a name-based identity (Identity::fromName): MD5 makes version
// 3, SHA-1 version 5.
enum class NameHash { Md5, Sha1 };

#if defined(QUARN_INTERNAL_HAVE_INT128)
// The 128-bit unsigned integer of Identity::toU128 and fromU128.
__extension__ typedef unsigned __int128 Uint128;
#endif

// A 16-byte key as a value. Intentionally copyable: copying copies the bytes.
// Ordered by the key's bytes as unsigned values, byte 0 most significant; the
// null identity (all zero) orders before every other.
class QUARN_EXPORT Identity {
 public:
  // A fresh identity from the generator: a time-based key with version 1 and
  // the RFC 4122 variant, never null, distinct from every other key this
  // process generates on any thread, and from every key of its parent after
  // fork (a child made by _Fork() or a raw clone too, where the system can
  // tell; docs/generator.md, "After fork", gives the limits). Timestamps rise
  // strictly between two set-backs of the clock; a set-back moves the clock
  // sequence on by one, so after 16,384 set-backs in one process the 14-bit
  // sequence comes round again and keys may repeat. A child after fork
  // avoids every sequence its parent and its 8 nearest ancestors used.
  //
  // The files "nodeid" and "state" of the current directory are read once,
  // by the first key, and never written. With a "state" file, a clock set
  // back between two runs repeats keys of the earlier run; copies of the two
  // files on other hosts or cloned machines repeat each other's keys (on one
  // host, a process that finds the record's node and sequence claimed by
  // another draws a sequence of its own). Without "state", each process
  // draws its sequence at random. The claim on "state" holds a mapping of
  // the file until the process ends, which keeps its file system busy
  // (umount fails meanwhile).
  //
  // Never fails. Allocates nothing from the heap, the first key of a process
  // and of a child included (with glibc, libmd and libsodium on Linux). Takes
  // no lock but at the first key, a set-back and the first key after fork;
  // the files are read before the lock, so a slow file system delays only
  // the callers that make the process's first key. Waits only when more than
  // 1025 keys fall within one 100-ns clock unit. Not async-signal-safe: a
  // signal handler that calls it while its thread is inside it may wait for
  // good.
  Identity() noexcept;

  // Fills out[0 .. count-1] with fresh identities: the keys that `count`
  // default constructions in a row would give (timestamps rising strictly
  // unless the clock is set back during the call), taken up to 1025 at a
  // time from the generator's shared state. Nothing happens for count 0. REQUIRES: out points to `count` identities.
  static void generate(Identity* out, std::size_t count) noexcept;

  // A fresh identity of version 6 (RFC 9562 section 5.6): the timestamp,
  // clock sequence and node of a version 1 key, the timestamp's most
  // significant bits first, so that keys of one clock sequence sort by time
  // in RfcOrder. It comes from the same generator as Identity(), with the
  // same promises: each timestamp goes to one key of the process, of
  // version 1 or of version 6.
  static Identity timeSorted() noexcept;

  // Copies 16 bytes from `key`. REQUIRES: key points to 16 bytes.
  constexpr explicit Identity(const unsigned char* key) noexcept : key_() { CopyKey(key, key_); }

  // The key of a zero-terminated text of exactly 22 characters (Base64 form)
  // or exactly 36 characters (hyphenated form); the null identity for any
  // other length, a text the conversion rejects, or a null pointer.
  explicit Identity(const char* text) noexcept;

  // A copy of the identity that `object->id()` returns. REQUIRES: object is
  // not null.
  explicit Identity(const Object* object);

  // Copying copies the 16 bytes; destruction does nothing.
  Identity(const Identity& other) = default;
  Identity& operator=(const Identity& other) = default;
  ~Identity() = default;

  // The identity of a text that need not be zero-terminated: 22 characters
  // the Base64 form, 36 the hyphenated form, read as `reading` says. Returns
  // nullopt for any other length, a text containing a zero character, or a
  // text the reading rejects, so that a rejected text stays apart from the
  // null key's texts. Lenient accepts exactly the texts Identity(const char*)
  // accepts and gives the same key. Reads nothing outside `text`. Inline:
  // an x86-64 unit answers for every length but the forms' two itself, and
  // for the hyphenated texts in the strict reading, one compiled for AVX-512
  // for the Base64 texts too (Quarn/internal/KeyText.h); it reads the
  // canonical texts, and the library reads what is left, each text once.
#if defined(QUARN_INTERNAL_INLINE_TEXT)
  QUARN_INTERNAL_TEXT_TAG
#else
  QUARN_INLINE_EXPORT
#endif
  static std::optional<Identity> parse(std::string_view text,
                                       TextReading reading = TextReading::Lenient) noexcept;

  // Every constexpr member works in constant expressions as at run time.
  // True when all 16 bytes are equal.
  constexpr bool operator==(const Identity& other) const noexcept {
    if (!ConstantEvaluated()) return std::memcmp(key_, other.key_, 16) == 0;
    return HighWord() == other.HighWord() && LowWord() == other.LowWord();
  }
  // True when any byte differs.
  constexpr bool operator!=(const Identity& other) const noexcept { return !(*this == other); }
  // True when this identity orders before `other`: at the first byte where
  // they differ, this one's is the smaller as an unsigned value.
  constexpr bool operator<(const Identity& other) const noexcept {
    // Two big-endian 64-bit words compare exactly as the 16 unsigned bytes.
    const std::uint64_t a = HighWord(), b = other.HighWord();
    if (a != b) return a < b;
    return LowWord() < other.LowWord();
  }
  // The rest of the order, from operator<.
  constexpr bool operator>(const Identity& other) const noexcept { return other < *this; }
  constexpr bool operator<=(const Identity& other) const noexcept { return !(other < *this); }
  constexpr bool operator>=(const Identity& other) const noexcept { return !(*this < other); }
#if defined(QUARN_INTERNAL_HAVE_THREE_WAY)
  // The same order as one comparison: less, equal or greater.
  constexpr std::strong_ordering operator<=>(const Identity& other) const noexcept {
    const std::uint64_t a = HighWord(), b = other.HighWord();
    if (a != b) return a <=> b;
    return LowWord() <=> other.LowWord();
  }
#endif

  // True when all 16 bytes are zero.
  constexpr bool isNull() const noexcept { return (HighWord() | LowWord()) == 0; }
  // True when all 16 bytes are 0xff.
  constexpr bool isMax() const noexcept { return (HighWord() & LowWord()) == ~std::uint64_t{0}; }

  // Copies the key into `key`.
  constexpr void key(unsigned char (&key)[16]) const noexcept { CopyKey(key_, key); }

  // The identity of a constant's text, in a constant expression or at run
  // time: fromRfcText reads the standard text as parseRfc does, fromText the
  // library's forms as parse(text, TextReading::Strict) does. A malformed
  // text makes a constant expression ill-formed, so it does not compile where
  // a constant is required; at run time it throws std::invalid_argument. The
  // literals "6ba7b810-9dad-11d1-80b4-00c04fd430c8"_rfc and "..."_quarn
  // (inline namespace Quarn::literals) read the same texts; in C++20 they are
  // consteval, so that a malformed literal never compiles. A unit that
  // catches the exception includes <stdexcept> itself.
  static constexpr Identity fromRfcText(std::string_view text);
  static constexpr Identity fromText(std::string_view text);

  // Writes the hyphenated form (KeyToString of the key).
#if defined(QUARN_INTERNAL_INLINE_TEXT)
  QUARN_INTERNAL_TEXT_TAG
#endif
  void string(char (&text)[37]) const noexcept { KeyToString(key_, text); }

  // Writes the Base64 form (KeyToBase64 of the key).
#if defined(QUARN_INTERNAL_INLINE_BASE64)
  QUARN_INTERNAL_TEXT_TAG
#endif
  void base64(char (&text)[23]) const noexcept { KeyToBase64(key_, text); }

  // The standard UUID bytes and text (RFC 9562), as uuid_parse, uuidgen,
  // Python's uuid.UUID(bytes=...) and database UUID columns hold them. The
  // key keeps the fields time_low, time_mid and time_hi_and_version least
  // significant byte first; the standard order has them most significant
  // byte first, and the remaining 8 bytes as they are. So the hyphenated
  // form above and the RFC text differ in their first 16 digits.

  // Writes the 16 bytes in the standard order.
  void rfcBytes(unsigned char (&bytes)[16]) const noexcept;
  // The identity of 16 bytes in the standard order. REQUIRES: bytes points to
  // 16 bytes.
  static Identity fromRfcBytes(const unsigned char* bytes) noexcept;
  // Writes the standard text: the hyphenated form of rfcBytes, lower case.
  void rfcString(char (&text)[37]) const noexcept;
  // Reads the standard text: exactly 36 characters, 32 hexadecimal digits of
  // either case with hyphens at 8, 13, 18 and 23; nullopt for anything else.
  // The same as parseRfc(text, TextReading::Strict).
  static std::optional<Identity> parseRfc(std::string_view text) noexcept;
  // Reads the standard text as `reading` says. Strict: as above. Lenient also
  // takes the forms Python's uuid.UUID and Boost's string_generator take:
  // the text in braces, "{...}"; after a "urn:uuid:" prefix in any case; and
  // 32 hexadecimal digits without hyphens, bare, in braces or after the
  // prefix. Nothing else: no white space, no other hyphens, no signs.
  static std::optional<Identity> parseRfc(std::string_view text, TextReading reading) noexcept;

  // The other kinds of identity, each in the standard layout of its version
  // (the fromRfcBytes of its RFC 9562 bytes, so that rfcString(), version()
  // and variant() report it), with the RFC's own variant. Default
  // construction stays the library's version 1 key.

  // The null identity (all zero). Takes nothing from the generator.
  QUARN_INLINE_EXPORT static constexpr Identity null() noexcept;
  // The identity of sixteen 0xff bytes, RFC 9562's Max UUID, which orders
  // after every other. (In parentheses against <windows.h>'s max macro.)
  static constexpr Identity(max)() noexcept;

  // A random key (version 4): 122 bits from a cryptographically secure
  // stream of the calling thread (ChaCha20 from libsodium, keyed from the
  // system's getrandom(2) and rekeyed by its own output at every 480 bytes;
  // on Windows BCryptGenRandom), drawn in blocks into a buffer of 480 bytes.
  // A child never uses its parent's key or buffered bytes, whether fork(),
  // _Fork() or a raw clone made it (the last two where the system wipes
  // pages marked for it in a child, Linux 4.14 and later), so no key of the
  // child equals one of the parent's. Throws std::system_error when the
  // system's random source fails; no key is made from a partial draw.
  // Any thread at any time, with no lock: each thread draws from its own
  // stream, and a child never waits on a thread its parent had inside.
  // Allocates nothing from the heap after the process's second call (see
  // timeOrdered for a thread's first). Not async-signal-safe: a signal
  // handler that calls it while its thread is inside random() or
  // timeOrdered() gets bytes straight from the system and corrupts
  // nothing, but one that interrupts a thread's first call may leave that
  // thread without a stream of its own.
  static Identity random();

  // A time-ordered key (version 7): the Unix time in milliseconds in the
  // first 48 bits; then a 16-bit counter (rand_a and the first four bits
  // after the variant) that restarts at zero with each new millisecond; then
  // 58 random bits from the calling thread's stream that random() draws
  // from.
  // Time and counter are one process-wide 64-bit value moved on by one
  // atomic step per key, so every key is greater in RfcOrder than every key
  // of this process made before it, on any thread. When the clock stands
  // still or goes back, the value keeps rising from the last one (the
  // millisecond field holds the last time); more than 65536 keys in one
  // millisecond carry into the millisecond field, which then runs ahead of
  // the clock until the clock catches up. At the field's last millisecond
  // (2^48 - 1, in the year 10889) the value saturates instead of wrapping:
  // from there on every key has that millisecond and the counter 65535 and
  // differs from the others only in its random bits, so keys no longer
  // rise. In a child the value goes on from its parent's, and the random
  // bits are the child's own.
  // Never fails and takes no lock. A thread's first call takes a slot of
  // 576 bytes for its stream from a process-wide pool (pages mapped 64
  // slots at a time, up to 4096 threads at once; a thread beyond draws from
  // the system) and allocates nothing from the heap, also in a library
  // loaded with dlopen, except that glibc's pthread_setspecific allocates 32
  // entries once per thread when the process already uses more than 32
  // pthread keys (should that fail, the thread draws from the system). Only
  // the process's second call may allocate, inside pthread_atfork and
  // libsodium's sodium_init. Should the system's random
  // source fail, the random bits come from a mix of the clock and the key's
  // time and counter: the keys still rise, but are no longer unguessable.
  // Not async-signal-safe, as random().
  static Identity timeOrdered() noexcept;

  // The name-based key of `name` in `nameSpace`: the hash of the namespace's
  // RFC bytes followed by the bytes of `name`, its first 16 bytes with the
  // version (5 for SHA-1, 3 for MD5) and variant set. The same arguments give
  // the same key everywhere (Python's uuid.uuid5 and uuid.uuid3 agree).
  // Any thread, in any child after fork; allocates nothing, opens nothing
  // and takes no lock. On Linux libmd computes the hash in this process, so
  // no system policy can refuse it (a FIPS-only crypto configuration has no
  // say) and it never throws; on Windows CNG computes it, and
  // std::system_error is thrown should CNG fail.
  static Identity fromName(const Identity& nameSpace, std::string_view name,
                           NameHash hash = NameHash::Sha1);

  // The four well-known namespaces of fromName: for domain names, URLs, ISO
  // object identifiers and X.500 distinguished names.
  QUARN_INLINE_EXPORT static constexpr Identity namespaceDns() noexcept;
  QUARN_INLINE_EXPORT static constexpr Identity namespaceUrl() noexcept;
  QUARN_INLINE_EXPORT static constexpr Identity namespaceOid() noexcept;
  QUARN_INLINE_EXPORT static constexpr Identity namespaceX500() noexcept;

  // A custom key (version 8): `bytes` in the standard order, with the
  // version (the high four bits of byte 6) and the RFC's variant (the high
  // two bits of byte 8) set over the caller's bits; the other 122 stay.
  static Identity custom(const unsigned char (&bytes)[16]) noexcept;

  // The version 6 form of a version 1 key (the same timestamp, most
  // significant bits first, so that such keys sort by time in RfcOrder; the
  // same clock sequence and node), and back. A key not of version 1 (below),
  // or not of version 6, comes back unchanged.
  Identity toTimeSorted() const noexcept;
  static Identity fromTimeSorted(const Identity& sorted) noexcept;

  // The key as integers of the standard order, first byte most significant
  // (Python's UUID.int, Rust's Uuid::as_u128); toU64Pair gives (high, low).
  constexpr std::pair<std::uint64_t, std::uint64_t> toU64Pair() const noexcept;
  static constexpr Identity fromU64Pair(std::uint64_t high, std::uint64_t low) noexcept;
#if defined(QUARN_INTERNAL_HAVE_INT128)
  constexpr Uint128 toU128() const noexcept;
  static constexpr Identity fromU128(Uint128 value) noexcept;
#endif

  // The fields of a key. A key "of version N" has the RFC's variant (2) and
  // version N; version() and variant() read any key.
  // The version: the high four bits of byte 7 (1 for generated keys).
  int version() const noexcept;
  // The variant, from the top bits of byte 8: 0 (0xx, NCS), 2 (10x, the
  // RFC's own, every generated key), 6 (110, Microsoft) or 7 (111, reserved).
  int variant() const noexcept;
  // The timestamp in 100-ns units since 1582-10-15 00:00:00 UTC, as the
  // key's version lays it out: the 60 bits of a key of version 1 or 6; the
  // Unix milliseconds of a key of version 7, converted (past 2^60 from the
  // year 5236 on). Any other key is read as version 1: the result then
  // means nothing.
  std::uint64_t timestamp() const noexcept;
  // The timestamp as a time point. Times outside what system_clock holds
  // (with nanosecond ticks, before 1677 or after 2262) give its min() or max().
  std::chrono::system_clock::time_point time() const;
  // The time of a key of version 1, 6 or 7, as time() gives it; nullopt for
  // any other key, and for a time outside what system_clock holds.
  std::optional<std::chrono::system_clock::time_point> timeOfKey() const;
  // The 14-bit clock sequence (of a key of version 1 or 6).
  std::uint16_t clockSequence() const noexcept;
  // Copies the 6-byte node identifier, key bytes 10 to 15.
  void node(unsigned char (&node)[6]) const noexcept;

 private:
  // The helpers of the constexpr members (Quarn/internal/IdentityInline.h).
  static constexpr bool ConstantEvaluated() noexcept;
  static constexpr void CopyKey(const unsigned char* from, unsigned char* to) noexcept;
  static constexpr std::uint64_t Word(const unsigned char* p, bool bigEndian) noexcept;
  constexpr std::uint64_t HighWord() const noexcept { return Word(key_, true); }
  constexpr std::uint64_t LowWord() const noexcept { return Word(key_ + 8, true); }
  static constexpr void SwapFieldOrder(const unsigned char* from, unsigned char* to) noexcept;
  static constexpr Identity FromRfcOrder(const unsigned char* bytes) noexcept;
  static constexpr Identity Filled(unsigned char byte) noexcept;
  static constexpr Identity Namespace(unsigned char last) noexcept;

  friend struct std::hash<Identity>;

  unsigned char key_[16];
};

namespace internal {
// Identity::parse of every text its inline part does not read.
QUARN_EXPORT std::optional<Identity> ParseIdentity(std::string_view text,
                                                   TextReading reading) noexcept;
// Writes the form of `id` that `form` names into `text`: 'b' the Base64
// form, 'r' the standard text (rfcString), anything else the hyphenated form;
// returns the number of characters (22 or 36). The library's, whatever the
// unit is compiled for: Quarn/Format.h's formatters call it.
QUARN_EXPORT int WriteIdentityForm(const Identity& id, char form, char (&text)[37]) noexcept;
}  // namespace internal

inline std::optional<Identity> Identity::parse(std::string_view text,
                                               TextReading reading) noexcept {
#if defined(QUARN_INTERNAL_INLINE_TEXT)
  // A text of neither form's length is a key in neither reading, and a
  // canonical one is a key in both. Where the unit reads a form itself, a
  // text of that form that is not canonical is no key to the strict reading:
  // the library reads only what the lenient reading may still take.
  const std::size_t length = text.size();
  if (length != 36 && length != 22) return std::nullopt;
  unsigned char key[16];
#if defined(QUARN_INTERNAL_INLINE_BASE64)
  constexpr bool judged = true;
  if (internal::inline_text::ReadCanonical(text.data(), length, key)) return Identity(key);
#else
  const bool judged = length == 36;
  if (internal::ReadCanonicalHyphenated<internal::inline_text::ReadDigits>(text.data(), length,
                                                                          key)) {
    return Identity(key);
  }
#endif
  if (judged && reading == TextReading::Strict) return std::nullopt;
#endif
  return internal::ParseIdentity(text, reading);
}


// Orders identities by their standard UUID bytes (rfcBytes) as unsigned
// values, first byte most significant: the order of uuid_compare, Python's
// uuid.UUID and database UUID columns, in which time-ordered keys sort by
// time (std::set<Identity, RfcOrder>). A strict weak order, stateless.
struct QUARN_EXPORT RfcOrder {
  bool operator()(const Identity& a, const Identity& b) const noexcept;
};

// Writes the hyphenated form, as a text that the stream's width and fill
// apply to. (A unit that writes includes <ostream> itself; this header
// declares std::ostream only.)
QUARN_EXPORT std::ostream& operator<<(std::ostream& out, const Identity& id);

}  // namespace Quarn

// std::hash<Identity>, so that std::unordered_set<Identity> and
// std::unordered_map<Identity, T> work as they are, and so do tables that
// index by any part of the hash (power-of-two sizes): every bit of the key
// reaches every bit of the hash. The same value on every platform with the
// same std::size_t; constexpr. Defined with the constexpr members and the
// literals:
#include "Quarn/internal/IdentityInline.h"

#endif  // QUARN_IDENTITIES_H_
