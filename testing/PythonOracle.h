// Test support: asking python3 for the answers that a test compares with.
//
// A test writes its inputs one a line, RunPython hands them to a script in a
// temporary directory and gives back what the script printed, one line each.
// Nothing here is part of Quarn.Base. POSIX only (popen, mkdtemp).

#ifndef QUARN_TESTING_PYTHONORACLE_H_
#define QUARN_TESTING_PYTHONORACLE_H_

#include <stdlib.h>  // mkdtemp
#include <unistd.h>  // rmdir

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testing/Pipes.h"

namespace quarn_test {

inline bool HavePython() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

// What a script printed, and how it ended.
struct PythonAnswer {
  bool started = false;  // the temporary files were written and python3 ran
  int status = -1;       // pclose's status: 0 when the script succeeded
  std::vector<std::string> lines;
};

// Runs `script` with python3, the path of a file holding `input` as its
// sys.argv[1], and collects the lines of its standard output.
inline PythonAnswer RunPython(const char* script, const std::string& input) {
  PythonAnswer answer;
  char dir[] = "/tmp/quarn-python-XXXXXX";
  if (mkdtemp(dir) == nullptr) return answer;
  const std::string inputPath = std::string(dir) + "/input";
  const std::string scriptPath = std::string(dir) + "/script.py";
  const bool written = static_cast<bool>(std::ofstream(inputPath, std::ios::binary) << input) &&
                       static_cast<bool>(std::ofstream(scriptPath) << script);
  std::FILE* python =
      written ? popen(("python3 " + scriptPath + " " + inputPath).c_str(), "r") : nullptr;
  if (python != nullptr) {
    answer.started = true;
    std::string line;
    for (int c; (c = std::fgetc(python)) != EOF;) {
      if (c == '\n') {
        answer.lines.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    if (!line.empty()) answer.lines.push_back(line);
    answer.status = FinishPipe(python);
  }
  std::remove(inputPath.c_str());
  std::remove(scriptPath.c_str());
  rmdir(dir);
  return answer;
}

}  // namespace quarn_test

#endif  // QUARN_TESTING_PYTHONORACLE_H_
