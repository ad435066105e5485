// The public text functions as one kind of unit compiles them:
// QUARN_TEST_TEXT_FORMS names the kind (Library, Sse2, Avx2 or Avx512), and
// identity/CMakeLists.txt compiles this file once for each with its flags
// (-DQUARN_PORTABLE_ONLY, none, AVX2's, AVX-512's).

#include "testing/InlineTextForms.h"

#define QUARN_TEST_JOIN_(a, b) a##b
#define QUARN_TEST_JOIN(a, b) QUARN_TEST_JOIN_(a, b)
#define QUARN_TEST_NAME_(a) #a
#define QUARN_TEST_NAME(a) QUARN_TEST_NAME_(a)

namespace quarn_test {
namespace {

// Whether the unit holds the inline forms it was compiled for, and whether
// this processor runs them.
#define QUARN_TEST_KIND_Library 1
#define QUARN_TEST_KIND_Sse2 2
#define QUARN_TEST_KIND_Avx2 3
#define QUARN_TEST_KIND_Avx512 4
#define QUARN_TEST_KIND QUARN_TEST_JOIN(QUARN_TEST_KIND_, QUARN_TEST_TEXT_FORMS)
#if QUARN_TEST_KIND == 1
#if defined(QUARN_INTERNAL_INLINE_TEXT)
#error "the library's forms need a unit without inline forms (QUARN_PORTABLE_ONLY)"
#endif
bool Runs() { return true; }
#elif QUARN_TEST_KIND == 2
#if !defined(QUARN_INTERNAL_INLINE_TEXT_SSE2)
#error "the SSE2 forms need a unit compiled for the x86-64 baseline"
#endif
bool Runs() { return true; }
#elif QUARN_TEST_KIND == 3
#if !defined(QUARN_INTERNAL_INLINE_TEXT_AVX2)
#error "the AVX2 forms need a unit compiled for AVX2"
#endif
bool Runs() { return __builtin_cpu_supports("avx2"); }
#else
#if !defined(QUARN_INTERNAL_INLINE_TEXT_AVX512)
#error "the AVX-512 forms need a unit compiled for AVX-512 BW, VL and VBMI"
#endif
bool Runs() {
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512vbmi");
}
#endif

void KeyToString(const unsigned char* key, char (&text)[37]) { Quarn::KeyToString(key, text); }
void KeyToBase64(const unsigned char* key, char (&text)[23]) { Quarn::KeyToBase64(key, text); }
bool KeyFromString(const char* text, unsigned char (&key)[16]) {
  return Quarn::KeyFromString(text, key);
}
std::optional<Quarn::Identity> Parse(std::string_view text, Quarn::TextReading reading) {
  return Quarn::Identity::parse(text, reading);
}

}  // namespace

TextForms QUARN_TEST_JOIN(TextForms, QUARN_TEST_TEXT_FORMS)() {
  return {QUARN_TEST_NAME(QUARN_TEST_TEXT_FORMS), Runs, KeyToString, KeyToBase64, KeyFromString,
          Parse};
}

}  // namespace quarn_test
