// Random and time-ordered keys across processes and signals: a child never
// repeats a key of its parent nor draws from its parent's stream, however it
// was made; a child of a parent whose other threads are inside a call never
// hangs; a signal handler that makes keys while its thread is inside a call
// corrupts nothing.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/ExecProgram.h"
#include "testing/ForkTesting.h"

namespace {

using Quarn::Identity;

struct Kind {
  const char* name;  // as the probe names it
  Identity (*make)();
  int version;
};
// The generator's own keys (Identity()) have their rows in the generator's
// tests; a row here for them takes the probe's kind "" and version 1.
const Kind kKinds[] = {{"random", Identity::random, 4}, {"timeOrdered", Identity::timeOrdered, 7}};

bool WellFormed(const Identity& id, int version) {
  return !id.isNull() && id.version() == version && id.variant() == 2;
}

// Runs the probe with `args` and returns its lines; empty when it failed.
std::vector<std::string> RunProbe(std::vector<std::string> args) {
  args.insert(args.begin(), QUARN_GENERATOR_PROBE);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  int ends[2];
  if (pipe(ends) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    quarn_test::ExecProgram(argv[0], argv.data());
    _exit(127);
  }
  close(ends[1]);
  std::string text;
  char buffer[65536];
  ssize_t got;
  while ((got = read(ends[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  close(ends[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the probe failed, status " << status;
    return {};
  }
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// {random(), timeOrdered()} x {fork(), _Fork(), a raw clone}: the parent
// makes a key (its thread's bytes are buffered), then a child and the parent
// make keys at once, then a second child (its sibling). No key is shared
// between any two of the three, and neither are the keys' random parts
// (bytes 9 to 15): a child that drew from its parent's buffered bytes or
// key would repeat them even where time-ordered keys differ in time.
TEST(IdentityKindsProcesses, NoChildSharesAKeyOrRandomBitsWithItsParent) {
  const bool wipes = quarn_test::SystemWipesPagesOnFork();
  constexpr int kKeys = 20000;
  for (const quarn_test::SpawnWay& way : quarn_test::kSpawnWays) {
    if (!way.runsHandlers && !wipes) {
      std::printf("skipped for %s: this system keeps wiped-on-fork pages in a child\n", way.name);
      continue;
    }
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(std::string(kind.name) + " after " + way.name);
      std::map<char, std::set<std::string>> keys, tails;
      for (const std::string& line : RunProbe({std::to_string(kKeys), way.name, kind.name})) {
        ASSERT_EQ(38u, line.size()) << line;
        const Identity id(line.c_str() + 2);
        ASSERT_TRUE(WellFormed(id, kind.version)) << line;
        keys[line[0]].insert(line.substr(2));
        tails[line[0]].insert(line.substr(2 + 21));
      }
      EXPECT_EQ(kKeys + 1u, keys['P'].size());
      for (const char who : {'P', 'C', 'S'}) {
        EXPECT_GE(tails[who].size(), keys[who].size() - 1) << who << " repeats its own random bits";
      }
      for (const auto& pair : {std::make_pair('P', 'C'), std::make_pair('P', 'S'), std::make_pair('C', 'S')}) {
        ASSERT_EQ(static_cast<std::size_t>(kKeys), keys[pair.second].size()) << pair.second;
        std::size_t sharedKeys = 0, sharedTails = 0;
        for (const std::string& key : keys[pair.second]) sharedKeys += keys[pair.first].count(key);
        for (const std::string& tail : tails[pair.second]) sharedTails += tails[pair.first].count(tail);
        EXPECT_EQ(0u, sharedKeys) << pair.first << " and " << pair.second;
        EXPECT_EQ(0u, sharedTails) << pair.first << " and " << pair.second;
      }
    }
  }
}

// Threads that make keys without pause while the main thread forks: every
// child makes keys of its own, none waits for good on a thread that its
// parent had inside a call.
TEST(IdentityKindsProcesses, AChildOfAParentWithThreadsInsideACallNeverHangs) {
  constexpr int kThreads = 4, kChildren = 40;
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&stop, &kind] {
        while (!stop.load(std::memory_order_relaxed)) kind.make();
      });
    }
    int hung = 0, failed = 0;
    for (int c = 0; c < kChildren; ++c) {
      usleep(500);  // the threads are well inside their loops
      const pid_t child = fork();
      if (child == 0) {
        alarm(5);
        const Identity a = kind.make(), b = kind.make();
        _exit(WellFormed(a, kind.version) && WellFormed(b, kind.version) && a != b ? 0 : 1);
      }
      ASSERT_GT(child, 0);
      int status = 0;
      ASSERT_EQ(child, waitpid(child, &status, 0));
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        ++hung;
      } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ++failed;
      }
    }
    stop = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, hung) << "of " << kChildren << " children";
    EXPECT_EQ(0, failed) << "of " << kChildren << " children";
  }
}

