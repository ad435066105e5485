// Where a process's node and clock sequence come from, each process the
// probe: the "nodeid" and "state" files of its working directory, read
// exactly, never made or changed, any other kind of entry under those names
// (a directory, a FIFO, a device, a file of another user) taken as missing;
// without "nodeid" the digest of the host, whatever the crypto library's
// configuration allows.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "testing/Fields.h"
#include "testing/GeneratorProbe.h"
#include "testing/Process.h"
#include "testing/TempDir.h"

namespace {

using quarn_test::FieldsOf;
using quarn_test::KeyFields;
using quarn_test::kNode;
using quarn_test::ProbeCommand;
using quarn_test::ProbeFields;
using quarn_test::StateRecord;
using quarn_test::TempDir;

TEST(GeneratorFiles, NodeidIsUsedExactly) {
  for (const std::string& node : {kNode, std::string("\xfe\xdc\xba\x98\x76\x54", 6)}) {
    TempDir dir;
    dir.Write("nodeid", node);
    for (const KeyFields& f : ProbeFields(dir, 100)) ASSERT_EQ(node, f.node);
  }
}

TEST(GeneratorFiles, WithoutNodeidTheNodeIsADigestWithTheTopBitSet) {
  TempDir dir;
  const std::vector<KeyFields> first = ProbeFields(dir, 100);
  const std::vector<KeyFields> second = ProbeFields(dir, 1);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  for (const KeyFields& f : first) {
    ASSERT_EQ(first[0].node, f.node);
    ASSERT_EQ(0x80, static_cast<unsigned char>(f.node[0]) & 0x80);
  }
  EXPECT_NE(first[0].node, second[0].node) << "each process digests a fresh snapshot";
}

TEST(GeneratorFiles, StateSuppliesTheClockSequenceForTheSameNode) {
  struct Case {
    const char* what;
    std::uint64_t stateTimestamp;
    unsigned stateSequence;
    unsigned expected;  // the first key's sequence, 14 bits
  };
  const Case cases[] = {
      {"state ahead of the clock", ~std::uint64_t{0} >> 4, 0x1234, 0x1235},
      {"state behind the clock", 1, 0x1234, 0x1234},
      {"sequence wraps", ~std::uint64_t{0} >> 4, 0xffff, 0x0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("nodeid", kNode);
    dir.Write("state", StateRecord(c.stateTimestamp, kNode, c.stateSequence));
    const std::vector<KeyFields> keys = ProbeFields(dir, 50);
    for (const KeyFields& f : keys) ASSERT_EQ(c.expected, f.sequence);
  }
}

TEST(GeneratorFiles, StateOfAnotherNodeGivesARandomSequence) {
  // Two processes with the same foreign state: both sequences random, so
  // practically never both the state's own.
  int fromState = 0;
  for (int run = 0; run < 2; ++run) {
    TempDir dir;
    dir.Write("nodeid", kNode);
    dir.Write("state", StateRecord(~std::uint64_t{0} >> 4, "\x09\x09\x09\x09\x09\x09", 0x2222));
    const std::vector<KeyFields> keys = ProbeFields(dir, 1);
    ASSERT_EQ(1u, keys.size());
    if (keys[0].sequence == 0x2222 || keys[0].sequence == 0x2223) ++fromState;
  }
  EXPECT_LT(fromState, 2);
}

TEST(GeneratorFiles, FilesAreNeverCreatedOrChanged) {
  TempDir dir;
  dir.Write("nodeid", kNode);
  const std::string state = StateRecord(12345, kNode, 77);
  dir.Write("state", state);
  struct stat before {};
  stat((dir / "state").c_str(), &before);
  ProbeFields(dir, 2000);
  EXPECT_EQ(kNode, dir.Read("nodeid"));
  EXPECT_EQ(state, dir.Read("state"));
  struct stat after {};
  stat((dir / "state").c_str(), &after);
  EXPECT_EQ(before.st_mtime, after.st_mtime);

  TempDir empty;
  ProbeFields(empty, 10);
  EXPECT_NE(0, access((empty / "nodeid").c_str(), F_OK));
  EXPECT_NE(0, access((empty / "state").c_str(), F_OK));
}

// How a "nodeid" or "state" entry is made in a directory.
enum class Entry { kMissing, kEmpty, kShort, kOversized, kDirectory, kFifo, kDevZero };

void Make(const TempDir& dir, const std::string& name, Entry entry, const std::string& content) {
  const std::string path = dir / name;
  switch (entry) {
    case Entry::kMissing:
      break;
    case Entry::kEmpty:
      dir.Write(name, "");
      break;
    case Entry::kShort:
      dir.Write(name, content.substr(0, 3));
      break;
    case Entry::kOversized:
      dir.Write(name, content + std::string(4096, '\x7f'));
      break;
    case Entry::kDirectory:
      mkdir(path.c_str(), 0700);
      break;
    case Entry::kFifo:
      mkfifo(path.c_str(), 0600);
      break;
    case Entry::kDevZero:
      symlink("/dev/zero", path.c_str());
      break;
  }
}

// Every pairing of the seven kinds of "nodeid" with the seven kinds of
// "state". Only regular files are read; a short file's missing bytes are
// zero, an oversized one gives its first bytes.
TEST(GeneratorFiles, EveryKindOfEntryNeitherHangsNorBreaks) {
  struct Kind {
    Entry entry;
    const char* what;
  };
  const Kind kinds[] = {
      {Entry::kMissing, "missing"},     {Entry::kEmpty, "empty"},
      {Entry::kShort, "short"},         {Entry::kOversized, "oversized"},
      {Entry::kDirectory, "directory"}, {Entry::kFifo, "FIFO"},
      {Entry::kDevZero, "link to /dev/zero"},
  };
  const std::string zeroNode(6, '\0');
  for (const Kind& nodeid : kinds) {
    for (const Kind& state : kinds) {
      SCOPED_TRACE(std::string("nodeid ") + nodeid.what + ", state " + state.what);
      TempDir dir;
      Make(dir, "nodeid", nodeid.entry, kNode);
      // Ahead of the clock, for this process's node when "nodeid" is whole.
      Make(dir, "state", state.entry, StateRecord(~std::uint64_t{0} >> 4, kNode, 0x0abc));

      bool digest = false;
      std::string node;
      switch (nodeid.entry) {
        case Entry::kEmpty:
          node = zeroNode;
          break;
        case Entry::kShort:
          node = kNode.substr(0, 3) + std::string(3, '\0');
          break;
        case Entry::kOversized:
          node = kNode;
          break;
        default:
          digest = true;
          break;
      }
      // The sequence the state supplies, or -1 for a random one. An empty or
      // short state names the node 00..00 with a timestamp behind the clock.
      int sequence = -1;
      if (state.entry == Entry::kOversized && node == kNode) sequence = 0x0abd;
      if ((state.entry == Entry::kEmpty || state.entry == Entry::kShort) && node == zeroNode) {
        sequence = 0;
      }

      const std::vector<KeyFields> keys = ProbeFields(dir, 20);
      ASSERT_FALSE(keys.empty());
      for (const KeyFields& f : keys) {
        if (digest) {
          ASSERT_EQ(0x80, static_cast<unsigned char>(f.node[0]) & 0x80);
          ASSERT_EQ(keys[0].node, f.node);
        } else {
          ASSERT_EQ(node, f.node);
        }
        ASSERT_EQ(keys[0].sequence, f.sequence);
      }
      if (sequence >= 0) {
        EXPECT_EQ(static_cast<unsigned>(sequence), keys[0].sequence);
      }
    }
  }
}

// Only what an administrator would count as the process's own file is read:
// a regular file of the effective user or root, on a file system that holds
// data, reached through a symbolic link only when the link too belongs to the
// effective user or root. Anything else counts as missing (the node is a
// digest): a user who can write a root process's working directory cannot
// plant a link to a file only root may read, nor a view of the kernel's.
TEST(GeneratorFiles, OnlyFilesOfTheUserOrRootAreRead) {
  constexpr uid_t kOther = 65534;  // nobody
  struct Case {
    const char* what;
    bool needsRoot;  // only root can give a file or link to another user
    void (*make)(const TempDir& dir);
    bool read;
  };
  const Case cases[] = {
      {"a file of our own", false, [](const TempDir& dir) { dir.Write("nodeid", kNode); }, true},
      {"a link of our own to a file of our own", false,
       [](const TempDir& dir) {
         dir.Write("target", kNode);
         symlink("target", (dir / "nodeid").c_str());
       },
       true},
      {"a file of another user", true,
       [](const TempDir& dir) {
         dir.Write("nodeid", kNode);
         chown((dir / "nodeid").c_str(), kOther, kOther);
       },
       false},
      {"a link of another user to a file of our own", true,
       [](const TempDir& dir) {
         dir.Write("target", kNode);
         symlink("target", (dir / "nodeid").c_str());
         lchown((dir / "nodeid").c_str(), kOther, kOther);
       },
       false},
      {"a link of our own to a file of another user", true,
       [](const TempDir& dir) {
         dir.Write("target", kNode);
         chown((dir / "target").c_str(), kOther, kOther);
         symlink("target", (dir / "nodeid").c_str());
       },
       false},
      {"a link to a file of procfs", false,
       [](const TempDir& dir) { symlink("/proc/self/status", (dir / "nodeid").c_str()); }, false},
      {"a link to a file of sysfs", false,
       [](const TempDir& dir) { symlink("/sys/kernel/uevent_seqnum", (dir / "nodeid").c_str()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && geteuid() != 0) continue;  // cannot be set up
    TempDir dir;
    c.make(dir);
    const std::vector<KeyFields> keys = ProbeFields(dir, 3);
    ASSERT_FALSE(keys.empty());
    if (c.read) {
      EXPECT_EQ(kNode, keys[0].node);
    } else {
      EXPECT_EQ(0x80, static_cast<unsigned char>(keys[0].node[0]) & 0x80) << "the file was read";
    }
  }
}

// A FIFO named "state" with a writer waiting to open it: the generator never
// opens it, so the writer keeps waiting (an open for reading would release
// it, and the close that follows kill it with SIGPIPE at its first write).
TEST(GeneratorFiles, AFifoIsNeverOpened) {
  TempDir dir;
  ASSERT_EQ(0, mkfifo((dir / "state").c_str(), 0600));
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int fd = open((dir / "state").c_str(), O_WRONLY);
    const char byte = 1;
    _exit(fd >= 0 && write(fd, &byte, 1) == 1 ? 0 : 1);
  }
  ProbeFields(dir, 3);
  int status = 0;
  EXPECT_EQ(0, waitpid(writer, &status, WNOHANG)) << "the writer was released";
  kill(writer, SIGKILL);
  waitpid(writer, &status, 0);
}

// An OpenSSL configuration that loads only the base provider (which refuses
// MD5, as a FIPS-only setup does) has no say over the node's digest: the
// node still has bit 0x80 of its first byte set, one node serves the whole
// process, and two processes share no key.
TEST(GeneratorNode, CryptoConfigurationThatRefusesMd5ChangesNoNode) {
  TempDir dir;
  dir.Write("openssl.cnf",
            "openssl_conf = openssl_init\n"
            "[openssl_init]\nproviders = provider_sect\n"
            "[provider_sect]\nbase = base_sect\n"
            "[base_sect]\nactivate = 1\n");
  quarn_test::Command command = ProbeCommand(dir.path(), {"1000"});
  command.set = {{"OPENSSL_CONF", dir / "openssl.cnf"}};
  std::vector<std::string> runs[2];
  for (std::vector<std::string>& lines : runs) {
    const quarn_test::RunResult run = quarn_test::RunProgram(command);
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.inTime) << "the probe hung";
    EXPECT_EQ(run.status, 0) << "the probe failed";
    lines = quarn_test::Lines(run.out);
  }
  std::set<std::string> all, nodes;
  for (const std::vector<std::string>& lines : runs) {
    ASSERT_EQ(1000u, lines.size());
    std::set<std::string> own;
    for (const std::string& line : lines) {
      unsigned char key[16];
      ASSERT_TRUE(Quarn::KeyFromString(line.c_str(), key)) << line;
      own.insert(FieldsOf(key).node);
      all.insert(line);
    }
    ASSERT_EQ(1u, own.size()) << "one node per process";
    EXPECT_EQ(0x80, static_cast<unsigned char>(own.begin()->at(0)) & 0x80);
    nodes.insert(*own.begin());
  }
  EXPECT_EQ(2u, nodes.size());
  EXPECT_EQ(2000u, all.size());
}

}  // namespace
