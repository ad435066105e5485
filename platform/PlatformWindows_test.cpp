// The Windows platform layer against the system's own calls: each field of
// the host snapshot, the clock, "nodeid" and "state" in every state a file
// can be in there, and two processes that share both files.

#include "platform/WindowsHeaders.h"

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "testing/TempDir.h"

namespace {

using Quarn::internal::PlatformFileTime;
using Quarn::internal::PlatformHostSnapshot;
using Quarn::internal::PlatformReadAndClaimFile;
using Quarn::internal::PlatformReadSmallFile;

std::uint64_t SystemFileTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

std::uint64_t Counter() {
  LARGE_INTEGER value;
  QueryPerformanceCounter(&value);
  return static_cast<std::uint64_t>(value.QuadPart);
}

template <class T>
T At(const unsigned char (&snapshot)[160], std::size_t offset) {
  T value;
  std::memcpy(&value, snapshot + offset, sizeof value);
  return value;
}

TEST(WindowsClock, AgreesWithGetSystemTimeAsFileTime) {
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t before = SystemFileTime();
    const std::uint64_t got = PlatformFileTime();
    const std::uint64_t after = SystemFileTime();
    ASSERT_LE(before, got);
    ASSERT_LE(got, after);
  }
}

// Every field holds what its call gives: the stable ones exactly, those of
// the moment between a reading before and one after.
TEST(WindowsSnapshot, EachFieldHoldsWhatItsCallReturns) {
  MEMORYSTATUS memoryBefore;
  memoryBefore.dwLength = sizeof memoryBefore;
  GlobalMemoryStatus(&memoryBefore);
  const std::uint64_t timeBefore = SystemFileTime();
  const std::uint64_t counterBefore = Counter();
  const DWORD ticksBefore = GetTickCount();

  unsigned char snapshot[160];
  std::memset(snapshot, 0xa5, sizeof snapshot);
  PlatformHostSnapshot(snapshot);

  const DWORD ticksAfter = GetTickCount();
  const std::uint64_t counterAfter = Counter();
  const std::uint64_t timeAfter = SystemFileTime();

  // 0: MEMORYSTATUS, its totals fixed, the rest bounded by them.
#if defined(_WIN64)
  static_assert(sizeof(MEMORYSTATUS) == 56, "the 64-bit layout");
  static_assert(sizeof(SYSTEM_INFO) == 48, "the 64-bit layout");
#endif
  const MEMORYSTATUS memory = At<MEMORYSTATUS>(snapshot, 0);
  EXPECT_EQ(sizeof(MEMORYSTATUS), memory.dwLength);
  EXPECT_EQ(memoryBefore.dwTotalPhys, memory.dwTotalPhys);
  EXPECT_EQ(memoryBefore.dwTotalVirtual, memory.dwTotalVirtual);
  EXPECT_LE(memory.dwMemoryLoad, 100u);
  EXPECT_GT(memory.dwTotalPhys, 0u);
  EXPECT_LE(memory.dwAvailPhys, memory.dwTotalPhys);
  EXPECT_LE(memory.dwAvailPageFile, memory.dwTotalPageFile);
  EXPECT_LE(memory.dwAvailVirtual, memory.dwTotalVirtual);

  // 56: SYSTEM_INFO, the same on every call.
  SYSTEM_INFO system;
  std::memset(&system, 0, sizeof system);
  GetSystemInfo(&system);
  EXPECT_EQ(0, std::memcmp(&system, snapshot + 56, sizeof system));
  EXPECT_GT(At<SYSTEM_INFO>(snapshot, 56).dwNumberOfProcessors, 0u);

  // 104, 112, 120: the moment, between the readings around the call.
  const std::uint64_t time = At<std::uint64_t>(snapshot, 104);
  EXPECT_LE(timeBefore, time);
  EXPECT_LE(time, timeAfter);
  const std::uint64_t counter = At<std::uint64_t>(snapshot, 112);
  EXPECT_LE(counterBefore, counter);
  EXPECT_LE(counter, counterAfter);
  const DWORD ticks = At<DWORD>(snapshot, 120);
  EXPECT_LE(ticksBefore, ticks);
  EXPECT_LE(ticks, ticksAfter);

  // 124, 128: the length and the 16 code units GetComputerNameW leaves.
  WCHAR name[16];
  std::memset(name, 0, sizeof name);
  DWORD length = 16;
  GetComputerNameW(name, &length);
  EXPECT_EQ(length, At<DWORD>(snapshot, 124));
  EXPECT_EQ(0, std::memcmp(name, snapshot + 128, sizeof name));
  ASSERT_LT(length, 16u) << "a NetBIOS name has at most 15 characters";
  EXPECT_NE(0, name[0]);
  for (std::size_t unit = length; unit < 16; ++unit) {
    EXPECT_EQ(0, snapshot[128 + 2 * unit] | snapshot[129 + 2 * unit]) << "unit " << unit;
  }
}

