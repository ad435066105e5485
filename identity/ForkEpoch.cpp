// The fork epoch's word and how a child comes to a new one.
//
// `issued` counts the epochs issued in this line of processes. It lies in
// ordinary memory, so a child starts with its parent's count, and every
// epoch it issues lies above every epoch of its ancestors: a child can never
// come back to a value that something of its parent recorded. The current
// epoch lies in `word`, in a page the system zeroes in a child (or, without
// such a page, in `ownWord`); zero means "not yet issued in this process".

#include "identity/ForkEpoch.h"

#include <atomic>
#include <new>  // the word placed in its page

#include "platform/Platform.h"

namespace Quarn {
namespace internal {

// Constant-initialized, like everything here: usable from the moment the
// library is loaded, without anything made at load.
std::atomic<std::atomic<std::uint64_t>*> forkEpochWord{nullptr};

namespace {

struct EpochHome {
  std::atomic<std::uint64_t> issued{0};
  std::atomic<std::uint64_t> ownWord{0};  // where the system has no wiped page
};
EpochHome home;

// A new epoch in `word`, unless another thread of this process has just
// issued one: the epoch now in it either way.
std::uint64_t Issue(std::atomic<std::uint64_t>& word) noexcept {
  const std::uint64_t fresh = home.issued.fetch_add(1, std::memory_order_relaxed) + 1;
  std::uint64_t seen = 0;
  return word.compare_exchange_strong(seen, fresh, std::memory_order_relaxed) ? fresh : seen;
}

// The child's handler of fork(): a new epoch, also where the page was not
// wiped.
void AfterForkInChild() {
  std::atomic<std::uint64_t>* const word = forkEpochWord.load(std::memory_order_acquire);
  if (word != nullptr) word->store(home.issued.fetch_add(1, std::memory_order_relaxed) + 1,
                                   std::memory_order_relaxed);
}

// The first call of a process. Threads that make it at once each register
// the handler (a second run of it in a child only issues one more epoch) and
// map a page; one page is kept. The handler is registered before any word is
// published, so no epoch can be read that a fork() would not renew.
std::atomic<std::uint64_t>& SetUp() noexcept {
  PlatformOnFork(nullptr, nullptr, AfterForkInChild);
  void* const page = PlatformWipedOnFork(sizeof(std::atomic<std::uint64_t>));
  std::atomic<std::uint64_t>* mine =
      page != nullptr ? new (page) std::atomic<std::uint64_t>(0) : &home.ownWord;
  std::atomic<std::uint64_t>* expected = nullptr;
  if (forkEpochWord.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) return *mine;
  if (page != nullptr) PlatformReleaseWipedOnFork(page, sizeof(std::atomic<std::uint64_t>));
  return *expected;
}

}  // namespace

std::uint64_t ForkEpochSlowly() noexcept {
  std::atomic<std::uint64_t>* const word = forkEpochWord.load(std::memory_order_acquire);
  std::atomic<std::uint64_t>& current = word != nullptr ? *word : SetUp();
  const std::uint64_t epoch = current.load(std::memory_order_relaxed);
  return epoch != 0 ? epoch : Issue(current);
}

bool ForkEpochSeesEveryChild() noexcept {
  ForkEpoch();
  return forkEpochWord.load(std::memory_order_acquire) != &home.ownWord;
}

}  // namespace internal
}  // namespace Quarn
