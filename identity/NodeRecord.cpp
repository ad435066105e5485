// The node, the "state" record and the sequences a child avoids.

#include "identity/NodeRecord.h"

#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/Digest.h"
#include "platform/Platform.h"

namespace Quarn {
namespace internal {

void DigestHostNode(unsigned char (&node)[6]) noexcept {
  unsigned char snapshot[kSnapshotSize];
  PlatformHostSnapshot(snapshot);
  unsigned char digest[16] = {};
  if (!PlatformMd5(snapshot, sizeof snapshot, digest)) {
    // The system's MD5 failed (CNG on Windows; libmd cannot): random bytes
    // name the node instead.
    PlatformRandomBytes(digest, 6);
  }
  std::memcpy(node, digest, 6);
  node[0] = static_cast<unsigned char>(node[0] | 0x80);
}

// The record: the last timestamp (8 bytes), node (6) and clock sequence
// (2), little-endian.
bool SequenceFromRecord(const unsigned char (&record)[16], const unsigned char (&node)[6],
                        std::uint64_t timestamp, std::uint16_t* sequence) noexcept {
  if (std::memcmp(node, record + 8, 6) != 0) return false;
  const std::uint64_t last = LoadLittle64(record);
  *sequence = static_cast<std::uint16_t>(LoadLittle16(record + 14) + (timestamp < last ? 1 : 0));
  return true;
}

void ClaimName(const unsigned char (&node)[6], std::uint16_t sequence, char (&name)[kClaimNameSize]) noexcept {
  static constexpr char kDigits[] = "0123456789abcdef";
  static constexpr char kPrefix[] = "quarn-base-key-";
  std::memcpy(name, kPrefix, sizeof kPrefix - 1);
  char* at = name + sizeof kPrefix - 1;
  for (const unsigned char byte : node) {
    *at++ = kDigits[byte >> 4];
    *at++ = kDigits[byte & 15];
  }
  *at++ = '-';
  const unsigned key = sequence & 0x3fffu;
  for (int shift = 12; shift >= 0; shift -= 4) *at++ = kDigits[(key >> shift) & 15];
  *at = '\0';
}

void SequenceHistory::Fork() noexcept {
  for (std::size_t i = kAncestors - 1; i > 0; --i) ancestors_[i] = ancestors_[i - 1];
  ancestors_[0] = own_;
  own_ = Range{};
}

bool SequenceHistory::UsedByAncestors(std::uint16_t sequence) const noexcept {
  for (const Range& range : ancestors_) {
    if (((static_cast<std::uint32_t>(sequence) - range.first) & (kSequences - 1)) < range.count) return true;
  }
  return false;
}

}  // namespace internal
}  // namespace Quarn
