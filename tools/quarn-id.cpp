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
#include <optional>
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
      "A TEXT of - reads one identity per line from standard input; blank lines are\n"
      "skipped. Put -- before texts that start with - (negative integers).\n"
      "\n"
      "Kinds of fresh identity (generate; one of):\n"
      "  -t, --time          time-based, the library's own keys (the default)\n"
      "  -7, --time-v7       time-ordered (version 7): sorted by time as RFC texts\n"
      "  -r, --random        random (version 4)\n"
      "  -m, --md5           name-based with MD5 (version 3) of --namespace and --name\n"
      "  -s, --sha1          name-based with SHA-1 (version 5) of --namespace and --name\n"
      "  -n, --namespace=NS  the namespace of -m and -s: @dns, @url, @oid, @x500 or\n"
      "                      an RFC text\n"
      "  -N, --name=NAME     the name of -m and -s, its bytes as given\n"
      "The kinds other than -t print the RFC text unless --format says otherwise.\n"
      "\n"
      "Options:\n"
      "  -C, --count=N       print N fresh identities (default 1); -n N without -m\n"
      "                      or -s still means the count\n"
      "  -f, --format=FORM   the forms to print: string (hyphenated, the default\n"
      "                      of -t), base64, ints, rfc (the standard UUID text\n"
      "                      that uuidgen and Python print, the default of the\n"
      "                      other kinds), or all (one line per identity with\n"
      "                      the hyphenated, Base64 and integer forms, the\n"
      "                      default of convert)\n"
      "      --from=FORM     read hyphenated texts as FORM: string (the default)\n"
      "                      or rfc (the standard UUID text; also in braces, after\n"
      "                      urn:uuid: or as 32 digits, unless --strict)\n"
      "      --strict        accept only canonical texts: 32 hexadecimal digits with\n"
      "                      hyphens at 8, 13, 18 and 23, or 22 Base64 characters\n"
      "                      without white space ending in A, Q, g or w\n"
      "      --json-lines    inspect: JSON Lines, one JSON object per identity on a\n"
      "                      line of its own (--json is the same)\n"
      "  -h, --help          print this help and exit\n"
      "  -V, --version       print the version and exit\n"
      "\n"
      "inspect shows the standard UUID text and each version's own fields: the\n"
      "timestamp (UTC, 100-ns units), clock sequence and node of a time-based key,\n"
      "the Unix time in milliseconds of a time-ordered one (version 7), none of a\n"
      "random or name-based one; and the kind its version and variant bits name.\n"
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

// Ends a run that printed with stdio: standard output is flushed, and a
// failure to write it is named on standard error.
int FinishPrinting() {
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (written) return kSuccess;
  std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(errno));
  return kRejected;
}

// True when the `length` characters at `text` are all white space (or none).
bool Blank(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    switch (text[i]) {
      case ' ':
      case '\t':
      case '\r':
      case '\v':
      case '\f':
        break;
      default:
        return false;
    }
  }
  return true;
}

