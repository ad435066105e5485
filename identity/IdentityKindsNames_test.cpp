// Name-based keys: the standard's examples of both hashes, and agreement
// with Python's uuid module over every namespace and names of every shape
// (empty, not UTF-8, at the hash's padding boundaries, long).

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#if !defined(_WIN32)
#include <cstdio>
#include <iterator>
#include <string>
#endif

#include "testing/Keys.h"
#if !defined(_WIN32)
#include "testing/PythonOracle.h"
#endif

namespace {

using Quarn::Identity;
using Quarn::NameHash;
using quarn_test::Rfc;

TEST(IdentityKinds, FromNameGivesTheStandardsExamples) {
  const Identity v5 = Identity::fromName(Identity::namespaceDns(), "www.example.com");
  EXPECT_EQ(Rfc(v5), "2ed6657d-e927-568b-95e1-2665a8aea6a2");
  EXPECT_EQ(v5.version(), 5);
  EXPECT_EQ(v5.variant(), 2);
  const Identity v3 =
      Identity::fromName(Identity::namespaceDns(), "www.example.com", NameHash::Md5);
  EXPECT_EQ(Rfc(v3), "5df41881-3aed-3515-88a7-2f4a814cf09e");
  EXPECT_EQ(v3.version(), 3);
  EXPECT_EQ(v3.variant(), 2);
}

#if !defined(_WIN32)
using quarn_test::IdFromRfc;

// Each line: the namespace's standard text and the name's bytes in hex
// ("-" for the empty name); prints uuid3 and uuid5 of them. Names that are
// not UTF-8, which uuid3 and uuid5 take only from Python 3.12 on, are hashed
// as those functions hash them.
constexpr char kNamesScript[] = R"(import sys, uuid, hashlib
for line in open(sys.argv[1]):
    space, name = line.split()
    name = b'' if name == '-' else bytes.fromhex(name)
    ns = uuid.UUID(space)
    try:
        text = name.decode('utf-8')
        print(uuid.uuid3(ns, text), uuid.uuid5(ns, text))
    except UnicodeDecodeError:
        print(uuid.UUID(bytes=hashlib.md5(ns.bytes + name).digest(), version=3),
              uuid.UUID(bytes=hashlib.sha1(ns.bytes + name).digest()[:16], version=5))
)";

TEST(IdentityKinds, FromNameAgreesWithPythonsUuidModule) {
  if (!quarn_test::HavePython()) GTEST_SKIP() << "python3 is not installed";
  const Identity spaces[] = {Identity::namespaceDns(), Identity::namespaceUrl(),
                             Identity::namespaceOid(), Identity::namespaceX500(),
                             IdFromRfc("0f5a2c3e-91b4-4d7a-a6e8-3c2b1d0e9f87"), Identity::null()};
  const std::string names[] = {
      "",
      "a",
      "www.example.com",
      "https://example.com/path?q=1",
      "1.3.6.1.4.1",
      "cn=Jane Doe,o=Example,c=SE",
      "Gr\xc3\xbc\xc3\x9f" "e, \xe6\x97\xa5\xe6\x9c\xac, \xf0\x9f\x98\x80",  // UTF-8
      std::string("nul\0inside", 10),
      std::string("\xff\xfe\x80\x00", 4),  // not UTF-8
      std::string(55, 'x'),                // one padding block just fits
      std::string(56, 'y'),                // a second padding block
      std::string(1000, 'z'),
  };
  std::string input;
  for (const Identity& space : spaces) {
    for (const std::string& name : names) {
      input += Rfc(space) + ' ';
      if (name.empty()) input += '-';
      for (const char c : name) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        input += pair;
      }
      input += '\n';
    }
  }
  const quarn_test::PythonAnswer python = quarn_test::RunPython(kNamesScript, input);
  ASSERT_TRUE(python.started);
  EXPECT_EQ(python.status, 0);
  ASSERT_EQ(python.lines.size(), std::size(spaces) * std::size(names));
  std::size_t line = 0;
  for (const Identity& space : spaces) {
    for (const std::string& name : names) {
      SCOPED_TRACE(Rfc(space) + " \"" + name.substr(0, 40) + "\"");
      char md5[37], sha1[37];
      ASSERT_EQ(std::sscanf(python.lines[line++].c_str(), "%36s %36s", md5, sha1), 2);
      EXPECT_EQ(Rfc(Identity::fromName(space, name, NameHash::Md5)), md5);
      EXPECT_EQ(Rfc(Identity::fromName(space, name)), sha1);
    }
  }
}
#endif

}  // namespace
