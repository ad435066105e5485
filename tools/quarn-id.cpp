// quarn-id: fresh identities, their text forms, and what a generated key
// holds, on the command line. See Usage() below, or run quarn-id --help.
//
// Input and output bypass stdio: lines are read with read(2) into a large
// buffer and results collect in another that is written with write(2), so
// that converting a stream costs little more than the library's conversions.

#include <getopt.h>
#include <unistd.h>

#include <Quarn/Identities.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/IdText.h"

#ifndef QUARN_ID_VERSION
#define QUARN_ID_VERSION "unknown"
#endif

namespace {

using quarn_id::Form;

constexpr const char* kProgram = "quarn-id";

// The count that read(2) and write(2) take; the buffers stay far below either.
#if defined(_WIN32)
using IoCount = unsigned int;
#else
using IoCount = std::size_t;
#endif

// Exit statuses.
constexpr int kSuccess = 0;
constexpr int kRejected = 1;  // an input was rejected, or reading or writing failed
constexpr int kUsage = 2;

void Usage(std::FILE* to) {
  std::fputs(
      "Usage: quarn-id [OPTION]...                  print fresh identities\n"
      "  or:  quarn-id [OPTION]... convert TEXT...  print the forms of identities\n"
      "  or:  quarn-id inspect TEXT...              show what generated keys hold\n"
      "\n"
      "A TEXT is an identity in one of its three forms:\n"
      "  Base64       22 characters  AwIBAAcGBQQLCgkIDw4NDA\n"
      "  hyphenated   36 characters  00010203-0405-0607-0809-0a0b0c0d0e0f\n"
      "  integers     i0,i1,i2,i3    66051,67438087,134810123,202182159\n"
      "A TEXT of - reads one identity per line from standard input. Put -- before\n"
      "texts that start with - (negative integers).\n"
      "\n"
      "Options:\n"
      "  -n, --count=N       print N fresh identities (default 1)\n"
      "  -f, --format=FORM   the forms to print: string (hyphenated, the default\n"
      "                      for fresh identities), base64, ints, or all (one line\n"
      "                      per identity with its three forms, the default of\n"
      "                      convert)\n"
      "  -h, --help          print this help and exit\n"
      "  -V, --version       print the version and exit\n"
      "\n"
      "inspect shows the timestamp (UTC, 100-ns units), clock sequence and node of\n"
      "each key, and whether its version and variant bits are a generated key's.\n"
      "\n"
      "Exit status: 0 on success; 1 when an input was rejected (each is named on\n"
      "standard error and the others are still processed) or reading or writing\n"
      "failed; 2 on a usage error.\n",
      to);
}

int UsageError(const char* message, const char* detail = nullptr) {
  if (detail != nullptr) {
    std::fprintf(stderr, "%s: %s '%s'\n", kProgram, message, detail);
  } else {
    std::fprintf(stderr, "%s: %s\n", kProgram, message);
  }
  std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
  return kUsage;
}

// Collects output and writes it to standard output in large pieces. Stops
// writing after the first failure, which Failed() then reports.
class Output {
 public:
  static constexpr std::size_t kCapacity = 1 << 20;
  // Room that one item (a line of forms, a block of inspect) may take.
  static constexpr std::size_t kReserve = 1024;

  Output() : buffer_(kCapacity + kReserve) {}

  // The place to write at least kReserve characters; Commit them after.
  char* Space() { return buffer_.data() + used_; }
  void Commit(char* end) {
    used_ = static_cast<std::size_t>(end - buffer_.data());
    if (used_ >= kCapacity) Flush();
  }
  void Flush() {
    const char* p = buffer_.data();
    std::size_t left = used_;
    used_ = 0;
    while (left > 0 && !failed_) {
      const ssize_t n = ::write(STDOUT_FILENO, p, static_cast<IoCount>(left));
      if (n < 0) {
        if (errno == EINTR) continue;
        std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(errno));
        failed_ = true;
        break;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }

  bool Failed() const { return failed_; }

 private:
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

// Names a rejected text on standard error, with bytes that are not printable
// ASCII escaped and a long text cut short.
void Reject(const char* text, std::size_t length, long line = 0) {
  constexpr std::size_t kShown = 80;
  char shown[kShown * 4 + 4];
  std::size_t n = 0;
  for (std::size_t i = 0; i < length && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      shown[n++] = static_cast<char>(c);
    } else {
      n += static_cast<std::size_t>(std::snprintf(shown + n, 5, "\\x%02x", c));
    }
  }
  if (length > kShown) {
    std::memcpy(shown + n, "...", 3);
    n += 3;
  }
  shown[n] = '\0';
  if (line > 0) {
    std::fprintf(stderr, "%s: line %ld: not an identity: \"%s\"\n", kProgram, line, shown);
  } else {
    std::fprintf(stderr, "%s: not an identity: \"%s\"\n", kProgram, shown);
  }
}

// What convert or inspect does with each accepted key.
class Action {
 public:
  virtual void Apply(const unsigned char* key, Output& out) = 0;

