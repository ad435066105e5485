// quarn-id --help: a summary of the manual page, quarn-id.1, which is the
// full reference.

#include "tools/IdCommand.h"

namespace quarn_id {

void WriteUsage(Output& out) {
  static const char kText[] =
      "Usage: quarn-id [generate] [OPTION]...       print fresh identities\n"
      "  or:  quarn-id [OPTION]... convert TEXT...  print the forms of identities\n"
      "  or:  quarn-id [OPTION]... inspect TEXT...  show what generated keys hold\n"
      "\n"
      "A TEXT is an identity in one of its forms:\n"
      "  Base64       22 characters  AwIBAAcGBQQLCgkIDw4NDA\n"
      "  hyphenated   36 characters  00010203-0405-0607-0809-0a0b0c0d0e0f\n"
      "  integers     i0,i1,i2,i3    66051,67438087,134810123,202182159\n"
      "  RFC text     36 characters  03020100-0504-0706-0809-0a0b0c0d0e0f (with --from rfc)\n"
      "A TEXT of - reads one identity per line from standard input; blank lines are\n"
      "skipped. Put -- before texts that start with - (negative integers).\n"
      "\n"
      "Kinds of fresh identity (generate; one of):\n"
      "  -t, --time          time-based, the library's own keys (the default)\n"
      "  -7, --time-v7       time-ordered (version 7): sorted by time as RFC texts\n"
      "  -r, --random        random (version 4)\n"
      "  -m, --md5           name-based with MD5 (version 3) of --namespace and --name\n"
      "  -s, --sha1          name-based with SHA-1 (version 5) of --namespace and --name\n"
      "  -n, --namespace=NS  the namespace of -m and -s: @dns, @url, @oid, @x500 or\n"
      "                      an RFC text\n"
      "  -N, --name=NAME     the name of -m and -s, its bytes as given\n"
      "The kinds other than -t print the RFC text unless --format says otherwise.\n"
      "\n"
      "Options:\n"
      "  -C, --count=N       print N fresh identities (default 1); -n N without -m\n"
      "                      or -s still means the count\n"
      "  -f, --format=FORM   the forms to print: string (hyphenated, the default\n"
      "                      of -t), base64, ints, rfc (the standard UUID text\n"
      "                      that uuidgen and Python print, the default of the\n"
      "                      other kinds), or all (one line per identity with\n"
      "                      the hyphenated, Base64 and integer forms, the\n"
      "                      default of convert)\n"
      "      --from=FORM     read hyphenated texts as FORM: string (the default)\n"
      "                      or rfc (the standard UUID text; also in braces, after\n"
      "                      urn:uuid: or as 32 digits, unless --strict)\n"
      "      --strict        accept only canonical texts: 32 hexadecimal digits with\n"
      "                      hyphens at 8, 13, 18 and 23, or 22 Base64 characters\n"
      "                      without white space ending in A, Q, g or w\n"
      "      --json-lines    inspect: JSON Lines, one JSON object per identity on a\n"
      "                      line of its own (--json is the same)\n"
      "  -h, --help          print this help and exit\n"
      "  -V, --version       print the version and exit\n"
      "\n"
      "inspect shows the standard UUID text and each version's own fields: the\n"
      "timestamp (UTC, 100-ns units), clock sequence and node of a time-based key,\n"
      "the Unix time in milliseconds of a time-ordered one (version 7), none of a\n"
      "random or name-based one; and the kind its version and variant bits name.\n"
      "\n"
      "Exit status: 0 on success; 1 when an input was rejected (each is named on\n"
      "standard error and the others are still processed) or reading or writing\n"
      "failed; 2 on a usage error.\n";
  out.Append(kText, sizeof kText - 1);
}

}  // namespace quarn_id
