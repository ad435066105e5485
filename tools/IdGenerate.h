// quarn-id generate: fresh identities of each kind.

#ifndef QUARN_TOOLS_IDGENERATE_H_
#define QUARN_TOOLS_IDGENERATE_H_

#include <string>
#include <string_view>

#include <Quarn/Identities.h>

#include "tools/IdOutput.h"
#include "tools/IdText.h"

namespace quarn_id {

// The kinds of fresh identity.
enum class Kind { kTime, kTimeSorted, kTimeOrdered, kRandom, kMd5, kSha1, kCustom };

// The option that chooses each kind, as uuidgen spells it where it has one:
// the one table that the options, the messages and generate read.
struct KindOption {
  int value;         // the short option's letter, or from kLongOnlyKinds for a long one only
  const char* name;  // the long option
  bool argument;     // it takes an argument (--custom=HEX32)
  Kind kind;
};
extern const KindOption kKindOptions[7];
// The first value of a kind without a short option; the command's other long
// options take the values from 256 up to it.
constexpr int kLongOnlyKinds = 300;

// The entry of an option's value (a letter, or a long option's value);
// null when it chooses no kind.
const KindOption* KindOptionOf(int value);

// The kinds' options for messages, "-t, -6, -7, -r, -m, -s or --custom" with
// `last` ("or", "and") before the last.
std::string KindOptionNames(const char* last);

// Reads the argument of --custom: the 16 bytes in the standard order, as 32
// hexadecimal digits, or as the RFC text (Identity::parseRfc, leniently).
bool ParseCustomBytes(const char* text, unsigned char (&bytes)[16]);

// True for the kinds that need --namespace and --name.
inline bool NameBased(Kind kind) { return kind == Kind::kMd5 || kind == Kind::kSha1; }

// Reads a --namespace argument: @dns, @url, @oid, @x500 or an RFC text.
bool ParseNamespace(const char* text, Quarn::Identity& nameSpace);

// The key of a name in a namespace: Identity::fromName, or what a test puts
// in its place.
using NameKeyFunction = Quarn::Identity (*)(const Quarn::Identity&, std::string_view,
                                            Quarn::NameHash);

struct GenerateRequest {
  unsigned long long count = 1;
  Kind kind = Kind::kTime;
  Form form = Form::kString;
  Quarn::Identity nameSpace = Quarn::Identity::null();
  const char* name = nullptr;
  unsigned char custom[16] = {};  // the bytes of --custom
};

// Prints request.count fresh identities; a name-based kind prints the key
// of its namespace and name each time, --custom the key of its bytes. Returns kSuccess, or kRejected when
// writing failed or the kind could not be made (the system refused its
// hash, or its random source failed), which is named on `messages`.
int Generate(const GenerateRequest& request, NameKeyFunction nameKey, const Messages& messages,
             Output& out);

}  // namespace quarn_id

#endif  // QUARN_TOOLS_IDGENERATE_H_
