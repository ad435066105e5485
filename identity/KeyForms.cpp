// The public key-form functions and the choice of the implementation behind
// them. Everything works in fixed local areas: nothing is allocated and no
// formatted I/O runs on the common path.

#include "identity/KeyForms.h"

#include <cstdint>
#include <type_traits>  // std::remove_reference_t
#include <utility>      // std::declval

#include "Quarn/Identities.h"
#include "platform/ByteOrder.h"

namespace Quarn {

const unsigned char NullKey[16] = {};
// 22 characters of six bits carry 132 bits, four more than the key's 128, and the 23rd element is
// the terminator.
const char NullBase64Key[23] = "AAAAAAAAAAAAAAAAAAAAAA";
const char NullStringKey[37] = "00000000-0000-0000-0000-000000000000";
const int NullIntKey[4] = {};

namespace internal {
namespace {

const KeyFormImplementation* Best() {
  // Searches from the last row, the fastest, down to the first. Row 0 is returned without asking
  // its `supported`, so the search always ends on a row.
  std::size_t i = kKeyFormImplementationCount - 1;
  while (i > 0 && !kKeyFormImplementations[i]->supported()) --i;
  return kKeyFormImplementations[i];
}

}  // namespace

const KeyFormImplementation& ActiveKeyForms() noexcept {
  const KeyFormImplementation* const best = Best();
  // Threads that race here store the same pointer, so a repeated choice does no harm.
  activeKeyForms.store(best, std::memory_order_relaxed);
  return *best;
}

namespace {

// The row that chooses: each function makes the choice and hands over to
// the same function of the chosen row (`Field` of its `Part`).
template <class Fields, class Function>
struct HandOver;
// The partial specialisation takes the function pointer type apart. `Args` keeps array references
// such as `char (&)[37]`, so the caller's own buffer reaches the chosen row.
template <class Fields, class Result, class... Args>
struct HandOver<Fields, Result (*)(Args...) noexcept> {
  template <Fields KeyFormImplementation::*Part, Result (*Fields::*Field)(Args...) noexcept>
  static Result Call(Args... args) noexcept {
    // Calls through the row that ActiveKeyForms returns, not through a fresh load of
    // `activeKeyForms`, so it cannot come back to the choosing row.
    return ((ActiveKeyForms().*Part).*Field)(args...);
  }
};

template <auto Part, auto Field>
constexpr auto kChooseThen = [] {
  using Fields = std::remove_reference_t<decltype(std::declval<KeyFormImplementation>().*Part)>;
  using Function = std::remove_reference_t<decltype(std::declval<Fields>().*Field)>;
  // `Call` has exactly the signature of the field it stands for, so its address fits that field of
  // the table.
  return &HandOver<Fields, Function>::template Call<Part, Field>;
}();

bool Always() { return true; }

constexpr auto kFunctions = &KeyFormImplementation::functions;
constexpr auto kPlain = &KeyFormImplementation::plain;
// The initialisers follow the declaration order of KeyFormFunctions. `readHyphenated` and
// `readBase64` have the same type, so swapping them would still compile.
constexpr KeyFormImplementation kChoosingRow = {
    "choosing",
    Always,
    {kChooseThen<kFunctions, &KeyFormFunctions::writeHyphenated>,
     kChooseThen<kFunctions, &KeyFormFunctions::readHyphenated>,
     kChooseThen<kFunctions, &KeyFormFunctions::readTerminatedHyphenated>,
     kChooseThen<kFunctions, &KeyFormFunctions::writeBase64>,
     kChooseThen<kFunctions, &KeyFormFunctions::readBase64>,
     kChooseThen<kFunctions, &KeyFormFunctions::readTerminatedBase64>},
    {kChooseThen<kPlain, &PlainReadings::hyphenated>, kChooseThen<kPlain, &PlainReadings::base64>}};

}  // namespace

// Never null, so the public functions call through it unchecked.
std::atomic<const KeyFormImplementation*> activeKeyForms{&kChoosingRow};

}  // namespace internal

void KeyToString(const unsigned char* key, char (&text)[37]) noexcept {
  internal::activeKeyForms.load(std::memory_order_relaxed)->functions.writeHyphenated(key, text);
}

// A null text gives false before any row measures it, with `key` untouched.
bool KeyFromString(const char* text, unsigned char (&key)[16]) noexcept {
  return text != nullptr && internal::activeKeyForms.load(std::memory_order_relaxed)
                                ->functions.readTerminatedHyphenated(text, key);
}

void KeyToBase64(const unsigned char* key, char (&text)[23]) noexcept {
  internal::activeKeyForms.load(std::memory_order_relaxed)->functions.writeBase64(key, text);
}

bool KeyFromBase64(const char* text, unsigned char (&key)[16]) noexcept {
  return text != nullptr && internal::activeKeyForms.load(std::memory_order_relaxed)
                                ->functions.readTerminatedBase64(text, key);
}

void KeyToInts(const unsigned char* key, int (&ints)[4]) noexcept {
  for (int i = 0; i < 4; ++i) {
    // For example, 0xFFFFFFFE has the complement 1 and gives -1 - 1 = -2; 0x80000000 gives
    // -2147483647 - 1, with no step overflowing.
    const std::uint32_t u = internal::LoadBig32(key + 4 * i);
    // Two's complement reading of the 32 bits.
    ints[i] = u < 0x80000000u ? static_cast<int>(u) : -static_cast<int>(~u) - 1;
  }
}

bool KeyFromInts(const int* ints, unsigned char (&key)[16]) noexcept {
  // The conversion to unsigned wraps modulo 2^32, so -2 becomes 0xFFFFFFFE again, undoing
  // KeyToInts.
  for (int i = 0; i < 4; ++i) internal::StoreBig32(key + 4 * i, static_cast<std::uint32_t>(ints[i]));
  return true;
}

}  // namespace Quarn
