// The {fmt} formatter of Identity: each form, and every other option
// refused.

#include <Quarn/Format.h>

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#if !defined(QUARN_INTERNAL_HAVE_FMT)
#error "this test is built only where <fmt/format.h> is found"
#endif

namespace {

// Each byte equals its own index, so the expected texts show directly where a form moves a byte.
const unsigned char kCountingKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

TEST(IdentityFormatter, WritesTheChosenForm) {
  const Quarn::Identity id(kCountingKey);
  EXPECT_EQ(fmt::format("{}", id), "00010203-0405-0607-0809-0a0b0c0d0e0f");
  EXPECT_EQ(fmt::format("{:s}", id), "00010203-0405-0607-0809-0a0b0c0d0e0f");
  // Each group of four bytes is reversed before encoding: 03 02 01 gives "AwIB", 00 07 06 gives
  // "AAcG", and the last byte, 0c, gives "DA" without padding.
  EXPECT_EQ(fmt::format("{:b}", id), "AwIBAAcGBQQLCgkIDw4NDA");
  // The first three fields (4, 2 and 2 bytes) are each reversed; bytes 8-15 keep their order.
  EXPECT_EQ(fmt::format("{:r}", id), "03020100-0504-0706-0809-0a0b0c0d0e0f");
  EXPECT_EQ(fmt::format("[{0:b}|{0}|{1:r}]", id, Quarn::Identity(Quarn::NullKey)),
            "[AwIBAAcGBQQLCgkIDw4NDA|00010203-0405-0607-0809-0a0b0c0d0e0f|"
            "00000000-0000-0000-0000-000000000000]");
  // Into any output, as the library's own texts give them.
  const Quarn::Identity fresh;
  std::string out;
  fmt::format_to(std::back_inserter(out), "{:r} {:b}", fresh, fresh);
  // Room for 36 and 22 characters plus the terminator that the comparison below relies on.
  char rfc[37], base64[23];
  fresh.rfcString(rfc);
  fresh.base64(base64);
  EXPECT_EQ(out, std::string(rfc) + " " + base64);
}

TEST(IdentityFormatter, AnyOtherOptionIsAFormatError) {
  const Quarn::Identity id(kCountingKey);
  for (const char* format : {"{:x}", "{:S}", "{:B}", "{:40}", "{:>40}", "{:*<40s}", "{:sb}",
                           "{:bs}", "{:s }", "{: s}", "{:#}", "{:0}", "{:.3}", "{:ss}"}) {
    // The runtime wrapper leaves parsing to the call, so a bad option throws here instead of
    // failing a compile-time format check.
    EXPECT_THROW((void)fmt::format(fmt::runtime(format), id), fmt::format_error) << format;
  }
}

}  // namespace
