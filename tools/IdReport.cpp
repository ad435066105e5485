// What quarn-id inspect writes for a key.

#include "tools/IdReport.h"

#include <cstdio>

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

}  // namespace

char* WriteInspectBlock(const Quarn::Identity& id, bool first, char* out) {
  const Shown s = Show(id);
  char when[40];
  FormatTimestamp(s.timestamp, when);
  char version[40];
  if (s.version == 1) {
    std::snprintf(version, sizeof version, "1 (a generated key's)");
  } else {
    std::snprintf(version, sizeof version, "%d (a generated key has 1)", s.version);
  }
  const char* const variant = NamesOf(s.variant).block;
  return Printed(out, std::snprintf(out, kMaxInspect,
                                    "%s"
                                    "identity        %s\n"
                                    "base64          %s\n"
                                    "integers        %s\n"
                                    "uuid            %s\n"
                                    "timestamp       %s\n"
                                    "clock sequence  %u (0x%04x)\n"
                                    "node            %s\n"
                                    "version         %s\n"
                                    "variant         %s\n",
                                    first ? "" : "\n", s.text, s.base64, s.ints, s.rfc, when,
                                    s.clockSequence, s.clockSequence, s.node, version, variant));
}

char* WriteInspectJson(const Quarn::Identity& id, char* out) {
  const Shown s = Show(id);
  char when[40];
  FormatIsoTimestamp(s.timestamp, when);
  const char* const variant = NamesOf(s.variant).json;
  return Printed(out, std::snprintf(out, kMaxInspect,
                                    "{\"identity\":\"%s\",\"base64\":\"%s\",\"integers\":\"%s\","
                                    "\"uuid\":\"%s\",\"version\":%d,\"variant\":\"%s\","
                                    "\"time\":\"%s\",\"clock_sequence\":%u,\"node\":\"%s\"}\n",
                                    s.text, s.base64, s.ints, s.rfc, s.version, variant, when,
                                    s.clockSequence, s.node));
}

}  // namespace quarn_id
