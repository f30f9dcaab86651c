#pragma once

#include <functional>
#include <future>
#include <mutex>
#include <optional>

#include "base/result.h"
#include "update/update_check.h"

namespace kevo::update {

// What a check asked while another runs does.
enum class WhenBusy {
  Skip,  // a silent check: nothing to report, so nothing is done
  Join,  // an interactive check: wait for the running one and take its outcome
};

// Lets only one check run at a time. Every page load starts a silent check,
// so a host that answers slowly would otherwise collect one pending request
// (and one thread) per reload.
class CheckGate {
 public:
  // Runs `check`, or, when a check is running already, skips (nullopt) or
  // waits for that one's outcome, as `when_busy` says.
  [[nodiscard]] std::optional<Result<CheckOutcome>> run(
      WhenBusy when_busy, const std::function<Result<CheckOutcome>()>& check);

 private:
  std::mutex mutex_;
  std::optional<std::shared_future<Result<CheckOutcome>>> running_;
};

}  // namespace kevo::update
