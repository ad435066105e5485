// Compiled for AVX-512 BW, VL and VBMI (identity/CMakeLists.txt compiles it so): the public
// functions below are the inline ones such a unit gets.

#include "testing/InlineTextForms.h"

#if !defined(QUARN_INTERNAL_INLINE_TEXT_AVX512)
#error "InlineTextForms.cpp must be compiled for AVX-512 BW, VL and VBMI"
#endif

namespace quarn_test {

void InlineKeyToString(const unsigned char* key, char (&text)[37]) {
  Quarn::KeyToString(key, text);
}

void InlineKeyToBase64(const unsigned char* key, char (&text)[23]) {
  Quarn::KeyToBase64(key, text);
}

std::optional<Quarn::Identity> InlineParse(std::string_view text, Quarn::TextReading reading) {
  return Quarn::Identity::parse(text, reading);
}

}  // namespace quarn_test
