// The standard byte order of a key and the fields of the time-based layout,
// decoded in one place for every user (quarn-id among them).

#include <cstring>  // std::memcpy

#include "Quarn/Identities.h"
#include "platform/ByteOrder.h"
#include "platform/Epochs.h"

namespace Quarn {
namespace {

// Swaps the first three fields between the key's order (least significant
// byte first) and the standard one (most significant first); the last 8
// bytes stay. The swap is its own inverse.
void SwapFieldOrder(const unsigned char* from, unsigned char* to) {
  static constexpr unsigned char kFrom[16] = {3, 2, 1, 0, 5, 4, 7, 6,
                                              8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) to[i] = from[kFrom[i]];
}


}  // namespace

void Identity::rfcBytes(unsigned char (&bytes)[16]) const noexcept {
  SwapFieldOrder(key_, bytes);
}

Identity Identity::fromRfcBytes(const unsigned char* bytes) noexcept {
  unsigned char key[16];
  SwapFieldOrder(bytes, key);
  return Identity(key);
}

int Identity::version() const noexcept { return key_[7] >> 4; }

int Identity::variant() const noexcept {
  const unsigned top = key_[8];
  if ((top & 0x80u) == 0) return 0;
  if ((top & 0x40u) == 0) return 2;
  if ((top & 0x20u) == 0) return 6;
  return 7;
}

std::uint64_t Identity::timestamp() const noexcept {
  const std::uint64_t low = internal::LoadLittle32(key_);
  const std::uint64_t mid = internal::LoadLittle16(key_ + 4);
  const std::uint64_t high = internal::LoadLittle16(key_ + 6) & 0x0fffu;
  return low | (mid << 32) | (high << 48);
}

std::chrono::system_clock::time_point Identity::time() const {
  return internal::KeyClock::to_sys(internal::KeyClock::FromTimestamp(timestamp()));
}

std::uint16_t Identity::clockSequence() const noexcept {
  return static_cast<std::uint16_t>(((key_[8] & 0x3fu) << 8) | key_[9]);
}

void Identity::node(unsigned char (&node)[6]) const noexcept { std::memcpy(node, key_ + 10, 6); }

}  // namespace Quarn
