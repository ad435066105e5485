// The standard byte order of a key and the fields of its version's layout,
// decoded in one place for every user (quarn-id among them): the timestamp
// of versions 1, 6 and 7, the conversions between versions 1 and 6, and
// version 8's marking of the caller's bytes.

#include <cstring>  // std::memcpy

#include "Quarn/Identities.h"
#include "platform/ByteOrder.h"
#include "platform/Epochs.h"

namespace Quarn {
namespace {

// Whether the key has the RFC's variant and the version `version`.
bool IsVersion(const unsigned char* key, unsigned version) {
  return (key[8] & 0xc0u) == 0x80u && key[7] >> 4 == version;
}

// The 60-bit timestamp of the version 1 layout: the key holds its low 32
// bits, its next 16, then the version and its top 12, each field least
// significant byte first.
std::uint64_t Version1Timestamp(const unsigned char* key) {
  const std::uint64_t low = internal::LoadLittle32(key);
  const std::uint64_t mid = internal::LoadLittle16(key + 4);
  const std::uint64_t high = internal::LoadLittle16(key + 6) & 0x0fffu;
  return low | (mid << 32) | (high << 48);
}

// The same of the version 6 layout: the top 32 bits first, then the next
// 16, then the version and the low 12.
std::uint64_t Version6Timestamp(const unsigned char* key) {
  const std::uint64_t high = internal::LoadLittle32(key);
  const std::uint64_t mid = internal::LoadLittle16(key + 4);
  const std::uint64_t low = internal::LoadLittle16(key + 6) & 0x0fffu;
  return (high << 28) | (mid << 12) | low;
}

// The first 8 bytes of `key` laid out as `version`'s timestamp fields.
void StoreVersion1Timestamp(unsigned char* key, std::uint64_t timestamp) {
  internal::StoreLittle32(key, static_cast<std::uint32_t>(timestamp));
  internal::StoreLittle(key + 4, static_cast<std::uint16_t>(timestamp >> 32));
  internal::StoreLittle(key + 6, static_cast<std::uint16_t>(0x1000u | (timestamp >> 48)));
}
void StoreVersion6Timestamp(unsigned char* key, std::uint64_t timestamp) {
  internal::StoreLittle32(key, static_cast<std::uint32_t>(timestamp >> 28));
  internal::StoreLittle(key + 4, static_cast<std::uint16_t>(timestamp >> 12));
  internal::StoreLittle(key + 6, static_cast<std::uint16_t>(0x6000u | (timestamp & 0x0fffu)));
}

}  // namespace

void Identity::rfcBytes(unsigned char (&bytes)[16]) const noexcept {
  SwapFieldOrder(key_, bytes);
}

Identity Identity::fromRfcBytes(const unsigned char* bytes) noexcept {
  return FromRfcOrder(bytes);
}

Identity Identity::custom(const unsigned char (&bytes)[16]) noexcept {
  Identity id = FromRfcOrder(bytes);
  // The standard layout's byte 6 is the key's byte 7.
  id.key_[7] = static_cast<unsigned char>((id.key_[7] & 0x0fu) | 0x80u);
  id.key_[8] = static_cast<unsigned char>((id.key_[8] & 0x3fu) | 0x80u);
  return id;
}

Identity Identity::toTimeSorted() const noexcept {
  Identity sorted = *this;
  if (IsVersion(key_, 1)) StoreVersion6Timestamp(sorted.key_, Version1Timestamp(key_));
  return sorted;
}

Identity Identity::fromTimeSorted(const Identity& sorted) noexcept {
  Identity id = sorted;
  if (IsVersion(sorted.key_, 6)) StoreVersion1Timestamp(id.key_, Version6Timestamp(sorted.key_));
  return id;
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
  if (IsVersion(key_, 6)) return Version6Timestamp(key_);
  if (IsVersion(key_, 7)) {
    // 48 bits of Unix milliseconds, most significant first: the key's first
    // field and then its second.
    const std::uint64_t ms = (std::uint64_t{internal::LoadLittle32(key_)} << 16) |
                             internal::LoadLittle16(key_ + 4);
    return internal::KeyClock::FromUnixMilliseconds(ms);
  }
  return Version1Timestamp(key_);
}

std::chrono::system_clock::time_point Identity::time() const {
  return internal::KeyClock::to_sys(internal::KeyClock::FromTimestamp(timestamp()));
}

std::optional<std::chrono::system_clock::time_point> Identity::timeOfKey() const {
  if (!IsVersion(key_, 1) && !IsVersion(key_, 6) && !IsVersion(key_, 7)) return std::nullopt;
  const internal::KeyClock::time_point t = internal::KeyClock::FromTimestamp(timestamp());
  if (internal::KeyClock::against_sys(t) != 0) return std::nullopt;
  return internal::KeyClock::to_sys(t);
}

std::uint16_t Identity::clockSequence() const noexcept {
  return static_cast<std::uint16_t>(((key_[8] & 0x3fu) << 8) | key_[9]);
}

void Identity::node(unsigned char (&node)[6]) const noexcept { std::memcpy(node, key_ + 10, 6); }

}  // namespace Quarn
