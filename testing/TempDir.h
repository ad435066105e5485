// A temporary directory of a test's own, removed with everything in it when
// the test's object of it goes, so also when a failed ASSERT ends the test
// early; and the current directory, changed for as long as a scope lasts.
// Both work on every system the tests run on (std::filesystem).

#ifndef QUARN_TESTING_TEMPDIR_H_
#define QUARN_TESTING_TEMPDIR_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace quarn_test {

namespace temp_dir_detail {

// Removes `path` and all below it, giving the owner back the rights that a
// test took away (a directory without write or search permission) on the
// way; errors are ignored, as nothing can be done about them at that point.
inline void RemoveEverything(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  const fs::file_status status = fs::symlink_status(path, ignored);
  // Never through a link: that would change, or empty, what it points to.
  // Windows refuses to remove a read-only file, hence the rights for files too.
  if (!fs::is_symlink(status)) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  if (fs::is_directory(status)) {
    std::vector<fs::path> children;
    for (fs::directory_iterator it(path, ignored), end; !ignored && it != end; it.increment(ignored)) {
      children.push_back(it->path());
    }
    for (const fs::path& child : children) RemoveEverything(child);
  }
  fs::remove(path, ignored);
}

}  // namespace temp_dir_detail

class TempDir {
 public:
  // A new, empty directory in the system's temporary directory, named
  // `prefix` and a random part, readable by its owner only. made() is false
  // when none could be made.
  explicit TempDir(const std::string& prefix = "quarn-test") {
    namespace fs = std::filesystem;
    static std::atomic<std::uint64_t> made{0};
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) return;
    std::mt19937_64 random(std::random_device{}() ^
                           static_cast<std::uint64_t>(
                               std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           (made.fetch_add(1) << 48));
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate = base / (prefix + "-" + std::to_string(random()));
      if (fs::create_directory(candidate, error)) {
        fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
        path_ = candidate.string();
        return;
      }
    }
  }
  ~TempDir() {
    if (!path_.empty()) temp_dir_detail::RemoveEverything(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

  // The path of `name` in the directory.
  std::string operator/(const std::string& name) const {
    return (std::filesystem::path(path_) / name).string();
  }

  // Writes `bytes` as the whole of the file `name`; false when it could not.
  bool Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out << bytes) && static_cast<bool>(out.flush());
  }

  // The whole of the file `name` (empty when it cannot be read).
  std::string Read(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

// Makes `dir` the current directory until the scope ends, then the one
// before it again.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) {
    std::error_code error;
    old_ = std::filesystem::current_path(error);
    if (error) return;
    std::filesystem::current_path(dir, error);
    entered_ = !error;
  }
  ~InDirectory() {
    std::error_code ignored;
    if (entered_) std::filesystem::current_path(old_, ignored);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

  bool entered() const { return entered_; }

 private:
  std::filesystem::path old_;
  bool entered_ = false;
};

}  // namespace quarn_test

#endif  // QUARN_TESTING_TEMPDIR_H_
