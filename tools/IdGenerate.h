// quarn-id generate: fresh identities of each kind.

#ifndef QUARN_TOOLS_IDGENERATE_H_
#define QUARN_TOOLS_IDGENERATE_H_

#include <string_view>

#include <Quarn/Identities.h>

#include "tools/IdOutput.h"
#include "tools/IdText.h"

namespace quarn_id {

// The kinds of fresh identity.
enum class Kind { kTime, kTimeOrdered, kRandom, kMd5, kSha1 };

// The option that chooses each kind, as uuidgen spells it: the one table that
// the options, the messages and generate read.
struct KindOption {
  char letter;
  const char* name;
  Kind kind;
};
extern const KindOption kKindOptions[5];

// The kind of a short option letter; false when it names none.
bool KindOfLetter(int letter, Kind& kind);

// The kinds' options for messages, "-t, -7, -r, -m or -s" with `last`
// ("or", "and") before the last.
std::string KindLetters(const char* last);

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
};

// Prints request.count fresh identities; a name-based kind prints the key
// of its namespace and name each time. Returns kSuccess, or kRejected when
// writing failed or the kind could not be made (the system refused its
// hash, or its random source failed), which is named on `messages`.
int Generate(const GenerateRequest& request, NameKeyFunction nameKey, const Messages& messages,
             Output& out);

}  // namespace quarn_id

#endif  // QUARN_TOOLS_IDGENERATE_H_