// The usage error for an option that getopt_long (with opterr off) turned
// down, named as it was written: a short option that is none of `shorts` nor
// the value of one of `options`, or else the argument that holds the option,
// which getopt_long has stepped past.
int OptionError(int argc, char** argv, const char* shorts, const option* options) {
  bool known = optopt > 0 && optopt < 256 && std::strchr(shorts, optopt) != nullptr;
  for (const option* o = options; o->name != nullptr; ++o) known = known || o->val == optopt;
  if (optopt != 0 && !known) {
    const char shortOption[3] = {'-', static_cast<char>(optopt), '\0'};
    return UsageError("unknown option", shortOption);
  }
  const char* const option = optind > 1 && optind <= argc ? argv[optind - 1] : "";
  if (optopt == 0) return UsageError("unknown or ambiguous option", option);
  if (std::strchr(option, '=') != nullptr) return UsageError("option takes no argument", option);
  return UsageError("option needs an argument", option);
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
// newline is not part of it. A blank line (none but white space, of any
// length) holds no identity and is skipped. Returns false when a line was
// rejected or reading failed.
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
  bool overlongBlank = false;      // and all of it so far is white space
  bool ok = true;
  long line = 0;

  auto handle = [&](const char* text, std::size_t length) {
    ++line;
    if (length > 0 && text[length - 1] == '\r') --length;
    if (Blank(text, length)) return;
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
    if (!overlongBlank) {
      Reject(kept, kKept, line);  // longer than Reject shows: named as cut short
      ok = false;
    }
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
          overlongBlank = overlongBlank && Blank(start, end - begin);
          begin = end;  // still inside the overlong line
        } else if (end - begin > kKept) {
          std::memcpy(kept, start, kKept);
          overlong = true;
          overlongBlank = Blank(start, end - begin);
          begin = end;
        }
        break;
      }
      const std::size_t length = static_cast<std::size_t>(newline - start);
      if (overlong) {
        overlongBlank = overlongBlank && Blank(start, length);
        handleOverlong();
      } else if (length > kKept) {
        std::memcpy(kept, start, kKept);
        overlongBlank = Blank(start, length);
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

// The kinds of fresh identity that generate prints.
enum class Kind { kTime, kTimeOrdered, kRandom, kMd5, kSha1 };

// Prints `count` fresh identities of `kind` in `form`; a name-based kind
// prints the key of `nameSpace` and `name` each time.
int Generate(unsigned long long count, Kind kind, const Quarn::Identity& nameSpace,
             const char* name, Form form, Output& out) {
  for (unsigned long long i = 0; i < count && !out.Failed(); ++i) {
    Quarn::Identity id = Quarn::Identity::null();
    switch (kind) {
      case Kind::kTime:
        id = Quarn::Identity();
        break;
      case Kind::kTimeOrdered:
        id = Quarn::Identity::timeOrdered();
        break;
      case Kind::kRandom:
        id = Quarn::Identity::random();
        break;
      case Kind::kMd5:
        id = Quarn::Identity::fromName(nameSpace, name, Quarn::NameHash::Md5);
        break;
      case Kind::kSha1:
        id = Quarn::Identity::fromName(nameSpace, name, Quarn::NameHash::Sha1);
        break;
    }
    unsigned char key[16];
    id.key(key);
    out.Commit(quarn_id::WriteForms(key, form, out.Space()));
  }
  out.Flush();
  return out.Failed() ? kRejected : kSuccess;
}

// Reads a --namespace argument: @dns, @url, @oid, @x500 or an RFC text.
bool ParseNamespace(const char* text, Quarn::Identity& nameSpace) {
  const struct {
    const char* name;
    Quarn::Identity (*make)();
  } kWellKnown[] = {{"@dns", Quarn::Identity::namespaceDns},
                    {"@url", Quarn::Identity::namespaceUrl},
                    {"@oid", Quarn::Identity::namespaceOid},
                    {"@x500", Quarn::Identity::namespaceX500}};
  for (const auto& known : kWellKnown) {
    if (std::strcmp(text, known.name) == 0) {
      nameSpace = known.make();
      return true;
    }
  }
  const std::optional<Quarn::Identity> parsed = Quarn::Identity::parseRfc(text);
  if (!parsed) return false;
  nameSpace = *parsed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  enum { kFrom = 256, kStrict, kJson, kNamespace };
  static const option kOptions[] = {
      {"count", required_argument, nullptr, 'C'},
      {"time", no_argument, nullptr, 't'},
      {"time-v7", no_argument, nullptr, '7'},
      {"random", no_argument, nullptr, 'r'},
      {"md5", no_argument, nullptr, 'm'},
      {"sha1", no_argument, nullptr, 's'},
      {"namespace", required_argument, nullptr, kNamespace},
      {"name", required_argument, nullptr, 'N'},
      {"format", required_argument, nullptr, 'f'},
      {"from", required_argument, nullptr, kFrom},
      {"strict", no_argument, nullptr, kStrict},
      {"json-lines", no_argument, nullptr, kJson},
      {"json", no_argument, nullptr, kJson},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  static const char kShortOptions[] = "C:t7rmsn:N:f:hV";
  unsigned long long count = 1;
  bool countGiven = false;
  Kind kind = Kind::kTime;
  bool kindGiven = false;
  const char* nameSpaceText = nullptr;  // -n or --namespace
  bool shortN = false;                  // it came as -n, which may still be the count
  const char* name = nullptr;
  Form form = Form::kString;
  bool formGiven = false;
  quarn_id::Reading reading;
  bool readingGiven = false;
  bool json = false;
  // getopt_long's own messages would name the program by the path it was
  // started as; OptionError names it as every other message does.
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, kShortOptions, kOptions, nullptr)) != -1) {
    switch (c) {
      case 'C':
        if (!quarn_id::ParseCount(optarg, count)) return UsageError("invalid count", optarg);
        countGiven = true;
        break;
      case 't':
      case '7':
      case 'r':
      case 'm':
      case 's': {
        const Kind chosen = c == 't'   ? Kind::kTime
                            : c == '7' ? Kind::kTimeOrdered
                            : c == 'r' ? Kind::kRandom
                            : c == 'm' ? Kind::kMd5
                                       : Kind::kSha1;
        if (kindGiven && chosen != kind) {
          return UsageError("choose one kind: -t, -7, -r, -m or -s");
        }
        kind = chosen;
        kindGiven = true;
        break;
      }
      case 'n':
      case kNamespace:
        nameSpaceText = optarg;
        shortN = c == 'n';
        break;
      case 'N':
        name = optarg;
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
        return FinishPrinting();
      case 'V':
        std::printf("quarn-id (Quarn.Base) %s\n", QUARN_ID_VERSION);
        return FinishPrinting();
      default:
        return OptionError(argc, argv, kShortOptions, kOptions);
    }
  }

  // -n is the namespace of -m and -s; without them, -n NUMBER is the count
  // as it was before -C.
  const bool nameBased = kind == Kind::kMd5 || kind == Kind::kSha1;
  Quarn::Identity nameSpace = Quarn::Identity::null();
  if (nameSpaceText != nullptr && !nameBased) {
    if (!shortN) return UsageError("--namespace applies to -m and -s only");
    if (countGiven) return UsageError("-n without -m or -s is the count, given by -C already");
    if (!quarn_id::ParseCount(nameSpaceText, count)) {
      return UsageError("-n is the namespace of -m and -s, or else a count", nameSpaceText);
    }
    std::fprintf(stderr, "%s: note: -n %s read as the count; its spelling is -C (--count) now\n",
                 kProgram, nameSpaceText);
    countGiven = true;
    nameSpaceText = nullptr;
  }
  if (nameBased) {
    if (nameSpaceText == nullptr || name == nullptr) {
      return UsageError("-m and -s need --namespace and --name");
    }
    if (!ParseNamespace(nameSpaceText, nameSpace)) {
      return UsageError("invalid namespace (@dns, @url, @oid, @x500 or an RFC text)",
                        nameSpaceText);
    }
  } else if (name != nullptr) {
    return UsageError("--name applies to -m and -s only");
  }

  Output out;
  const char* const command = optind < argc ? argv[optind++] : "generate";
  if (std::strcmp(command, "generate") == 0) {
    if (optind != argc) return UsageError("generate takes no TEXT", argv[optind]);
    if (readingGiven || json) {
      return UsageError("--from, --strict and --json-lines apply to texts read");
    }
    // The standard form of the other kinds is the RFC text.
    if (!formGiven && kind != Kind::kTime) form = Form::kRfc;
    return Generate(count, kind, nameSpace, name, form, out);
  }
  Convert convert(formGiven ? form : Form::kAll);
  Inspect inspect(json);
  Action* action;
  if (std::strcmp(command, "convert") == 0) {
    if (json) return UsageError("--json-lines applies to inspect only");
    action = &convert;
  } else if (std::strcmp(command, "inspect") == 0) {
    if (formGiven) return UsageError("inspect shows every form; --format does not apply");
    action = &inspect;
  } else {
    return UsageError("unknown command", command);
  }
  if (countGiven) return UsageError("--count applies to fresh identities only");
  if (kindGiven || nameBased) return UsageError("-t, -7, -r, -m and -s apply to generate only");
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
