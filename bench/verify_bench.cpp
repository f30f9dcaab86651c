// Verification of a large release against `minisign -V` on the same file and
// signature, side by side, and the peak memory of installing it with the
// download held in memory.
//
//   verify_bench [--size-mib N] [--runs N] [--dir DIR]
//
// DIR (default: a new directory below $TMPDIR or /tmp) holds the release,
// the keys and the image; it needs about three times the release size.

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "update/installer.h"
#include "update/signature.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

int run(const std::vector<std::string>& argv, bool quiet = true) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void run_or_throw(const std::vector<std::string>& argv) {
  if (run(argv) != 0) throw std::runtime_error(argv[0] + " " + argv[1] + " failed");
}

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void write_random_file(const fs::path& path, std::size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::size_t written = 0; written < size; written += block.size() * 8) {
    for (auto& word : block) word = random();
    const std::size_t length = std::min(size - written, block.size() * 8);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(length));
  }
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string base64_of_file(const fs::path& path) {
  const Bytes bytes = read_file(path);
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();
  return text;
}

// Median wall time of `runs` calls, in milliseconds.
double median_ms(int runs, const std::function<void()>& action) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    action();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

// Child mode: what one update costs in memory, from a fresh process.
int install_rss(const fs::path& release_path, const fs::path& pubkey, const fs::path& signature,
                const fs::path& image, const fs::path& tmpdir) {
  const long baseline = status_kib("VmRSS:");
  const auto start = Clock::now();
  const Bytes release = read_file(release_path);  // the download, held whole as the updater does
  const long after_download = status_kib("VmHWM:");
  const auto verified =
      kevo::update::verify_release(release, base64_of_file(pubkey), base64_of_file(signature));
  if (!verified) throw std::runtime_error(verified.error().text);
  const kevo::update::WorkingDirInputs inputs{tmpdir.string(), std::nullopt, std::nullopt};
  const auto installed = kevo::update::install_appimage(image, release, inputs);
  if (!installed) throw std::runtime_error(installed.error().text);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long peak = status_kib("VmHWM:");
  std::printf("%-9s %8.1f MiB %14.1f MiB %11.1f MiB %10.1f MiB %8.2f s\n",
              release_path.extension() == ".gz" ? "tar.gz" : "plain", baseline / 1024.0,
              (after_download - baseline) / 1024.0, peak / 1024.0, (peak - baseline) / 1024.0,
              seconds);
  return 0;
}

struct Options {
  std::size_t size_mib = 256;
  int runs = 5;
  fs::path dir;
  bool remove_dir = false;  // the directory was made for this run
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--size-mib")
      options.size_mib = std::stoul(argv[i + 1]);
    else if (flag == "--runs")
      options.runs = std::stoi(argv[i + 1]);
    else if (flag == "--dir")
      options.dir = argv[i + 1];
    else
      throw std::runtime_error("unknown option " + flag);
  }
  if (options.dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = (fs::path(tmp && *tmp ? tmp : "/tmp") / "kevo-verify-bench-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    options.dir = name;
    options.remove_dir = true;
  }
  return options;
}

int bench(const std::string& self, const Options& options) {
  const fs::path dir = options.dir;
  const fs::path release = dir / "KevoMusic_1.56.0_amd64.AppImage";
  const std::size_t size = options.size_mib << 20;
  std::printf("release: %zu MiB of random bytes in %s; median of %d runs\n", options.size_mib,
              dir.c_str(), options.runs);
  write_random_file(release, size, 1);
  run_or_throw({"minisign", "-G", "-W", "-f", "-p", (dir / "bench.pub").string(), "-s",
                (dir / "bench.key").string()});
  const std::string pubkey = base64_of_file(dir / "bench.pub");
  struct Form {
    const char* name;
    const char* flag;
    fs::path signature;
  };
  const Form forms[] = {{"ED (prehashed)", nullptr, dir / "prehashed.minisig"},
                        {"Ed (legacy)", "-l", dir / "legacy.minisig"}};
  for (const auto& form : forms) {
    std::vector<std::string> sign{"minisign", "-S"};
    if (form.flag) sign.push_back(form.flag);
    for (const auto& arg : {std::string("-s"), (dir / "bench.key").string(), std::string("-m"),
                            release.string(), std::string("-x"), form.signature.string()}) {
      sign.push_back(arg);
    }
    run_or_throw(sign);
  }

  // The updater verifies the download in memory; minisign reads the file.
  // "read+verify" adds reading the file into a fresh buffer to ours.
  std::printf("\n%-15s %15s %17s %13s %15s %17s\n", "signature", "ours, in memory",
              "ours, read+verify", "minisign -V", "in memory/mnsgn", "read+verify/mnsgn");
  for (const auto& form : forms) {
    const std::string signature = base64_of_file(form.signature);
    const Bytes data = read_file(release);  // warms the page cache for everyone
    const double in_memory = median_ms(options.runs, [&] {
      if (!kevo::update::verify_release(data, pubkey, signature)) throw std::runtime_error("bad");
    });
    const double with_read = median_ms(options.runs, [&] {
      const Bytes fresh = read_file(release);
      if (!kevo::update::verify_release(fresh, pubkey, signature)) throw std::runtime_error("bad");
    });
    const double minisign = median_ms(options.runs, [&] {
      run_or_throw({"minisign", "-V", "-q", "-p", (dir / "bench.pub").string(), "-x",
                    form.signature.string(), "-m", release.string()});
    });
    std::printf("%-15s %12.1f ms %14.1f ms %10.1f ms %14.2fx %16.2fx\n", form.name, in_memory,
                with_read, minisign, in_memory / minisign, with_read / minisign);
  }

  // Memory of whole updates, each in a fresh process, plain image and tar.gz.
  const fs::path archive = dir / "KevoMusic_1.56.0_amd64.AppImage.tar.gz";
  run_or_throw({"tar", "-C", dir.string(), "-I", "gzip -1", "-cf", archive.string(),
                release.filename().string()});
  run_or_throw({"minisign", "-S", "-s", (dir / "bench.key").string(), "-m", archive.string(), "-x",
                (dir / "archive.minisig").string()});
  fs::create_directories(dir / "apps");
  fs::create_directories(dir / "tmp");
  const fs::path image = dir / "apps/KevoMusic.AppImage";
  std::printf("\n%-9s %12s %18s %15s %14s %10s\n", "release", "RSS before", "download held",
              "peak RSS", "peak growth", "time");
  for (const auto& [file, signature] : {std::pair{release, dir / "prehashed.minisig"},
                                        std::pair{archive, dir / "archive.minisig"}}) {
    write_random_file(image, size, 2);
    fs::permissions(image, fs::perms(0755));
    std::fflush(stdout);
    run({self, "--install-rss", file.string(), (dir / "bench.pub").string(), signature.string(),
         image.string(), (dir / "tmp").string()},
        false);
  }
  if (options.remove_dir) fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 7 && std::string(argv[1]) == "--install-rss") {
      return install_rss(argv[2], argv[3], argv[4], argv[5], argv[6]);
    }
    return bench(argv[0], parse(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "verify_bench: %s\n", error.what());
    return 1;
  }
}
