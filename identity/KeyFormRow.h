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
// with the contracts of KeyFormFunctions and PlainReadings (KeyForms.h). An
// implementation that has no faster way for an operation derives from one
// that has, and takes that one's. Its file then defines its row:
//   extern const KeyFormImplementation kAvx2Row =
//       KeyFormRow<avx2::Operations>::Make("avx2", CpuHasAvx2);
// and the list of rows (KeyFormsRows.cpp) names it.

#ifndef QUARN_IDENTITY_KEYFORMROW_H_
#define QUARN_IDENTITY_KEYFORMROW_H_

#include <cstddef>
#include <cstring>  // std::memchr, strnlen

#include "identity/KeyForms.h"

namespace Quarn {
namespace internal {

// The `supported` of a row that every processor of its build runs.
inline bool RunsEverywhere() { return true; }

template <class Operations>
struct KeyFormRow {
  static TextRead ReadHyphenated(const char* text, std::size_t length,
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

  static TextRead ReadBase64(const char* text, std::size_t length,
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

  static bool ReadTerminatedHyphenated(const char* text, unsigned char (&key)[16]) noexcept {
    return ReadHyphenated(text, kToTerminator, key) != TextRead::kRejected;
  }

  static bool ReadTerminatedBase64(const char* text, unsigned char (&key)[16]) noexcept {
    return ReadBase64(text, kToTerminator, key) != TextRead::kRejected;
  }

  // The row of `name`, run where `supported()`.
  static constexpr KeyFormImplementation Make(const char* name, bool (*supported)()) {
    return {name,
            supported,
            {Operations::WriteHyphenated, ReadHyphenated, ReadTerminatedHyphenated,
             Operations::WriteBase64, ReadBase64, ReadTerminatedBase64},
            {Operations::PlainHyphenated, Operations::PlainBase64}};
  }

 private:
  static const unsigned char* Bytes(const char* text) {
    return reinterpret_cast<const unsigned char*>(text);
  }

  // Whether a text of `length` characters (kToTerminator: zero-terminated)
  // holds at least the `form`'s length; a zero-terminated one is measured
  // only that far, once.
  static bool HoldsForm(const char* text, std::size_t length, std::size_t form) {
    return length != kToTerminator ? length >= form : strnlen(text, form) == form;
  }

  // Hyphens at 8, 13, 18 and 23. REQUIRES: 24 readable characters at `text`.
  static bool HasHyphens(const char* text) {
    return ((text[8] ^ '-') | (text[13] ^ '-') | (text[18] ^ '-') | (text[23] ^ '-')) == 0;
  }

  // A zero character at 8, 13, 18 or 23, which the direct reading does not
  // read.
  static bool ZeroWhereHyphensStand(const char* text) {
    return text[8] == '\0' || text[13] == '\0' || text[18] == '\0' || text[23] == '\0';
  }
};

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_IDENTITY_KEYFORMROW_H_
