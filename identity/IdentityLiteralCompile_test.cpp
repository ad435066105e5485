// Built, not run: the compile-fail table of identity/CMakeLists.txt compiles
// this unit once per case, QUARN_LITERAL_CASE choosing the case. Case 0 is
// well-formed and must compile; every other one is a malformed constant and
// must not, the compiler naming the function that rejects a malformed text
// (internal::RejectMalformedText), which no constant expression may call.

#include <Quarn/Identities.h>

using namespace Quarn::literals;

#if QUARN_LITERAL_CASE == 0
constexpr Quarn::Identity kIds[] = {"6ba7b810-9dad-11d1-80b4-00c04fd430c8"_rfc,
                                    "6BA7B810-9DAD-11D1-80B4-00C04FD430C8"_rfc,
                                    "00010203-0405-0607-0809-0a0b0c0d0e0f"_quarn,
                                    "AwIBAAcGBQQLCgkIDw4NDA"_quarn,
                                    Quarn::Identity::fromRfcText("6ba7b810-9dad-11d1-80b4-00c04fd430c8")};
static_assert(kIds[0] == kIds[1] && kIds[2] == kIds[3] && kIds[0] == kIds[4]);
Quarn::Identity atRunTime = "6ba7b810-9dad-11d1-80b4-00c04fd430c8"_rfc;
#elif QUARN_LITERAL_CASE == 1  // 35 characters
Quarn::Identity id = "6ba7b810-9dad-11d1-80b4-00c04fd430c"_rfc;
#elif QUARN_LITERAL_CASE == 2  // 37 characters
Quarn::Identity id = "6ba7b810-9dad-11d1-80b4-00c04fd430c88"_rfc;
#elif QUARN_LITERAL_CASE == 3  // a digit that is not hexadecimal
Quarn::Identity id = "6ba7b810-9dad-11d1-80b4-00c04fd430g8"_rfc;
#elif QUARN_LITERAL_CASE == 4  // a hyphen one place late
Quarn::Identity id = "6ba7b8109-dad-11d1-80b4-00c04fd430c8"_rfc;
#elif QUARN_LITERAL_CASE == 5  // no hyphens
Quarn::Identity id = "6ba7b8109dad11d180b400c04fd430c8"_rfc;
#elif QUARN_LITERAL_CASE == 6  // the library's form: a digit that is not hexadecimal
Quarn::Identity id = "00010203-0405-0607-0809-0a0b0c0d0e0z"_quarn;
#elif QUARN_LITERAL_CASE == 7  // Base64: the last character's low bits set
Quarn::Identity id = "AwIBAAcGBQQLCgkIDw4NDB"_quarn;
#elif QUARN_LITERAL_CASE == 8  // Base64: 21 characters
Quarn::Identity id = "AwIBAAcGBQQLCgkIDw4ND"_quarn;
#elif QUARN_LITERAL_CASE == 9  // Base64: a character outside the alphabet
Quarn::Identity id = "AwIBAAcGBQQLCgkIDw4N-A"_quarn;
#elif QUARN_LITERAL_CASE == 10  // a malformed text where a constant is required, any standard
constexpr Quarn::Identity id = Quarn::Identity::fromRfcText("6ba7b810-9dad-11d1-80b4-00c04fd430c");
#endif
