/*
 * Runs the demo server as a child process and reads back what its pages reported through a log
 * file in a temporary directory. The constructor returns only once the server has printed
 * "listening", so a page can be loaded right after it. Queries read the whole log afresh, so a
 * report made before a wait began also counts.
 */
#include "fixture_server.h"

#include <sstream>
#include <stdexcept>

#include "wait.h"

#ifndef KEVO_DEMO_SERVER
#error "KEVO_DEMO_SERVER must name the demo server binary"
#endif

namespace kevo::e2e {

// dir_ is declared before log_ and process_, so its path exists here, and on destruction the
// server is killed before the directory is removed.
FixtureServer::FixtureServer(int port, const std::string& root) : log_(dir_.path() + "/reports") {
  Process::Options options;
  options.args = {"--port", std::to_string(port), "--root", root, "--report-log", log_};
  process_ = std::make_unique<Process>(KEVO_DEMO_SERVER, std::move(options));
  if (!wait_until([&] { return process_->stdout_text().find("listening") != std::string::npos; },
                  std::chrono::seconds(10))) {
    throw std::runtime_error("fixture server did not start: " + process_->stderr_text());
  }
}

std::vector<std::string> FixtureServer::reports() const {
  std::vector<std::string> lines;
  std::istringstream in(read_file(log_));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool FixtureServer::wait_for(const std::function<bool(const std::string&)>& match,
                             std::chrono::milliseconds timeout) const {
  return wait_until(
      [&] {
        for (const auto& line : reports()) {
          if (match(line)) return true;
        }
        return false;
      },
      timeout);
}

bool FixtureServer::wait_for(const std::string& exact, std::chrono::milliseconds timeout) const {
  return wait_for([&](const std::string& line) { return line == exact; }, timeout);
}

std::size_t FixtureServer::count(const std::string& exact) const {
  std::size_t n = 0;
  for (const auto& line : reports()) n += line == exact;
  return n;
}

}  // namespace kevo::e2e
