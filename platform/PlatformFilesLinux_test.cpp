// The claims of the generator's files on Linux, in this process: the claim
// of "state" holds no descriptor that the process could close, and is the
// process's own against a second open; a host-wide name is held once.

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <string>

#include "platform/Platform.h"
#include "testing/TempDir.h"

namespace {

using Quarn::internal::PlatformClaimHostWide;
using Quarn::internal::PlatformReadAndClaimFile;

// The descriptors of this process open on `path`.
int DescriptorsOn(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return -1;
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      char link[PATH_MAX];
      const std::string fd = std::string("/proc/self/fd/") + entry->d_name;
      const ssize_t size = readlink(fd.c_str(), link, sizeof link - 1);
      if (size > 0 && std::string(link, static_cast<std::size_t>(size)) == resolved) ++count;
    }
    closedir(dir);
  }
  return count;
}

// The claim lives in a mapping, not in a descriptor: none is left open on
// the file, and a second open of it (as another process would make) finds
// the claim taken, while the file still reads.
TEST(PlatformFilesLinux, TheClaimHoldsNoDescriptorAndExcludesASecondOpen) {
  const quarn_test::TempDir dir("quarn-claim");
  ASSERT_TRUE(dir.made());
  const std::string path = dir / "state";
  const std::string record = "0123456789abcdef";
  ASSERT_TRUE(dir.Write("state", record));
  unsigned char first[16], second[16];
  bool firstClaimed = false, secondClaimed = true;
  ASSERT_TRUE(PlatformReadAndClaimFile(path.c_str(), first, sizeof first, &firstClaimed));
  EXPECT_TRUE(firstClaimed);
  EXPECT_EQ(0, DescriptorsOn(path));
  ASSERT_TRUE(PlatformReadAndClaimFile(path.c_str(), second, sizeof second, &secondClaimed));
  EXPECT_FALSE(secondClaimed);
  EXPECT_EQ(record, std::string(reinterpret_cast<const char*>(second), 16));
}

// A host-wide name is held by the first claim until the process ends: a
// second claim of it fails, another name succeeds.
TEST(PlatformFilesLinux, AHostWideNameIsHeldOnce) {
  const std::string name = "quarn-base-test-" + std::to_string(getpid());
  EXPECT_TRUE(PlatformClaimHostWide(name.c_str()));
  EXPECT_FALSE(PlatformClaimHostWide(name.c_str()));
  EXPECT_TRUE(PlatformClaimHostWide((name + "-other").c_str()));
}

}  // namespace
