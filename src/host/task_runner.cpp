#include "host/task_runner.h"

#include <glib.h>

#include <mutex>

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

}  // namespace

void spawn_task(std::function<void()> task) {
  g_thread_pool_push(pool(), new std::function<void()>(std::move(task)), nullptr);
}

}  // namespace kevo::host
