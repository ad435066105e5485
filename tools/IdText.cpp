// The text work of the quarn-id command. Conversions between key and text go
// through the library's own functions, so the command shows exactly what the
// library reads and writes; only the integer form's text is done here.

#include "tools/IdText.h"

#include <Quarn/Identities.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/Epochs.h"

namespace quarn_id {
namespace {

using Quarn::internal::kUnitsPerSecond;
constexpr std::uint64_t kSecondsPerDay = 86400;
// Days from 1582-10-15 (the first day of the timestamps) to 1970-01-01.
constexpr std::int64_t kDaysBefore1970 = static_cast<std::int64_t>(Quarn::internal::KeyClock::kDaysToUnix);

// Writes `value` in decimal at `out` (room for kIntLength characters);
// returns the end. std::to_chars writes into an array of exactly that size,
// so no value can reach past it.
constexpr std::size_t kIntLength = 11;  // "-2147483648"
static_assert(std::numeric_limits<int>::digits10 + 2 == kIntLength, "a sign and ten digits");
static_assert(kIntsMaxLength == 4 * kIntLength + 3, "four integers and three commas");
char* WriteInt(int value, char* out) {
  char digits[kIntLength];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
  const std::size_t length = static_cast<std::size_t>(written.ptr - digits);
  std::memcpy(out, digits, length);
  return out + length;
}

// Reads one integer of the four-integer form from [p, end) up to a comma or
// the end; false for anything but an optional sign, 1 or more digits, and a
// value within int's range.
bool ParseOneInt(const char*& p, const char* end, int& value) {
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) {
    negative = (*p == '-');
    ++p;
  }
  const char* digits = p;
  // 2^31 fits easily; stop as soon as the value passes it.
  std::uint64_t magnitude = 0;
  while (p != end && *p >= '0' && *p <= '9') {
    magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
    if (magnitude > 0x80000000u) return false;
    ++p;
  }
  if (p == digits) return false;
  if (magnitude == 0x80000000u && !negative) return false;
  const std::int64_t signedValue =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  value = static_cast<int>(signedValue);
  return true;
}

}  // namespace

bool ParseInts(const char* text, std::size_t length, int (&ints)[4]) {
  const char* p = text;
  const char* const end = text + length;
  int values[4];
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (p == end || *p != ',') return false;
      ++p;
    }
    if (!ParseOneInt(p, end, values[i])) return false;
  }
  if (p != end) return false;
  std::memcpy(ints, values, sizeof values);
  return true;
}

bool ParseCount(const char* text, unsigned long long& count) {
  if (*text == '\0') return false;
  unsigned long long value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
    if (value > 1000000000000000ull) return false;
  }
  count = value;
  return true;
}

bool ParseForm(const char* text, Form& form) {
  static const struct {
    const char* name;
    Form form;
  } kForms[] = {{"string", Form::kString}, {"base64", Form::kBase64}, {"ints", Form::kInts},
                {"all", Form::kAll},       {"rfc", Form::kRfc}};
  for (const auto& f : kForms) {
    if (std::strcmp(text, f.name) == 0) {
      form = f.form;
      return true;
    }
  }
  return false;
}

namespace {

// A key that the library could have made by `now` (give or take the clocks
// of other machines): version 1 with the RFC variant, and a time from 1970.
bool LibrarysOwn(const Quarn::Identity& id, std::chrono::system_clock::time_point now) {
  if (id.variant() != 2 || id.version() != 1) return false;
  const std::chrono::system_clock::time_point time = id.time();
  return time >= std::chrono::system_clock::time_point() && time <= now + std::chrono::hours(24);
}

// A key of one of the RFC's versions, with its variant.
bool OfTheRfc(const Quarn::Identity& id) {
  return id.variant() == 2 && id.version() >= 1 && id.version() <= 8;
}

void Add(Readings& readings, const Quarn::Identity& id, ReadForm form) {
  id.key(readings.keys[readings.count]);
  readings.forms[readings.count] = form;
  ++readings.count;
}

}  // namespace