TEST(WindowsSnapshot, TheMomentMovesBetweenSnapshots) {
  unsigned char first[160];
  unsigned char second[160];
  PlatformHostSnapshot(first);
  Sleep(20);
  PlatformHostSnapshot(second);
  EXPECT_LT(At<std::uint64_t>(first, 104), At<std::uint64_t>(second, 104));
  EXPECT_LT(At<std::uint64_t>(first, 112), At<std::uint64_t>(second, 112));
  EXPECT_NE(0, std::memcmp(first, second, sizeof first));
}

// An empty directory of its own as the current directory, for the relative
// names "nodeid" and "state".
class WindowsFiles : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.made());
    in_ = std::make_unique<quarn_test::InDirectory>(dir_.path());
    ASSERT_TRUE(in_->entered());
  }
  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  // Declared in this order, the directory is left before it is removed.
  quarn_test::TempDir dir_{"quarn-platform"};
  std::unique_ptr<quarn_test::InDirectory> in_;
};

const std::string kNode("\x01\x02\x03\x04\x05\x06", 6);

std::string Read(const char* name, std::size_t size, bool* read) {
  std::string bytes(size, '\x55');
  *read = PlatformReadSmallFile(name, reinterpret_cast<unsigned char*>(&bytes[0]), size);
  return bytes;
}

TEST_F(WindowsFiles, OnlyARegularFileIsRead) {
  bool read = true;
  EXPECT_EQ(std::string(6, '\0'), Read("nodeid", 6, &read)) << "missing";
  EXPECT_FALSE(read);

  ASSERT_TRUE(CreateDirectoryA("nodeid", nullptr));
  EXPECT_EQ(std::string(6, '\0'), Read("nodeid", 6, &read)) << "a directory";
  EXPECT_FALSE(read);
  ASSERT_TRUE(RemoveDirectoryA("nodeid"));

  Read("NUL", 6, &read);
  EXPECT_FALSE(read) << "a device";

  Write("nodeid", kNode + "rest");
  EXPECT_EQ(kNode, Read("nodeid", 6, &read));
  EXPECT_TRUE(read);
  Write("nodeid", "ab");
  EXPECT_EQ(std::string("ab\0\0\0\0", 6), Read("nodeid", 6, &read)) << "a short file";
  EXPECT_TRUE(read);
}

