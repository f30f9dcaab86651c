// The page command channel on the host with the real permission gate: what a
// local page in `main` may ask and what it is refused, that `splash` matches
// nothing, and that a remote page reaches nothing on the built-in scheme.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <mutex>

#include "app/windows.h"
#include "embedded/permission_gate.h"
#include "harness/fixture_server.h"
#include "harness/pump.h"
#include "harness/wait.h"
#include "host/application.h"

namespace kevo::e2e {
namespace {

// Runs a host application inside the test process and asks it for commands from inside its own web
// views. SetUp builds the application with a scheme handler that notes every URI it is asked for,
// open() makes a window with a chosen label and URL and waits for its load, and invoke() runs a
// script in that window and brings the outcome back as text. The tests then compare that text, and
// the noted URIs, with what the label and the page's origin should allow. The waits pump the loop,
// because pages and script answers advance on it.
constexpr int kPort = KEVO_E2E_FRONTEND_PORT;
constexpr const char* kVersion = "7.8.9";

// A local page that also loads an image of the scheme, which shows that the
// scheme's requests are seen below.
constexpr const char* kLocalPage =
    "<!doctype html><html><head><title>local</title></head>"
    "<body><img src=\"probe-local.png\"></body></html>";

class CommandChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Context context;
    context.product_name = "KevoMusic";
    context.version = kVersion;
    context.identifier = KEVO_E2E_IDENTIFIER;
    context.scheme = "kevo";
    // Notes the URI before choosing an answer, so a request that ends in 404 still counts as
    // having reached the scheme. "local.html" gets kLocalPage with 200, while "probe-local.png"
    // gets an empty 404.
    context.scheme_handler = [this](const std::string& uri, const std::string&) {
      {
        // The inner block keeps the lock to the push alone; requested() takes the same mutex to
        // read.
        std::lock_guard lock(mutex_);
        requested_.push_back(uri);
      }
      const bool page = uri.ends_with(".html");
      std::string body = page ? kLocalPage : "";
      return host::SchemeResponse{page ? 200 : 404,
                                  page ? "text/html" : "text/plain",
                                  {},
                                  std::vector<std::uint8_t>(body.begin(), body.end())};
    };
    context.command_gate = embedded::page_command_gate();
    ASSERT_TRUE(context.command_gate);
    app_ = std::make_unique<host::Application>(std::move(context), host::LaunchInfo{});
    ASSERT_FALSE(app_->build().has_value());
  }

  // A window labelled `label` showing `url`, once its first page has loaded.
  std::shared_ptr<host::Window> open(const std::string& label, const std::string& url) {
    // Both labels start from the main window's settings, so a "splash" window here differs from
    // "main" in its label and not in its other settings.
    auto settings = app::main_window("http://127.0.0.1:" + std::to_string(kPort));
    settings.label = label;
    settings.url = url;
    // Shared with the callback, which the window may call again for a later load, after this
    // function has returned.
    auto loaded = std::make_shared<bool>(false);
    settings.on_page_load = [loaded](host::Window&, host::PageLoad kind, const std::string&) {
      if (kind == host::PageLoad::Finished) *loaded = true;
    };
    auto created = app_->create_window(settings);
    EXPECT_TRUE(created) << created.error().text;
    if (!created) return nullptr;
    // EXPECT, since ASSERT can't be used in a function that returns a value; a load that never
    // finishes is recorded as a failure and the window is still returned.
    EXPECT_TRUE(pump_until([&] { return *loaded; }));
    return *created;
  }

  // What the page sees of invoke(cmd): "resolved:<json>" or "rejected:<text>".
  std::string invoke(host::Window& window, const std::string& cmd) {
    struct Answer {
      bool done = false;
      std::string text;
    } answer;
    // Both outcomes of the promise become strings, so a refused command is still a successful
    // script. The title comes back as resolved:"KevoMusic", with the quotes added by
    // JSON.stringify.
    const std::string body =
        "return await window.__KEVO_IPC__.invoke(cmd, {}).then("
        "(v) => 'resolved:' + JSON.stringify(v), (e) => 'rejected:' + e);";
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    // Passed as a named argument that the script sees as `cmd`, so the command's text needs no
    // quoting inside the script.
    g_variant_builder_add(&args, "{sv}", "cmd", g_variant_new_string(cmd.c_str()));
    // The null world name selects the page's own script world, the one whose window.__KEVO_IPC__
    // is under test.
    webkit_web_view_call_async_javascript_function(
        window.web_view(), body.c_str(), static_cast<gssize>(body.size()),
        g_variant_builder_end(&args), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* answer = static_cast<Answer*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(view), result, &error);
          // A null value means `error` is set, as when the script itself throws; the "script
          // failed: " prefix keeps that apart from a rejected command.
          if (value) {
            g_autofree char* text = jsc_value_to_string(value);
            answer->text = text;
            g_object_unref(value);
          } else {
            answer->text = std::string("script failed: ") + error->message;
            g_error_free(error);
          }
          answer->done = true;
        },
        &answer);
    EXPECT_TRUE(pump_until([&] { return answer.done; })) << cmd;
    return answer.text;
  }

  // Returns a copy, so callers can loop over it without holding the lock.
  std::vector<std::string> requested() {
    std::lock_guard lock(mutex_);
    return requested_;
  }

  std::unique_ptr<host::Application> app_;
  std::mutex mutex_;
  std::vector<std::string> requested_;
};

