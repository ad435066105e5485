// The suite every implementation of the key text forms runs: its parameters
// (each row of the dispatch table the processor supports, and the public
// functions themselves), each one's operations behind one wrapper, and the
// fixture. The tests are in KeyFormHyphenated_test.cpp (the hyphenated form),
// KeyFormBase64_test.cpp (the Base64 form) and KeyFormImplementations_test.cpp
// (both forms together, the readings of known length, and the rows the suite
// runs over).

#ifndef QUARN_IDENTITY_KEYFORMIMPLEMENTATIONS_H_
#define QUARN_IDENTITY_KEYFORMIMPLEMENTATIONS_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <vector>

#include "Quarn/Identities.h"
#include "identity/KeyForms.h"

namespace quarn_test {

using Quarn::internal::KeyFormImplementation;
using Quarn::internal::PlainReadings;
using Quarn::internal::TextRead;

// One parameter of the suite: a row of the dispatch table, or (row null) the
// public functions themselves.
struct Param {
  const char* name;
  const KeyFormImplementation* row;
};

// Every row of the table, whether the processor runs it or not (the suite
// skips those it does not), and the public functions as one more.
inline std::vector<Param> Params() {
  std::vector<Param> params;
  for (std::size_t i = 0; i < Quarn::internal::kKeyFormImplementationCount; ++i) {
    const KeyFormImplementation& row = *Quarn::internal::kKeyFormImplementations[i];
    params.push_back({row.name, &row});
  }
  params.push_back({"public", nullptr});
  return params;
}

// Each row's operations as the public functions work on a zero-terminated
// text, and the reading of a text of known length.
class Forms {
 public:
  explicit Forms(const KeyFormImplementation* row) : row_(row) {}
  void writeHyphenated(const unsigned char* key, char (&text)[37]) const {
    if (row_ != nullptr) {
      row_->functions.writeHyphenated(key, text);
    } else {
      Quarn::KeyToString(key, text);
    }
  }
  void writeBase64(const unsigned char* key, char (&text)[23]) const {
    if (row_ != nullptr) {
      row_->functions.writeBase64(key, text);
    } else {
      Quarn::KeyToBase64(key, text);
    }
  }
  bool readHyphenated(const char* text, unsigned char (&key)[16]) const {
    return row_ != nullptr ? row_->functions.readTerminatedHyphenated(text, key)
                           : Quarn::KeyFromString(text, key);
  }
  bool readBase64(const char* text, unsigned char (&key)[16]) const {
    return row_ != nullptr ? row_->functions.readTerminatedBase64(text, key)
                           : Quarn::KeyFromBase64(text, key);
  }
  // The reading of exactly `length` characters (22 or 36).
  TextRead readText(const char* text, std::size_t length, unsigned char (&key)[16]) const {
    if (row_ == nullptr) return Quarn::internal::ReadKeyText(text, length, key);
    return length == 22 ? row_->functions.readBase64(text, length, key)
                        : row_->functions.readHyphenated(text, length, key);
  }

 private:
  const KeyFormImplementation* row_;
};

class KeyFormImplementationTest : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    if (GetParam().row != nullptr && !GetParam().row->supported()) {
      GTEST_SKIP() << "the row " << GetParam().name
                   << " needs instructions that this processor lacks";
    }
  }
  Forms forms() const { return Forms(GetParam().row); }
  const PlainReadings& plain() const {
    return GetParam().row != nullptr ? GetParam().row->plain
                                     : Quarn::internal::ActiveKeyForms().plain;
  }
  static Forms portable() { return Forms(Quarn::internal::kKeyFormImplementations[0]); }
};

// A row prints as its name in test names and failure messages.
inline void PrintTo(const Param& param, std::ostream* out) { *out << param.name; }

}  // namespace quarn_test

#endif  // QUARN_IDENTITY_KEYFORMIMPLEMENTATIONS_H_
