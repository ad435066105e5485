// Test support: asking python3 for the answers that a test compares with.
//
// A test writes its inputs one a line, RunPython hands them to a script in a
// temporary directory and gives back what the script printed, one line each.
// Nothing here is part of Quarn.Base. POSIX only (popen).

#ifndef QUARN_TESTING_PYTHONORACLE_H_
#define QUARN_TESTING_PYTHONORACLE_H_

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/Pipes.h"
#include "testing/TempDir.h"

namespace quarn_test {

inline bool HavePython() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

// What a script printed, and how it ended.
struct PythonAnswer {
  bool started = false;  // the temporary files were written and python3 ran
  int status = -1;       // pclose's status: 0 when the script succeeded
  std::vector<std::string> lines;
};

// Runs `script` with python3, the path of a file holding `input` as its
// sys.argv[1], and collects the lines of its standard output. The files live
// in a temporary directory that goes with the call.
inline PythonAnswer RunPython(const char* script, const std::string& input) {
  PythonAnswer answer;
  const TempDir dir("quarn-python");
  if (!dir.made() || !dir.Write("input", input) || !dir.Write("script.py", script)) return answer;
  std::FILE* python = popen(("python3 '" + dir / "script.py" + "' '" + dir / "input" + "'").c_str(), "r");
  if (python == nullptr) return answer;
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
  return answer;
}

}  // namespace quarn_test

#endif  // QUARN_TESTING_PYTHONORACLE_H_
