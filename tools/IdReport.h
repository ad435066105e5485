// What quarn-id inspect writes for a key: a block of named lines, or one
// JSON object per line. The fields come from the library's Identity.

#ifndef QUARN_TOOLS_IDREPORT_H_
#define QUARN_TOOLS_IDREPORT_H_

#include <cstddef>

#include <Quarn/Identities.h>

#include "tools/IdText.h"

namespace quarn_id {

// The most either writer writes for one key.
constexpr std::size_t kMaxInspect = 512;

// Writes the block of named lines for `id`, read from a text in `form`, at
// `out` (room for kMaxInspect characters), preceded by an empty line unless
// it is the first block. The lines between "uuid" and "version" are the
// version's own fields, as in WriteInspectJson; "read as" names the form.
// Returns the end (no terminator).
char* WriteInspectBlock(const Quarn::Identity& id, ReadForm form, bool first, char* out);

// Writes one JSON object and a newline for `id` at `out` (room for
// kMaxInspect characters): its texts ("identity", "base64", "integers",
// "uuid" the standard text), "read_as" (the form it was read in, as --format
// names it: "string", "rfc", "base64" or "ints"), "version", "variant" (uuidparse's names: "NCS",
// "DCE", "Microsoft", "other"), then its version's own fields: for version 7
// "unix_time_ms" and "time" (ISO 8601 UTC with three decimals); for versions
// 3, 4, 5 and 8 none; for the others the time-based fields "time" (seven
// decimals; version 6 in its own layout, the others in version 1's),
// "clock_sequence" and "node". Returns the end (no terminator).
char* WriteInspectJson(const Quarn::Identity& id, ReadForm form, char* out);

}  // namespace quarn_id

#endif  // QUARN_TOOLS_IDREPORT_H_
