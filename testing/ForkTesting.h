// Test support: the three ways to make a child that share the parent's
// memory as it was (fork(), _Fork() and a raw clone), and whether this
// system wipes a page marked for it in such a child. Nothing here is part of
// Quarn.Base. Linux only.

#ifndef QUARN_TESTING_FORKTESTING_H_
#define QUARN_TESTING_FORKTESTING_H_

#include <signal.h>       // SIGCHLD
#include <sys/mman.h>     // mmap, madvise
#include <sys/syscall.h>  // SYS_clone
#include <sys/wait.h>     // waitpid
#include <unistd.h>       // fork, _Fork, syscall

#include <cstring>

namespace quarn_test {

// A way to make a child; returns as fork() does.
using Spawn = pid_t (*)();

inline pid_t ByFork() { return fork(); }

// A child of a plain clone system call: a copy of the address space, no
// handlers run, nothing of the C library told.
inline pid_t ByClone() { return static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)); }

// _Fork() (glibc 2.34 and later; a raw clone before): no fork handlers run.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
inline pid_t ByUnderscoreFork() { return _Fork(); }
#else
inline pid_t ByUnderscoreFork() { return ByClone(); }
#endif

// The ways by name, as the probe and the tests name them.
struct SpawnWay {
  const char* name;
  Spawn spawn;
  bool runsHandlers;  // fork() runs the pthread_atfork handlers; the others do not
};
constexpr SpawnWay kSpawnWays[] = {
    {"fork", ByFork, true}, {"_Fork", ByUnderscoreFork, false}, {"clone", ByClone, false}};

inline Spawn SpawnNamed(const char* name) {
  for (const SpawnWay& way : kSpawnWays) {
    if (std::strcmp(way.name, name) == 0) return way.spawn;
  }
  return nullptr;
}

// Whether this system zeroes a page marked MADV_WIPEONFORK in a child, as
// Linux does since 4.14 (an emulator such as qemu-user may accept the mark
// and keep the page). Without it, a child made without the fork handlers
// cannot tell itself from its parent.
inline bool SystemWipesPagesOnFork() {
#if defined(MADV_WIPEONFORK)
  void* const page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return false;
  volatile unsigned char* const byte = static_cast<unsigned char*>(page);
  bool wiped = false;
  if (madvise(page, 4096, MADV_WIPEONFORK) == 0) {
    *byte = 1;
    const pid_t child = ByClone();
    if (child == 0) _exit(*byte == 0 ? 0 : 1);
    int status = 0;
    wiped = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0;
  }
  munmap(page, 4096);
  return wiped;
#else
  return false;
#endif
}

}  // namespace quarn_test

#endif  // QUARN_TESTING_FORKTESTING_H_
