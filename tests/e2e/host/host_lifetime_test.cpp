// The host's windows and dialogs against the real toolkit, in this process:
// a window closed while its view still loads, and dialogs that are asked on
// the wrong thread or go away without an answer.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <future>
#include <thread>

#include "harness/black_hole.h"
#include "harness/host_context.h"
#include "harness/pump.h"
#include "host/application.h"
#include "host/message_dialog.h"

namespace kevo::e2e {
namespace {

constexpr int kPort = KEVO_E2E_FRONTEND_PORT;

class HostLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<host::Application>(test_host_context(), host::LaunchInfo{});
    ASSERT_FALSE(app_->build().has_value());
  }

  std::unique_ptr<host::Application> app_;
};

// The window map holds the last reference and drops it when the window is
// destroyed; GTK destroys the web view only after that, and the view may
// still report its load meanwhile. A handler on the view that reached the
// window through a plain pointer would then run on freed memory (under
// AddressSanitizer, a failure); a report that reached a live window would
// count here.
TEST_F(HostLifetime, ClosingAWindowWhoseViewIsStillLoadingLeavesNoHandlerBehind) {
  BlackHole frontend(kPort);  // the load starts and never finishes
  std::atomic<int> reports{0};
  host::WindowSettings settings;
  settings.label = "loading";
  settings.url = "http://127.0.0.1:" + std::to_string(kPort) + "/";
  settings.inner_size = {400, 300};
  settings.on_page_load = [&reports](host::Window&, host::PageLoad, const std::string&) {
    ++reports;
  };
  settings.on_load_failure = [&reports](host::Window&, const host::LoadFailure&) {
    ++reports;
    return host::FailureHandling::Default;
  };
  struct ViewEnd {
    std::weak_ptr<host::Window> window;
    bool destroyed = false;
    bool window_went_first = false;
  } end;
  {
    auto created = app_->create_window(settings);
    ASSERT_TRUE(created) << created.error().text;
    end.window = *created;
    ASSERT_TRUE(pump_until([&] { return reports.load() > 0; })) << "the load never started";
    // Runs while GTK destroys the view, after the window has let go of itself.
    g_signal_connect((*created)->web_view(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       auto* e = static_cast<ViewEnd*>(data);
                       e->destroyed = true;
                       e->window_went_first = e->window.expired();
                     }),
                     &end);
    // As the window manager's close button does: no reference of ours is held meanwhile.
    gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET((*created)->web_view()))));
  }
  ASSERT_TRUE(pump_until([&] { return app_->window("loading") == nullptr && end.destroyed; }));
  EXPECT_TRUE(end.window_went_first) << "the case needs the window freed before its view";
  frontend.close();  // the engine's pending request now fails
  EXPECT_EQ(reports.load(), 1) << "only the load's start reached the window";
}

// The dialog is shown by the loop of the main thread; waiting there for its
// answer used to stop that loop for good.
TEST_F(HostLifetime, ADialogAskedOnTheMainThreadIsRefusedAtOnce) {
  const bool answer =
      host::ask_user({"Update", "Install?", host::MessageKind::Info, host::MessageButtons::YesNo});
  EXPECT_FALSE(answer);
  EXPECT_EQ(gtk_window_list_toplevels(), nullptr) << "no dialog was built";
}

GtkWidget* message_dialog() {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data)) found = GTK_WIDGET(item->data);
  }
  g_list_free(toplevels);
  return found;
}

// How a dialog asked from a worker ends, and what the worker is told.
struct DialogEnd {
  const char* name;
  void (*end)(GtkWidget* dialog);
  bool answer;
};

class DialogEnds : public HostLifetime, public ::testing::WithParamInterface<DialogEnd> {};

TEST_P(DialogEnds, TheWorkerGetsItsAnswer) {
  std::future<bool> answer = std::async(std::launch::async, [] {
    return host::ask_user(
        {"Update", "Install?", host::MessageKind::Info, host::MessageButtons::YesNo});
  });
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(pump_until([&] { return (dialog = message_dialog()) != nullptr; }));
  GetParam().end(dialog);
  ASSERT_TRUE(pump_until([&] { return answer.wait_for(0s) == std::future_status::ready; }))
      << "the worker is still waiting";
  EXPECT_EQ(answer.get(), GetParam().answer);
  EXPECT_TRUE(pump_until([] { return message_dialog() == nullptr; })) << "the dialog is gone";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, DialogEnds,
    ::testing::Values(
        DialogEnd{"yes", [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); },
                  true},
        DialogEnd{"no", [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_NO); },
                  false},
        // Destroyed without a response: the worker used to wait for ever.
        DialogEnd{"destroyed", [](GtkWidget* d) { gtk_widget_destroy(d); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::e2e
