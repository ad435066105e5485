// What a whole process costs: a program's start with the library linked
// beside the same program without it, and one quarn-id invocation beside one
// of util-linux's uuidgen for time-based (-t) and random (-r) keys. Each
// pair runs in turn, RUNS times over, so that both sides see the same
// machine; the table gives each side's median wall time per invocation and
// their ratio.
//
//   quarn-process-bench [RUNS] [--json FILE]   (RUNS: default 400)
//
// --json also writes the figures to FILE, with the commands run, the time
// and the load average at the start (bench/run --processes reads it).
//
// uuidgen is looked up on PATH (the uuid-runtime package); without it its
// rows are left out.

#include <fcntl.h>   // open
#include <spawn.h>   // posix_spawnp
#include <sys/wait.h>
#include <time.h>    // clock_gettime
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::vector<std::string> words;
};

// Runs `command` once with its standard output to /dev/null; the wall time
// in microseconds, or a negative value when it could not run or failed.
double RunOnce(const Command& command, int devNull) {
  std::vector<char*> argv;
  for (const std::string& word : command.words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, devNull, STDOUT_FILENO);
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(end.tv_sec - start.tv_sec) * 1e6 +
         static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e3;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool OnPath(const char* name) {
  const std::string test = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(test.c_str()) == 0;
}

struct Pair {
  const char* name;
  Command ours, theirs;
  const char* theirsName;
};

// What --json records of a pair: its medians in microseconds.
struct Measured {
  const Pair* pair;
  double ours, theirs;
};

// `text` as a JSON string.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Words(const Command& command) {
  std::string out = "[";
  for (const std::string& word : command.words) {
    if (out.size() > 1) out += ", ";
    out += Quoted(word);
  }
  return out + "]";
}

// The start's local time (as Google Benchmark's runs give theirs) and load
// average, the runs and each pair's figures, as JSON.
bool WriteJson(std::FILE* file, const std::string& date, const double (&load)[3], long runs,
               const std::vector<Measured>& measured) {
  std::fprintf(file, "{\"date\": %s, \"load_avg\": [%.2f, %.2f, %.2f], \"runs\": %ld,\n"
               "\"pairs\": [", Quoted(date).c_str(), load[0], load[1], load[2], runs);
  for (std::size_t i = 0; i < measured.size(); ++i) {
    const Measured& m = measured[i];
    std::fprintf(file, "%s\n {\"measure\": %s, \"ours\": %s, \"theirs\": %s, "
                 "\"theirs_name\": %s, \"ours_median_us\": %.3f, \"theirs_median_us\": %.3f}",
                 i ? "," : "", Quoted(m.pair->name).c_str(), Words(m.pair->ours).c_str(),
                 Words(m.pair->theirs).c_str(), Quoted(m.pair->theirsName).c_str(), m.ours,
                 m.theirs);
  }
  std::fprintf(file, "\n]}\n");
  return std::fflush(file) == 0 && std::ferror(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 400;
  const char* jsonPath = nullptr;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json" && i + 1 < argc) {
      jsonPath = argv[++i];
    } else {
      char* end = nullptr;
      runs = std::strtol(argv[i], &end, 10);
      usage = usage || *end != '\0';
    }
  }
  if (usage || runs < 1) {
    std::fprintf(stderr, "usage: %s [RUNS] [--json FILE]\n", argv[0]);
    return 2;
  }
  // The file is opened first, so that a run is not wasted on a path that
  // cannot be written.
  std::FILE* json = jsonPath ? std::fopen(jsonPath, "w") : nullptr;
  if (jsonPath && !json) {
    std::perror(jsonPath);
    return 1;
  }
  char date[32] = "";
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S%z", std::localtime(&now));
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) load[0] = load[1] = load[2] = 0;
  std::vector<Measured> measured;
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<Pair> pairs = {
      {"process start", {{QUARN_LINK_ONLY}}, {{QUARN_LINK_PLAIN}}, "without the library"},
  };
  if (OnPath("uuidgen")) {
    pairs.push_back({"one time-based key", {{QUARN_ID, "-t"}}, {{"uuidgen", "-t"}}, "uuidgen -t"});
    pairs.push_back({"one random key", {{QUARN_ID, "-r"}}, {{"uuidgen", "-r"}}, "uuidgen -r"});
  } else {
    std::fprintf(stderr, "uuidgen not found (apt-get install uuid-runtime): its rows are left out\n");
  }
  std::printf("%-20s %12s %12s %8s  %s\n", "measure", "ours (us)", "theirs (us)", "ratio", "theirs");
  for (const Pair& pair : pairs) {
    std::vector<double> ours, theirs;
    // A few runs first, so that both sides start from a warm page cache.
    for (int i = 0; i < 5; ++i) {
      RunOnce(pair.ours, devNull);
      RunOnce(pair.theirs, devNull);
    }
    for (long i = 0; i < runs; ++i) {
      const double a = RunOnce(pair.ours, devNull), b = RunOnce(pair.theirs, devNull);
      if (a < 0 || b < 0) {
        std::fprintf(stderr, "%s: a command failed\n", pair.name);
        return 1;
      }
      ours.push_back(a);
      theirs.push_back(b);
    }
    const double a = Median(ours), b = Median(theirs);
    std::printf("%-20s %12.1f %12.1f %8.2f  %s\n", pair.name, a, b, a / b, pair.theirsName);
    measured.push_back({&pair, a, b});
  }
  if (json) {
    const bool written = WriteJson(json, date, load, runs, measured);
    if (std::fclose(json) != 0 || !written) {
      std::perror(jsonPath);
      return 1;
    }
  }
  return 0;
}
