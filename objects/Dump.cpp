// The text report of an ObjectMap.
//
// The whole report is formatted into one buffer whose size is known before
// the first character is written: every line but the count line has a fixed
// width.

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uintptr_t, std::uint64_t
#include <cstring>  // std::memcpy, std::memset
#include <memory>   // std::unique_ptr for the buffer
#include <vector>   // the bindings copied out in order

#include "Quarn/Objects.h"
#include "identity/KeyFormsCommon.h"  // HexPairs
#include "objects/ObjectMapContents.h"

namespace Quarn {
namespace {

constexpr std::size_t kRuleWidth = 80;
constexpr std::size_t kAddressWidth = 16;

constexpr char kTitle[] = "ObjectMap";
constexpr char kCountLabel[] = "No. of objects = ";
constexpr char kArrow[] = " -> ";

constexpr std::size_t Length(const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// The upper-case digit pairs of the addresses.
constexpr internal::HexPairs kUpperHexPairs("0123456789ABCDEF");

// "BASE64 hyphenated -> ADDRESS\n"
constexpr std::size_t kBindingLineWidth = 22 + 1 + 36 + Length(kArrow) + kAddressWidth + 1;

// Writes the address as 16 upper-case hexadecimal digits, zero-filled.
char* WriteAddress(char* out, const void* address) {
  std::uint64_t value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
  for (std::size_t i = kAddressWidth; i > 0; i -= 2) {
    std::memcpy(out + i - 2, kUpperHexPairs.pair[value & 0xff], 2);
    value >>= 8;
  }
  return out + kAddressWidth;
}

char* WriteText(char* out, const char* text, std::size_t length) {
  std::memcpy(out, text, length);
  return out + length;
}

// Decimal digits of `value`, at least one.
std::size_t DecimalWidth(std::uint64_t value) {
  std::size_t width = 1;
  while (value >= 10) {
    value /= 10;
    ++width;
  }
  return width;
}

// Writes `value` in decimal, exactly `width` digits (its DecimalWidth).
char* WriteDecimal(char* out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = width; i-- > 0;) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

// The width of the banner that WriteBanner draws for a title of
// `titleLength` characters.
constexpr std::size_t BannerWidth(std::size_t titleLength) {
  return (kRuleWidth + 1) + (titleLength + 2 + kAddressWidth + 1) + (kRuleWidth + 1);
}

char* WriteRule(char* out, char rule) {
  std::memset(out, rule, kRuleWidth);
  out[kRuleWidth] = '\n';
  return out + kRuleWidth + 1;
}

// Three lines: a rule of `rule` characters, "TITLE: ADDRESS", and the rule
// again.
char* WriteBanner(char* out, const char* title, std::size_t titleLength, const void* address,
                  char rule) {
  out = WriteRule(out, rule);
  out = WriteText(out, title, titleLength);
  out = WriteText(out, ": ", 2);
  out = WriteAddress(out, address);
  *out++ = '\n';
  return WriteRule(out, rule);
}

// One binding, copied out of the tree.
struct Binding {
  Identity identity;
  Object* object;
};

// Calls `visit` with every binding in identity order. Walking a large tree is
// a chain of dependent loads, one cache miss after the other; so it is cut
// into stretches at evenly spaced first key bytes, and the stretches are
// walked side by side, which lets their misses overlap. Keys that crowd into
// one stretch make the walk no slower than a plain one.
template <class IdentityMap, class Visit>
void ForEachInOrder(const IdentityMap& bindings, Visit visit) {
  using Position = typename IdentityMap::const_iterator;
  constexpr int kStretches = 16;
  if (bindings.size() < 64 * kStretches) {
    for (const auto& binding : bindings) visit(Binding{binding.first, binding.second});
    return;
  }
  Position bounds[kStretches + 1];
  bounds[0] = bindings.begin();
  for (int i = 1; i < kStretches; ++i) {
    const unsigned char key[16] = {static_cast<unsigned char>(i * (256 / kStretches))};
    bounds[i] = bindings.lower_bound(Identity(key));
  }
  bounds[kStretches] = bindings.end();

  std::vector<Binding> stretch[kStretches];
  for (std::vector<Binding>& lines : stretch) lines.reserve(bindings.size() / kStretches + 16);
  Position at[kStretches];
  for (int i = 0; i < kStretches; ++i) at[i] = bounds[i];
  for (bool more = true; more;) {
    more = false;
    for (int i = 0; i < kStretches; ++i) {
      if (at[i] == bounds[i + 1]) continue;
      stretch[i].push_back(Binding{at[i]->first, at[i]->second});
      ++at[i];
      more = true;
    }
  }
  for (const std::vector<Binding>& lines : stretch) {
    for (const Binding& binding : lines) visit(binding);
  }
}

}  // namespace

void ObjectMap::dump(IPrintStream& stream) const {
  const Contents::IdentityMap& bindings = contents_->identities;
  const std::uint64_t count = noOfObjects();
  const std::size_t countWidth = DecimalWidth(count);
  const std::size_t size = BannerWidth(Length(kTitle)) + 1 +
                           (Length(kCountLabel) + countWidth + 1) +
                           bindings.size() * kBindingLineWidth + 1;

  std::unique_ptr<char[]> buffer(new char[size]);
  char* out = WriteBanner(buffer.get(), kTitle, Length(kTitle), this, '=');
  *out++ = '\n';
  out = WriteText(out, kCountLabel, Length(kCountLabel));
  out = WriteDecimal(out, count, countWidth);
  *out++ = '\n';

  ForEachInOrder(bindings, [&out](const Binding& binding) {
    char base64[23];
    char hyphenated[37];
    binding.identity.base64(base64);
    binding.identity.string(hyphenated);
    out = WriteText(out, base64, 22);
    *out++ = ' ';
    out = WriteText(out, hyphenated, 36);
    out = WriteText(out, kArrow, Length(kArrow));
    out = WriteAddress(out, binding.object);
    *out++ = '\n';
  });
  *out = '\0';

  stream.print(buffer.get());
}

}  // namespace Quarn
