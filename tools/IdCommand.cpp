// The quarn-id command: options read into one request, then the verb.

#include "tools/IdCommand.h"

#include <getopt.h>

#include <cstring>
#include <string>

#include "tools/IdRead.h"

#ifndef QUARN_ID_VERSION
#define QUARN_ID_VERSION "unknown"
#endif

namespace quarn_id {
namespace {

enum { kFrom = 256, kStrict, kJson, kNamespace, kPastTheOptions };
static_assert(kPastTheOptions <= kLongOnlyKinds, "the kinds' values stay apart");

constexpr std::size_t kKindCount = sizeof kKindOptions / sizeof kKindOptions[0];

// getopt_long's tables: the kinds' options from kKindOptions, then the
// others. Filled in place by each run, so that a run that makes one key
// allocates nothing for them.
struct OptionTables {
  OptionTables() {
    std::size_t n = 0;
    longs[n++] = {"count", required_argument, nullptr, 'C'};
    for (const KindOption& k : kKindOptions) {
      longs[n++] = {k.name, k.argument ? required_argument : no_argument, nullptr, k.value};
    }
    for (const option& o : kOthers) longs[n++] = o;
    std::size_t m = 0;
    shorts[m++] = 'C';
    shorts[m++] = ':';
    for (const KindOption& k : kKindOptions) {
      if (k.value < 256) shorts[m++] = static_cast<char>(k.value);
    }
    for (const char c : {'n', ':', 'N', ':', 'f', ':', 'h', 'V', '\0'}) shorts[m++] = c;
  }

