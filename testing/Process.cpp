// Test support: the one place that starts a program in a process of its own.

#include "testing/Process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "testing/ExecProgram.h"

namespace quarn_test {

namespace {

// A program that stops reading its input must not end the test with
// SIGPIPE: a write then fails with EPIPE instead. The program started gets
// the default action back before it runs.
void IgnoreBrokenPipes() {
  // The initializer of a static runs once, even when several threads call Start first, so an
  // action a test sets for SIGPIPE later is not overwritten.
  static const bool ignored = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

void CloseBoth(int (&ends)[2]) {
  close(ends[0]);
  close(ends[1]);
}

}  // namespace

Process::~Process() {
  if (pid_ > 0) Finish(true);
}

Process::Process(Process&& other) noexcept { *this = std::move(other); }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0) Finish(true);
    // The -1 left behind marks the source as not started, so its destructor does not kill the
    // program that now belongs here.
    pid_ = std::exchange(other.pid_, -1);
    in_ = std::exchange(other.in_, -1);
    out_ = std::exchange(other.out_, -1);
    err_ = std::exchange(other.err_, -1);
    outText_ = std::move(other.outText_);
    errText_ = std::move(other.errText_);
    outLines_ = std::exchange(other.outLines_, 0);
  }
  return *this;
}

Process Process::Start(const Command& command, const int* gate) {
  IgnoreBrokenPipes();
  Process process;
  // Checked here, as under an emulator the exec below starts the emulator,
  // which has its own way of failing on a missing program.
  struct stat program {};
  // The type is tested too, as a directory that can be searched also passes access with X_OK.
  if (stat(command.program.c_str(), &program) != 0 || !S_ISREG(program.st_mode) ||
      access(command.program.c_str(), X_OK) != 0) {
    return process;
  }
  int in[2], out[2], err[2] = {-1, -1};
  // Close-on-exec is set as the pipe is made, so a program started meanwhile by another thread
  // does not keep a copy. A stray writing end would keep the reader from ever seeing the end.
  if (pipe2(in, O_CLOEXEC) != 0) return process;
  if (pipe2(out, O_CLOEXEC) != 0) {
    CloseBoth(in);
    return process;
  }
  if (command.readErr && pipe2(err, O_CLOEXEC) != 0) {
    CloseBoth(in);
    CloseBoth(out);
    return process;
  }
  // Everything the child needs is made before fork: after it, only
  // async-signal-safe calls (the test may run threads).
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    // Two entries for one name would leave open which one getenv finds, so the inherited one goes.
    // A name in both unset and set ends up set.
    const bool replaced = std::any_of(command.set.begin(), command.set.end(),
                                      [&name](const auto& variable) { return variable.first == name; });
    if (!replaced &&
        std::find(command.unset.begin(), command.unset.end(), name) == command.unset.end()) {
      environment.push_back(entry);
    }
  }
  for (const auto& variable : command.set) environment.push_back(variable.first + "=" + variable.second);
  // Pointers are taken only once the vector is complete: growing it moves the strings, and short
  // ones hold their characters inside the object.
  for (std::string& entry : environment) envp.push_back(&entry[0]);
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // An ignored signal stays ignored across exec, so the default must be restored here.
    signal(SIGPIPE, SIG_DFL);
    environ = envp.data();
    // A copy made by dup2 has close-on-exec off and survives the exec, while the pipe's original
    // ends go. Failures leave through _exit, which does not flush stdio buffers copied from the
    // parent.
    if (dup2(in[0], STDIN_FILENO) < 0) _exit(127);
    if (command.outFile.empty()) {
      if (dup2(out[1], STDOUT_FILENO) < 0) _exit(127);
    } else {
      // Opened before the chdir below, so a relative outFile is resolved in the parent's
      // directory, not in dir.
      const int file = open(command.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0 || dup2(file, STDOUT_FILENO) < 0) _exit(127);
    }
    if (command.readErr && dup2(err[1], STDERR_FILENO) < 0) _exit(127);
    char ready;
    // The child holds a copy of the writing end itself and must close it first, or its read would
    // never end. At end of file read returns 0, which passes.
    if (gate != nullptr && (close(gate[1]) != 0 || read(gate[0], &ready, 1) < 0)) _exit(125);
    if (!command.dir.empty() && chdir(command.dir.c_str()) != 0) _exit(126);
    ExecProgram(argv[0], argv.data());
    _exit(127);
  }
  // While the parent kept out[1] or err[1], reading would never reach the end; while it kept
  // in[0], writing to a program that is gone would not fail with EPIPE.
  close(in[0]);
  close(out[1]);
  if (command.readErr) close(err[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    if (command.readErr) close(err[0]);
    return process;
  }
  process.pid_ = pid;
  process.in_ = in[1];
  process.out_ = out[0];
  process.err_ = command.readErr ? err[0] : -1;
  return process;
}

