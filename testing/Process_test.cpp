// The process runner, with a fixture program that does what its arguments
// say: both streams read back apart, inputs of any size fed, a program that
// stops reading or hangs, the working directory and environment it gets,
// and no program left running when a test lets go of it.

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/Process.h"
#include "testing/TempDir.h"

namespace {

using quarn_test::Command;
using quarn_test::Process;
using quarn_test::RunProgram;
using quarn_test::RunResult;
using namespace std::string_literals;

// The args are the fixture's words, carried out in order; tests adjust the other fields of the
// command they get back.
Command Fixture(std::vector<std::string> args) {
  Command command;
  command.program = QUARN_PROCESS_FIXTURE;
  command.args = std::move(args);
  return command;
}

// A pipe's buffer holds 64 KiB on Linux; these inputs overflow it many times.
const std::string kLarge = [] {
  std::string text;
  // Counts up, one number a line, until the text reaches 1 MiB (1u << 20 is 1048576 bytes). As the
  // lines differ, a piece lost, repeated or out of order shows up in the comparison.
  for (int i = 0; text.size() < (1u << 20); ++i) text += std::to_string(i) + "\n";
  return text;
}();

TEST(ProgramRun, ReadsWhatTheProgramDid) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out, err;
  };
  // The s suffix keeps all three bytes of "x\0y"; a plain literal would end at the null byte.
  // Where the program exits without reading kLarge, feeding fails midway, and the exit status and
  // earlier output must still come back.
  const Case cases[] = {
      {"both streams apart", {"out:a", "err:b", "out:c", "exit:3"}, "", 3, "a\nc\n", "b\n"},
      {"nothing printed", {}, "", 0, "", ""},
      {"small input", {"echo"}, "x\0y"s, 0, "x\0y"s, ""},
      {"large input, echoed while fed", {"echo", "err:done"}, kLarge, 0, kLarge, "done\n"},
      {"large input, never read", {"exit:4"}, kLarge, 4, "", ""},
      {"large input, the program going half way", {"out:before", "exit:5"}, kLarge, 5,
       "before\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = RunProgram(Fixture(c.args), c.input);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.inTime);
    EXPECT_EQ(r.status, c.status);
    // Compared inside EXPECT_TRUE so that a failure prints two sizes instead of a megabyte of
    // text.
    EXPECT_TRUE(r.out == c.out) << r.out.size() << " bytes, not " << c.out.size();
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(ProgramRun, AProgramThatCannotStartIsNotStarted) {
  const quarn_test::TempDir dir;
  ASSERT_TRUE(dir.made());
  ASSERT_TRUE(dir.Write("not-executable", "#!/bin/sh\n"));
  // One path for each check in Start: nothing there, a file without execute permission, and a
  // directory, which has that permission but is no regular file.
  for (const std::string& program : {std::string("/nonexistent/quarn-no-such-program"),
                                     dir / "not-executable", dir.path()}) {
    SCOPED_TRACE(program);
    Command command = Fixture({});
    command.program = program;
    EXPECT_FALSE(Process::Start(command).started());
    const RunResult r = RunProgram(command);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.status, -1);
  }
  // The counterpart: with the real program the same command starts, so the failures above come
  // from the path.
  EXPECT_TRUE(RunProgram(Fixture({})).started);
}

TEST(ProgramRun, AHungProgramIsKilledAtTheDeadline) {
  // The fixture flushes after each word, so "started" is in the pipe before the hang and must
  // survive the kill.
  const RunResult r = RunProgram(Fixture({"out:started", "hang"}), "", std::chrono::milliseconds(300));
  EXPECT_FALSE(r.inTime);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.out, "started\n");
}

