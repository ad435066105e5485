// A program for the process runner's tests: does what its arguments say, in
// order.
//   out:TEXT  prints TEXT and a newline on standard output
//   err:TEXT  the same on standard error
//   echo      copies standard input to standard output, to its end
//   env:NAME  prints the variable's value, or "(unset)"
//   pwd       prints the working directory
//   hang      waits until it is killed
//   exit:N    exits with N

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.rfind("out:", 0) == 0) {
      std::printf("%s\n", word.c_str() + 4);
    } else if (word.rfind("err:", 0) == 0) {
      std::fprintf(stderr, "%s\n", word.c_str() + 4);
    } else if (word == "echo") {
      char buffer[4096];
      for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) {
        if (std::fwrite(buffer, 1, got, stdout) != got) return 1;
      }
    } else if (word.rfind("env:", 0) == 0) {
      const char* value = std::getenv(word.c_str() + 4);
      std::printf("%s\n", value != nullptr ? value : "(unset)");
    } else if (word == "pwd") {
      char dir[4096];
      if (getcwd(dir, sizeof dir) == nullptr) return 1;
      std::printf("%s\n", dir);
    } else if (word == "hang") {
      std::fflush(stdout);
      for (;;) pause();
    } else if (word.rfind("exit:", 0) == 0) {
      std::fflush(stdout);
      return std::atoi(word.c_str() + 5);
    } else {
      std::fprintf(stderr, "unknown word %s\n", word.c_str());
      return 2;
    }
    std::fflush(stdout);
  }
  return 0;
}