Readings ReadText(const char* text, std::size_t length, bool strict, From from,
                  std::chrono::system_clock::time_point now) {
  Readings readings;
  if (length > kMaxTextLength) return readings;
  if (std::memchr(text, ',', length) != nullptr) {
    int ints[4];
    if (ParseInts(text, length, ints) && Quarn::KeyFromInts(ints, readings.keys[0])) {
      readings.forms[0] = ReadForm::kInts;
      readings.count = 1;
    }
    return readings;
  }
  const std::string_view view(text, length);
  const Quarn::TextReading textReading =
      strict ? Quarn::TextReading::Strict : Quarn::TextReading::Lenient;
  const bool base64 = length == kBase64Length;
  std::optional<Quarn::Identity> library, rfc;
  if (base64 || from != From::kRfc) library = Quarn::Identity::parse(view, textReading);
  // The one RFC text of 36 characters is the hyphenated one, its version
  // digit at 14 and its variant's at 19: where they name no key of the RFC,
  // its reading would give way to the library's, and is not made.
  const auto rfcDigits = [&] {
    if (length != kStringLength || text[14] < '1' || text[14] > '8') return false;
    const char variant = static_cast<char>(text[19] | 0x20);  // lower case
    return (variant >= '8' && variant <= '9') || (variant >= 'a' && variant <= 'b');
  };
  if (!base64 && (from == From::kRfc || (from == From::kEither && (!library || rfcDigits())))) {
    rfc = Quarn::Identity::parseRfc(view, textReading);
  }
  if (library && rfc) {
    if (!OfTheRfc(*rfc)) {
      rfc.reset();
    } else if (!LibrarysOwn(*library, now)) {
      library.reset();
    }
  }
  if (library) Add(readings, *library, base64 ? ReadForm::kBase64 : ReadForm::kString);
  if (rfc) Add(readings, *rfc, ReadForm::kRfc);
  return readings;
}

bool ParseKey(const char* text, std::size_t length, unsigned char (&key)[16], Reading reading) {
  const Readings readings = ReadText(text, length, reading.strict,
                                     reading.rfc ? From::kRfc : From::kString,
                                     std::chrono::system_clock::time_point());
  if (readings.count == 0) return false;
  std::memcpy(key, readings.keys[0], 16);
  return true;
}

char* WriteInts(const unsigned char* key, char* out) {
  int ints[4];
  Quarn::KeyToInts(key, ints);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) *out++ = ',';
    out = WriteInt(ints[i], out);
  }
  return out;
}

char* WriteForms(const unsigned char* key, Form form, char* out) {
  if (form == Form::kRfc) {
    char text[37];
    Quarn::Identity(key).rfcString(text);
    std::memcpy(out, text, kStringLength);
    out += kStringLength;
  }
  if (form == Form::kString || form == Form::kAll) {
    char text[37];
    Quarn::KeyToString(key, text);
    std::memcpy(out, text, kStringLength);
    out += kStringLength;
    if (form == Form::kAll) *out++ = ' ';
  }
  if (form == Form::kBase64 || form == Form::kAll) {
    char text[23];
    Quarn::KeyToBase64(key, text);
    std::memcpy(out, text, kBase64Length);
    out += kBase64Length;
    if (form == Form::kAll) *out++ = ' ';
  }
  if (form == Form::kInts || form == Form::kAll) out = WriteInts(key, out);
  *out++ = '\n';
  return out;
}

void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  // Howard Hinnant's days-to-civil: eras of 400 years (146097 days) that
  // start on 0000-03-01, so that the leap day ends each year.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;                             // [0, 146096]
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);      // [0, 365]
  const std::int64_t mp = (5 * doy + 2) / 153;                           // [0, 11], March first
  day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

namespace {

// The seven decimal places of the second that a timestamp holds.
constexpr int kAllDecimals = 7;

}  // namespace

void FormatIsoTimestamp(std::uint64_t timestamp, int decimals, char (&out)[40]) {
  const std::uint64_t fraction = timestamp % kUnitsPerSecond;
  const std::uint64_t seconds = timestamp / kUnitsPerSecond;
  const std::uint64_t secondOfDay = seconds % kSecondsPerDay;
  const std::int64_t days = static_cast<std::int64_t>(seconds / kSecondsPerDay) - kDaysBefore1970;
  std::int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  decimals = decimals < 0 ? 0 : decimals > kAllDecimals ? kAllDecimals : decimals;
  std::uint64_t shown = fraction;
  for (int i = decimals; i < kAllDecimals; ++i) shown /= 10;
  char places[24] = "";  // room for any 64-bit value, though `shown` has at most 7 digits
  if (decimals > 0) {
    std::snprintf(places, sizeof places, ".%0*llu", decimals,
                  static_cast<unsigned long long>(shown));
  }
  std::snprintf(out, sizeof out, year > 9999 ? "%+06lld-%02u-%02uT%02u:%02u:%02u%sZ"
                                             : "%04lld-%02u-%02uT%02u:%02u:%02u%sZ",
                static_cast<long long>(year), month, day,
                static_cast<unsigned>(secondOfDay / 3600),
                static_cast<unsigned>(secondOfDay / 60 % 60),
                static_cast<unsigned>(secondOfDay % 60), places);
}

}  // namespace quarn_id
