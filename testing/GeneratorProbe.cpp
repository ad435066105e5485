// Prints fresh identities, one hyphenated form per line, so that tests can
// watch the generator in a process of its own.
//
//   quarn-generator-probe COUNT         COUNT keys
//   quarn-generator-probe COUNT fork    one key, then fork; parent and child
//                                       each make COUNT keys at the same time
//                                       and print them as "P key" / "C key";
//                                       after the child's end a second child
//                                       makes COUNT keys, printed "S key"
//   quarn-generator-probe COUNT _Fork   the same with children made by
//   quarn-generator-probe COUNT clone   _Fork() or a raw clone system call,
//                                       which run no fork handlers
//   quarn-generator-probe COUNT fork|_Fork|clone Identity|random|timeOrdered
//                                       the same with Identity::random() or
//                                       Identity::timeOrdered() keys
//   quarn-generator-probe COUNT hold    COUNT keys, then waits for the end of
//                                       standard input before it exits, so
//                                       that it keeps what it holds
//   quarn-generator-probe COUNT closefds  one key, then closes every
//                                       descriptor from 3 up (as daemons do),
//                                       then as "hold"
//   quarn-generator-probe COUNT dup2fds one key, then a copy of standard
//                                       error over every open descriptor
//                                       from 3 up, then as "hold"
//   quarn-generator-probe-nomem nomem   the first key of a fresh process with
//                                       each of its allocations failing in
//                                       turn, a child per case; one line per
//                                       case, then "allocations N"
//   quarn-generator-probe COUNT race    COUNT trials: a fresh process makes
//                                       its first key on a thread while its
//                                       main thread forks; the child must make
//                                       keys; prints "ok N hung N failed N"
//                                       (fewer trials when 10 s run out)
//   quarn-generator-probe COUNT name-race  the same with the thread making
//                                       the process's first name-based keys
//                                       (MD5 and SHA-1); the child makes keys
//                                       of both kinds
//   quarn-generator-probe COUNT threads-race  the same with four threads
//                                       making their first keys at once; then
//                                       the main thread forks once more after
//                                       they are done
//
// The probe itself never makes a key in the last three forms, so every child
// it forks starts with a fresh generator.

#if !defined(_WIN32)
#include <signal.h>    // SIGALRM, a child that hung
#include <fcntl.h>     // fcntl, which descriptors are open
#include <sys/wait.h>  // waitpid
#include <unistd.h>    // fork, alarm, read, close, dup2

#include "testing/ForkTesting.h"  // the ways to make a child
#endif

#include <Quarn/Identities.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#if defined(QUARN_PROBE_ALLOCATIONS)
#include "testing/AllocationFailure.h"
#endif

namespace {

// The kind of key the probe makes: the generator's, unless the command
// names another.
Quarn::Identity Generated() { return Quarn::Identity(); }
Quarn::Identity (*make)() = Generated;

void MakeAndPrint(long count, const char* prefix) {
  std::vector<Quarn::Identity> ids;
  ids.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) ids.push_back(make());
  for (const Quarn::Identity& id : ids) {
    char text[37];
    id.string(text);
    std::printf("%s%s\n", prefix, text);
  }
  std::fflush(stdout);
}

#if !defined(_WIN32)
bool WellFormed(const Quarn::Identity& id) {
  unsigned char key[16];
  id.key(key);
  return (key[7] & 0xf0) == 0x10 && (key[8] & 0xc0) == 0x80;
}

// What a child's status says: 0 when it exited with 0, else a short word.
const char* Outcome(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? nullptr : "failed";
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return "hung";
  return "crashed";
}

#if defined(QUARN_PROBE_ALLOCATIONS)
// Exit codes of a nomem child.
constexpr int kRanThrough = 0;   // no allocation failed: the last case
constexpr int kSurvived = 10;    // an allocation failed and both keys came

