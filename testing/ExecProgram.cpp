#include "testing/ExecProgram.h"

#include <errno.h>
#include <unistd.h>

#include <cstddef>

namespace quarn_test {
namespace {

// The words of the build's emulator command, ended by a null pointer: none
// when the build's programs run natively. Written by the build
// (testing/CMakeLists.txt) from CMAKE_CROSSCOMPILING_EMULATOR.
const char* const kEmulator[] = {
#include "ExecProgramEmulator.inc"
    nullptr};

constexpr std::size_t kMaxWords = 256;
static_assert(sizeof kEmulator / sizeof kEmulator[0] < kMaxWords / 2, "an emulator of a few words");

}  // namespace

int ExecProgram(const char* path, char* const argv[]) noexcept {
  if (kEmulator[0] == nullptr) return execv(path, argv);
  char* words[kMaxWords];
  std::size_t n = 0;
  for (const char* const* e = kEmulator; *e != nullptr; ++e) {
    words[n++] = const_cast<char*>(*e);
  }
  words[n++] = const_cast<char*>(path);
  if (argv[0] != nullptr) {
    for (char* const* a = argv + 1; *a != nullptr; ++a) {
      if (n + 1 >= kMaxWords) {
        errno = E2BIG;
        return -1;
      }
      words[n++] = *a;
    }
  }
  words[n] = nullptr;
  return execv(words[0], words);
}

}  // namespace quarn_test
