// The text work of the quarn-id command: reading an identity in any of its
// three forms, writing its forms, and decoding the fields of a generated key.
// Kept apart from the command's main so that unit tests reach it.

#ifndef QUARN_TOOLS_IDTEXT_H_
#define QUARN_TOOLS_IDTEXT_H_

#include <cstddef>
#include <cstdint>

namespace quarn_id {

// Which forms a line of output holds.
enum class Form { kString, kBase64, kInts, kAll };

// The longest text of each form, and the longest line WriteForms writes.
constexpr std::size_t kStringLength = 36;
constexpr std::size_t kBase64Length = 22;
constexpr std::size_t kIntsMaxLength = 4 * 11 + 3;  // "-2147483648" four times, three commas
constexpr std::size_t kMaxFormsLine = kStringLength + 1 + kBase64Length + 1 + kIntsMaxLength + 1;

// Reads the four-integer form "i0,i1,i2,i3" from the `length` characters at
// `text`: exactly four decimal integers, each an optional sign and at least
// one digit with a value in the range of a 32-bit int, separated by single
// commas, nothing else (no white space). Returns false, `ints` unchanged, for
// anything else.
bool ParseInts(const char* text, std::size_t length, int (&ints)[4]);

// Reads an identity from the `length` characters at `text` (no terminator
// needed). A text that holds a comma is read as the four-integer form; any
// other is read as the library's text constructor reads it: 22 characters
// with KeyFromBase64, 36 with KeyFromString. Returns false, `key` unchanged,
// for a text that none of them accepts, so that the texts of the null key
// stay apart from rejected ones.
bool ParseKey(const char* text, std::size_t length, unsigned char (&key)[16]);

// Writes the chosen forms of `key` and a newline at `out`, which has room for
// kMaxFormsLine characters; kAll writes hyphenated, Base64 and integers
// separated by single spaces. Returns the end of what was written (no
// terminator).
char* WriteForms(const unsigned char* key, Form form, char* out);

// The four-integer form of `key`, "i0,i1,i2,i3" in decimal, at `out` (room
// for kIntsMaxLength characters). Returns the end (no terminator).
char* WriteInts(const unsigned char* key, char* out);

// The fields of a key read with the layout of generated keys.
struct KeyFields {
  std::uint64_t timestamp;   // 60 bits: 100-ns units since 1582-10-15 00:00 UTC
  unsigned clockSequence;    // 14 bits
  unsigned char node[6];     // key bytes 10-15
  unsigned version;          // high nibble of byte 7; 1 for generated keys
  unsigned variant;          // top two bits of byte 8; 2 (binary 10) for generated keys
};

// Splits `key` into the fields of the generated-key layout: bytes 0-3 hold
// timestamp bits 0-31, bytes 4-5 bits 32-47 and bytes 6-7 a 16-bit value
// with bits 48-59 in its low 12 bits and the version in its high 4 bits, all
// least significant byte first; byte 8 holds the variant in its top two bits
// and clock-sequence bits 8-13, byte 9 clock-sequence bits 0-7; bytes 10-15
// the node.
KeyFields DecodeKey(const unsigned char* key);

// The civil (proleptic Gregorian) date of a day counted from 1970-01-01.
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day);

// Writes "YYYY-MM-DD HH:MM:SS.fffffff UTC" for a timestamp of 100-ns units
// since 1582-10-15 00:00:00 UTC, all seven decimal places, and a terminator.
// Every 60-bit timestamp (up to the year 5236) fits; `out` has room for
// kTimestampLength + 1 characters.
constexpr std::size_t kTimestampLength = 31;
void FormatTimestamp(std::uint64_t timestamp, char (&out)[40]);

}  // namespace quarn_id

#endif  // QUARN_TOOLS_IDTEXT_H_
