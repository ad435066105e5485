// Identity's out-of-line constructors, and the library's copies of the
// constexpr members that it exported before they were inline.

#include <cstring>  // strnlen

#include "Quarn/Identities.h"
#include "identity/Generator.h"

namespace Quarn {

Identity::Identity() noexcept { internal::GenerateKey(key_); }

// A key of the generator, in its version 6 form.
Identity Identity::timeSorted() noexcept { return Identity().toTimeSorted(); }

void Identity::generate(Identity* out, std::size_t count) noexcept {
  while (count > 0) {
    // A run may hold fewer keys than asked for: with count 10 and a run of 6, out advances by 6
    // and the next pass reserves 4.
    const internal::KeyRun run = internal::ReserveKeys(count);
    for (std::size_t i = 0; i < run.count; ++i) internal::ComposeKey(run, run.first + i, out[i].key_);
    out += run.count;
    count -= run.count;
  }
}

Identity::Identity(const char* text) noexcept : key_() {
  if (text == nullptr) return;  // the null identity
  unsigned char key[16];
  switch (strnlen(text, 37)) {
    case 22:
      if (KeyFromBase64(text, key)) std::memcpy(key_, key, 16);
      break;
    case 36:
      if (KeyFromString(text, key)) std::memcpy(key_, key, 16);
      break;
    default:
      break;  // any other length: the null identity
  }
}

// Programs built when null() and the namespaces were not inline call the
// library's copies, which this keeps (on Windows with
// -fkeep-inline-dllexport, identity/CMakeLists.txt).
#if defined(QUARN_INTERNAL_GNU)
[[maybe_unused]] __attribute__((used)) static constexpr Identity (*kKept[])() noexcept = {
    &Identity::null, &Identity::namespaceDns, &Identity::namespaceUrl, &Identity::namespaceOid,
    &Identity::namespaceX500};
#endif

}  // namespace Quarn
