/*
 * Keeps one tracked record per window label and moves geometry both ways: from loaded records onto
 * new windows, and from window events back into the records. The event members skip labels without
 * a record, so window_created has to run before a new window's events count. restoring_ links the
 * two directions: while it is set, moves and resizes are dropped.
 */
#include "desktop/window_state_cache.h"

#include <algorithm>
#include <utility>

namespace kevo::desktop {
namespace {

bool listed(const std::vector<std::string>& labels, std::string_view label) {
  return std::ranges::find(labels, label) != labels.end();
}

// Marks a restore in progress for its whole scope, whichever way it ends.
class RestoringMark {
 public:
  explicit RestoringMark(bool& restoring) : restoring_(restoring) { restoring_ = true; }
  RestoringMark(const RestoringMark&) = delete;
  RestoringMark& operator=(const RestoringMark&) = delete;
  // Clears the flag rather than putting back its earlier value, so marks must not nest: the inner
  // one would let events through while the outer restore still runs.
  ~RestoringMark() { restoring_ = false; }

 private:
  bool& restoring_;
};

}  // namespace

WindowStateCache::WindowStateCache(WindowRecords loaded, WindowStateSettings settings)
    : settings_(std::move(settings)) {
  for (auto& [label, record] : loaded) {
    // A denied window is never remembered, even when a file names it.
    if (!listed(settings_.denylist, label)) records_.emplace(label, track(record));
  }
}

Tracking WindowStateCache::window_created(const std::string& label, StateWindow& window) {
  if (listed(settings_.denylist, label)) return Tracking::off;
  if (!listed(settings_.skip_initial_restore, label)) {
    (void)restore(label, window);  // a failed restore leaves the window as created
  }
  // Leaves a loaded or just restored record alone and adds a default one only if the label still
  // has none, as after a failed or skipped restore.
  records_.try_emplace(label);
  return Tracking::on;
}

Result<> WindowStateCache::restore(const std::string& label, StateWindow& window) {
  RestoringMark mark(restoring_);

  const StateFlags flags = settings_.flags;
  ToBeShown shown = ToBeShown::yes;
  if (auto found = records_.find(label);
      found != records_.end() && !found->second.record.is_default()) {
    auto applied = apply_record(window, found->second.record, flags);
    if (!applied) return std::unexpected(applied.error());
    shown = *applied;
  } else {
    auto filled = record_from_window(window, flags);
    if (!filled) return std::unexpected(filled.error());
    // A default record may already sit under this label, and a plain emplace would keep it instead
    // of the values just read.
    records_.insert_or_assign(label, track(*filled));
  }
  if (flags.has(StateFlag::visible) && shown == ToBeShown::yes) return window.show_and_focus();
  return {};
}

void WindowStateCache::moved(std::string_view label, const WindowStateView& window,
                             PhysicalPosition to) {
  if (!settings_.flags.has(StateFlag::position) || restoring_) return;
  const WindowCondition condition = condition_of(window);
  if (auto found = records_.find(label); found != records_.end()) {
    record_move(found->second, to, condition);
  }
}

void WindowStateCache::resized(std::string_view label, const WindowStateView& window,
                               PhysicalSize to) {
  if (!settings_.flags.has(StateFlag::size) || restoring_) return;
  const WindowCondition condition = condition_of(window);
  if (auto found = records_.find(label); found != records_.end()) {
    record_resize(found->second.record, to, condition);
  }
}

void WindowStateCache::close_requested(std::string_view label, const WindowStateView& window) {
  if (auto found = records_.find(label); found != records_.end()) {
    (void)update_from_window(found->second.record, window, settings_.flags);
  }
}

Result<WindowRecords> WindowStateCache::records_for_save(const OpenWindow& open_window) {
  WindowRecords records;
  for (auto& [label, tracked] : records_) {
    // Labels without an open window go out with their last known values, so closed windows and
    // loaded ones that were never opened keep their entries.
    if (const WindowStateView* window = open_window(label)) {
      if (auto updated = update_from_window(tracked.record, *window, settings_.flags); !updated) {
        return std::unexpected(updated.error());
      }
    }
    records.emplace(label, tracked.record);
  }
  return records;
}

WindowRecords WindowStateCache::records() const {
  WindowRecords records;
  for (const auto& [label, tracked] : records_) records.emplace(label, tracked.record);
  return records;
}

}  // namespace kevo::desktop
