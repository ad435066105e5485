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

#include "tools/IdReport.h"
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
      "Usage: quarn-id [generate] [OPTION]...       print fresh identities\n"
      "  or:  quarn-id [OPTION]... convert TEXT...  print the forms of identities\n"
      "  or:  quarn-id [OPTION]... inspect TEXT...  show what generated keys hold\n"
      "\n"
      "A TEXT is an identity in one of its forms:\n"
      "  Base64       22 characters  AwIBAAcGBQQLCgkIDw4NDA\n"
      "  hyphenated   36 characters  00010203-0405-0607-0809-0a0b0c0d0e0f\n"
      "  integers     i0,i1,i2,i3    66051,67438087,134810123,202182159\n"
      "  RFC text     36 characters  03020100-0504-0706-0809-0a0b0c0d0e0f (with --from rfc)\n"
      "A TEXT of - reads one identity per line from standard input. Put -- before\n"
      "texts that start with - (negative integers).\n"
      "\n"
      "Options:\n"
      "  -n, --count=N       print N fresh identities (default 1)\n"
      "  -f, --format=FORM   the forms to print: string (hyphenated, the default\n"
      "                      for fresh identities), base64, ints, rfc (the standard\n"
      "                      UUID text that uuidgen and Python print), or all (one\n"
      "                      line per identity with the hyphenated, Base64 and\n"
      "                      integer forms, the default of convert)\n"
      "      --from=FORM     read hyphenated texts as FORM: string (the default)\n"
      "                      or rfc (the standard UUID text; also in braces, after\n"
      "                      urn:uuid: or as 32 digits, unless --strict)\n"
      "      --strict        accept only canonical texts: 32 hexadecimal digits with\n"
      "                      hyphens at 8, 13, 18 and 23, or 22 Base64 characters\n"
      "                      without white space ending in A, Q, g or w\n"
      "      --json          inspect: one JSON object per identity, one a line\n"
      "  -h, --help          print this help and exit\n"
      "  -V, --version       print the version and exit\n"
      "\n"
      "inspect shows the standard UUID text, the timestamp (UTC, 100-ns units),\n"
      "clock sequence and node of each key, and whether its version and variant\n"
      "bits are a generated key's.\n"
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
  explicit Inspect(bool json) : json_(json) {}
  void Apply(const unsigned char* key, Output& out) override {
    const Quarn::Identity id(key);
    out.Commit(json_ ? quarn_id::WriteInspectJson(id, out.Space())
                     : quarn_id::WriteInspectBlock(id, first_, out.Space()));
    first_ = false;
  }

 private:
  bool json_;
  bool first_ = true;
};

// Applies `action` to the text of one argument; false when it was rejected.
bool Argument(const char* text, quarn_id::Reading reading, Action& action, Output& out) {
  unsigned char key[16];
  const std::size_t length = std::strlen(text);
  if (!quarn_id::ParseKey(text, length, key, reading)) {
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
bool StandardInput(quarn_id::Reading reading, Action& action, Output& out) {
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
    if (!quarn_id::ParseKey(text, length, key, reading)) {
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

// Prints `count` fresh identities in `form`.
int Generate(unsigned long long count, Form form, Output& out) {
  for (unsigned long long i = 0; i < count && !out.Failed(); ++i) {
    const Quarn::Identity id;
    unsigned char key[16];
    id.key(key);
    out.Commit(quarn_id::WriteForms(key, form, out.Space()));
  }
  out.Flush();
  return out.Failed() ? kRejected : kSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  enum { kFrom = 256, kStrict, kJson };
  static const option kOptions[] = {
      {"count", required_argument, nullptr, 'n'},
      {"format", required_argument, nullptr, 'f'},
      {"from", required_argument, nullptr, kFrom},
      {"strict", no_argument, nullptr, kStrict},
      {"json", no_argument, nullptr, kJson},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  unsigned long long count = 1;
  bool countGiven = false;
  Form form = Form::kString;
  bool formGiven = false;
  quarn_id::Reading reading;
  bool readingGiven = false;
  bool json = false;
  int c;
  while ((c = getopt_long(argc, argv, "n:f:hV", kOptions, nullptr)) != -1) {
    switch (c) {
      case 'n':
        if (!quarn_id::ParseCount(optarg, count)) return UsageError("invalid count", optarg);
        countGiven = true;
        break;
      case 'f':
        if (!quarn_id::ParseForm(optarg, form)) {
          return UsageError("invalid format (string, base64, ints, rfc or all)", optarg);
        }
        formGiven = true;
        break;
      case kFrom:
        if (std::strcmp(optarg, "rfc") == 0) {
          reading.rfc = true;
        } else if (std::strcmp(optarg, "string") != 0) {
          return UsageError("invalid input form (string or rfc)", optarg);
        }
        readingGiven = true;
        break;
      case kStrict:
        reading.strict = true;
        readingGiven = true;
        break;
      case kJson:
        json = true;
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
  const char* const command = optind < argc ? argv[optind++] : "generate";
  if (std::strcmp(command, "generate") == 0) {
    if (optind != argc) return UsageError("generate takes no TEXT", argv[optind]);
    if (readingGiven || json) return UsageError("--from, --strict and --json apply to texts read");
    return Generate(count, form, out);
  }
  Convert convert(formGiven ? form : Form::kAll);
  Inspect inspect(json);
  Action* action;
  if (std::strcmp(command, "convert") == 0) {
    if (json) return UsageError("--json applies to inspect only");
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
      ok = StandardInput(reading, *action, out) && ok;
    } else {
      ok = Argument(argv[i], reading, *action, out) && ok;
    }
  }
  out.Flush();
  return ok && !out.Failed() ? kSuccess : kRejected;
}
