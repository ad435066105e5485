// Quarn.Base identities as standard strings: to_string. Apart from
// Quarn/Identities.h, so that only the units that make strings of
// identities compile <string>; Quarn/Base.h includes it. The fixed-size
// forms (Identity::string, base64, rfcString) and operator<< stay with the
// class.
//
// Threads: to_string keeps no state and may be called from any thread at any
// time.

#ifndef QUARN_IDENTITYTEXT_H_
#define QUARN_IDENTITYTEXT_H_

#include <string>  // std::string, the result of to_string

#include "Quarn/Identities.h"
#include "Quarn/internal/Config.h"   // QUARN_INTERNAL_INLINE_TEXT
#include "Quarn/internal/KeyText.h"  // QUARN_INTERNAL_TEXT_NAMESPACE

namespace Quarn {

// The hyphenated form, found by argument-dependent lookup as to_string(id).
// It writes through Identity::string, so it stands in the same namespace of
// the unit's instruction sets as the other inline text functions
// (Quarn/internal/KeyText.h).
#if defined(QUARN_INTERNAL_INLINE_TEXT)
inline namespace QUARN_INTERNAL_TEXT_NAMESPACE {
#endif
inline std::string to_string(const Identity& id) {
  char text[37];
  id.string(text);
  return std::string(text, 36);
}
#if defined(QUARN_INTERNAL_INLINE_TEXT)
}  // namespace QUARN_INTERNAL_TEXT_NAMESPACE
#endif

}  // namespace Quarn

#endif  // QUARN_IDENTITYTEXT_H_
