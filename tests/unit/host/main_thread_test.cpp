// The hop to the event loop: posted work keeps its order, runs ahead of the
// loop's ordinary work, and work asked in turn on the main thread runs at once
// only when nothing posted waits. Plain GLib, no display.

#include "host/main_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace kevo::host {
namespace {

class MainThreadHop : public ::testing::Test {
 protected:
  void SetUp() override {
    mark_main_thread();
    drain();
  }
  void TearDown() override { drain(); }

  static void drain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Appends `mark` when it runs.
  std::function<void()> note(std::string mark) {
    return [this, mark = std::move(mark)] { ran_ += mark; };
  }

  std::string ran_;
};

TEST_F(MainThreadHop, PostedWorkRunsInPostingOrderAheadOfOrdinaryLoopWork) {
  // Ordinary work at the loop's default priority (input, bus calls), ready
  // before anything is posted.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) noexcept -> gboolean {
        *static_cast<std::string*>(data) += "loop ";
        return G_SOURCE_REMOVE;
      },
      &ran_, nullptr);
  post_to_main(note("1 "));
  std::thread other([this] { post_to_main(note("2 ")); });
  other.join();
  post_to_main(note("3 "));
  // One turn of the loop runs what was posted and nothing of lower rank.
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(ran_, "1 2 3 ");
  drain();
  EXPECT_EQ(ran_, "1 2 3 loop ");
}

TEST_F(MainThreadHop, WorkAskedInTurnKeepsTheOrderAsked) {
  struct Case {
    const char* name;
    bool posted_first;   // posted work waits when it is asked
    bool from_main;      // asked on the main thread
    const char* before;  // what ran before the loop turned
    const char* after;   // what ran once the loop turned
  };
  const Case cases[] = {
      {"main thread, nothing waits: at once", false, true, "asked ", "asked "},
      {"main thread, posted work waits: behind it", true, true, "", "posted asked "},
      {"other thread: posted", false, false, "", "asked "},
      {"other thread, posted work waits: behind it", true, false, "", "posted asked "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ran_.clear();
    if (c.posted_first) post_to_main(note("posted "));
    if (c.from_main) {
      run_in_turn(note("asked "));
    } else {
      std::thread other([this] { run_in_turn(note("asked ")); });
      other.join();
    }
    EXPECT_EQ(ran_, c.before);
    drain();
    EXPECT_EQ(ran_, c.after);
  }
}

TEST_F(MainThreadHop, WorkAskedInTurnInsidePostedWorkWaitsForWorkPostedBeforeIt) {
  post_to_main([this] {
    ran_ += "first ";
    run_in_turn(note("asked-by-first "));
  });
  post_to_main(note("second "));
  drain();
  EXPECT_EQ(ran_, "first second asked-by-first ");
}

}  // namespace
}  // namespace kevo::host
