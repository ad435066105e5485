// The text work of the quarn-id command: reading an identity in any of its
// forms, writing its forms, and the civil dates of timestamps. The fields of
// a key come from the library (Identity::timestamp() and the others). Kept
// apart from the command's main so that unit tests reach it.

#ifndef QUARN_TOOLS_IDTEXT_H_
#define QUARN_TOOLS_IDTEXT_H_

#include <chrono>
#include <cstddef>
#include <cstdint>

#include <Quarn/Identities.h>

namespace quarn_id {

// Which forms a line of output holds: kRfc is the standard UUID text
// (Identity::rfcString).
enum class Form { kString, kBase64, kInts, kAll, kRfc };

// Reads a count for --count: decimal digits only, within 0 .. 10^15. False
// for anything else, `count` unchanged.
bool ParseCount(const char* text, unsigned long long& count);

// Reads a --format argument: string, base64, ints, all or rfc. False for
// anything else, `form` unchanged.
bool ParseForm(const char* text, Form& form);

// How ParseKey reads texts other than the integer form.
struct Reading {
  // Only the canonical texts (Quarn::TextReading::Strict).
  bool strict = false;
  // Texts other than the Base64 form are the standard UUID text
  // (Identity::parseRfc; leniently, also in braces, after "urn:uuid:" or as
  // 32 digits) rather than the library's hyphenated form.
  bool rfc = false;
};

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

// The longest text read, as an argument or as a line of standard input
// (without its newline and a carriage return before it): room for the
// integer form with leading zeros, far beyond every other form.
constexpr std::size_t kMaxTextLength = 128;

// Reads an identity of at most kMaxTextLength characters from the `length`
// characters at `text` (no terminator needed). A text that holds a comma is
// read as the four-integer form; any
// other with Identity::parse (22 characters Base64, 36 hyphenated) as
// `reading` says, leniently by default, as the library's text constructor
// reads it. Returns false, `key` unchanged, for a text that none of them
// accepts, so that the texts of the null key stay apart from rejected ones.
bool ParseKey(const char* text, std::size_t length, unsigned char (&key)[16],
              Reading reading = Reading());

// The form a text was read in.
enum class ReadForm { kString, kRfc, kBase64, kInts };

// How ReadText reads a hyphenated text: as the library's form, as the RFC
// text, or (kEither) as whichever of them its bits say it is.
enum class From { kEither, kString, kRfc };

// The keys a text reads as: none (rejected), one, or two when it reads
// validly both ways (the library's form first, then the RFC text).
struct Readings {
  int count = 0;
  unsigned char keys[2][16];
  ReadForm forms[2];
};

// Reads a text as ParseKey does, with `from` for the hyphenated texts
// (ParseKey's reading is From::kRfc or From::kString). kEither takes a text
// that both forms read as the library's form when that reading could be one
// of the library's own keys (version 1, the RFC variant, and a time from
// 1970 to a day past `now`: the library's keys come from a clock), as the
// RFC text when that reading has the RFC variant and a version of the RFC
// (1 to 8), as both when both are so, and as the library's form when
// neither is; a text that only one of them reads (braces, "urn:uuid:", 32
// digits) as that one.
Readings ReadText(const char* text, std::size_t length, bool strict, From from,
                  std::chrono::system_clock::time_point now);

// Writes the chosen forms of `key` and a newline at `out`, which has room for
// kMaxFormsLine characters; kAll writes hyphenated, Base64 and integers
// separated by single spaces. Returns the end of what was written (no
// terminator).
char* WriteForms(const unsigned char* key, Form form, char* out);

// The four-integer form of `key`, "i0,i1,i2,i3" in decimal, at `out` (room
// for kIntsMaxLength characters). Returns the end (no terminator).
char* WriteInts(const unsigned char* key, char* out);

// The civil (proleptic Gregorian) date of a day counted from 1970-01-01.
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day);

// Writes the instant `timestamp`, in 100-ns units since 1582-10-15 00:00:00
// UTC, in ISO 8601: "YYYY-MM-DDTHH:MM:SS.fffffffZ" with `decimals` places of
// the second (0 to 7; none and no point for 0), and a terminator. A year past
// 9999 is written in the expanded form, a sign and five digits
// ("+10889-08-02T05:31:50.655Z"); every 64-bit timestamp (up to the year
// 60038) fits, in at most kMaxIsoTimestamp characters.
constexpr std::size_t kMaxIsoTimestamp = 30;
void FormatIsoTimestamp(std::uint64_t timestamp, int decimals, char (&out)[40]);

}  // namespace quarn_id

#endif  // QUARN_TOOLS_IDTEXT_H_
