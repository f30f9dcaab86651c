// Launches written entries with GLib's desktop-entry launcher: the only proof that the quoting
// makes a desktop run the program path as one word.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "desktop/autostart_entry.h"
#include "temporary_folder.h"

namespace kevo::desktop {
namespace {

using testing::read_text;
using testing::TemporaryFolder;
using testing::write_text;

struct LaunchCase {
  const char* name;
  std::string characters;  // put into both the folder's and the script's name
};

class AutostartEntryLaunch : public ::testing::TestWithParam<LaunchCase> {};

// Waits, bounded, for the launched script to leave its record.
bool wait_for(const std::filesystem::path& file) {
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A script that records its argument count and $0, moving the record into place in one step.
void write_recorder(const std::filesystem::path& script) {
  std::filesystem::create_directories(script.parent_path());
  write_text(script,
             "#!/bin/sh\n"
             "printf '%s\\n%s' \"$#\" \"$0\" > \"$KEVO_RECORD.part\" && "
             "mv \"$KEVO_RECORD.part\" \"$KEVO_RECORD\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

std::string doubled_percent_signs(std::string_view text) {
  std::string out;
  for (const char c : text) out += c == '%' ? "%%" : std::string(1, c);
  return out;
}

TEST_P(AutostartEntryLaunch, RunsExactlyTheProgramPath) {
  TemporaryFolder base;
  const std::string& characters = GetParam().characters;
  const std::filesystem::path program = base.path() / ("d" + characters) / ("run" + characters);
  write_recorder(program);
  // GLib (2.74) refuses to load an entry unless its program word exists *before* field codes are
  // expanded, so a correctly written "%%" is looked up literally. A decoy at that literal path
  // lets GLib load the entry; the launch then expands "%%" to "%", and the record shows which of
  // the two ran.
  if (characters.find('%') != std::string::npos) {
    write_recorder(doubled_percent_signs(program.string()));
  }

  const std::filesystem::path entry = base.path() / "KevoMusic.desktop";
  write_text(entry, autostart_entry_content("KevoMusic", program.string(), {}));

  g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_filename(entry.c_str());
  ASSERT_NE(info, nullptr) << "GLib does not accept the entry:\n" << read_text(entry);
  const std::filesystem::path record = base.path() / "record";
  g_autoptr(GAppLaunchContext) context = g_app_launch_context_new();
  g_app_launch_context_setenv(context, "KEVO_RECORD", record.c_str());
  g_autoptr(GError) error = nullptr;
  ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, context, &error))
      << (error ? error->message : "") << "\n"
      << read_text(entry);

  ASSERT_TRUE(wait_for(record)) << "the program did not run:\n" << read_text(entry);
  EXPECT_EQ(read_text(record), "0\n" + program.string());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AutostartEntryLaunch,
    ::testing::Values(LaunchCase{"plain", "plain"}, LaunchCase{"space", "with space"},
                      LaunchCase{"leading_and_trailing_space", " edge "},
                      LaunchCase{"double_quote", "say\"hi"}, LaunchCase{"single_quote", "it's"},
                      LaunchCase{"backslash", "back\\slash"},
                      LaunchCase{"backslashes", "\\\\two\\"}, LaunchCase{"dollar", "$HOME"},
                      LaunchCase{"backtick", "`id`"}, LaunchCase{"percent", "100%"},
                      LaunchCase{"field_code", "%u%f"}, LaunchCase{"percent_space", "50% off"},
                      LaunchCase{"tab", "tab\there"}, LaunchCase{"newline", "new\nline"},
                      LaunchCase{"carriage_return", "cr\rhere"},
                      LaunchCase{"semicolon", "semi;colon"}, LaunchCase{"hash", "#hash"},
                      LaunchCase{"tilde", "~tilde"}, LaunchCase{"shell_operators", "<>|&*?()"},
                      LaunchCase{"equals", "k=v"}, LaunchCase{"cyrillic", "пользователь"},
                      LaunchCase{"everything", " \t\n\"'\\><~|&;$*?#()`%=[]"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::desktop
