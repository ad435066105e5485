// The inside of the key text forms: one row per implementation (the portable
// one and one per instruction set) of the four operations, write and read
// each of the hyphenated and Base64 forms; the table of rows the public
// functions choose from; and the general readings that take over when a text
// is not plain.
//
// Files: KeyForms.cpp the public functions and the choice of row;
// KeyFormRow.h the template that makes a row from an implementation's
// operations; KeyFormsRows.cpp the list of rows; KeyFormsHyphenated.cpp and
// KeyFormsBase64.cpp the portable implementation; KeyFormsGeneral.cpp the
// general readings; KeyFormsSse2.cpp, KeyFormsSsse3.cpp, KeyFormsAvx2.cpp,
// KeyFormsAvx512.cpp and KeyFormsNeon.cpp one instruction set each
// (KeyFormsSse2.h what the x86 ones share); KeyFormsCommon.h the lookup
// tables and the Base64 form's word layout.
//
// Adding an implementation: one file that defines its operations and its
// row (KeyFormRow.h), and one line in the list (KeyFormsRows.cpp). The tests
// run every row, and say which ones this processor lacks.

#ifndef QUARN_IDENTITY_KEYFORMS_H_
#define QUARN_IDENTITY_KEYFORMS_H_

#include <atomic>
#include <cstddef>

#include "platform/Config.h"

