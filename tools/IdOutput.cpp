// Where quarn-id writes.

#include "tools/IdOutput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quarn_id {
// Formats messages for a stdio stream and collects results in a buffer that goes out through
// write(2). Callers fill Space() and pass the new end to Commit, which flushes once kCapacity is
// reached; Append does this piece by piece. Anything below that mark waits for an explicit Flush.
std::string Escaped(const char* text, std::size_t length) {
  constexpr std::size_t kShown = 80;
  std::string shown;
  for (std::size_t i = 0; i < length && i < kShown; ++i) {
    // Where char is signed, byte 0xe9 would be negative and c >> 4 would index before kHex.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
    }
  }
  if (length > kShown) shown += "...";
  return shown;
}

std::string Escaped(const char* text) { return Escaped(text, std::strlen(text)); }

int Messages::Usage(const char* message, const char* text) const {
  if (text != nullptr) {
    std::fprintf(to_, "%s: %s '%s'\n", kProgram, message, Escaped(text).c_str());
  } else {
    std::fprintf(to_, "%s: %s\n", kProgram, message);
  }
  std::fprintf(to_, "Try '%s --help' for more information.\n", kProgram);
  std::fflush(to_);
  return kUsage;
}

void Messages::Rejected(const char* text, std::size_t length, long line) const {
  const std::string shown = Escaped(text, length);
  if (line > 0) {
    std::fprintf(to_, "%s: line %ld: not an identity: \"%s\"\n", kProgram, line, shown.c_str());
  } else {
    std::fprintf(to_, "%s: not an identity: \"%s\"\n", kProgram, shown.c_str());
  }
}

void Messages::Say(const std::string& text) const {
  std::fprintf(to_, "%s: %s\n", kProgram, text.c_str());
}

void Output::Commit(char* end) {
  used_ = static_cast<std::size_t>(end - buffer_.get());
  // Keeps used_ below kCapacity between calls, so Space() has kReserve characters free even at
  // kCapacity - 1.
  if (used_ >= kCapacity) Flush();
}

void Output::Append(const char* text, std::size_t length) {
  while (length > 0) {
    // 2500 characters go as 1024, 1024 and 452.
    const std::size_t n = std::min(length, kReserve);
    std::memcpy(Space(), text, n);
    Commit(Space() + n);
    text += n;
    length -= n;
  }
}

void Output::Flush() {
  const char* p = buffer_.get();
  std::size_t left = used_;
  // Emptied even when writing fails: later results are dropped, but the buffer cannot overrun.
  used_ = 0;
  while (left > 0 && !failed_) {
    const auto n = ::write(fd_, p, static_cast<IoCount>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      messages_.Say(std::string("write error: ") + std::strerror(errno));
      failed_ = true;
      break;
    }
    // write may accept only part; the loop sends the rest.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace quarn_id
