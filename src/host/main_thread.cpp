#include "host/main_thread.h"

#include <glib.h>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace kevo::host {
namespace {
void run_task(gpointer data, gpointer) noexcept {
  auto* task = static_cast<std::function<void()>*>(data);
  try {
    (*task)();
  } catch (...) {
    // Background failures are dropped where they occur.
  }
  delete task;
}

GThreadPool* pool() {
  static GThreadPool* instance = [] {
    // Unlimited threads: a task waiting on a dialog must not starve page
    // requests. Idle threads are reused and expire on their own.
    return g_thread_pool_new(run_task, nullptr, -1, FALSE, nullptr);
  }();
  return instance;
}

std::atomic<std::thread::id> main_thread_id{};

// Posted work not yet begun.
std::atomic<long> waiting{0};

// Posted work and whether it has begun: work dropped unrun (a loop that
// ends before it) must not count as waiting.
struct Posted {
  std::function<void()> work;
  bool begun = false;
};

gboolean run_posted(gpointer data) noexcept {
  auto* posted = static_cast<Posted*>(data);
  posted->begun = true;
  waiting.fetch_sub(1);
  try {
    posted->work();
  } catch (...) {
    // A failure inside posted work is dropped where it occurs; it must not
    // unwind into the event loop.
  }
  return G_SOURCE_REMOVE;
}

void destroy_posted(gpointer data) noexcept {
  auto* posted = static_cast<Posted*>(data);
  if (!posted->begun) waiting.fetch_sub(1);
  delete posted;
}

}  // namespace

void post_to_main(std::function<void()> work) {
  // Idle sources of equal priority are dispatched in the order they were
  // attached, which is what keeps posted operations in order; all of them
  // share this one priority, above the toolkit's events and the engine's
  // messages.
  waiting.fetch_add(1);
  g_idle_add_full(G_PRIORITY_HIGH, run_posted, new Posted{std::move(work)}, destroy_posted);
}

void run_in_turn(std::function<void()> work) {
  if (on_main_thread() && waiting.load() == 0) {
    work();
    return;
  }
  post_to_main(std::move(work));
}

void mark_main_thread() {
  main_thread_id = std::this_thread::get_id();
}

bool on_main_thread() {
  return main_thread_id.load() == std::this_thread::get_id();
}

void spawn_task(std::function<void()> task) {
  g_thread_pool_push(pool(), new std::function<void()>(std::move(task)), nullptr);
}

}  // namespace kevo::host
