// The fuzz targets' view of their input: a stream of bytes read one choice at
// a time (zero once it runs out), small pools of identities that collide
// often, and the check that stops a run with a message when a result departs
// from the model.

#ifndef QUARN_FUZZ_FUZZINPUT_H_
#define QUARN_FUZZ_FUZZINPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Quarn/Identities.h"

namespace quarn_fuzz {

// Ends the run (libFuzzer records the input) when `condition` is false.
#define QUARN_FUZZ_CHECK(condition)                                              \
  do {                                                                           \
    if (!(condition)) {                                                          \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                              \
    }                                                                            \
  } while (false)

// The input up to its first zero byte as a text in an exactly sized heap
// block, so that reading past its terminator is an error the address
// sanitizer reports. `length` receives its length.
inline std::unique_ptr<char[]> TextOf(const std::uint8_t* data, std::size_t size,
                                      std::size_t& length) {
  length = data == nullptr ? 0 : strnlen(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<char[]> text(new char[length + 1]);
  if (length != 0) std::memcpy(text.get(), data, length);
  text[length] = '\0';
  return text;
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  // A value in [0, n), n >= 1.
  unsigned below(unsigned n) { return byte() % n; }

  std::uint64_t u64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | byte();
    return v;
  }

  // One of 32 identities, the null one included. The bytes chosen touch both
  // ends of the key and the sign bit, so an ordering that read bytes as signed
  // or compared the wrong end first would show.
  Quarn::Identity identity() {
    const std::uint8_t b = byte();
    unsigned char key[16] = {};
    key[0] = static_cast<unsigned char>((b & 0x07) * 0x25 ^ (b & 0x08 ? 0x80 : 0));
    key[15] = static_cast<unsigned char>(b & 0x10 ? 0xff : 0x01);
    if ((b & 0x1f) == 0) key[15] = 0;  // the null identity
    return Quarn::Identity(key);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace quarn_fuzz

#endif  // QUARN_FUZZ_FUZZINPUT_H_
