// The temporary directory: fresh and empty, its files read back byte for
// byte, and removed with all it holds, whatever a test did inside it, but
// never what a link inside it points to.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using quarn_test::InDirectory;
using quarn_test::TempDir;

TEST(TempDir, EachIsNewAndEmpty) {
  const TempDir a, b("quarn-other");
  ASSERT_TRUE(a.made());
  ASSERT_TRUE(b.made());
  EXPECT_NE(a.path(), b.path());
  for (const TempDir* dir : {&a, &b}) {
    EXPECT_TRUE(fs::is_directory(dir->path()));
    EXPECT_TRUE(fs::is_empty(dir->path()));
  }
  EXPECT_NE(fs::path(b.path()).filename().string().find("quarn-other-"), std::string::npos);
}

TEST(TempDir, FilesReadBackByteForByte) {
  const TempDir dir;
  ASSERT_TRUE(dir.made());
  for (const std::string& bytes : {std::string(), std::string("a\r\nb\n\x1a", 6),
                                  std::string("\0\xff\0", 3), std::string(100000, '\n')}) {
    ASSERT_TRUE(dir.Write("file", bytes));
    EXPECT_EQ(dir.Read("file"), bytes);
    EXPECT_EQ(fs::file_size(dir / "file"), bytes.size());
  }
  EXPECT_EQ(dir.Read("missing"), "");
}

// What the tests leave behind: nested directories, a directory they took
// the rights from, a read-only file, a link to a file outside.
TEST(TempDir, GoesWithEverythingInsideButNotWhatLinksPointTo) {
  const TempDir outside;
  ASSERT_TRUE(outside.Write("kept", "kept"));
  std::string path;
  {
    const TempDir dir;
    ASSERT_TRUE(dir.made());
    path = dir.path();
    fs::create_directories(dir / "a/b/c");
    ASSERT_TRUE(dir.Write("a/b/c/file", "x"));
    ASSERT_TRUE(dir.Write("read-only", "x"));
    fs::permissions(dir / "read-only", fs::perms::owner_read);
    fs::create_directory(dir / "locked");
    ASSERT_TRUE(dir.Write("locked/file", "x"));
    fs::permissions(dir / "locked", fs::perms::none);
    std::error_code noLinks;  // Windows may refuse links to an ordinary user
    fs::create_symlink(outside / "kept", dir / "link", noLinks);
    fs::create_directory_symlink(outside.path(), dir / "dirlink", noLinks);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
  EXPECT_EQ(outside.Read("kept"), "kept");
}

TEST(InDirectory, EntersForTheScopeOnly) {
  const TempDir dir;
  ASSERT_TRUE(dir.made());
  const fs::path before = fs::current_path();
  {
    const InDirectory in(dir.path());
    ASSERT_TRUE(in.entered());
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dir.path()));
    {
      const InDirectory nowhere(dir / "missing");
      EXPECT_FALSE(nowhere.entered());
      EXPECT_TRUE(fs::equivalent(fs::current_path(), dir.path()));
    }
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dir.path()));
  }
  EXPECT_EQ(fs::current_path(), before);
}

}  // namespace