int FirstKeyWithoutMemory() {
  for (long allowed = 0;; ++allowed) {
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
      alarm(10);  // a hang ends the child instead of the run
      const long before = quarn_test::AllocationsMade();
      bool threw = false;
      Quarn::Identity first(Quarn::NullKey);
      {
        quarn_test::FailingAllocation failing(allowed);
        try {
          first = Quarn::Identity();
        } catch (const std::bad_alloc&) {
          threw = true;
        }
      }
      const long made = quarn_test::AllocationsMade() - before;
      const Quarn::Identity second;
      if (!threw && !WellFormed(first)) _exit(2);
      if (!WellFormed(second) || second == first) _exit(3);
      std::printf("allocations %ld\n", made);
      std::fflush(stdout);
      _exit(!threw && made <= allowed ? kRanThrough : kSurvived);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kRanThrough) return 0;
    const char* outcome = WIFEXITED(status) && WEXITSTATUS(status) == kSurvived ? "ok" : Outcome(status);
    std::printf("case %ld %s\n", allowed, outcome != nullptr ? outcome : "ok");
    std::fflush(stdout);
    if (outcome != nullptr && std::strcmp(outcome, "ok") != 0) return 0;
  }
}

#endif  // defined(QUARN_PROBE_ALLOCATIONS)

// A name-based key of each hash, as the child of a name race checks them.
bool NamesAsExpected() {
  const Quarn::Identity dns = Quarn::Identity::namespaceDns();
  return Quarn::Identity::fromName(dns, "www.example.com").version() == 5 &&
         Quarn::Identity::fromName(dns, "www.example.com", Quarn::NameHash::Md5).version() == 3;
}

// What the other threads of a race trial do.
enum class Racing {
  kKey,      // one thread makes the process's first key
  kNames,    // one thread makes the process's first name-based keys
  kThreads,  // four threads make their first keys at once
};

// A child that must make keys (and name-based keys after a name race);
// returns 0 when it did, 1 when it failed, 2 when it hung.
int ChildMakesKeys(Racing racing) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(2);
    const Quarn::Identity a, b;
    _exit(WellFormed(a) && WellFormed(b) && a != b && (racing != Racing::kNames || NamesAsExpected()) ? 0 : 1);
  }
  if (child < 0) return 1;
  int status = 0;
  waitpid(child, &status, 0);
  const char* outcome = Outcome(status);
  if (outcome == nullptr) return 0;
  return std::strcmp(outcome, "hung") == 0 ? 2 : 1;
}

// One trial of the race: run in a fresh process (a child of the probe).
// The main thread forks while the others race; after four threads raced
// the first key, it forks once more when they are done, so that the fork
// handlers that they registered run.
int RaceTrial(unsigned delayNanoseconds, Racing racing) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < (racing == Racing::kThreads ? 4 : 1); ++i) {
    threads.emplace_back([racing, &go] {
      while (!go) {
      }
      if (racing == Racing::kNames) {
        NamesAsExpected();
      } else {
        const Quarn::Identity id;
      }
    });
  }
  go = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(delayNanoseconds);
  while (std::chrono::steady_clock::now() < until) {
  }
  const int during = ChildMakesKeys(racing);
  for (std::thread& thread : threads) thread.join();
  return during != 0 || racing != Racing::kThreads ? during : ChildMakesKeys(racing);
}

// Runs up to `trials` trials, but stops after 10 seconds (a sanitizer's
// build, or an emulator on a busy machine, is much slower) with the trials
// done so far.
int Race(long trials, Racing racing) {
  long ok = 0, hung = 0, failed = 0;
  std::uint32_t spread = 12345;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (long t = 0; t < trials && std::chrono::steady_clock::now() < end; ++t) {
    spread = spread * 1103515245u + 12345u;
    const unsigned delay = (spread >> 8) % 100000;  // up to 100 us
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
      alarm(10);
      _exit(RaceTrial(delay, racing));
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      ++ok;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
      ++hung;
    } else {
      ++failed;
    }
  }
  std::printf("ok %ld hung %ld failed %ld\n", ok, hung, failed);
  return 0;
}

using quarn_test::Spawn;