TEST(ProgramRun, WorkingDirectoryEnvironmentAndOutputFile) {
  const quarn_test::TempDir dir;
  ASSERT_TRUE(dir.made());
  ASSERT_EQ(setenv("QUARN_PROCESS_TEST", "set", 1), 0);

  Command command = Fixture({"pwd", "env:QUARN_PROCESS_TEST", "env:HOME"});
  command.dir = dir.path();
  RunResult r = RunProgram(command);
  std::vector<std::string> lines = quarn_test::Lines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  // Compared as directories, not as text: getcwd gives a path with links resolved, and the
  // temporary directory's may contain one.
  EXPECT_TRUE(std::filesystem::equivalent(lines[0], dir.path())) << lines[0];
  EXPECT_EQ(lines[1], "set");

  command.unset = {"QUARN_PROCESS_TEST"};
  r = RunProgram(command);
  lines = quarn_test::Lines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[1], "(unset)");
  const char* home = std::getenv("HOME");
  EXPECT_EQ(lines[2], home != nullptr ? home : "(unset)") << "only the one variable goes";

  command.unset.clear();
  command.set = {{"QUARN_PROCESS_TEST", "given"}, {"QUARN_PROCESS_NEW", "new"}};
  command.args.push_back("env:QUARN_PROCESS_NEW");
  r = RunProgram(command);
  // lines still holds the previous run's directory and HOME, which `set` must leave alone, while
  // "given" replaces the inherited "set".
  EXPECT_EQ(quarn_test::Lines(r.out),
            (std::vector<std::string>{lines[0], "given", lines[2], "new"}));
  EXPECT_STREQ(std::getenv("QUARN_PROCESS_TEST"), "set") << "this process's stays";
  unsetenv("QUARN_PROCESS_TEST");

  command = Fixture({"out:to the file", "err:to the pipe"});
  command.outFile = dir / "out";
  r = RunProgram(command);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "to the pipe\n");
  EXPECT_EQ(dir.Read("out"), "to the file\n");
}

TEST(ProgramRun, ReadsUntilTheLinesAskedFor) {
  // The hang keeps both streams open, so the first ReadUntil can succeed only by counting lines
  // and the second can end only at its deadline.
  Process p = Process::Start(Fixture({"out:1", "out:2", "hang"}));
  ASSERT_TRUE(p.started());
  EXPECT_TRUE(p.ReadUntil(2, quarn_test::After(std::chrono::seconds(30))));
  EXPECT_EQ(p.outLines(), 2u);
  EXPECT_EQ(quarn_test::Lines(p.out()), (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(p.ReadUntil(3, quarn_test::After(std::chrono::milliseconds(100))));
  EXPECT_EQ(p.Finish(true), -1);
}

// The gate holds every program until its writing end is closed everywhere.
TEST(ProgramRun, GatedProgramsStartTogether) {
  int gate[2];
  ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
  std::vector<Process> held;
  for (int i = 0; i < 3; ++i) held.push_back(Process::Start(Fixture({"out:go"}), gate));
  for (Process& p : held) {
    ASSERT_TRUE(p.started());
    // Gives a program that slipped past the gate 50 ms to print; a held one leaves the wait to run
    // out.
    p.ReadSome(std::chrono::milliseconds(50));
    EXPECT_EQ(p.out(), "") << "started before the gate opened";
  }
  close(gate[0]);
  // The children close their own copies of this end, so with the last one gone all three reads end
  // together.
  close(gate[1]);
  for (Process& p : held) {
    EXPECT_TRUE(p.ReadUntil(1, quarn_test::After(std::chrono::seconds(30))));
    EXPECT_EQ(p.out(), "go\n");
    EXPECT_EQ(p.Finish(), 0);
  }
}

// A test that ends early (a failed ASSERT) leaves no program behind.
TEST(ProgramRun, LettingGoKillsAndReaps) {
  pid_t pid;
  {
    Process p = Process::Start(Fixture({"hang"}));
    ASSERT_TRUE(p.started());
    pid = p.pid();
    // Both objects are destroyed at the end of the scope, but only this one still has the pid and
    // kills the program.
    Process moved = std::move(p);
    EXPECT_FALSE(p.started());
  }
  errno = 0;
  // Signal 0 only asks whether the process exists. A killed but unreaped one still does, so ESRCH
  // shows that it was waited for too.
  EXPECT_EQ(kill(pid, 0), -1) << "still there";
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
