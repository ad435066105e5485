// The quarn-id command as a function: its options, and the verb they choose.
// main() runs it on the process's own streams; a test runs it on its own.

#ifndef QUARN_TOOLS_IDCOMMAND_H_
#define QUARN_TOOLS_IDCOMMAND_H_

#include <chrono>
#include <cstdio>
#include <optional>

#include "tools/IdGenerate.h"

namespace quarn_id {

// What a run reads, writes and makes keys with.
struct Environment {
  int input = 0;   // standard input, the texts of "-"
  int output = 1;  // results
  std::FILE* errors = stderr;
  NameKeyFunction nameKey = &Quarn::Identity::fromName;
  // The time that texts are read at (ReadText); none: the clock's when the
  // texts are read.
  std::optional<std::chrono::system_clock::time_point> now;
};

// Runs the command line argv[0 .. argc-1] (argv[0] the program) and returns
// its exit status. May reorder argv, as getopt_long does.
int Run(int argc, char** argv, const Environment& environment);

// The --help text: a summary of the manual page.
void WriteUsage(Output& out);

}  // namespace quarn_id

#endif  // QUARN_TOOLS_IDCOMMAND_H_
