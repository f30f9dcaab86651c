#include "host/exit_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kevo::host {
namespace {

enum class Step { Restart, Exit };

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  // What each step answered: a restart request, or the exit that began.
  std::vector<std::string> answers;
};

std::string text(RestartRequest r) {
  return r == RestartRequest::Accepted ? "accepted" : "exit in progress";
}

std::string text(std::optional<ExitKind> k) {
  if (!k) return "already exiting";
  return *k == ExitKind::Exit ? "exit" : "restart";
}

class ExitSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(ExitSequence, FixesTheKindOnceTheExitBegins) {
  ExitState state;
  std::vector<std::string> answers;
  for (Step step : GetParam().steps) {
    answers.push_back(step == Step::Restart ? text(state.request_restart())
                                            : text(state.begin_exit()));
  }
  EXPECT_EQ(answers, GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExitSequence,
    testing::Values(
        SequenceCase{"plain_exit", {Step::Exit}, {"exit"}},
        SequenceCase{"restart_then_exit", {Step::Restart, Step::Exit}, {"accepted", "restart"}},
        SequenceCase{"restart_asked_twice",
                     {Step::Restart, Step::Restart, Step::Exit},
                     {"accepted", "accepted", "restart"}},
        // An update finishing while the user's quit runs must neither start a new process
        // nor wait for ever for an exit that has already begun.
        SequenceCase{"restart_during_exit",
                     {Step::Exit, Step::Restart, Step::Exit},
                     {"exit", "exit in progress", "already exiting"}},
        SequenceCase{"restart_during_restart",
                     {Step::Restart, Step::Exit, Step::Restart},
                     {"accepted", "restart", "exit in progress"}},
        SequenceCase{"second_exit", {Step::Exit, Step::Exit}, {"exit", "already exiting"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::host