void Process::Close(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool Process::Write(const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    if (in_ < 0) return false;
    const ssize_t wrote = write(in_, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

void Process::CloseInput() { Close(in_); }

void Process::Feed(std::string bytes) {
  feed_ = std::move(bytes);
  fed_ = 0;
  // With a blocking write, both sides could wait forever: the program for its output to be read,
  // this process for room in the input pipe.
  if (in_ >= 0) fcntl(in_, F_SETFL, fcntl(in_, F_GETFL) | O_NONBLOCK);
  FeedSome();
}

void Process::FeedSome() {
  while (in_ >= 0 && fed_ < feed_.size()) {
    const ssize_t wrote = write(in_, feed_.data() + fed_, feed_.size() - fed_);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the pipe is full
    if (wrote <= 0) break;  // the program closed its input
    fed_ += static_cast<std::size_t>(wrote);
  }
  // Reached when everything is written or the program stopped reading; what is left is then
  // dropped. Empty input comes straight here, so the program sees its end at once.
  feed_.clear();
  fed_ = 0;
  CloseInput();
}

void Process::ReadFrom(int& fd, std::string& text, std::size_t* lines) {
  char buffer[65536];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got < 0 && errno == EINTR) return;
  // End of file and errors both close the descriptor, and outputEnded goes by that.
  if (got <= 0) {
    Close(fd);
    return;
  }
  text.append(buffer, static_cast<std::size_t>(got));
  // Counting only the new bytes keeps reading a long output linear.
  if (lines != nullptr) *lines += static_cast<std::size_t>(std::count(buffer, buffer + got, '\n'));
}

void Process::ReadSome(std::chrono::milliseconds wait) {
  pollfd polls[3];
  nfds_t count = 0;
  if (out_ >= 0) polls[count++] = {out_, POLLIN, 0};
  if (err_ >= 0) polls[count++] = {err_, POLLIN, 0};
  // The input is polled only while bytes wait: a pipe with room is always ready, and poll would
  // return at once each time.
  const bool feeding = in_ >= 0 && fed_ < feed_.size();
  if (feeding) polls[count++] = {in_, POLLOUT, 0};
  if (count == 0 || poll(polls, count, static_cast<int>(wait.count())) <= 0) return;
  for (nfds_t i = 0; i < count; ++i) {
    // Any event counts, not just POLLIN: a closed writing end may report only POLLHUP, and the
    // read then finds the end.
    if (polls[i].revents == 0) continue;
    if (polls[i].fd == out_) {
      ReadFrom(out_, outText_, &outLines_);
    } else if (polls[i].fd == err_) {
      ReadFrom(err_, errText_, nullptr);
    } else {
      FeedSome();
    }
  }
}

// True does not promise the lines: output that ended early gives true as well. The time left is
// cut to whole milliseconds, so 0.4 ms counts as passed.
bool Process::ReadUntil(std::size_t lines, Deadline deadline) {
  while (!outputEnded() && outLines_ < lines) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    ReadSome(left);
  }
  return true;
}

// Closing the pipes before waiting frees a program blocked on reading input or writing output.
// Without `kill`, the wait has no time limit.
int Process::Finish(bool kill) {
  Close(in_);
  Close(out_);
  Close(err_);
  if (pid_ <= 0) return -1;
  if (kill) ::kill(pid_, SIGKILL);
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid_, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // Once reaped, the number may go to another process, so it must not be signalled again.
  pid_ = -1;
  return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RunResult RunProgram(const Command& command, const std::string& input, std::chrono::milliseconds wait) {
  RunResult result;
  Process process = Process::Start(command);
  if (!process.started()) return result;
  result.started = true;
  process.Feed(input);
  // No output reaches the largest size_t in lines, so only the end of both streams gives true.
  result.inTime = process.ReadUntil(static_cast<std::size_t>(-1), After(wait));
  result.out = process.out();
  result.err = process.err();
  // A program whose output has ended may still be exiting; killing it then could lose its status.
  result.status = process.Finish(!result.inTime);
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

}  // namespace quarn_test
