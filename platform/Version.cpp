// The library's version as built, from the header CMake writes.

#include "Quarn/Version.h"

namespace Quarn {

const char* LibraryVersion() noexcept { return QUARN_VERSION_STRING; }

}  // namespace Quarn
