// The one template that makes a row of the key forms' table from an
// implementation's own operations: the whole readings, the terminated
// readings and the row itself are the same for every implementation, around
// its direct readings.
//
// An implementation is a struct of four static functions (a row file's
// `Operations`), each compiled for its instruction set:
//   static void WriteHyphenated(const unsigned char* key, char (&text)[37]) noexcept;
//   static void WriteBase64(const unsigned char* key, char (&text)[23]) noexcept;
//   static PlainReading PlainHyphenated(const unsigned char* text,
//                                       unsigned char (&key)[16]) noexcept;
//   static PlainReading PlainBase64(const unsigned char* text,
//                                   unsigned char (&key)[16]) noexcept;
// with the contracts of KeyFormFunctions and PlainReadings (KeyForms.h); the
// direct readings inline, so that each compiles into the readings around it.
// An implementation that has no faster way for an operation derives from one
// that has, and takes that one's (KeyFormsSse2.h holds those the x86 rows
// share). Its file then defines its row, the readings compiled for its
// instruction set:
//   QUARN_KEY_FORM_ROW(kAvx2Row, "avx2", CpuHasAvx2, avx2::Operations, QUARN_TARGET_AVX2);
// and the list of rows (KeyFormsRows.cpp) names it.

#ifndef QUARN_IDENTITY_KEYFORMROW_H_
#define QUARN_IDENTITY_KEYFORMROW_H_

#include <cstddef>
#include <cstring>  // std::memchr, strnlen

#include "Quarn/internal/KeyTextCommon.h"  // HasHyphens
#include "identity/KeyForms.h"
#include "platform/Config.h"  // QUARN_ALWAYS_INLINE

namespace Quarn {
namespace internal {

// The `supported` of a row that every processor of its build runs.
inline bool RunsEverywhere() { return true; }

// The readings, always inlined into the row's own functions (below).
template <class Operations>
struct KeyFormRow {
  QUARN_ALWAYS_INLINE static TextRead ReadHyphenated(const char* text, std::size_t length,
                                 unsigned char (&key)[16]) noexcept {
    if (!HoldsForm(text, length, 36)) return TextRead::kRejected;
    const PlainReading direct = Operations::PlainHyphenated(Bytes(text), key);
    if (direct == PlainReading::kKey) {
      if (length == 36 && HasHyphens(text)) return TextRead::kCanonicalKey;
      // A zero character is no character of a text of known length.
      return length != kToTerminator && ZeroWhereHyphensStand(text) ? TextRead::kRejected
                                                                    : TextRead::kKey;
    }
    // Anything unusual: field by field, storing each byte as it converts.
    if (length != kToTerminator && std::memchr(text, '\0', 36) != nullptr) {
      return TextRead::kRejected;
    }
    return ReadHexFields(text, length, key) ? TextRead::kKey : TextRead::kRejected;
  }

  QUARN_ALWAYS_INLINE static TextRead ReadBase64(const char* text, std::size_t length,
                             unsigned char (&key)[16]) noexcept {
    if (!HoldsForm(text, length, 22)) return TextRead::kRejected;
    const PlainReading direct = Operations::PlainBase64(Bytes(text), key);
    if (direct == PlainReading::kKey) {
      return length == 22 ? TextRead::kCanonicalKey : TextRead::kKey;
    }
    if (direct == PlainReading::kRejected) return TextRead::kRejected;
    // White space, '=', zero or foreign bytes among the 22: the general
    // decoding, which rejects a zero.
    return ReadBase64Decoded(text, key) ? TextRead::kKey : TextRead::kRejected;
  }

 private:
  QUARN_ALWAYS_INLINE static const unsigned char* Bytes(const char* text) {
    return reinterpret_cast<const unsigned char*>(text);
  }

  // Whether a text of `length` characters (kToTerminator: zero-terminated)
  // holds at least the `form`'s length; a zero-terminated one is measured
  // only that far, once.
  QUARN_ALWAYS_INLINE static bool HoldsForm(const char* text, std::size_t length, std::size_t form) {
    return length != kToTerminator ? length >= form : strnlen(text, form) == form;
  }

  // A zero character at 8, 13, 18 or 23, which the direct reading does not
  // read.
  QUARN_ALWAYS_INLINE static bool ZeroWhereHyphensStand(const char* text) {
    return text[8] == '\0' || text[13] == '\0' || text[18] == '\0' || text[23] == '\0';
  }
};

// Defines `row`, the row `name` of `Operations`, run where `supported()`: its
// readings are functions of their own compiled with `target` (the mark of
// the instruction set, empty for none), into which the direct readings
// inline.
#define QUARN_KEY_FORM_ROW(row, name, supported, Operations, target)                        \
  namespace {                                                                                \
  struct row##Readings {                                                                     \
    target static TextRead Hyphenated(const char* text, std::size_t length,                  \
                                      unsigned char (&key)[16]) noexcept {                   \
      return KeyFormRow<Operations>::ReadHyphenated(text, length, key);                      \
    }                                                                                        \
    target static bool TerminatedHyphenated(const char* text,                                \
                                            unsigned char (&key)[16]) noexcept {             \
      return KeyFormRow<Operations>::ReadHyphenated(text, kToTerminator, key) !=             \
             TextRead::kRejected;                                                            \
    }                                                                                        \
    target static TextRead Base64(const char* text, std::size_t length,                      \
                                  unsigned char (&key)[16]) noexcept {                       \
      return KeyFormRow<Operations>::ReadBase64(text, length, key);                          \
    }                                                                                        \
    target static bool TerminatedBase64(const char* text, unsigned char (&key)[16]) noexcept { \
      return KeyFormRow<Operations>::ReadBase64(text, kToTerminator, key) !=                 \
             TextRead::kRejected;                                                            \
    }                                                                                        \
  };                                                                                         \
  }                                                                                          \
  extern const KeyFormImplementation row = {                                                 \
      name,                                                                                  \
      supported,                                                                             \
      {Operations::WriteHyphenated, row##Readings::Hyphenated,                               \
       row##Readings::TerminatedHyphenated, Operations::WriteBase64, row##Readings::Base64,  \
       row##Readings::TerminatedBase64},                                                     \
      {Operations::PlainHyphenated, Operations::PlainBase64}}

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_IDENTITY_KEYFORMROW_H_
