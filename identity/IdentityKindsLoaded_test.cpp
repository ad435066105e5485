// A library loaded with dlopen: a thread's first random or time-ordered key
// allocates nothing, and still comes when every allocation of the thread
// fails. The program does not link the library; it replaces the C
// library's allocation functions to count and fail a thread's allocations,
// the loader's own included (it allocates a loaded library's thread-local
// storage with them). Linux, shared build, no sanitizer.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <string>
#include <thread>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

// What the replaced functions do on the thread that set `watched`.
__thread bool watched = false;
__thread bool failing = false;
std::atomic<long> watchedAllocations{0};

// True when the allocation may go ahead.
bool Allow() {
  if (!watched) return true;
  watchedAllocations.fetch_add(1, std::memory_order_relaxed);
  return !failing;
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) { return Allow() ? __libc_malloc(size) : nullptr; }
void* calloc(std::size_t count, std::size_t size) {
  return Allow() ? __libc_calloc(count, size) : nullptr;
}
void* realloc(void* block, std::size_t size) { return Allow() ? __libc_realloc(block, size) : nullptr; }
void* memalign(std::size_t alignment, std::size_t size) {
  return Allow() ? __libc_memalign(alignment, size) : nullptr;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  void* const block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}
void free(void* block) { __libc_free(block); }
}

namespace {

using Quarn::Identity;
using Make = Identity (*)();

struct Kind {
  const char* name;
  const char* symbol;
  int version;
};
const Kind kKinds[] = {{"random", "_ZN5Quarn8Identity6randomEv", 4},
                       {"timeOrdered", "_ZN5Quarn8Identity11timeOrderedEv", 7}};

// Each kind's first key on a fresh thread of a process that loaded the
// library and made its first keys on another thread: counted, and with
// every allocation of the thread failing. Run in a child, so that an abort
// ends the child, not the tests.
TEST(IdentityKindsLoaded, AThreadsFirstKeyAllocatesNothing) {
  for (const bool fail : {false, true}) {
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(std::string(kind.name) + (fail ? ", every allocation failing" : ", counted"));
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        void* const library = dlopen(QUARN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) _exit(10);
        const Make make = reinterpret_cast<Make>(dlsym(library, kind.symbol));
        if (make == nullptr) _exit(11);
        make();  // the process's first key: what is made once is made here
        long allocations = -1;
        bool wellFormed = false;
        std::thread([&] {
          failing = fail;
          watched = true;
          const long before = watchedAllocations.load();
          const Identity id = make();
          allocations = watchedAllocations.load() - before;
          watched = false;
          // The version in the high half of key byte 7, the variant in the
          // high bits of byte 8 (where the standard bytes 6 and 8 land).
          unsigned char key[16];
          id.key(key);
          wellFormed = key[7] >> 4 == kind.version && (key[8] & 0xc0) == 0x80;
        }).join();
        if (!wellFormed) _exit(12);
        _exit(allocations == 0 ? 0 : 20 + static_cast<int>(allocations < 9 ? allocations : 9));
      }
      int status = 0;
      ASSERT_EQ(child, waitpid(child, &status, 0));
      ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
      const int code = WEXITSTATUS(status);
      EXPECT_NE(10, code) << "dlopen failed";
      EXPECT_NE(11, code) << "no such symbol";
      EXPECT_NE(12, code) << "a malformed key";
      EXPECT_EQ(0, code) << (code >= 20 && code < 30 ? std::to_string(code - 20) + " allocations"
                                                      : "exit code " + std::to_string(code));
    }
  }
}

}  // namespace