  static constexpr option kOthers[] = {{"namespace", required_argument, nullptr, kNamespace},
                                       {"name", required_argument, nullptr, 'N'},
                                       {"format", required_argument, nullptr, 'f'},
                                       {"from", required_argument, nullptr, kFrom},
                                       {"strict", no_argument, nullptr, kStrict},
                                       {"json-lines", no_argument, nullptr, kJson},
                                       {"json", no_argument, nullptr, kJson},
                                       {"help", no_argument, nullptr, 'h'},
                                       {"version", no_argument, nullptr, 'V'},
                                       {nullptr, 0, nullptr, 0}};
  option longs[1 + kKindCount + sizeof kOthers / sizeof kOthers[0]];
  char shorts[2 + kKindCount + 9];
};

// The usage error for an option that getopt_long (with opterr off) turned
// down, named as it was written: a short option that is none of the short
// options nor the value of a long one, or else the argument that holds the
// option, which getopt_long has stepped past.
int OptionError(int argc, char** argv, const OptionTables& tables, const Messages& messages) {
  bool known = optopt > 0 && optopt < 256 && std::strchr(tables.shorts, optopt) != nullptr;
  for (const option& o : tables.longs) known = known || (o.name != nullptr && o.val == optopt);
  if (optopt != 0 && !known) {
    const char shortOption[3] = {'-', static_cast<char>(optopt), '\0'};
    return messages.Usage("unknown option", shortOption);
  }
  const char* const text = optind > 1 && optind <= argc ? argv[optind - 1] : "";
  if (optopt == 0) return messages.Usage("unknown or ambiguous option", text);
  if (std::strchr(text, '=') != nullptr) return messages.Usage("option takes no argument", text);
  return messages.Usage("option needs an argument", text);
}

// Everything the options say.
struct Options {
  GenerateRequest generate;
  bool countGiven = false;
  bool kindGiven = false;
  const char* nameSpaceText = nullptr;  // -n or --namespace
  bool shortN = false;                  // it came as -n, which may still be the count
  bool formGiven = false;
  bool strict = false;
  From from = From::kEither;
  bool readingGiven = false;
  bool json = false;
};

int Finish(Output& out) {
  out.Flush();
  return out.Failed() ? kRejected : kSuccess;
}

}  // namespace

int Run(int argc, char** argv, const Environment& environment) {
  const Messages messages(environment.errors);
  Output out(environment.output, messages);
  Options o;
  // getopt_long's own messages would name the program by the path it was
  // started as; OptionError names it as every other message does. An optind
  // of 0 starts getopt_long afresh.
  opterr = 0;
  optind = 0;
  const OptionTables tables;
  int c;
  while ((c = getopt_long(argc, argv, tables.shorts, tables.longs, nullptr)) != -1) {
    if (const KindOption* chosen = KindOptionOf(c)) {
      if (o.kindGiven && chosen->kind != o.generate.kind) {
        return messages.Usage(("choose one kind: " + KindOptionNames("or")).c_str());
      }
      if (chosen->kind == Kind::kCustom && !ParseCustomBytes(optarg, o.generate.custom)) {
        return messages.Usage("invalid custom bytes (32 hexadecimal digits)", optarg);
      }
      o.generate.kind = chosen->kind;
      o.kindGiven = true;
      continue;
    }
    switch (c) {
      case 'C':
        if (!ParseCount(optarg, o.generate.count)) return messages.Usage("invalid count", optarg);
        o.countGiven = true;
        break;
      case 'n':
      case kNamespace:
        o.nameSpaceText = optarg;
        o.shortN = c == 'n';
        break;
      case 'N':
        o.generate.name = optarg;
        break;
      case 'f':
        if (!ParseForm(optarg, o.generate.form)) {
          return messages.Usage("invalid format (string, base64, ints, rfc or all)", optarg);
        }
        o.formGiven = true;
        break;
      case kFrom:
        if (std::strcmp(optarg, "rfc") == 0) {
          o.from = From::kRfc;
        } else if (std::strcmp(optarg, "string") == 0) {
          o.from = From::kString;
        } else {
          return messages.Usage("invalid input form (string or rfc)", optarg);
        }
        o.readingGiven = true;
        break;
      case kStrict:
        o.strict = true;
        o.readingGiven = true;
        break;
      case kJson:
        o.json = true;
        break;
      case 'h':
        WriteUsage(out);
        return Finish(out);
      case 'V': {
        const char version[] = "quarn-id (Quarn.Base) " QUARN_ID_VERSION "\n";
        out.Append(version, sizeof version - 1);
        return Finish(out);
      }
      default:
        return OptionError(argc, argv, tables, messages);
    }
  }

  // -n is the namespace of -m and -s; without them, -n NUMBER is the count
  // as it was before -C.
  const bool nameBased = NameBased(o.generate.kind);
  if (o.nameSpaceText != nullptr && !nameBased) {
    if (!o.shortN) return messages.Usage("--namespace applies to -m and -s only");
    if (o.countGiven) return messages.Usage("-n without -m or -s is the count, given by -C already");
    if (!ParseCount(o.nameSpaceText, o.generate.count)) {
      return messages.Usage("-n is the namespace of -m and -s, or else a count", o.nameSpaceText);
    }
    messages.Say(std::string("note: -n ") + o.nameSpaceText +
                 " read as the count; its spelling is -C (--count) now");
    o.countGiven = true;
    o.nameSpaceText = nullptr;
  }
  if (nameBased) {
    if (o.nameSpaceText == nullptr || o.generate.name == nullptr) {
      return messages.Usage("-m and -s need --namespace and --name");
    }
    if (!ParseNamespace(o.nameSpaceText, o.generate.nameSpace)) {
      return messages.Usage("invalid namespace (@dns, @url, @oid, @x500 or an RFC text)",
                            o.nameSpaceText);
    }
  } else if (o.generate.name != nullptr) {
    return messages.Usage("--name applies to -m and -s only");
  }

  const char* const command = optind < argc ? argv[optind++] : "generate";
  if (std::strcmp(command, "generate") == 0) {
    if (optind != argc) return messages.Usage("generate takes no TEXT", argv[optind]);
    if (o.readingGiven || o.json) {
      return messages.Usage("--from, --strict and --json-lines apply to texts read");
    }
    // The standard form of the other kinds is the RFC text.
    if (!o.formGiven && o.generate.kind != Kind::kTime) o.generate.form = Form::kRfc;
    return Generate(o.generate, environment.nameKey, messages, out);
  }
  ReadRequest read;
  read.strict = o.strict;
  read.from = o.from;
  read.now = environment.now ? *environment.now : std::chrono::system_clock::now();
  if (std::strcmp(command, "convert") == 0) {
    if (o.json) return messages.Usage("--json-lines applies to inspect only");
    read.form = o.formGiven ? o.generate.form : Form::kAll;
  } else if (std::strcmp(command, "inspect") == 0) {
    if (o.formGiven) return messages.Usage("inspect shows every form; --format does not apply");
    read.inspect = true;
    read.json = o.json;
  } else {
    return messages.Usage("unknown command", command);
  }
  if (o.countGiven) return messages.Usage("--count applies to fresh identities only");
  if (o.kindGiven || nameBased) {
    return messages.Usage((KindOptionNames("and") + " apply to generate only").c_str());
  }
  if (optind == argc) return messages.Usage("missing TEXT (or - for standard input)");
  return ReadTexts(argv + optind, argc - optind, read, environment.input, messages, out);
}

}  // namespace quarn_id
