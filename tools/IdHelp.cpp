// quarn-id --help: a summary of the manual page, quarn-id.1, which is the
// full reference.

#include "tools/IdCommand.h"

namespace quarn_id {

// Prints the whole help text in one append to the caller's output. Run calls it as soon as it
// meets -h or --help, so later options are not looked at, and then flushes and derives the exit
// status from the output's state. The option lines have a layout that a test parses: each starts
// with two spaces and has its "--" at column 6 or before, and the name ends at a space, "=" or a
// comma. Each name found that way needs an entry in the manual page, and at least 15 must be
// found.
void WriteUsage(Output& out) {
  // The four sample texts are one key, bytes 00 to 0f, so they must change together: the integer
  // 66051 is 0x00010203, the first hyphenated group, and the RFC text has that group reversed,
  // 03020100, as it has the next two, 0504 and 0706.
  static const char kText[] =
      "Usage: quarn-id [generate] [OPTION]...       print fresh identities\n"
      "  or:  quarn-id [OPTION]... convert TEXT...  print the forms of identities\n"
      "  or:  quarn-id [OPTION]... inspect TEXT...  show what keys hold\n"
      "\n"
      "A TEXT is an identity in one of its forms, at most 128 bytes:\n"
      "  Base64       22 characters  AwIBAAcGBQQLCgkIDw4NDA\n"
      "  hyphenated   36 characters  00010203-0405-0607-0809-0a0b0c0d0e0f\n"
      "  integers     i0,i1,i2,i3    66051,67438087,134810123,202182159\n"
      "  RFC text     36 characters  03020100-0504-0706-0809-0a0b0c0d0e0f\n"
      "A 36-character text is read as the form its version and variant bits\n"
      "name, as both when both readings are valid, unless --from chooses.\n"
      "A TEXT of - reads one identity per line from standard input; blank lines\n"
      "are skipped. Put -- before texts that start with - (negative integers).\n"
      "\n"
      "Kinds of fresh identity (generate; one of):\n"
      "  -t, --time          the library's time-based keys (the default)\n"
      "  -6, --time-v6       time-sorted (version 6): version 1 reordered by time\n"
      "  -7, --time-v7       time-ordered (version 7)\n"
      "  -r, --random        random (version 4)\n"
      "  -m, --md5           name-based, MD5 (version 3), of --namespace and --name\n"
      "  -s, --sha1          name-based, SHA-1 (version 5), of --namespace and --name\n"
      "      --custom=HEX32  custom (version 8), of 16 bytes as 32 hexadecimal digits\n"
      "  -n, --namespace=NS  @dns, @url, @oid, @x500 or an RFC text\n"
      "  -N, --name=NAME     the name, its bytes as given\n"
      "The kinds other than -t print the RFC text unless --format says otherwise.\n"
      "\n"
      "Options:\n"
      "  -C, --count=N       print N fresh identities (0 to 10^15, default 1)\n"
      "  -f, --format=FORM   string, base64, ints, rfc (the standard UUID text) or\n"
      "                      all (hyphenated, Base64, integers; convert's default)\n"
      "      --from=FORM     read 36-character texts as string or rfc\n"
      "      --strict        accept only canonical texts\n"
      "      --json-lines    inspect: one JSON object a line (also --json)\n"
      "  -h, --help          print this summary and exit\n"
      "  -V, --version       print the version and exit\n"
      "\n"
      "inspect shows the forms, the form read, and each version's own fields:\n"
      "the time (ISO 8601, UTC) of versions 1, 6 and 7, the clock sequence and\n"
      "node of 1 and 6.\n"
      "\n"
      "Exit status: 0 on success; 1 when an input was rejected (each is named on\n"
      "standard error and the others are still processed), a kind could not be\n"
      "made, or reading or writing failed; 2 on a usage error.\n"
      "The manual page quarn-id(1) is the full reference.\n";
  // The adjacent literals form one array, whose sizeof counts the terminating NUL; the - 1 keeps
  // that byte out of the output.
  out.Append(kText, sizeof kText - 1);
}

}  // namespace quarn_id
