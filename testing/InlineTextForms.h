// The public text forms as units of each kind compile them, for the tests to
// run side by side: the library's own (a unit without inline forms), and the
// inline forms of a unit compiled for the x86-64 baseline, for AVX2 and for
// AVX-512's byte instructions, where this build holds them (InlineTextForms.cpp,
// compiled once for each; identity/CMakeLists.txt).

#ifndef QUARN_TESTING_INLINETEXTFORMS_H_
#define QUARN_TESTING_INLINETEXTFORMS_H_

#include <optional>
#include <string_view>
#include <vector>

#include <Quarn/Identities.h>

namespace quarn_test {

// One kind of unit's public text functions; run them only where runs().
struct TextForms {
  const char* name;
  bool (*runs)();
  void (*keyToString)(const unsigned char* key, char (&text)[37]);
  void (*keyToBase64)(const unsigned char* key, char (&text)[23]);
  bool (*keyFromString)(const char* text, unsigned char (&key)[16]);
  std::optional<Quarn::Identity> (*parse)(std::string_view text, Quarn::TextReading reading);
};

TextForms TextFormsLibrary();
TextForms TextFormsSse2();
TextForms TextFormsAvx2();
TextForms TextFormsAvx512();

// The library's forms first, then every inline kind this build holds.
inline std::vector<TextForms> AllTextForms() {
  std::vector<TextForms> all = {TextFormsLibrary()};
#if defined(QUARN_TEST_TEXT_FORMS_INLINE)
  all.push_back(TextFormsSse2());
  all.push_back(TextFormsAvx2());
  all.push_back(TextFormsAvx512());
#endif
  return all;
}

}  // namespace quarn_test

#endif  // QUARN_TESTING_INLINETEXTFORMS_H_
