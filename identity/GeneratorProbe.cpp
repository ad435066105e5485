// Prints fresh identities, one hyphenated form per line, so that tests can
// watch the generator in a process of its own.
//
//   quarn-generator-probe COUNT         COUNT keys
//   quarn-generator-probe COUNT fork    one key, then fork; parent and child
//                                       each make COUNT keys at the same time
//                                       and print them as "P key" / "C key"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <Quarn/Identities.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void MakeAndPrint(long count, const char* prefix) {
  std::vector<Quarn::Identity> ids;
  ids.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) ids.emplace_back();
  for (const Quarn::Identity& id : ids) {
    char text[37];
    id.string(text);
    std::printf("%s%s\n", prefix, text);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COUNT [fork]\n", argv[0]);
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  if (argc < 3 || std::strcmp(argv[2], "fork") != 0) {
    MakeAndPrint(count, "");
    return 0;
  }
#if defined(_WIN32)
  std::fprintf(stderr, "%s: fork: not on this system\n", argv[0]);
  return 2;
#else
  const Quarn::Identity first;  // the parent's generator is running before the fork
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    MakeAndPrint(count, "C ");
    // exit, not _exit: the child's own records (a coverage build's counts)
    // are written like the parent's.
    std::exit(0);
  }
  std::vector<Quarn::Identity> ids;
  ids.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) ids.emplace_back();
  int status = 0;
  waitpid(child, &status, 0);
  char text[37];
  first.string(text);
  std::printf("P %s\n", text);
  for (const Quarn::Identity& id : ids) {
    id.string(text);
    std::printf("P %s\n", text);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
#endif
}