 protected:
  ~Action() = default;
};

class Convert final : public Action {
 public:
  explicit Convert(Form form) : form_(form) {}
  void Apply(const unsigned char* key, Output& out) override {
    out.Commit(quarn_id::WriteForms(key, form_, out.Space()));
  }

 private:
  Form form_;
};

class Inspect final : public Action {
 public:
  void Apply(const unsigned char* key, Output& out) override {
    const quarn_id::KeyFields f = quarn_id::DecodeKey(key);
    char text[37];
    char base64[23];
    char ints[quarn_id::kIntsMaxLength + 1];
    char when[40];
    Quarn::KeyToString(key, text);
    Quarn::KeyToBase64(key, base64);
    *quarn_id::WriteInts(key, ints) = '\0';
    quarn_id::FormatTimestamp(f.timestamp, when);
    char version[40];
    if (f.version == 1) {
      std::snprintf(version, sizeof version, "1 (a generated key's)");
    } else {
      std::snprintf(version, sizeof version, "%u (a generated key has 1)", f.version);
    }
    const char* const variant =
        f.variant == 2 ? "10 (a generated key's)"
                       : f.variant == 3 ? "11 (a generated key has 10)"
                                        : f.variant == 1 ? "01 (a generated key has 10)"
                                                         : "00 (a generated key has 10)";
    const int n = std::snprintf(
        out.Space(), Output::kReserve,
        "%s"
        "identity        %s\n"
        "base64          %s\n"
        "integers        %s\n"
        "timestamp       %s\n"
        "clock sequence  %u (0x%04x)\n"
        "node            %02x%02x%02x%02x%02x%02x\n"
        "version         %s\n"
        "variant         %s\n",
        first_ ? "" : "\n", text, base64, ints, when, f.clockSequence, f.clockSequence,
        f.node[0], f.node[1], f.node[2], f.node[3], f.node[4], f.node[5], version, variant);
    first_ = false;
    out.Commit(out.Space() + n);
  }

 private:
  bool first_ = true;
};

// Applies `action` to the text of one argument; false when it was rejected.
bool Argument(const char* text, Action& action, Output& out) {
  unsigned char key[16];
  const std::size_t length = std::strlen(text);
  if (!quarn_id::ParseKey(text, length, key)) {
    Reject(text, length);
    return false;
  }
  action.Apply(key, out);
  return true;
}

// Applies `action` to every line of standard input as it arrives. A line ends
// at a newline, or at the end of the input; a carriage return before the
// newline is not part of it. Returns false when a line was rejected or
// reading failed.
bool StandardInput(Action& action, Output& out) {
  constexpr std::size_t kCapacity = 1 << 20;
  // No identity text is longer than this: of a longer line only the
  // beginning is kept, to name it when it is rejected.
  constexpr std::size_t kKept = 128;
  std::vector<char> buffer(kCapacity);
  char* const data = buffer.data();
  std::size_t begin = 0, end = 0;  // the unhandled part of the buffer
  char kept[kKept];                // the beginning of an overlong line
  bool overlong = false;           // the current line is longer than kKept
  bool ok = true;
  long line = 0;

  auto handle = [&](const char* text, std::size_t length) {
    ++line;
    if (length > 0 && text[length - 1] == '\r') --length;
    unsigned char key[16];
    if (!quarn_id::ParseKey(text, length, key)) {
      Reject(text, length, line);
      ok = false;
      return;
    }
    action.Apply(key, out);
  };
  auto handleOverlong = [&]() {
    ++line;
    Reject(kept, kKept, line);  // longer than Reject shows: named as cut short
    ok = false;
    overlong = false;
  };

  for (;;) {
    // Everything read so far is handled: show it before waiting for more.
    out.Flush();
    if (out.Failed()) return false;
    std::memmove(data, data + begin, end - begin);
    end -= begin;
    begin = 0;
    const ssize_t n = ::read(STDIN_FILENO, data + end, static_cast<IoCount>(kCapacity - end));
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "%s: read error: %s\n", kProgram, std::strerror(errno));
      return false;
    }
    if (n == 0) break;
    end += static_cast<std::size_t>(n);
    while (begin < end) {
      const char* const start = data + begin;
      const char* const newline =
          static_cast<const char*>(std::memchr(start, '\n', end - begin));
      if (newline == nullptr) {
        if (overlong) {
          begin = end;  // still inside the overlong line
        } else if (end - begin > kKept) {
          std::memcpy(kept, start, kKept);
          overlong = true;
          begin = end;
        }
        break;
      }
      const std::size_t length = static_cast<std::size_t>(newline - start);
      if (overlong) {
        handleOverlong();
      } else if (length > kKept) {
        std::memcpy(kept, start, kKept);
        handleOverlong();
      } else {
        handle(start, length);
      }
      begin += length + 1;
    }
  }
  // The last line may lack its newline.
  if (overlong) {
    handleOverlong();
  } else if (begin < end) {
    handle(data + begin, end - begin);
  }
  return ok && !out.Failed();
}

