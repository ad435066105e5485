// The public text forms as a unit compiled for AVX-512's byte instructions
// inlines them (InlineTextForms.cpp is compiled so, where the compiler can),
// for the tests to run beside the library's own. Defined only where
// QUARN_TEST_INLINE_TEXT is; call only where InlineTextFormsRun().

#ifndef QUARN_TESTING_INLINETEXTFORMS_H_
#define QUARN_TESTING_INLINETEXTFORMS_H_

#include <optional>
#include <string_view>

#include <Quarn/Identities.h>

namespace quarn_test {

#if defined(QUARN_TEST_INLINE_TEXT)
// Whether this processor runs the inline forms.
inline bool InlineTextFormsRun() {
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512vbmi");
}

void InlineKeyToString(const unsigned char* key, char (&text)[37]);
void InlineKeyToBase64(const unsigned char* key, char (&text)[23]);
std::optional<Quarn::Identity> InlineParse(std::string_view text, Quarn::TextReading reading);
#endif

}  // namespace quarn_test

#endif  // QUARN_TESTING_INLINETEXTFORMS_H_
