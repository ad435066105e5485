// The list of the key text forms' rows, slowest first: each row's file
// makes it (identity/KeyFormRow.h), and here it takes its place. Its own
// file, so that the benchmark links the rows beside the library and measures
// each one.

#include "identity/KeyForms.h"

namespace Quarn {
namespace internal {

extern const KeyFormImplementation kPortableRow, kSse2Row, kSsse3Row, kAvx2Row, kAvx512Row,
    kNeonRow;

const KeyFormImplementation* const kKeyFormImplementations[] = {
    &kPortableRow,
#if defined(QUARN_INTERNAL_HAVE_SSE2)
    &kSse2Row,
#endif
#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
    &kSsse3Row,
    &kAvx2Row,
    &kAvx512Row,
#endif
#if defined(QUARN_INTERNAL_HAVE_NEON)
    &kNeonRow,
#endif
};
const std::size_t kKeyFormImplementationCount =
    sizeof kKeyFormImplementations / sizeof kKeyFormImplementations[0];

}  // namespace internal
}  // namespace Quarn
