/*
 * Drives a ServiceRegistry with fake services that write each start and stop into one shared
 * journal, so that comparing the journal with a list checks both what ran and in which order. The
 * fakes are told what their start returns and whether their stop throws, which lets a test steer
 * start-up into success, hand-over or failure. The remaining tests check the choice of the web
 * data directory and of the program that a restart runs.
 */
#include "host/service_registry.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "host/data_directory.h"
#include "host/launch_info.h"

namespace kevo::host {
namespace {

// Records what happens to it in a shared journal.
class JournalService : public Service {
 public:
  // By default a service starts well, stops quietly and needs the display. Tests that call
  // start_all without an opener use that default too, and their services are still expected to
  // start.
  JournalService(std::string name, std::vector<std::string>& journal,
                 Result<Startup> on_start = Startup::Continue, bool throw_on_stop = false,
                 StartNeeds needs = StartNeeds::Display)
      : name_(std::move(name)),
        journal_(journal),
        on_start_(std::move(on_start)),
        throw_on_stop_(throw_on_stop),
        needs_(needs) {}
  std::string_view name() const override { return name_; }
  StartNeeds start_needs() const override { return needs_; }
  Result<Startup> start(Application&) override {
    // Written before the result is returned, so a start that fails or hands over still shows in
    // the journal.
    journal_.push_back("start " + name_);
    return on_start_;
  }
  void stop(Application&) override {
    journal_.push_back("stop " + name_);
    // Thrown after the journal entry, so the journal proves that the stop was tried.
    if (throw_on_stop_) throw std::runtime_error("stop failed");
  }

 private:
  std::string name_;
  // Not owned: the journal has to outlive the registry that holds the service, which is why each
  // test declares it first.
  std::vector<std::string>& journal_;
  Result<Startup> on_start_;
  bool throw_on_stop_;
  StartNeeds needs_;
};

// The registry never touches the application itself; it only passes it on.
Application& no_application() {
  return *reinterpret_cast<Application*>(alignof(std::max_align_t));
}

TEST(ServiceRegistry, StartsInRegistrationOrderAndStopsEveryServiceAtExit) {
  std::vector<std::string> journal;
  ServiceRegistry registry;
  registry.add(std::make_unique<JournalService>("single-instance", journal));
  // The throwing service sits in the middle, so the "stop updater" entry shows that stopping went
  // on after the exception.
  registry.add(std::make_unique<JournalService>("window-state", journal, Startup::Continue, true));
  registry.add(std::make_unique<JournalService>("updater", journal));

  auto started = registry.start_all(no_application());
  ASSERT_TRUE(started);
  EXPECT_EQ(*started, Startup::Continue);
  registry.stop_all(no_application());
  EXPECT_EQ(journal, (std::vector<std::string>{"start single-instance", "start window-state",
                                               "start updater", "stop single-instance",
                                               "stop window-state", "stop updater"}))
      << "a stop step that throws does not keep later services from stopping";
}

TEST(ServiceRegistry, AHandedOverLaunchStartsNoLaterService) {
  std::vector<std::string> journal;
  ServiceRegistry registry;
  registry.add(std::make_unique<JournalService>("single-instance", journal, Startup::HandedOver));
  registry.add(std::make_unique<JournalService>("window-state", journal));
  auto started = registry.start_all(no_application());
  // A hand-over is a successful result with its own value, not an error; the caller has to look at
  // the value to know that start-up ended early.
  ASSERT_TRUE(started);
  EXPECT_EQ(*started, Startup::HandedOver);
  EXPECT_EQ(journal, std::vector<std::string>{"start single-instance"});
}

TEST(ServiceRegistry, AFailingStartEndsStartUpWithItsText) {
  std::vector<std::string> journal;
  ServiceRegistry registry;
  registry.add(std::make_unique<JournalService>("updater", journal, fail("insecure endpoint")));
  registry.add(std::make_unique<JournalService>("process", journal));
  auto started = registry.start_all(no_application());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().text, "insecure endpoint");
  EXPECT_EQ(journal, std::vector<std::string>{"start updater"});
}

// The display is opened once, right before the first service that needs it: a launch that the
// first service hands over never opens it, and a display that cannot be opened ends start-up
// before that service starts.
TEST(ServiceRegistry, OpensTheDisplayJustBeforeTheFirstServiceThatNeedsIt) {
  struct Case {
    const char* name;
    Result<Startup> single_instance;
    // An empty initialiser is the success value of Result<void>, so {} means that the display
    // opens.
    Result<void> display;
    std::vector<std::string> journal;
    Result<Startup> started;
  };
  const Case cases[] = {
      {"handed over", Startup::HandedOver, {}, {"start single-instance"}, Startup::HandedOver},
      {"first instance",
       Startup::Continue,
       {},
       {"start single-instance", "open display", "start window-state", "start shortcuts"},
       Startup::Continue},
      {"no display",
       Startup::Continue,
       fail("cannot open display"),
       {"start single-instance", "open display"},
       fail("cannot open display")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> journal;
    ServiceRegistry registry;
    // This service alone needs no display, so its start comes before "open display". Both later
    // ones need it, yet the expected journal holds one "open display" entry, so a second opening
    // would fail the comparison.
    registry.add(std::make_unique<JournalService>("single-instance", journal, c.single_instance,
                                                  false, StartNeeds::Nothing));
    registry.add(std::make_unique<JournalService>("window-state", journal));
    registry.add(std::make_unique<JournalService>("shortcuts", journal));
    auto started = registry.start_all(no_application(), [&]() -> Result<void> {
      journal.push_back("open display");
      return c.display;
    });
    EXPECT_EQ(journal, c.journal);
    // Stops the test on a mismatch, because the branches below read the value or the error from
    // both results and each must hold the one that is read.
    ASSERT_EQ(started.has_value(), c.started.has_value());
    if (started) {
      EXPECT_EQ(*started, *c.started);
    } else {
      EXPECT_EQ(started.error().text, c.started.error().text);
    }
  }
}

// A relative XDG_DATA_HOME counts as unset, so "relative/data" with home "/home/u" gives
// "/home/u/.local/share/app.x.desktop". Without a usable home either, there is no directory at all
// rather than a guessed one.
TEST(WebDataDirectory, FollowsXdgDataHomeOnlyWhenAbsolute) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/data", "/home/u", "/data/app.x.desktop"},
      {"relative/data", "/home/u", "/home/u/.local/share/app.x.desktop"},
      {nullptr, "/home/u", "/home/u/.local/share/app.x.desktop"},
      {"", "", std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web_data_directory(c.xdg, c.home, "app.x.desktop"), c.expected)
        << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(LaunchInfo, ARestartStartsTheImageWhenThereIsOne) {
  // The last path lies inside the image's temporary mount, which goes away with the running
  // program, so a restart has to name the image file itself.
  LaunchInfo from_image{{"kevo-desktop", "--x"}, "/opt/Kevo.AppImage", "/tmp/.mount_x/usr/bin/k"};
  EXPECT_EQ(from_image.program_file(), "/opt/Kevo.AppImage");
  LaunchInfo plain{{"kevo-desktop"}, std::nullopt, "/usr/bin/kevo-desktop"};
  EXPECT_EQ(plain.program_file(), "/usr/bin/kevo-desktop");
}

}  // namespace
}  // namespace kevo::host
