#pragma once

// The idle cost of a program: context switches of its whole process tree in
// each second from a moment on (the page's load), summed over 10 s spans, and
// when the tree settled, printed over several runs beside the floor's.

#include <dirent.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "spread.h"

namespace kevo::bench {

// Spans of 10 s after the load: 0-10 s ... 30-40 s by default.
inline int idle_spans() {
  const char* text = std::getenv("KEVO_BENCH_IDLE_SPANS");
  return text ? std::max(4, std::atoi(text)) : 4;
}
constexpr int kSpanSeconds = 10;

inline int idle_runs() {
  const char* text = std::getenv("KEVO_BENCH_IDLE_RUNS");
  return text ? std::max(1, std::atoi(text)) : 3;
}

// A second in which the tree switched more often than this is busy: a garbage
// collection after the load makes hundreds of switches in its second, an idle
// second of either program a dozen at most.
constexpr long long kBusySecond = 25;
constexpr int kSettleTarget = 10;  // seconds after the load

// A thread's switches so far (voluntary plus involuntary) and its name, read
// while it lives: a pool worker that ends before the report keeps its name.
struct ThreadCount {
  long long switches = 0;
  std::string name;
};

// Every thread of `pid`, by "pid/tid".
inline std::map<std::string, ThreadCount> thread_switches(pid_t pid) {
  std::map<std::string, ThreadCount> counts;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return counts;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = tasks + "/" + entry->d_name;
    std::ifstream status(task + "/status");
    ThreadCount count;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Name:")) {
        count.name = line.substr(line.find_first_not_of(" \t", 5));
      } else if (line.starts_with("voluntary_ctxt_switches:") ||
                 line.starts_with("nonvoluntary_ctxt_switches:")) {
        count.switches += std::atoll(line.substr(line.find(':') + 1).c_str());
      }
    }
    counts[std::to_string(pid) + "/" + entry->d_name] = std::move(count);
  }
  closedir(dir);
  return counts;
}

inline std::vector<pid_t> descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // pid, ppid
  DIR* dir = opendir("/proc");
  while (dirent* entry = readdir(dir)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parents.emplace_back(pid, ppid);
  }
  closedir(dir);
  std::vector<pid_t> found{root};
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (const auto& [pid, ppid] : parents) {
      if (ppid == found[i]) found.push_back(pid);
    }
  }
  return found;
}

// Context switches of the whole tree in each second from now, for `seconds`.
// Threads come and go while a program idles (pool workers time out), so the
// counts are read every second and each thread adds what it did since the
// previous reading; a thread that ends loses at most its last second.
inline std::vector<long long> idle_switches(pid_t pid, int seconds = idle_spans() * kSpanSeconds) {
  auto read = [&] {
    std::map<std::string, ThreadCount> counts;
    for (pid_t p : descendants(pid)) counts.merge(thread_switches(p));
    return counts;
  };
  auto last = read();
  std::vector<long long> per_second(static_cast<std::size_t>(seconds), 0);
  std::map<std::string, ThreadCount> by_thread;
  // KEVO_BENCH_IDLE_DETAIL=N lists the threads that woke in span N.
  const char* detail = std::getenv("KEVO_BENCH_IDLE_DETAIL");
  const int detail_span = detail ? std::atoi(detail) : -1;
  const auto started = std::chrono::steady_clock::now();
  for (int second = 0; second < seconds; ++second) {
    std::this_thread::sleep_until(started + std::chrono::seconds(second + 1));
    const auto now = read();
    for (const auto& [tid, count] : now) {
      auto before = last.find(tid);
      const long long added =
          before == last.end() ? count.switches : count.switches - before->second.switches;
      per_second[static_cast<std::size_t>(second)] += added;
      if (second / kSpanSeconds == detail_span) {
        by_thread[tid].switches += added;
        by_thread[tid].name = count.name;
      }
    }
    last = now;
  }
  for (const auto& [tid, count] : by_thread) {
    if (count.switches >= 2) {
      std::fprintf(stderr, "  %-16s %-16s %lld\n", tid.c_str(), count.name.c_str(), count.switches);
    }
  }
  return per_second;
}

// The per-second counts summed over spans of kSpanSeconds.
inline std::vector<long long> spans_of(const std::vector<long long>& per_second) {
  std::vector<long long> spans((per_second.size() + kSpanSeconds - 1) / kSpanSeconds, 0);
  for (std::size_t i = 0; i < per_second.size(); ++i) spans[i / kSpanSeconds] += per_second[i];
  return spans;
}

// Seconds from the load to the end of the last busy second: 0 when none was.
inline int settled_after(const std::vector<long long>& per_second) {
  int settled = 0;
  for (std::size_t i = 0; i < per_second.size(); ++i) {
    if (per_second[i] > kBusySecond) settled = static_cast<int>(i) + 1;
  }
  return settled;
}

// Whether the rows say how they stand against the targets.
enum class Targets { Marked, Unmarked };

// The per-run figures of both programs: each span, and when the tree settled.
inline void print_idle(const char* title, const std::vector<std::vector<long long>>& shell_idle,
                       const std::vector<std::vector<long long>>& floor_idle, Targets targets) {
  auto over_runs = [](const std::vector<std::vector<long long>>& runs, auto figure) {
    std::vector<double> values;
    for (const auto& per_second : runs) values.push_back(static_cast<double>(figure(per_second)));
    return spread_of(std::move(values));
  };
  std::printf("%s, %zu runs each, shell then floor each run\n", title, shell_idle.size());
  for (int span = 0; span < idle_spans(); ++span) {
    auto in_span = [span](const std::vector<long long>& per_second) {
      return spans_of(per_second)[static_cast<std::size_t>(span)];
    };
    const auto a = over_runs(shell_idle, in_span);
    const auto b = over_runs(floor_idle, in_span);
    char name[64];
    std::snprintf(name, sizeof name, "context switches of the tree, %d-%d s", span * kSpanSeconds,
                  span * kSpanSeconds + kSpanSeconds);
    std::printf("  %-38s shell %s | floor %s", name, describe(a, "").c_str(),
                describe(b, "").c_str());
    if (span == 3 && targets == Targets::Marked) {
      std::printf("  %s median <= floor's", mark(a.median <= b.median));
    }
    std::printf("\n");
  }
  const auto shell_settled = over_runs(shell_idle, settled_after);
  const auto floor_settled = over_runs(floor_idle, settled_after);
  char settled_name[64];
  std::snprintf(settled_name, sizeof settled_name, "settled (last second > %lld switches)",
                kBusySecond);
  std::printf("  %-38s shell %s | floor %s", settled_name, describe(shell_settled, "s").c_str(),
              describe(floor_settled, "s").c_str());
  if (targets == Targets::Marked) {
    std::printf("  %s median <= %d s", mark(shell_settled.median <= kSettleTarget), kSettleTarget);
  }
  std::printf("\n");
  // KEVO_BENCH_IDLE_SERIES lists each run's counts, second by second.
  if (std::getenv("KEVO_BENCH_IDLE_SERIES")) {
    std::fprintf(stderr, "%s:\n", title);
    for (std::size_t run = 0; run < shell_idle.size(); ++run) {
      for (const auto* program : {&shell_idle, &floor_idle}) {
        std::fprintf(stderr, "%s run %zu:", program == &shell_idle ? "shell" : "floor", run + 1);
        for (long long n : (*program)[run]) std::fprintf(stderr, " %lld", n);
        std::fprintf(stderr, "\n");
      }
    }
  }
}

}  // namespace kevo::bench