struct Case {
  std::string cmd;
  std::string seen;
};

TEST_F(CommandChannel, LocalContentInMainGetsTheCoreQueriesAndNothingElse) {
  auto main = open("main", "local.html");
  ASSERT_TRUE(main);
  const std::vector<Case> cases{
      {"plugin:window|title", "resolved:\"KevoMusic\""},
      {"plugin:app|version", std::string("resolved:\"") + kVersion + "\""},
      {"plugin:app|name", "resolved:\"KevoMusic\""},
      {"plugin:window|is_fullscreen", "resolved:false"},
      // Not in the default set: refused by the table.
      {"plugin:window|set_size", "rejected:Command plugin:window|set_size not allowed by ACL"},
      {"plugin:updater|check", "rejected:Command plugin:updater|check not allowed by ACL"},
      {"plugin:nothing|at_all", "rejected:Command plugin:nothing|at_all not allowed by ACL"},
      // Admitted, but the host has no answer of its own for it.
      {"plugin:window|scale_factor", "rejected:Command plugin:window|scale_factor not found"},
      {"openDevTools", "rejected:Command openDevTools not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(invoke(*main, c.cmd), c.seen) << c.cmd;

  // Only the start is compared: either key may come first, and the numbers depend on the window.
  const std::string size = invoke(*main, "plugin:window|inner_size");
  EXPECT_TRUE(size.starts_with("resolved:{\"height\":") || size.starts_with("resolved:{\"width\":"))
      << size;
  EXPECT_TRUE(pump_until([&] {
    for (const auto& uri : requested()) {
      if (uri == "kevo://localhost/probe-local.png") return true;
    }
    return false;
  })) << "a local page's own loads reach the scheme";
}

TEST_F(CommandChannel, LocalContentInSplashMatchesNoGrant) {
  // The same page as in the test above, so the label is what turns these two answered queries into
  // refusals.
  auto splash = open("splash", "local.html");
  ASSERT_TRUE(splash);
  EXPECT_EQ(invoke(*splash, "plugin:window|title"),
            "rejected:Command plugin:window|title not allowed by ACL");
  EXPECT_EQ(invoke(*splash, "plugin:window|inner_size"),
            "rejected:Command plugin:window|inner_size not allowed by ACL");
}

TEST_F(CommandChannel, ARemotePageReachesNothingOnTheBuiltInScheme) {
  FixtureServer server(kPort, std::string(KEVO_E2E_FIXTURES) + "/commands");
  auto main = open("main", "http://127.0.0.1:" + std::to_string(kPort) + "/probe.html");
  ASSERT_TRUE(main);
  // Pumps until the probe has reported in any form; the narrower check below then tells a page
  // still on http from one that ended up elsewhere.
  ASSERT_TRUE(pump_until([&] {
    for (const auto& line : server.reports()) {
      if (line.starts_with("probe:stayed:")) return true;
    }
    return false;
  }));
  EXPECT_TRUE(server.wait_for("probe:stayed:http:", std::chrono::seconds(1)));
  EXPECT_TRUE(server.wait_for("probe:image:failed", std::chrono::seconds(1)));
  EXPECT_TRUE(server.wait_for("probe:fetch:failed", std::chrono::seconds(1)));
  EXPECT_TRUE(std::string(webkit_web_view_get_uri(main->web_view())).starts_with("http://"));
  EXPECT_EQ(requested(), std::vector<std::string>{}) << "no request reached the scheme";
  // This window is labelled `main` too, and a local page there gets its title: the label alone
  // doesn't grant the command.
  EXPECT_EQ(invoke(*main, "plugin:window|title"),
            "rejected:Command plugin:window|title not allowed by ACL");
}

}  // namespace
}  // namespace kevo::e2e