// What the handler of the signal test makes: keys in a block set aside
// before the signals come, so that the handler allocates nothing.
constexpr std::size_t kHandlerKeys = 1 << 16;
Identity handlerKeys[kHandlerKeys];
std::atomic<std::size_t> handlerMade{0};
Identity (*handlerMakes)() = nullptr;

void MakeInHandler(int) {
  const std::size_t at = handlerMade.fetch_add(1, std::memory_order_relaxed);
  if (at < kHandlerKeys) handlerKeys[at] = handlerMakes();
}

// A signal handler that makes keys while its thread is inside a call of its
// own: both go on, every key is well formed and none is repeated. Run in a
// child, so that corrupted memory ends the child, not the tests.
TEST(IdentityKindsProcesses, ASignalHandlerThatMakesKeysInsideACallCorruptsNothing) {
  // Signals that come while one is pending are lost, so the signaller sends
  // until this many handlers ran, or ten seconds passed.
  constexpr std::size_t kHandled = 5000;
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(60);
      handlerMakes = kind.make;
      struct sigaction action {};
      action.sa_handler = MakeInHandler;
      action.sa_flags = SA_RESTART;
      sigemptyset(&action.sa_mask);
      sigaction(SIGUSR1, &action, nullptr);
      std::vector<Identity> mine;
      mine.reserve(1 << 20);
      std::atomic<bool> done{false};
      const pthread_t self = pthread_self();
      std::thread signaller([&done, self] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (handlerMade.load() < kHandled && std::chrono::steady_clock::now() < end) {
          pthread_kill(self, SIGUSR1);
          for (volatile int spin = 0; spin < 200; ++spin) {
          }
        }
        done = true;
      });
      // Keys past the first 1 Mi are checked, not kept.
      while (!done.load(std::memory_order_relaxed)) {
        const Identity id = kind.make();
        if (mine.size() < mine.capacity()) {
          mine.push_back(id);
        } else if (!WellFormed(id, kind.version)) {
          _exit(2);
        }
      }
      signaller.join();
      const std::size_t made = std::min(handlerMade.load(), kHandlerKeys);
      mine.insert(mine.end(), handlerKeys, handlerKeys + made);
      for (const Identity& id : mine) {
        if (!WellFormed(id, kind.version)) _exit(2);
      }
      if (made < 500) _exit(4);  // too few signals came through to tell
      std::sort(mine.begin(), mine.end());
      _exit(std::adjacent_find(mine.begin(), mine.end()) == mine.end() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    if (WIFEXITED(status)) {
      EXPECT_NE(2, WEXITSTATUS(status)) << "a malformed key";
      EXPECT_NE(3, WEXITSTATUS(status)) << "a key made twice";
      EXPECT_NE(4, WEXITSTATUS(status)) << "too few signals came through";
      EXPECT_EQ(0, WEXITSTATUS(status));
    }
  }
}

}  // namespace