// A file that someone else holds open for writing: read when the writer lets
// others read, else missing; never a wait, never a change.
TEST_F(WindowsFiles, AFileHeldOpenForWritingIsReadWhenTheWriterSharesIt) {
  // A file of its own for each case: a claim keeps its file open.
  struct Case {
    const char* what;
    const char* name;
    DWORD writerShares;
    bool readable;
  };
  const Case cases[] = {
      {"writer shares reading and writing", "nodeid", FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {"writer shares reading", "state", FILE_SHARE_READ, true},
      {"writer shares nothing", "other", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.name, kNode);
    const HANDLE writer = CreateFileA(c.name, GENERIC_WRITE, c.writerShares, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    bool read = !c.readable;
    const std::string bytes = Read(c.name, 6, &read);
    bool claimed = true;
    unsigned char state[16];
    const bool readForClaim = PlatformReadAndClaimFile(c.name, state, sizeof state, &claimed);
    CloseHandle(writer);
    EXPECT_EQ(c.readable, read);
    EXPECT_EQ(c.readable ? kNode : std::string(6, '\0'), bytes);
    EXPECT_EQ(c.readable, readForClaim);
    if (!c.readable) {
      EXPECT_FALSE(claimed);
    }
    bool again = false;
    EXPECT_EQ(kNode, Read(c.name, 6, &again)) << "the file changed";
  }
}

// The claim is exclusive: a second handle (as another process) cannot take
// it while the first stays open, yet reading the file is never blocked.
// (Windows refuses reads of a locked range; Wine does not, so under Wine the
// reads below pass whatever range the claim locks.)
TEST_F(WindowsFiles, TheClaimIsExclusiveAndNeverBlocksReading) {
  const std::string record = std::string("\x10\x32\x54\x76\x98\xba\xdc\x0e", 8) + kNode + "\x34\x12";
  Write("state", record);
  unsigned char first[16];
  bool firstClaimed = false;
  ASSERT_TRUE(PlatformReadAndClaimFile("state", first, sizeof first, &firstClaimed));
  EXPECT_TRUE(firstClaimed);
  EXPECT_EQ(record, std::string(reinterpret_cast<const char*>(first), 16));

  unsigned char second[16];
  bool secondClaimed = true;
  ASSERT_TRUE(PlatformReadAndClaimFile("state", second, sizeof second, &secondClaimed));
  EXPECT_FALSE(secondClaimed);
  EXPECT_EQ(record, std::string(reinterpret_cast<const char*>(second), 16));

  bool read = false;
  EXPECT_EQ(record, Read("state", 16, &read));
  EXPECT_TRUE(read);
  std::ifstream in("state", std::ios::binary);
  const std::string viaRuntime((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(record, viaRuntime) << "an ordinary reader is not blocked by the claim";

  bool missingClaimed = true;
  EXPECT_FALSE(PlatformReadAndClaimFile("absent", second, sizeof second, &missingClaimed));
  EXPECT_FALSE(missingClaimed);
}

// The probe beside this test program, started in the current directory with
// its output on a pipe; Collect() waits for it and returns its lines.
class Probe {
 public:
  explicit Probe(int count) {
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, length);
    path = path.substr(0, path.find_last_of("\\/") + 1) + QUARN_GENERATOR_PROBE;
    std::string command = "\"" + path + "\" " + std::to_string(count);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write = nullptr;
    if (!CreatePipe(&read_, &write, &inherit, 0)) return;
    SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::memset(&process_, 0, sizeof process_);
    started_ = CreateProcessA(path.c_str(), &command[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                              nullptr, nullptr, &startup, &process_) != 0;
    CloseHandle(write);
    if (started_) reader_ = std::thread([this] { Drain(); });
  }
  // A probe that was not collected (a failed ASSERT ended the test) is
  // still suspended or running and holds the pipe's writing end: it is
  // ended first, or the reader would wait for it for good.
  ~Probe() {
    if (started_ && WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
      TerminateProcess(process_.hProcess, 1);
    }
    if (reader_.joinable()) reader_.join();
    if (started_) {
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    if (read_ != nullptr) CloseHandle(read_);
  }
  bool started() const { return started_; }
  void Go() { ResumeThread(process_.hThread); }
  // A handle of the probe's process of the caller's own, or null.
  HANDLE Duplicate() const {
    HANDLE copy = nullptr;
    if (!started_ || !DuplicateHandle(GetCurrentProcess(), process_.hProcess, GetCurrentProcess(),
                                      &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      return nullptr;
    }
    return copy;
  }

  // The lines, or an empty list when the probe did not finish well within a
  // minute.
  std::vector<std::string> Collect() {
    if (!started_) return {};
    const bool finished = WaitForSingleObject(process_.hProcess, 60000) == WAIT_OBJECT_0;
    if (!finished) TerminateProcess(process_.hProcess, 1);
    reader_.join();
    DWORD status = 1;
    GetExitCodeProcess(process_.hProcess, &status);
    EXPECT_TRUE(finished) << "the probe hung";
    EXPECT_EQ(0u, status);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text_.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = text_.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

 private:
  void Drain() {
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(read_, buffer, sizeof buffer, &got, nullptr) && got > 0) text_.append(buffer, got);
  }

  HANDLE read_ = nullptr;
  PROCESS_INFORMATION process_;
  bool started_ = false;
  std::thread reader_;
  std::string text_;
};

// A test that ends between starting a probe and collecting it (an ASSERT
// on the second of two probes) ends the suspended first one with it.
TEST_F(WindowsFiles, AProbeLetGoBeforeItRunsEndsWithIt) {
  HANDLE process = nullptr;
  {
    Probe held(10);
    ASSERT_TRUE(held.started());
    process = held.Duplicate();
    ASSERT_NE(nullptr, process);
  }
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 0));
  CloseHandle(process);
}

// Two processes started at the same moment in one directory, with one
// "nodeid" and one "state" that names the same node: the state's clock
// sequence may serve only the process that claims it, so no key is shared.
TEST_F(WindowsFiles, TwoProcessesWithOneNodeidAndOneStateShareNoKey) {
  constexpr int kEach = 20000;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Write("nodeid", kNode);
    // A state behind the clock: its sequence is used unchanged.
    Write("state", std::string("\x01\0\0\0\0\0\0\0", 8) + kNode + "\x34\x12");
    Probe first(kEach);
    Probe second(kEach);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(second.started());
    first.Go();
    second.Go();
    std::vector<std::string> all = first.Collect();
    const std::vector<std::string> more = second.Collect();
    ASSERT_EQ(static_cast<std::size_t>(kEach), all.size());
    ASSERT_EQ(static_cast<std::size_t>(kEach), more.size());
    all.insert(all.end(), more.begin(), more.end());
    for (const std::string& line : all) {
      unsigned char key[16];
      ASSERT_TRUE(Quarn::KeyFromString(line.c_str(), key)) << line;
      ASSERT_EQ(kNode, std::string(reinterpret_cast<const char*>(key + 10), 6));
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end())) << "a key was made twice";
  }
}

}  // namespace
