// The node and the "state" record of a generator, the name under which a
// process claims a (node, clock sequence) pair host-wide, and the clock
// sequences that a child after fork avoids.

#ifndef QUARN_IDENTITY_NODERECORD_H_
#define QUARN_IDENTITY_NODERECORD_H_

#include <cstddef>
#include <cstdint>

namespace Quarn {
namespace internal {

// What the first key of a process learns from the files (read outside the
// generator's lock).
struct NodeFacts {
  unsigned char node[6] = {};
  bool nodeFromFile = false;  // "nodeid" gave the node; else the digest
  bool recordClaimed = false; // "state" was read and this process claimed it
  unsigned char record[16] = {};
};

// The first 6 bytes of the MD5 digest of the host snapshot with bit 0x80 of
// byte 0 set (random bytes where the system refuses MD5).
void DigestHostNode(unsigned char (&node)[6]) noexcept;

// A record's clock sequence for a first key at `timestamp`, when the record
// names `node`: its sequence, plus one when its timestamp lies ahead.
// False when the record names another node.
bool SequenceFromRecord(const unsigned char (&record)[16], const unsigned char (&node)[6],
                        std::uint64_t timestamp, std::uint16_t* sequence) noexcept;

// The host-wide name of the pair: "quarn-base-key-" and the node's 12 and
// the sequence's 4 hexadecimal digits (its 14 bits: the key's).
constexpr std::size_t kClaimNameSize = 40;
void ClaimName(const unsigned char (&node)[6], std::uint16_t sequence, char (&name)[kClaimNameSize]) noexcept;

// The clock sequences used by this process and by its nearest kAncestors
// ancestors, compared in the key's 14 bits. Each holds one range: the
// sequence it started with and each set-back's next one.
class SequenceHistory {
 public:
  static constexpr std::size_t kAncestors = 8;

  // This process starts (or a child restarts) with `sequence`.
  void Start(std::uint16_t sequence) noexcept { own_ = Range{sequence, 1}; }
  // A set-back moved this process's sequence on by one.
  void Advance() noexcept {
    if (own_.count < kSequences) ++own_.count;
  }
  // In a child after fork: the process's own range becomes its parent's.
  void Fork() noexcept;
  // Whether `sequence` lies in an ancestor's range.
  bool UsedByAncestors(std::uint16_t sequence) const noexcept;

 private:
  static constexpr std::uint32_t kSequences = 1u << 14;
  struct Range {
    std::uint16_t first = 0;
    std::uint32_t count = 0;  // 0: none
  };
  Range own_;
  Range ancestors_[kAncestors];
};

// A child's clock sequence: the first of `draw`'s values (the low 16 bits of
// each) that no ancestor used; after 64 used draws, the first unused sequence
// above the last draw; when every one is used, the last draw.
template <class Draw>
std::uint16_t ChildSequence(const SequenceHistory& history, Draw draw) noexcept {
  std::uint16_t sequence = 0;
  for (int tries = 0; tries < 64; ++tries) {
    sequence = static_cast<std::uint16_t>(draw());
    if (!history.UsedByAncestors(sequence)) return sequence;
  }
  for (std::uint32_t step = 1; step < (1u << 14); ++step) {
    const auto next = static_cast<std::uint16_t>(sequence + step);
    if (!history.UsedByAncestors(next)) return next;
  }
  return sequence;
}

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_IDENTITY_NODERECORD_H_