// Makes `count` keys in a child of its own and prints them with `prefix`;
// returns the child, or -1.
pid_t ChildPrints(Spawn spawn, long count, const char* prefix) {
  const pid_t child = spawn();
  if (child == 0) {
    MakeAndPrint(count, prefix);
    // exit, not _exit: the child's own records (a coverage build's counts)
    // are written like the parent's.
    std::exit(0);
  }
  return child;
}

bool EndedWell(pid_t child) {
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One key, then fork: parent and child each make `count` keys at once and
// print them as "P key" / "C key"; then a second child of the same parent
// makes `count` keys ("S key").
int ForkAndPrint(Spawn spawn, long count) {
  // The parent's generator is running before the fork, and the thread's
  // random bytes are buffered.
  const Quarn::Identity first = make();
  std::fflush(stdout);
  const pid_t child = ChildPrints(spawn, count, "C ");
  if (child < 0) return 1;
  std::vector<Quarn::Identity> ids;
  ids.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) ids.push_back(make());
  const bool childWell = EndedWell(child);
  const bool siblingWell = EndedWell(ChildPrints(spawn, count, "S "));
  char text[37];
  first.string(text);
  std::printf("P %s\n", text);
  for (const Quarn::Identity& id : ids) {
    id.string(text);
    std::printf("P %s\n", text);
  }
  return childWell && siblingWell ? 0 : 1;
}

// Ends every descriptor from 3 up: closes it, or puts a copy of standard
// error in its place.
void DropDescriptors(bool replace) {
  for (int fd = 3; fd < 4096; ++fd) {
    if (replace) {
      if (fcntl(fd, F_GETFD) != -1) dup2(STDERR_FILENO, fd);
    } else {
      close(fd);
    }
  }
}

#endif  // !defined(_WIN32)

}  // namespace

// Under ThreadSanitizer: a child after fork cannot join the threads it did
// not inherit, which is no leak of this program's.
extern "C" const char* __tsan_default_options() { return "report_thread_leaks=0"; }

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s COUNT [fork|_Fork|clone [Identity|random|timeOrdered]|hold|race|name-race|"
                 "threads-race|closefds|dup2fds] | nomem\n",
                 argv[0]);
    return 2;
  }
#if defined(QUARN_PROBE_ALLOCATIONS)
  if (std::strcmp(argv[1], "nomem") == 0) return FirstKeyWithoutMemory();
#endif
  const long count = std::strtol(argv[1], nullptr, 10);
  const char* mode = argc >= 3 ? argv[2] : "";
#if !defined(_WIN32)
  if (std::strcmp(mode, "race") == 0) return Race(count, Racing::kKey);
  if (std::strcmp(mode, "name-race") == 0) return Race(count, Racing::kNames);
  if (std::strcmp(mode, "threads-race") == 0) return Race(count, Racing::kThreads);
  if (argc >= 4) {
    if (std::strcmp(argv[3], "random") == 0) {
      make = Quarn::Identity::random;
    } else if (std::strcmp(argv[3], "timeOrdered") == 0) {
      make = Quarn::Identity::timeOrdered;
    } else if (std::strcmp(argv[3], "Identity") == 0) {
      // the generator's keys, as without a kind
    } else {
      std::fprintf(stderr, "%s: no kind of key named %s\n", argv[0], argv[3]);
      return 2;
    }
  }
  if (const Spawn spawn = quarn_test::SpawnNamed(mode)) return ForkAndPrint(spawn, count);
  const bool closing = std::strcmp(mode, "closefds") == 0, replacing = std::strcmp(mode, "dup2fds") == 0;
  if (closing || replacing) {
    const Quarn::Identity first;  // takes the claim on "state" where it can
    DropDescriptors(replacing);
    mode = "hold";
  }
#endif
  MakeAndPrint(count, "");
#if defined(_WIN32)
  (void)mode;  // the plain form only
#else
  if (std::strcmp(mode, "hold") == 0) {
    char buffer[256];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
  }
#endif
  return 0;
}
