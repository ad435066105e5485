// Closing a pipe read from a helper program (popen) without cutting it off.

#ifndef QUARN_TESTING_PIPES_H_
#define QUARN_TESTING_PIPES_H_

#include <cstdio>

namespace quarn_test {

// Reads and drops whatever the program at the other end of `pipe` still
// writes, then closes it and returns pclose's status. A reader that stops as
// soon as it has what it expects would otherwise close the pipe while the
// program writes its last bytes (with unbuffered output, the newline after
// the last field), and the program would fail with a broken pipe.
inline int FinishPipe(std::FILE* pipe) {
  while (std::fgetc(pipe) != EOF) {
  }
  return pclose(pipe);
}

}  // namespace quarn_test

#endif  // QUARN_TESTING_PIPES_H_
