// Verification of a large release against `minisign -V` on the same file and
// signature, side by side; then whole updates of that size as the updater
// runs them, each in a fresh process: the release streamed from a loopback
// host into the staging file, verified, installed. For those it prints the
// peak RSS growth and the time from the last byte to "verified", beside
// minisign -V on the same file.
//
//   verify_bench [--size-mib N] [--runs N] [--dir DIR]
//
// DIR (default: a new directory below $TMPDIR or /tmp) holds the release,
// the keys and the image; it needs about four times the release size.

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

#include "https_server.h"
#include "update/release_install.h"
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

// The 68 bytes that make a file an application image to the updater: an
// ELF header marked "AI\x02" describing nothing beyond itself, then the
// SquashFS magic. The release is this followed by the payload.
std::string image_prefix() {
  std::string header(64, '\0');
  const unsigned char ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 'A', 'I', 2};
  std::memcpy(header.data(), ident, sizeof ident);
  header[16] = 2;     // e_type: executable
  header[18] = 0x3e;  // e_machine: x86-64
  header[20] = 1;     // e_version
  header[52] = 64;    // e_ehsize
  return header + "hsqs";
}

// Child mode: one whole update in a fresh process. Prints
// "<peak RSS growth KiB> <last byte -> verified us>".
int update_rss(std::size_t payload, const fs::path& pubkey, const fs::path& signature,
               const fs::path& image, const fs::path& tmpdir) {
  kevo::test::HttpsServer host;  // plain http on loopback, in this process
  const std::string prefix = image_prefix();
  host.stream(
      "/KevoMusic.AppImage",
      {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(prefix.size() + payload) + "\r\n\r\n",
       std::size_t{1} << 20, std::chrono::milliseconds(0), payload, prefix});

  kevo::update::Updater updater;
  updater.settings.pubkey = base64_of_file(pubkey);
  updater.settings.loopback_http = kevo::update::LoopbackHttp::Allowed;
  updater.image = image;
  updater.locations = {tmpdir.string(), std::nullopt, std::nullopt};
  kevo::update::AvailableUpdate release;
  release.version = *kevo::update::parse_version("1.56.0");
  release.current_version = *kevo::update::parse_version("1.55.1");
  release.download_url = *kevo::update::parse_url(host.url("/KevoMusic.AppImage"));
  release.signature = base64_of_file(signature);

  Clock::time_point last_byte;
  Clock::time_point verified;
  const kevo::update::InstallControls controls{
      .on_finished = [&] { last_byte = Clock::now(); },
      .on_verified = [&] { verified = Clock::now(); },
  };
  const long baseline = status_kib("VmRSS:");
  const auto installed = kevo::update::download_and_install(updater, release, controls);
  if (!installed) throw std::runtime_error(installed.error().text);
  const long peak = status_kib("VmHWM:");
  std::printf(
      "%ld %lld\n", peak - baseline,
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::microseconds>(verified - last_byte).count()));
  return 0;
}

// Runs the child and reads its one line.
std::pair<double, double> run_update_child(const std::vector<std::string>& argv) {
  const fs::path out = fs::path(argv.back()).parent_path() / "child.out";
  std::vector<std::string> with_out = argv;
  with_out.push_back(out.string());
  if (run(with_out) != 0) throw std::runtime_error("the update child failed");
  std::ifstream in(out);
  double growth_kib = 0;
  double verify_us = 0;
  in >> growth_kib >> verify_us;
  return {growth_kib / 1024.0, verify_us / 1000.0};
}

struct Spread {
  double median, low, high;
};

Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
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

  // Whole updates, each in a fresh process: the release streamed from a
  // loopback host into the staging file, verified, installed.
  const fs::path update_release = dir / "KevoMusic-1.56.0.AppImage";
  {
    std::ofstream out(update_release, std::ios::binary | std::ios::trunc);
    out << image_prefix();
    const std::string piece(std::size_t{1} << 20, 'x');
    for (std::size_t done = 0; done < size; done += piece.size()) out << piece;
  }
  run_or_throw({"minisign", "-S", "-s", (dir / "bench.key").string(), "-m", update_release.string(),
                "-x", (dir / "update.minisig").string(), "-t",
                "timestamp:0\tfile:KevoMusic-1.56.0.AppImage\thashed\tversion:1.56.0"});
  fs::create_directories(dir / "apps");
  fs::create_directories(dir / "tmp");
  const fs::path image = dir / "apps/KevoMusic.AppImage";
  std::vector<double> growth;
  std::vector<double> verify;
  for (int i = 0; i < options.runs; ++i) {
    write_random_file(image, 1 << 20, 2);
    fs::permissions(image, fs::perms(0755));
    const auto [mib, ms] = run_update_child(
        {self, "--update-rss", std::to_string(size), (dir / "bench.pub").string(),
         (dir / "update.minisig").string(), image.string(), (dir / "tmp").string()});
    growth.push_back(mib);
    verify.push_back(ms);
  }
  const double minisign_whole = median_ms(options.runs, [&] {
    run_or_throw({"minisign", "-V", "-q", "-p", (dir / "bench.pub").string(), "-x",
                  (dir / "update.minisig").string(), "-m", update_release.string()});
  });
  const Spread g = spread(growth);
  const Spread v = spread(verify);
  std::printf("\nwhole update of %zu MiB, streamed to the staging file, n=%d (median [min..max])\n",
              options.size_mib, options.runs);
  std::printf("  peak RSS growth            %8.1f MiB [%.1f..%.1f]   target <= 16 MiB\n", g.median,
              g.low, g.high);
  std::printf("  last byte -> verified      %8.2f ms  [%.2f..%.2f]   target <= 10 ms\n", v.median,
              v.low, v.high);
  std::printf("  minisign -V, whole file    %8.1f ms  (median)\n", minisign_whole);
  if (options.remove_dir) fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 8 && std::string(argv[1]) == "--update-rss") {
      // The figures go to a file: the child's standard output is the parent's.
      if (std::freopen(argv[7], "w", stdout) == nullptr) throw std::runtime_error("no output");
      return update_rss(std::stoull(argv[2]), argv[3], argv[4], argv[5], argv[6]);
    }
    return bench(argv[0], parse(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "verify_bench: %s\n", error.what());
    return 1;
  }
}
