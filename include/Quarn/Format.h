// Formatting identities with {fmt} and with the standard library's
// std::format. Not included by Quarn/Base.h: include it where identities are
// formatted. Each formatter is defined when its library is there
// (<fmt/format.h> found; <format> with __cpp_lib_format).
//
//   fmt::format("{}", id)     the hyphenated form (also "{:s}")
//   fmt::format("{:b}", id)   the Base64 form
//   fmt::format("{:r}", id)   the standard UUID text (Identity::rfcString)
//
// Any other options (a width, a fill, another letter) are a format
// error: fmt::format_error or std::format_error, or a compile-time error
// where the format string is checked while compiling.
//
// Threads: the formatters keep no state beyond the parsed options.

#ifndef QUARN_FORMAT_H_
#define QUARN_FORMAT_H_

#include <algorithm>  // std::copy_n

#include "Quarn/Identities.h"
#include "Quarn/internal/Config.h"  // QUARN_INTERNAL_HAVE_FMT, QUARN_INTERNAL_HAVE_STD_FORMAT

#if defined(QUARN_INTERNAL_HAVE_FMT)
#include <fmt/format.h>
#endif
#if defined(QUARN_INTERNAL_HAVE_STD_FORMAT)
#include <format>
#endif

namespace Quarn {
namespace internal {

// The form that the options of a replacement field name: 's' (also for an empty one), 'b' or 'r';
// 0 for anything else. `*stop` receives where the options stop (at
// '}' or the end).
template <class Iterator>
constexpr char IdentityFormOf(Iterator begin, Iterator end, Iterator* stop) {
  char form = 's';
  if (begin != end && *begin != '}') {
    const char c = static_cast<char>(*begin);
    if (c != 's' && c != 'b' && c != 'r') return 0;
    form = c;
    ++begin;
  }
  if (begin != end && *begin != '}') return 0;
  *stop = begin;
  return form;
}

// The formatter of both libraries; Error is the library's format_error. It
// writes through the library (WriteIdentityForm): its symbols are the same in
// every unit, so its body must not depend on the unit's instruction set
// (Quarn/internal/KeyText.h).
template <class Error>
struct IdentityFormatter {
  char form = 's';

  template <class ParseContext>
  constexpr auto parse(ParseContext& context) -> decltype(context.begin()) {
    auto stop = context.begin();
    form = IdentityFormOf(context.begin(), context.end(), &stop);
    if (form == 0) throw Error("Quarn::Identity takes {}, {:s}, {:b} or {:r}");
    return stop;
  }

  template <class FormatContext>
  auto format(const Identity& id, FormatContext& context) const -> decltype(context.out()) {
    char text[37];
    const int n = WriteIdentityForm(id, form, text);
    return std::copy_n(text, n, context.out());
  }
};

}  // namespace internal
}  // namespace Quarn

#if defined(QUARN_INTERNAL_HAVE_FMT)
namespace fmt {
template <>
struct formatter<Quarn::Identity> : Quarn::internal::IdentityFormatter<fmt::format_error> {};
}  // namespace fmt
#endif  // QUARN_INTERNAL_HAVE_FMT

#if defined(QUARN_INTERNAL_HAVE_STD_FORMAT)
namespace std {
template <>
struct formatter<Quarn::Identity, char> : Quarn::internal::IdentityFormatter<std::format_error> {};
}  // namespace std
#endif  // QUARN_INTERNAL_HAVE_STD_FORMAT

#endif  // QUARN_FORMAT_H_
