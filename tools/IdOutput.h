// Where quarn-id writes: the buffered output of results, and the messages on
// the error stream, with every text from the command line or the input
// escaped before it reaches a terminal.

#ifndef QUARN_TOOLS_IDOUTPUT_H_
#define QUARN_TOOLS_IDOUTPUT_H_

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quarn_id {

// Exit statuses.
constexpr int kSuccess = 0;
constexpr int kRejected = 1;  // an input was rejected, a kind could not be made, or I/O failed
constexpr int kUsage = 2;

// The count that read(2) and write(2) take; the buffers stay far below either.
#if defined(_WIN32)
using IoCount = unsigned int;
#else
using IoCount = std::size_t;
#endif

// The name every message starts with, whatever path the program ran as.
constexpr const char* kProgram = "quarn-id";

// A text for a message: bytes that are not printable ASCII, and the
// backslash, as \xHH; a text longer than 80 bytes cut short with "...".
std::string Escaped(const char* text, std::size_t length);
std::string Escaped(const char* text);

// The messages on the error stream.
class Messages {
 public:
  explicit Messages(std::FILE* to) : to_(to) {}

  // A usage error, with the text it is about (escaped) unless null, and the
  // pointer to --help. Returns kUsage.
  int Usage(const char* message, const char* text = nullptr) const;
  // A text that is no identity, with its line of standard input (if > 0).
  void Rejected(const char* text, std::size_t length, long line) const;
  // A line starting "quarn-id: ", `text` as it is (the caller escapes).
  void Say(const std::string& text) const;

 private:
  std::FILE* to_;
};

// Collects results and writes them to a file descriptor in large pieces
// with write(2). Stops writing after the first failure, which it names once
// on the error stream; Failed() then says so.
class Output {
 public:
  static constexpr std::size_t kCapacity = 1 << 20;
  // Room that one item (a line of forms, a block of inspect) may take.
  static constexpr std::size_t kReserve = 1024;

  // The buffer is left uninitialised: its pages are touched only as far as
  // output reaches them, so that one key costs no megabyte of zeroing.
  Output(int fd, const Messages& messages)
      : fd_(fd), messages_(messages), buffer_(new char[kCapacity + kReserve]) {}

  // The place to write at most kReserve characters; Commit them after.
  char* Space() { return buffer_.get() + used_; }
  void Commit(char* end);
  // Appends a text of any length.
  void Append(const char* text, std::size_t length);
  void Flush();

  bool Failed() const { return failed_; }

 private:
  int fd_;
  const Messages& messages_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace quarn_id

#endif  // QUARN_TOOLS_IDOUTPUT_H_