// Reads a count for -n: decimal digits only, within 0 .. 10^15.
bool ParseCount(const char* text, unsigned long long& count) {
  if (*text == '\0') return false;
  unsigned long long value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
    if (value > 1000000000000000ull) return false;
  }
  count = value;
  return true;
}

bool ParseFormat(const char* text, Form& form) {
  if (std::strcmp(text, "string") == 0) {
    form = Form::kString;
  } else if (std::strcmp(text, "base64") == 0) {
    form = Form::kBase64;
  } else if (std::strcmp(text, "ints") == 0) {
    form = Form::kInts;
  } else if (std::strcmp(text, "all") == 0) {
    form = Form::kAll;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  static const option kOptions[] = {
      {"count", required_argument, nullptr, 'n'},
      {"format", required_argument, nullptr, 'f'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  unsigned long long count = 1;
  bool countGiven = false;
  Form form = Form::kString;
  bool formGiven = false;
  int c;
  while ((c = getopt_long(argc, argv, "n:f:hV", kOptions, nullptr)) != -1) {
    switch (c) {
      case 'n':
        if (!ParseCount(optarg, count)) return UsageError("invalid count", optarg);
        countGiven = true;
        break;
      case 'f':
        if (!ParseFormat(optarg, form)) {
          return UsageError("invalid format (string, base64, ints or all)", optarg);
        }
        formGiven = true;
        break;
      case 'h':
        Usage(stdout);
        return std::fflush(stdout) == 0 ? kSuccess : kRejected;
      case 'V':
        std::printf("quarn-id (Quarn.Base) %s\n", QUARN_ID_VERSION);
        return std::fflush(stdout) == 0 ? kSuccess : kRejected;
      default:
        // getopt_long has named the problem.
        std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
        return kUsage;
    }
  }

  Output out;
  if (optind == argc) {
    // Fresh identities.
    for (unsigned long long i = 0; i < count && !out.Failed(); ++i) {
      const Quarn::Identity id;
      unsigned char key[16];
      id.key(key);
      out.Commit(quarn_id::WriteForms(key, form, out.Space()));
    }
    out.Flush();
    return out.Failed() ? kRejected : kSuccess;
  }

  const char* const command = argv[optind++];
  Convert convert(formGiven ? form : Form::kAll);
  Inspect inspect;
  Action* action;
  if (std::strcmp(command, "convert") == 0) {
    action = &convert;
  } else if (std::strcmp(command, "inspect") == 0) {
    if (formGiven) return UsageError("inspect shows every form; --format does not apply");
    action = &inspect;
  } else {
    return UsageError("unknown command", command);
  }
  if (countGiven) return UsageError("--count applies to fresh identities only");
  if (optind == argc) return UsageError("missing TEXT (or - for standard input)");

  bool ok = true;
  for (int i = optind; i < argc && !out.Failed(); ++i) {
    if (std::strcmp(argv[i], "-") == 0) {
      ok = StandardInput(*action, out) && ok;
    } else {
      ok = Argument(argv[i], *action, out) && ok;
    }
  }
  out.Flush();
  return ok && !out.Failed() ? kSuccess : kRejected;
}
