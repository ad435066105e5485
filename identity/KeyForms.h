// Private helpers of the key text forms.

#ifndef QUARN_IDENTITY_KEYFORMS_H_
#define QUARN_IDENTITY_KEYFORMS_H_

#include <cstddef>

// The hyphenated form and the Base64 reading have an SSE2 path wherever the compiler targets SSE2
// (every x86-64 build); -DQUARN_KEYFORMS_SCALAR keeps the portable path only.
// Both paths are compiled where SSE2 is available, so tests compare them.
#if defined(__SSE2__) && !defined(QUARN_KEYFORMS_SCALAR)
#define QUARN_KEYFORMS_SSE2 1
#endif

namespace Quarn {
namespace internal {

// Standard Base64 (RFC 4648 section 4) of `count` bytes into `out`, which
// holds `capacity` characters; writes a terminator. Returns the number of
// characters written without the terminator, or -1 when they do not fit.
int Base64Encode(const unsigned char* in, std::size_t count, char* out, std::size_t capacity);

// Decodes the zero-terminated Base64 text `in` into `out`, which holds
// `capacity` bytes: white space is skipped, "=" or "==" ends the data and may
// be followed by white space only, and the leftover bits of the last
// character must be zero. Returns the number of bytes, or -1 for a text it
// rejects or output that does not fit. Writes only the bytes the text gives,
// and the one after the last whole byte, which receives the leftover bits of
// an incomplete group (never past `capacity`).
int Base64Decode(const char* in, unsigned char* out, std::size_t capacity);

// Reads one two-character hexadecimal field exactly as sscanf's "%2hx" reads
// it in the C locale (leading white space skipped; an optional sign; an
// optional "0x" that counts toward the width; at most two characters from the
// first non-space one). Returns false when nothing converts; otherwise stores
// the low 8 bits of the converted 16-bit value in `byte`.
bool ReadHexField(const char* text, unsigned char& byte);

// The two paths of the hyphenated form. KeyToString* write the 36
// characters and a terminator. KeyDigits* read 32 characters (the digits of
// a hyphenated text without its hyphens) as 16 bytes, two digits of either
// case per byte; they return false, with `bytes` unspecified, when any
// character is not a hexadecimal digit.
// GatherDigits copies the 32 digit positions of a 36-character text.
// KeyTextVector reads the digits of a 36-character text in place.
void KeyToStringScalar(const unsigned char* key, char (&text)[37]);
void GatherDigits(const unsigned char* text, unsigned char (&digits)[32]);
bool KeyDigitsScalar(const unsigned char* digits, unsigned char (&bytes)[16]);
#if defined(QUARN_KEYFORMS_SSE2)
void KeyToStringVector(const unsigned char* key, char (&text)[37]);
bool KeyDigitsVector(const unsigned char* digits, unsigned char (&bytes)[16]);
bool KeyTextVector(const unsigned char* text, unsigned char (&bytes)[16]);
#endif

// The two paths of the Base64 form's common reading: 22 characters that are
// all in the alphabet. They return 1 with `key` written when the last
// character's four low bits are zero, 0 when they are not, and -1 when any
// character is outside the alphabet; `key` is untouched unless they return 1.
int Base64TextScalar(const unsigned char* text, unsigned char (&key)[16]);
// The portable writing of the Base64 form.
void KeyToBase64Scalar(const unsigned char* key, char (&text)[23]);
#if defined(QUARN_KEYFORMS_SSE2)
int Base64TextVector(const unsigned char* text, unsigned char (&key)[16]);
// The same with SSSE3 byte shuffles, for processors that have them
// (HasSsse3 says so; it asks the processor once).
bool HasSsse3();
// Test seam: whether the public functions take the SSSE3 paths (never where
// the processor lacks them). Not for concurrent use with the key forms.
void UseSsse3ForTesting(bool use);
int Base64TextSsse3(const unsigned char* text, unsigned char (&key)[16]);
void KeyToStringSsse3(const unsigned char* key, char (&text)[37]);
void KeyToBase64Ssse3(const unsigned char* key, char (&text)[23]);
#endif

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_IDENTITY_KEYFORMS_H_
