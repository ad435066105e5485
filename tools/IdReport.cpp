// What quarn-id inspect writes for a key.

#include "tools/IdReport.h"

#include <cstdio>

#include "platform/Epochs.h"
#include "tools/IdText.h"

namespace quarn_id {
namespace {

// The texts and fields of one key, ready to print.
struct Shown {
  char text[37];
  char base64[23];
  char rfc[37];
  char ints[kIntsMaxLength + 1];
  char node[13];
  unsigned clockSequence;
  int version;
  int variant;
  std::uint64_t timestamp;
};

Shown Show(const Quarn::Identity& id) {
  Shown s;
  unsigned char key[16];
  id.key(key);
  id.string(s.text);
  id.base64(s.base64);
  id.rfcString(s.rfc);
  *WriteInts(key, s.ints) = '\0';
  unsigned char node[6];
  id.node(node);
  std::snprintf(s.node, sizeof s.node, "%02x%02x%02x%02x%02x%02x", node[0], node[1], node[2],
                node[3], node[4], node[5]);
  s.clockSequence = id.clockSequence();
  s.version = id.version();
  s.variant = id.variant();
  s.timestamp = id.timestamp();
  return s;
}

char* Printed(char* out, int n) { return n > 0 ? out + n : out; }

// How each variant is shown: its leading bits in the block, uuidparse's name
// in JSON.
struct VariantNames {
  const char* block;
  const char* json;
};

VariantNames NamesOf(int variant) {
  switch (variant) {
    case 2:
      return {"10 (a generated key's)", "DCE"};
    case 0:
      return {"0 (a generated key has 10)", "NCS"};
    case 6:
      return {"110 (a generated key has 10)", "Microsoft"};
    default:
      return {"111 (a generated key has 10)", "other"};
  }
}

// The Unix time in milliseconds of a time-ordered key (version 7): the first
// 48 bits of its standard bytes.
std::uint64_t UnixMilliseconds(const Quarn::Identity& id) {
  unsigned char bytes[16];
  id.rfcBytes(bytes);
  std::uint64_t ms = 0;
  for (int i = 0; i < 6; ++i) ms = (ms << 8) | bytes[i];
  return ms;
}

// The same instant as a timestamp (100-ns units since 1582-10-15), for the
// shared time formats.
std::uint64_t TimestampOfMilliseconds(std::uint64_t ms) {
  return Quarn::internal::KeyClock::FromUnixMilliseconds(ms);
}

// What the version line says of each kind of the RFC.
const char* KindOf(int version) {
  switch (version) {
    case 1:
      return "a generated key's";
    case 3:
      return "name-based, MD5";
    case 4:
      return "random";
    case 5:
      return "name-based, SHA-1";
    case 6:
      return "time-sorted";
    case 7:
      return "time-ordered";
    case 8:
      return "custom";
    default:
      return nullptr;
  }
}

// Writes the fields of `id`'s own version into `fields`, as block lines or
// as JSON members: the Unix time in milliseconds of a time-ordered key
// (version 7), nothing for a random, name-based or custom one (3, 4, 5, 8),
// the time-based fields for the others, the timestamp as the library reads
// it by version (6 in its own layout, the others in version 1's).
void WriteOwnFields(const Quarn::Identity& id, const Shown& s, bool json, char (&fields)[160]) {
  char when[40];
  if (s.version == 7) {
    const std::uint64_t ms = UnixMilliseconds(id);
    FormatIsoTimestamp(TimestampOfMilliseconds(ms), 3, when);
    std::snprintf(fields, sizeof fields,
                  json ? ",\"unix_time_ms\":%llu,\"time\":\"%s\"" : "unix time       %llu ms (%s)\n",
                  static_cast<unsigned long long>(ms), when);
    return;
  }
  if (s.version == 3 || s.version == 4 || s.version == 5 || s.version == 8) {
    fields[0] = '\0';
    return;
  }
  FormatIsoTimestamp(s.timestamp, 7, when);
  if (json) {
    std::snprintf(fields, sizeof fields, ",\"time\":\"%s\",\"clock_sequence\":%u,\"node\":\"%s\"",
                  when, s.clockSequence, s.node);
  } else {
    std::snprintf(fields, sizeof fields,
                  "timestamp       %s\n"
                  "clock sequence  %u (0x%04x)\n"
                  "node            %s\n",
                  when, s.clockSequence, s.clockSequence, s.node);
  }
}

// The name of each form a text is read in: in the block, and in JSON as
// --format names it.
struct FormNames {
  const char* block;
  const char* json;
};

FormNames NamesOf(ReadForm form) {
  switch (form) {
    case ReadForm::kRfc:
      return {"the RFC text", "rfc"};
    case ReadForm::kBase64:
      return {"the Base64 form", "base64"};
    case ReadForm::kInts:
      return {"the integer form", "ints"};
    default:
      return {"the library's form", "string"};
  }
}

}  // namespace

char* WriteInspectBlock(const Quarn::Identity& id, ReadForm form, bool first, char* out) {
  const Shown s = Show(id);
  char version[48];
  const char* const kind = KindOf(s.version);
  if (kind != nullptr) {
    std::snprintf(version, sizeof version, "%d (%s)", s.version, kind);
  } else {
    std::snprintf(version, sizeof version, "%d (a generated key has 1)", s.version);
  }
  char fields[160];
  WriteOwnFields(id, s, false, fields);
  const char* const variant = NamesOf(s.variant).block;
  return Printed(out, std::snprintf(out, kMaxInspect,
                                    "%s"
                                    "identity        %s\n"
                                    "base64          %s\n"
                                    "integers        %s\n"
                                    "uuid            %s\n"
                                    "%s"
                                    "version         %s\n"
                                    "variant         %s\n"
                                    "read as         %s\n",
                                    first ? "" : "\n", s.text, s.base64, s.ints, s.rfc, fields,
                                    version, variant, NamesOf(form).block));
}

char* WriteInspectJson(const Quarn::Identity& id, ReadForm form, char* out) {
  const Shown s = Show(id);
  char fields[160];
  WriteOwnFields(id, s, true, fields);
  const char* const variant = NamesOf(s.variant).json;
  return Printed(out, std::snprintf(out, kMaxInspect,
                                    "{\"identity\":\"%s\",\"base64\":\"%s\",\"integers\":\"%s\","
                                    "\"uuid\":\"%s\",\"read_as\":\"%s\",\"version\":%d,"
                                    "\"variant\":\"%s\"%s}\n",
                                    s.text, s.base64, s.ints, s.rfc, NamesOf(form).json, s.version,
                                    variant, fields));
}

}  // namespace quarn_id
