// quarn-id generate.

#include "tools/IdGenerate.h"

#include <cstring>
#include <optional>
#include <system_error>

namespace quarn_id {

// Turns the kind chosen on the command line into printed keys. The table below ties each option to
// its kind, and the lookup and the message text both walk it, so its order is the order users read
// in errors. The parsers fill a request's custom bytes and namespace before generation starts;
// generation then makes one key per round, writes its forms to the output, and ends early when a
// key cannot be made or a write fails.
const KindOption kKindOptions[7] = {
    {'t', "time", false, Kind::kTime},
    {'6', "time-v6", false, Kind::kTimeSorted},
    {'7', "time-v7", false, Kind::kTimeOrdered},
    {'r', "random", false, Kind::kRandom},
    {'m', "md5", false, Kind::kMd5},
    {'s', "sha1", false, Kind::kSha1},
    {kLongOnlyKinds, "custom", true, Kind::kCustom},
};

const KindOption* KindOptionOf(int value) {
  for (const KindOption& k : kKindOptions) {
    if (k.value == value) return &k;
  }
  return nullptr;
}

std::string KindOptionNames(const char* last) {
  std::string names;
  const std::size_t n = sizeof kKindOptions / sizeof kKindOptions[0];
  for (std::size_t i = 0; i < n; ++i) {
    // With seven entries, i = 6 gets " or " (or " and ") before it, i = 1 to 5 get ", ", and i = 0
    // gets nothing.
    if (i > 0) names += i + 1 == n ? std::string(" ") + last + " " : std::string(", ");
    const KindOption& k = kKindOptions[i];
    // Values below 256 are letters, so 't' gives "-t"; kLongOnlyKinds is 300, so that entry gives
    // "--custom".
    names += k.value < 256 ? std::string{'-', static_cast<char>(k.value)} : std::string("--") + k.name;
  }
  return names;
}

bool ParseCustomBytes(const char* text, unsigned char (&bytes)[16]) {
  const std::optional<Quarn::Identity> id =
      Quarn::Identity::parseRfc(text, Quarn::TextReading::Lenient);
  // On failure bytes stays untouched.
  if (!id) return false;
  id->rfcBytes(bytes);
  return true;
}

bool ParseNamespace(const char* text, Quarn::Identity& nameSpace) {
  const struct {
    const char* name;
    Quarn::Identity (*make)();
  } kWellKnown[] = {{"@dns", Quarn::Identity::namespaceDns},
                    {"@url", Quarn::Identity::namespaceUrl},
                    {"@oid", Quarn::Identity::namespaceOid},
                    {"@x500", Quarn::Identity::namespaceX500}};
  // The names match exactly, case included: "@DNS" falls through to parseRfc.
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

namespace {

Quarn::Identity Fresh(const GenerateRequest& request, NameKeyFunction nameKey) {
  switch (request.kind) {
    case Kind::kTime:
      return Quarn::Identity();
    case Kind::kTimeSorted:
      return Quarn::Identity::timeSorted();
    case Kind::kTimeOrdered:
      return Quarn::Identity::timeOrdered();
    case Kind::kRandom:
      return Quarn::Identity::random();
    case Kind::kMd5:
      // The name becomes a string_view here, so it must not be null; Run rejects a name-based kind
      // without one.
      return nameKey(request.nameSpace, request.name, Quarn::NameHash::Md5);
    case Kind::kSha1:
      return nameKey(request.nameSpace, request.name, Quarn::NameHash::Sha1);
    case Kind::kCustom:
      return Quarn::Identity::custom(request.custom);
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return Quarn::Identity::null();
}

const char* Making(Kind kind) {
  switch (kind) {
    case Kind::kMd5:
      return "no MD5 name-based key (version 3)";
    case Kind::kSha1:
      return "no SHA-1 name-based key (version 5)";
    default:
      return "no random key";
  }
}

}  // namespace

int Generate(const GenerateRequest& request, NameKeyFunction nameKey, const Messages& messages,
             Output& out) {
  // A count of 0 makes no key and still succeeds; a failed output ends the loop instead of making
  // the remaining keys.
  for (unsigned long long i = 0; i < request.count && !out.Failed(); ++i) {
    Quarn::Identity id = Quarn::Identity::null();
    try {
      id = Fresh(request, nameKey);
    } catch (const std::system_error& e) {
      // What has been made so far is printed; the rest cannot be.
      out.Flush();
      messages.Say(std::string(Making(request.kind)) + ": " + e.what());
      return kRejected;
    }
    unsigned char key[16];
    id.key(key);
    out.Commit(WriteForms(key, request.form, out.Space()));
  }
  out.Flush();
  // Checked after the flush, so that a failure in the last write also reaches the exit status.
  return out.Failed() ? kRejected : kSuccess;
}

}  // namespace quarn_id