namespace Quarn {
namespace internal {

// What the direct reading of a plain text found.
enum class PlainReading {
  kKey,       // the text is plain and gives a key, written to `key`
  kRejected,  // the text is plain and no key's form: `key` untouched
  kUnusual,   // the text holds what the direct reading leaves to the general
              // one (anything but the plain characters): `key` untouched
};

// What a whole reading of a text found.
enum class TextRead {
  kRejected,      // no key: `key` as the public reading leaves it
  kKey,           // a key, written to `key`, from a text that is not canonical
  kCanonicalKey,  // a key, written to `key`, from exactly the canonical form:
                  // 36 characters of 32 hexadecimal digits (either case) with
                  // hyphens at 8, 13, 18 and 23, or 22 characters of the Base64
                  // alphabet, the last one of A, Q, g, w
};

// The length to pass for a zero-terminated text whose length is not
// measured: reading stops at its terminator.
inline constexpr std::size_t kToTerminator = static_cast<std::size_t>(-1);

// The four operations of one implementation (made by KeyFormRow.h). The writings have the contract
// of the public function of the same form (Quarn/Identities.h). The readings
// take the text with its length, kToTerminator for a zero-terminated text
// whose length they measure (only as far as the form's length), and give
// what KeyFromString and KeyFromBase64 give for the same characters, and
// whether the text was canonical:
//   readHyphenated: a text shorter than 36 characters is rejected with `key`
//     untouched. The general reading of a text that is not plain reads on
//     past the 36th character (as sscanf skips white space) up to `length`
//     characters or a zero character, whichever comes first. A rejection
//     leaves the bytes of the fields before the one that failed stored and
//     the rest of `key` untouched.
//   readBase64: a text shorter than 22 characters is rejected; reads exactly
//     22. A zero character among them rejects the text. A rejection leaves
//     `key` untouched.
// A zero character among the form's characters of a text of known length
// rejects it: the one reading gives the answer of Identity::parse, which
// takes no text with a zero inside. kCanonicalKey needs `length` to be
// exactly the form's length. Nothing is read past `length` characters or the
// terminator.
// The terminated readings are the readings of a zero-terminated text with
// the public functions' results: the same as the reading with kToTerminator,
// compiled with it so that the public functions hand over to them whole.
struct KeyFormFunctions {
  void (*writeHyphenated)(const unsigned char* key, char (&text)[37]) noexcept;
  TextRead (*readHyphenated)(const char* text, std::size_t length,
                             unsigned char (&key)[16]) noexcept;
  bool (*readTerminatedHyphenated)(const char* text, unsigned char (&key)[16]) noexcept;
  void (*writeBase64)(const unsigned char* key, char (&text)[23]) noexcept;
  TextRead (*readBase64)(const char* text, std::size_t length, unsigned char (&key)[16]) noexcept;
  bool (*readTerminatedBase64)(const char* text, unsigned char (&key)[16]) noexcept;
};

// The direct readings the two reading operations start with; each
// implementation's own, so that tests can try every character on them.
struct PlainReadings {
  // Reads a hyphenated text whose 32 digit positions (kHexFieldAt) all hold
  // hexadecimal digits of either case: kKey, or kUnusual when any does not.
  // The characters where the hyphens stand are not read.
  // REQUIRES: 36 readable characters at `text`.
  PlainReading (*hyphenated)(const unsigned char* text, unsigned char (&key)[16]) noexcept;
  // Reads 22 characters of the Base64 alphabet: kKey; kRejected when the last
  // one's four low bits are not zero; kUnusual when any character is outside
  // the alphabet. REQUIRES: 22 readable characters at `text`.
  PlainReading (*base64)(const unsigned char* text, unsigned char (&key)[16]) noexcept;
};

struct KeyFormImplementation {
  const char* name;     // its name in the tests and the benchmark
  bool (*supported)();  // whether this processor runs it
  KeyFormFunctions functions;
  PlainReadings plain;
};

// Every implementation this build holds, the portable one first and each
// next one faster; the public functions use the last one that the processor
// supports, chosen at the first call of any of them (ActiveKeyForms).
extern const KeyFormImplementation* const kKeyFormImplementations[];
extern const std::size_t kKeyFormImplementationCount;

// The row the public functions use. It starts as a row that chooses
// (constant initialisation, so that loading the library runs nothing): each
// of its functions stores the last supported row here and hands over to it.
// Any thread may make the choice, and every thread makes the same one, so
// it takes no lock and cannot be left half made; after it the row never
// changes. Relaxed: the rows are constant data.
extern std::atomic<const KeyFormImplementation*> activeKeyForms;
// The chosen row, choosing it now if no call has yet.
const KeyFormImplementation& ActiveKeyForms() noexcept;

// The one reading of a key text of known length, on the row activeKeyForms
// names: 22 characters the Base64 form, 36 the hyphenated form, each read as
// KeyFromBase64 and KeyFromString read it with nothing read past `length`
// characters; kRejected for any other length and for a text with a zero
// character among its characters.
inline TextRead ReadKeyText(const char* text, std::size_t length, unsigned char (&key)[16]) noexcept {
  const KeyFormImplementation* const row = activeKeyForms.load(std::memory_order_relaxed);
  if (length == 36) return row->functions.readHyphenated(text, 36, key);
  if (length == 22) return row->functions.readBase64(text, 22, key);
  return TextRead::kRejected;
}

// The general reading of the hyphenated form: every field converted in turn
// by ReadHexField, each byte stored as it converts; false at the first field
// that converts nothing, the bytes before it stored and the rest untouched.
// The text ends after `length` characters or at a zero character.
// REQUIRES: length >= 36 (or kToTerminator), 36 readable characters at `text`.
bool ReadHexFields(const char* text, std::size_t length, unsigned char (&key)[16]) noexcept;

// Reads one two-character hexadecimal field exactly as sscanf's "%2hx" reads
// it in the C locale (leading white space skipped; an optional sign; an
// optional "0x" that counts toward the width; at most two characters from the
// first non-space one) from a text that ends after `length` characters or at
// a zero character. Returns false when nothing converts; otherwise stores the
// low 8 bits of the converted 16-bit value in `byte`.
bool ReadHexField(const char* text, std::size_t length, unsigned char& byte) noexcept;

// The general reading of the Base64 form: the first 22 characters of `text`
// followed by "==", through Base64Decode into 17 zeroed bytes, stored with
// each group of four reversed; false, with `key` untouched, for a zero
// character among the 22 and for what Base64Decode rejects.
// REQUIRES: 22 readable characters at `text`.
bool ReadBase64Decoded(const char* text, unsigned char (&key)[16]) noexcept;

// Decodes the zero-terminated Base64 text `in` into `out`, which holds
// `capacity` bytes: white space is skipped, "=" or "==" ends the data and may
// be followed by white space only, and the leftover bits of the last
// character must be zero. Returns the number of bytes, or -1 for a text it
// rejects or output that does not fit. Writes only the bytes the text gives,
// and the one after the last whole byte, which receives the leftover bits of
// an incomplete group (never past `capacity`).
int Base64Decode(const char* in, unsigned char* out, std::size_t capacity) noexcept;

// The portable implementation, in plain C++ (KeyFormsHyphenated.cpp and
// KeyFormsBase64.cpp, whose row KeyFormsBase64.cpp defines; the general
// readings above in KeyFormsGeneral.cpp). Others take operations from it.
namespace portable {
struct Operations {
  static void WriteHyphenated(const unsigned char* key, char (&text)[37]) noexcept;
  static void WriteBase64(const unsigned char* key, char (&text)[23]) noexcept;
  static PlainReading PlainHyphenated(const unsigned char* text, unsigned char (&key)[16]) noexcept;
  static PlainReading PlainBase64(const unsigned char* text, unsigned char (&key)[16]) noexcept;
};
}  // namespace portable

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_IDENTITY_KEYFORMS_H_
