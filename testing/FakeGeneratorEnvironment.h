// A generator of the tests' own (identity/KeyGenerator.h) on a fake
// environment: a clock that stands, moves slowly or goes back, random draws
// that a test may script, a fork epoch it moves by hand, files held in
// memory, a host-wide claim shared by the generators of one FakeHost, and a
// pause that a test may hook at each of the generator's pause points.

#ifndef QUARN_TESTING_FAKEGENERATORENVIRONMENT_H_
#define QUARN_TESTING_FAKEGENERATORENVIRONMENT_H_

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "identity/KeyGenerator.h"
#include "testing/Fields.h"

namespace quarn_test {

using Quarn::internal::PausePoint;

// The claims of the generators of one host.
struct FakeHost {
  std::mutex lock;
  std::set<std::string> claimed;
};

struct FakeWorld {
  // The clock stands at `now`, or moves one unit every `step` readings when
  // `step` is not zero. After `holdFor` readings (counted in `readings`)
  // it shows now + 1; after `setBackAfter` readings (and until `holdFor`),
  // `setBackTo`.
  std::atomic<std::uint64_t> now{130000000000000000ull};  // some moment in 2013
  std::atomic<std::uint64_t> step{0};
  std::atomic<std::uint64_t> readings{0};
  std::atomic<std::uint64_t> holdFor{0};
  std::atomic<std::uint64_t> setBackAfter{0};
  std::atomic<std::uint64_t> setBackTo{0};
  // When not zero: the clock moves one unit a reading and goes back 5000
  // units every `setBackEvery` readings.
  std::atomic<std::uint64_t> setBackEvery{0};
  // Called at every pause point, when set.
  std::atomic<void (*)(PausePoint)> pause{nullptr};
  // Raised by hand: the generator then counts as a child after fork.
  std::atomic<std::uint64_t> forks{1};
  // Random draws: the scripted ones first, then a seeded engine's.
  std::mutex drawLock;
  std::deque<std::uint64_t> scripted;
  std::mt19937_64 engine{12345};
  // The files: absent unless set.
  bool haveNode = false;
  unsigned char node[6] = {};
  bool haveState = false;
  bool stateClaimable = true;
  unsigned char state[16] = {};
  // When set, the next read of "nodeid" waits until `releaseRead` (and
  // `readHeld` tells that it waits).
  std::atomic<bool> holdRead{false};
  std::atomic<bool> readHeld{false};
  std::atomic<bool> releaseRead{false};
  // The callers that found the generator not started (Starting).
  std::atomic<int> startings{0};
  // A node for each digest, counted.
  std::atomic<int> digests{0};
  FakeHost* host = nullptr;

  std::uint64_t Read() {
    const std::uint64_t n = ++readings;
    if (setBackEvery != 0) return now + n - (n / setBackEvery) * 5000;
    if (holdFor != 0 && n > holdFor) return now + 1;
    if (setBackAfter != 0 && n > setBackAfter) return setBackTo;
    if (step != 0) return now + n / step;
    return now;
  }
  void Script(std::uint64_t draw) {
    std::lock_guard<std::mutex> hold(drawLock);
    scripted.push_back(draw);
  }
  void SetNode(const std::string& bytes) {
    haveNode = true;
    std::memcpy(node, bytes.data(), 6);
  }
  // A "state" record: timestamp, node, clock sequence, little-endian.
  void SetState(std::uint64_t timestamp, const std::string& recordNode, std::uint16_t sequence) {
    haveState = true;
    for (int i = 0; i < 8; ++i) state[i] = static_cast<unsigned char>(timestamp >> (8 * i));
    std::memcpy(state + 8, recordNode.data(), 6);
    state[14] = static_cast<unsigned char>(sequence);
    state[15] = static_cast<unsigned char>(sequence >> 8);
  }
};

struct FakeEnvironment {
  FakeWorld* world;

  std::uint64_t Now() noexcept { return world->Read(); }
  void Pause(PausePoint point) noexcept {
    if (void (*const pause)(PausePoint) = world->pause.load()) pause(point);
  }
  void Starting() noexcept { ++world->startings; }
  std::uint64_t ForkEpoch() const noexcept { return world->forks.load(std::memory_order_relaxed); }
  std::uint64_t Random() noexcept {
    std::lock_guard<std::mutex> hold(world->drawLock);
    if (world->scripted.empty()) return world->engine();
    const std::uint64_t draw = world->scripted.front();
    world->scripted.pop_front();
    return draw;
  }
  bool ReadNodeFile(unsigned char (&node)[6]) noexcept {
    if (world->holdRead.exchange(false)) {
      world->readHeld = true;
      while (!world->releaseRead) std::this_thread::yield();
    }
    std::memcpy(node, world->node, 6);
    return world->haveNode;
  }
  bool ReadStateFile(unsigned char (&record)[16], bool* claimed) noexcept {
    std::memcpy(record, world->state, 16);
    *claimed = world->haveState && world->stateClaimable;
    return world->haveState;
  }
  void DigestNode(unsigned char (&node)[6]) noexcept {
    const int n = ++world->digests;
    const unsigned char bytes[6] = {0x80, 0xd1, 0x9e, 0x57, static_cast<unsigned char>(n >> 8),
                                    static_cast<unsigned char>(n)};
    std::memcpy(node, bytes, 6);
  }
  bool ClaimHostWide(const char* name) noexcept {
    if (world->host == nullptr) return true;
    std::lock_guard<std::mutex> hold(world->host->lock);
    return world->host->claimed.insert(name).second;
  }
};

using TestGenerator = Quarn::internal::KeyGenerator<FakeEnvironment>;

inline KeyFields Generate(TestGenerator& generator) {
  unsigned char key[16];
  generator.Generate(key);
  return FieldsOf(key);
}

}  // namespace quarn_test

#endif  // QUARN_TESTING_FAKEGENERATORENVIRONMENT_H_
