// What loading the library does in a program that makes no key: it opens
// no file but the shared objects the loader maps, so no configuration of
// another library is read, and it registers no fork handler; a
// configuration that would hang the reader (a FIFO named by OPENSSL_CONF)
// changes nothing, before the first key or after it. Linux, native builds
// only (the programs run under popen).

#include <gtest/gtest.h>

#include <sys/stat.h>  // mkfifo

#include <Quarn/Identities.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "testing/Pipes.h"
#include "testing/TempDir.h"

namespace {

// The lines a shell command prints, and its pclose status.
struct CommandRun {
  int status = -1;
  std::vector<std::string> lines;
};

CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    run.lines.push_back(line);
  }
  run.status = quarn_test::FinishPipe(pipe);
  return run;
}

// The path opened by one line of strace's record (open, openat, openat2,
// creat), or nullopt for a line that is not such a call.
std::optional<std::string> OpenedPath(const std::string& line) {
  static const std::regex kOpen(R"((?:^|\s)(?:open|openat|openat2|creat)\((?:[^"]*, )?"([^"]*)\")");
  std::smatch match;
  if (!std::regex_search(line, match, kOpen)) return std::nullopt;
  return match[1].str();
}

TEST(LibraryLoad, OpensNoFileButSharedObjects) {
  const std::string strace = QUARN_STRACE;
  if (strace.empty()) {
    GTEST_SKIP() << "strace not found, or a build whose runtime opens files of its own "
                    "(sanitizers, coverage)";
  }
  const quarn_test::TempDir dir("quarn-load-test");
  ASSERT_TRUE(dir.made());
  const std::string record = dir / "record";
  const CommandRun run = RunCommand(strace + " -f -qq -e trace=open,openat,openat2,creat -o " + record +
                             " " + QUARN_LINK_ONLY);
  ASSERT_EQ(run.status, 0);
  std::ifstream in(record);
  ASSERT_TRUE(in) << "strace left no record";
  // The loader's cache and shared objects (found or only looked for, in
  // each directory of the search path).
  const std::regex kSharedObject(R"(^(/etc/ld\.so\.cache|.*/[^/]+\.so(\.[0-9]+)*)$)");
  bool sawLibrary = false;
  std::vector<std::string> others;
  for (std::string line; std::getline(in, line);) {
    const std::optional<std::string> path = OpenedPath(line);
    if (!path) continue;
    if (path->find("libquarn-base.so") != std::string::npos &&
        line.find("= -1") == std::string::npos) {
      sawLibrary = true;
    }
    if (!std::regex_match(*path, kSharedObject)) others.push_back(line);
  }
  EXPECT_TRUE(sawLibrary) << "the program did not load libquarn-base";
  EXPECT_TRUE(others.empty()) << "opened besides shared objects: " << others.front();
}

// Loading the library registers no fork handler: the generator's and the
// fork epoch's come with the first keys (which show that the recorder sees
// the library's registrations).
TEST(LibraryLoad, RegistersNoForkHandlerBeforeTheFirstKey) {
  const std::string recorder = QUARN_ATFORK_RECORDER;
  if (recorder.empty()) {
    GTEST_SKIP() << "a build whose runtime must be preloaded first (sanitizers, coverage)";
  }
  const struct {
    const char* arguments;
    bool registers;
  } cases[] = {{"", false}, {" keys", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("quarn-link-only") + c.arguments);
    // The recorder's lines (standard error) come through the pipe, the keys
    // go to /dev/null.
    const CommandRun run = RunCommand("LD_PRELOAD=" + recorder + " " + QUARN_LINK_ONLY + c.arguments +
                                      " 2>&1 >/dev/null");
    ASSERT_EQ(run.status, 0);
    std::vector<std::string> library;
    for (const std::string& line : run.lines) {
      ASSERT_EQ(line.rfind("atfork ", 0), 0u) << line;
      if (line.find("libquarn-base.so") != std::string::npos) library.push_back(line);
    }
    EXPECT_EQ(c.registers, !library.empty()) << (library.empty() ? "" : library.front());
  }
}

// A reader of the FIFO blocks until a writer opens it, which never happens:
// a program that read it would hang until the timeout ends it (exit 124).
TEST(LibraryLoad, AFifoAsOpensslConfigurationChangesNothing) {
  const quarn_test::TempDir dir("quarn-load-test");
  ASSERT_TRUE(dir.made());
  const std::string fifo = dir / "openssl.cnf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string program = std::string("cd ") + dir.path() + " && OPENSSL_CONF=" + fifo +
                              " timeout 20 " + QUARN_LINK_ONLY;
  EXPECT_EQ(RunCommand(program).status, 0) << "loading the library";

  const CommandRun keys = RunCommand(program + " keys");
  EXPECT_EQ(keys.status, 0) << "making keys";
  ASSERT_EQ(keys.lines.size(), 5u);
  const int versions[] = {1, 4, 7, 3, 5};
  for (std::size_t i = 0; i < keys.lines.size(); ++i) {
    SCOPED_TRACE(keys.lines[i]);
    const std::optional<Quarn::Identity> id = Quarn::Identity::parseRfc(keys.lines[i]);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->version(), versions[i]);
  }
  EXPECT_EQ(keys.lines[3], "5df41881-3aed-3515-88a7-2f4a814cf09e");
  EXPECT_EQ(keys.lines[4], "2ed6657d-e927-568b-95e1-2665a8aea6a2");
}

}  // namespace
