// The generator and the process's random sources: the callers' rand()
// sequence is left alone, and without the system's random source (getrandom
// refused by a seccomp filter) the process's keys are still well formed and
// distinct across processes.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <cstdlib>

#if defined(__linux__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "identity/Generator.h"
#endif

namespace {

TEST(GeneratorRandom, CallersRandSequenceIsLeftAlone) {
  // The first key of a process (and of a child) draws a random clock
  // sequence; the sequence that callers' rand() gives after their own srand
  // must not change.
  std::srand(42);
  const int first = std::rand();
  const int second = std::rand();
  std::srand(42);
  Quarn::Identity();
  Quarn::Identity();
  EXPECT_EQ(first, std::rand());
  EXPECT_EQ(second, std::rand());
}

#if defined(__linux__)
// Makes every getrandom call of this process fail with ENOSYS, as on a
// kernel or a sandbox without it. False when the filter cannot be installed.
bool RefuseGetrandom() {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
#endif
}

// Without the system's random source the process's generator still seeds
// its clock sequence (another source, else the clock) and names its node: in
// two processes refused getrandom, every key is
// well formed, one node with bit 0x80 set serves each process, and no key is
// shared.
TEST(GeneratorRandom, NoSystemRandomSourceStillGivesDistinctKeys) {
  constexpr int kEach = 200;
  constexpr int kSkipped = 77;
  std::set<std::string> all, nodes;
  for (int process = 0; process < 2; ++process) {
    int out[2];
    ASSERT_EQ(0, pipe(out));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(out[0]);
      unsigned char probe = 0;
      if (!RefuseGetrandom() || syscall(SYS_getrandom, &probe, 1, 0) != -1) std::_Exit(kSkipped);
      unsigned char keys[kEach][16];
      for (auto& key : keys) Quarn::internal::GenerateKey(key);
      const bool written = write(out[1], keys, sizeof keys) == static_cast<ssize_t>(sizeof keys);
      // exit, not _exit: a coverage build keeps the child's counts.
      std::exit(written ? 0 : 1);
    }
    close(out[1]);
    std::vector<unsigned char> bytes(kEach * 16);
    std::size_t got = 0;
    for (ssize_t n; got < bytes.size() && (n = read(out[0], bytes.data() + got, bytes.size() - got)) > 0;) {
      got += static_cast<std::size_t>(n);
    }
    close(out[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSkipped) GTEST_SKIP() << "no seccomp filter could refuse getrandom here";
    ASSERT_EQ(0, WEXITSTATUS(status));
    ASSERT_EQ(bytes.size(), got);
    std::set<std::string> own;
    for (int i = 0; i < kEach; ++i) {
      const unsigned char* key = bytes.data() + 16 * i;
      ASSERT_EQ(0x10, key[7] & 0xf0);
      ASSERT_EQ(0x80, key[8] & 0xc0);
      ASSERT_EQ(0x80, key[10] & 0x80);
      own.insert(std::string(reinterpret_cast<const char*>(key + 10), 6));
      all.insert(std::string(reinterpret_cast<const char*>(key), 16));
    }
    ASSERT_EQ(1u, own.size());
    nodes.insert(*own.begin());
  }
  EXPECT_EQ(2u, nodes.size());
  EXPECT_EQ(2u * kEach, all.size());
}

#endif  // defined(__linux__)

}  // namespace
