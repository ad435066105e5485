// One unit of the two-unit programs of identity/InlineTextUnits_test.py: the
// same source compiled once for a wider instruction set (SSE4.2, AVX2 or
// AVX-512's byte instructions) and once for the x86-64 baseline, so that
// both units hold copies of the same inline text functions. QUARN_UNIT names
// the unit's entry (QuarnUnitWide or QuarnUnitPlain); QUARN_UNIT_USE how it
// reaches the functions:
//   1 by their addresses, through pointers the compiler cannot see through;
//   2 through std::transform with Quarn::to_string;
//   3 by direct calls.
// Other libraries' inline functions (the standard library's, {fmt}'s) share
// copies between the units too, as they always do between units compiled
// for different instruction sets; the test judges only the library's own.
// The plain unit holds main, which calls the wide unit only where the
// processor has the set it was compiled for, QUARN_UNIT_WIDE_SET: 1 SSE4.2,
// 2 AVX2, 3 AVX-512 BW, VL and VBMI.

#include <Quarn/Identities.h>
#include <Quarn/IdentityText.h>  // Quarn::to_string

#include <algorithm>  // std::transform
#include <cstring>    // std::strcmp, std::memcmp
#include <iterator>   // std::back_inserter, std::begin, std::end
#include <optional>
#include <string>
#include <string_view>
#include <utility>  // std::move
#include <vector>

namespace {

// Two keys and their forms.
struct Case {
  unsigned char key[16];
  const char* hyphenated;
  const char* base64;
};
const Case kCases[] = {
    {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
     "00010203-0405-0607-0809-0a0b0c0d0e0f",
     "AwIBAAcGBQQLCgkIDw4NDA"},
    {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0xff},
     "ffffffff-ffff-ffff-ffff-ffffffffffff",
     "/////////////////////w"},
};

// A text of this unit's own type, so that the standard library's templates
// that the units instantiate (std::transform, std::vector's) are each unit's
// own too: the test judges the library's copies, not those.
struct Text {
  Text(std::string s) : text(std::move(s)) {}
  std::string text;
};

// Compared here, in the unit's own function: Identity's operator==, inline
// too, would be one more copy the units share, and at clang -O0 a unit
// compiled for SSE4.1 or AVX expands its memcmp with their instructions.
bool Same(const Quarn::Identity& id, const std::optional<Quarn::Identity>& parsed) {
  return parsed && std::memcmp(&*parsed, &id, sizeof id) == 0;
}

}  // namespace

// Kept whole under link-time optimisation, so that the test finds the
// plain unit's entry in the program.
extern "C" __attribute__((noinline, used)) int QUARN_UNIT() {
  int bad = 0;
  for (const Case& c : kCases) {
    const Quarn::Identity id(c.key);
    char text[37] = {};
    char base64[23] = {};
#if QUARN_UNIT_USE == 1
    // Pointers read back through volatile ones: calls the compiler cannot
    // resolve, so the functions' own copies run.
    void (*volatile keyToString)(const unsigned char*, char(&)[37]) noexcept = &Quarn::KeyToString;
    void (*volatile keyToBase64)(const unsigned char*, char(&)[23]) noexcept = &Quarn::KeyToBase64;
    bool (*volatile keyFromString)(const char*, unsigned char(&)[16]) noexcept =
        &Quarn::KeyFromString;
    void (Quarn::Identity::*volatile string)(char(&)[37]) const noexcept = &Quarn::Identity::string;
    void (Quarn::Identity::*volatile toBase64)(char(&)[23]) const noexcept =
        &Quarn::Identity::base64;
    std::optional<Quarn::Identity> (*volatile parse)(std::string_view, Quarn::TextReading) noexcept =
        &Quarn::Identity::parse;
    std::string (*volatile toString)(const Quarn::Identity&) = &Quarn::to_string;
    keyToString(c.key, text);
    bad += std::strcmp(text, c.hyphenated) != 0;
    keyToBase64(c.key, base64);
    bad += std::strcmp(base64, c.base64) != 0;
    unsigned char key[16] = {};
    bad += !keyFromString(c.hyphenated, key) || std::memcmp(key, c.key, 16) != 0;
    (id.*string)(text);
    bad += std::strcmp(text, c.hyphenated) != 0;
    (id.*toBase64)(base64);
    bad += std::strcmp(base64, c.base64) != 0;
    bad += toString(id) != c.hyphenated;
    bad += !Same(id, parse(c.hyphenated, Quarn::TextReading::Strict));
    bad += !Same(id, parse(c.base64, Quarn::TextReading::Lenient));
#elif QUARN_UNIT_USE == 2
    const Quarn::Identity ids[] = {id, id};
    std::vector<Text> texts;
    std::transform(std::begin(ids), std::end(ids), std::back_inserter(texts), Quarn::to_string);
    bad += texts.size() != 2 || texts[0].text != c.hyphenated || texts[1].text != c.hyphenated;
    (void)text;
    (void)base64;
#else
    Quarn::KeyToString(c.key, text);
    bad += std::strcmp(text, c.hyphenated) != 0;
    Quarn::KeyToBase64(c.key, base64);
    bad += std::strcmp(base64, c.base64) != 0;
    unsigned char key[16] = {};
    bad += !Quarn::KeyFromString(c.hyphenated, key) || std::memcmp(key, c.key, 16) != 0;
    id.string(text);
    bad += std::strcmp(text, c.hyphenated) != 0;
    id.base64(base64);
    bad += std::strcmp(base64, c.base64) != 0;
    bad += to_string(id) != c.hyphenated;
    bad += !Same(id, Quarn::Identity::parse(c.hyphenated, Quarn::TextReading::Strict));
    bad += !Same(id, Quarn::Identity::parse(c.base64));
#endif
  }
  return bad;
}

#if defined(QUARN_UNIT_MAIN)
extern "C" int QuarnUnitWide();

namespace {
bool RunsWideUnit() {
  __builtin_cpu_init();
#if QUARN_UNIT_WIDE_SET == 1
  return __builtin_cpu_supports("sse4.2");
#elif QUARN_UNIT_WIDE_SET == 2
  return __builtin_cpu_supports("avx2");
#else
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512vbmi");
#endif
}
}  // namespace

int main() {
  // Exit 1: the plain unit read or wrote a text wrong; 2: the wide unit.
  if (QuarnUnitPlain() != 0) return 1;
  if (RunsWideUnit() && QuarnUnitWide() != 0) return 2;
  return 0;
}
#endif
