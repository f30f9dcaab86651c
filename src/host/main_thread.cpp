#include "host/main_thread.h"

#include <glib.h>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace kevo::host {
namespace {

std::atomic<std::thread::id> main_thread_id{};

gboolean run_posted(gpointer data) noexcept {
  auto* work = static_cast<std::function<void()>*>(data);
  try {
    (*work)();
  } catch (...) {
    // A failure inside posted work is dropped where it occurs; it must not
    // unwind into the event loop.
  }
  return G_SOURCE_REMOVE;
}

void destroy_posted(gpointer data) noexcept {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void post_to_main(std::function<void()> work) {
  // Idle sources of equal priority are dispatched in the order they were
  // attached, which is what keeps posted operations in order.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)),
                  destroy_posted);
}

void mark_main_thread() {
  main_thread_id = std::this_thread::get_id();
}

bool on_main_thread() {
  return main_thread_id.load() == std::this_thread::get_id();
}

}  // namespace kevo::host
