// Test support: running a program the build made (the generator's probe,
// quarn-id) in a process of its own and reading what it prints, on any
// machine that runs the build's tests (through the build's emulator in a
// cross build, testing/ExecProgram.h). Nothing here is part of Quarn.Base.
// POSIX only.

#ifndef QUARN_TESTING_PROCESS_H_
#define QUARN_TESTING_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace quarn_test {

struct Command {
  std::string program;
  std::vector<std::string> args;
  std::string dir;                  // the working directory; empty: this one
  std::vector<std::string> unset;   // environment variables the program goes without
  std::vector<std::pair<std::string, std::string>> set;  // and those it gets, names and values
  std::string outFile;              // standard output to this file, not read back
  bool readErr = true;              // standard error read back, else this one's
};

using Deadline = std::chrono::steady_clock::time_point;

inline Deadline After(std::chrono::milliseconds wait) {
  return std::chrono::steady_clock::now() + wait;
}

// A running program with its standard input, output and error on pipes held
// here and by no other program started. Going out of scope, it kills and
// reaps a program still running, so a test that ends early leaves none.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts `command`. With `gate` (the ends of a pipe) the program first
  // waits until every holder of the pipe's writing end has closed it, so
  // that several can start at one moment. started() is false when it could
  // not start: no executable file at the path, or no pipe or process to be
  // had (a program that the system then refuses to run exits with 127).
  static Process Start(const Command& command, const int* gate = nullptr);

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Writes `bytes` to the program's standard input, waiting while the pipe
  // is full; false when the program no longer reads it.
  bool Write(const std::string& bytes);
  // Ends the program's standard input.
  void CloseInput();
  // Hands `bytes` to the program's standard input as it reads them while
  // ReadSome and ReadUntil read its output, then ends the input: for inputs
  // of any size, with a program that may stop reading at any point.
  void Feed(std::string bytes);

  // Reads what the program prints until its output holds `lines` newlines,
  // both of its streams have ended, or `deadline` passes (false then).
  bool ReadUntil(std::size_t lines, Deadline deadline);
  // Reads what is there, waiting at most `wait` for something.
  void ReadSome(std::chrono::milliseconds wait);
  bool outputEnded() const { return out_ < 0 && err_ < 0; }

  const std::string& out() const { return outText_; }
  const std::string& err() const { return errText_; }
  std::size_t outLines() const { return outLines_; }

  // Closes the pipes, kills the program when `kill` is set, and waits for
  // it: its exit status, or -1 when it did not exit (a signal ended it).
  int Finish(bool kill = false);

 private:
  void Close(int& fd);
  void ReadFrom(int& fd, std::string& text, std::size_t* lines);
  void FeedSome();

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outText_, errText_;
  std::size_t outLines_ = 0;
  std::string feed_;  // what Feed still has to write
  std::size_t fed_ = 0;
};

struct RunResult {
  bool started = false;
  int status = -1;      // the exit status, or -1 when the program did not exit
  bool inTime = false;  // it finished before the deadline (else it was killed)
  std::string out;
  std::string err;
};

// Runs `command` with `input` as its standard input to its end, killing it
// when it has not finished after `wait`.
RunResult RunProgram(const Command& command, const std::string& input = "",
              std::chrono::milliseconds wait = std::chrono::seconds(30));

// The newline-ended lines of `text`, without their newlines (a last line
// without one is left out: it was cut short).
std::vector<std::string> Lines(const std::string& text);

}  // namespace quarn_test

#endif  // QUARN_TESTING_PROCESS_H_
