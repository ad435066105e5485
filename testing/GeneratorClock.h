// The generator's clock tests' fixture: a fresh generator of the test's own
// on a fake world (FakeGeneratorEnvironment.h) that a test may restart as a
// new process would, and the keys of a run as batches take them.

#ifndef QUARN_TESTING_GENERATORCLOCK_H_
#define QUARN_TESTING_GENERATORCLOCK_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "identity/Generator.h"
#include "testing/FakeGeneratorEnvironment.h"
#include "testing/Fields.h"

namespace quarn_test {

// A key's sixteen bytes, ordered and compared as bytes.
struct KeyBytes {
  unsigned char bytes[16] = {};
  bool operator<(const KeyBytes& other) const { return std::memcmp(bytes, other.bytes, 16) < 0; }
  bool operator==(const KeyBytes& other) const { return std::memcmp(bytes, other.bytes, 16) == 0; }
};

// Up to `count` keys of one run at `out`; returns how many.
inline std::size_t Fill(TestGenerator& generator, KeyBytes* out, std::size_t count) {
  const Quarn::internal::KeyRun run = generator.Reserve(count);
  for (std::size_t i = 0; i < run.count; ++i) Quarn::internal::ComposeKey(run, run.first + i, out[i].bytes);
  return run.count;
}

// `count` keys as batches give them, run after run.
inline std::vector<KeyFields> Batch(TestGenerator& generator, std::size_t count) {
  std::vector<KeyBytes> keys(count);
  for (std::size_t at = 0; at < count;) at += Fill(generator, keys.data() + at, count - at);
  std::vector<KeyFields> fields;
  for (const KeyBytes& key : keys) fields.push_back(FieldsOf(key.bytes));
  return fields;
}

// Each test starts with a fresh generator on a clock of its own.
class GeneratorClock : public testing::Test {
 protected:
  KeyFields Generate() { return quarn_test::Generate(*generator); }
  // A fresh generator on the same world, as a new process would start.
  void Restart() { generator = std::make_unique<TestGenerator>(FakeEnvironment{&world}); }

  FakeWorld world;
  std::unique_ptr<TestGenerator> generator = std::make_unique<TestGenerator>(FakeEnvironment{&world});
};

}  // namespace quarn_test

#endif  // QUARN_TESTING_GENERATORCLOCK_H_
