/*
 * Pins the text of an autostart desktop entry as plain strings, without touching the disk. One
 * test fixes the whole text; others cover the joining of arguments, the escaping of the product
 * name and the file name. A table then feeds awkward program paths through autostart_entry_content
 * and compares only the Exec line, where word quoting and key-file escaping are layered on each
 * other.
 */
#include "desktop/autostart_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kevo::desktop {
namespace {

// The whole text is compared, so key order counts, the last line has no newline, and Exec keeps
// its trailing space even when the argument list is empty.
TEST(AutostartEntryContent, IsTheEightLinesWithTheSpaceAfterThePath) {
  EXPECT_EQ(autostart_entry_content("KevoMusic", "/opt/kevo/kevo-desktop", {}),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=KevoMusic\n"
            "Comment=KevoMusicstartup script\n"
            "Exec=/opt/kevo/kevo-desktop \n"
            "StartupNotify=false\n"
            "Terminal=false");
}

TEST(AutostartEntryContent, JoinsExtraArgumentsBySingleSpacesQuotingEach) {
  const std::vector<std::string> arguments{"--minimized", "a b"};
  const std::string content = autostart_entry_content("KevoMusic", "/opt/kevo", arguments);
  // Only the argument with a space is quoted, and with arguments present no space is left before
  // the newline.
  EXPECT_NE(content.find("\nExec=/opt/kevo --minimized \"a b\"\n"), std::string::npos) << content;
}

// A raw newline in the name would end its line early and turn the rest into a line of its own. It
// must come out as a backslash and an n, in both Name and Comment.
TEST(AutostartEntryContent, EscapesTheNameSoTheFileKeepsItsLines) {
  const std::string content = autostart_entry_content("Kevo\nMusic", "/p", {});
  EXPECT_NE(content.find("\nName=Kevo\\nMusic\n"), std::string::npos) << content;
  EXPECT_NE(content.find("\nComment=Kevo\\nMusicstartup script\n"), std::string::npos) << content;
}

TEST(AutostartEntryFileName, IsTheNameFollowedByDesktop) {
  EXPECT_EQ(autostart_file_name("KevoMusic"), "KevoMusic.desktop");
}

struct ExecCase {
  const char* name;
  std::string path;
  std::string exec_line;  // the line as it stands in the file
};

class AutostartExecLine : public ::testing::TestWithParam<ExecCase> {};

// The two layers multiply backslashes: one in the path becomes two by quoting, then four by
// key-file escaping. A dollar sign gains one backslash from quoting, which escaping doubles to
// two.
TEST_P(AutostartExecLine, QuotesThePathAsOneWord) {
  const std::string content = autostart_entry_content("KevoMusic", GetParam().path, {});
  // Adding 1 steps over the newline that anchors the match. If no Exec line existed, npos + 1
  // would wrap to 0 and the comparison would fail on the first line.
  const std::size_t start = content.find("\nExec=") + 1;
  const std::size_t end = content.find('\n', start);
  EXPECT_EQ(content.substr(start, end - start), GetParam().exec_line);
}

// Quoting first (reserved characters put the word in double quotes; " ` $ \ get a backslash;
// % becomes %%), then the key-file escape (backslash doubled, newline and tab spelled out).
INSTANTIATE_TEST_SUITE_P(
    Paths, AutostartExecLine,
    ::testing::Values(ExecCase{"plain", "/opt/KevoMusic/kevo-desktop",
                               "Exec=/opt/KevoMusic/kevo-desktop "},
                      ExecCase{"space", "/home/u/My Apps/Kevo.AppImage",
                               "Exec=\"/home/u/My Apps/Kevo.AppImage\" "},
                      ExecCase{"double_quote", "/a/say\"hi", "Exec=\"/a/say\\\\\"hi\" "},
                      ExecCase{"single_quote", "/a/it's", "Exec=\"/a/it's\" "},
                      ExecCase{"backslash", "/a/back\\slash", "Exec=\"/a/back\\\\\\\\slash\" "},
                      ExecCase{"dollar", "/a/$HOME", "Exec=\"/a/\\\\$HOME\" "},
                      ExecCase{"backtick", "/a/`id`", "Exec=\"/a/\\\\`id\\\\`\" "},
                      ExecCase{"percent", "/a/100%", "Exec=/a/100%% "},
                      ExecCase{"percent_field_code", "/a/%u", "Exec=/a/%%u "},
                      ExecCase{"percent_and_space", "/a/50% off", "Exec=\"/a/50%% off\" "},
                      ExecCase{"tab", "/a/tab\there", "Exec=\"/a/tab\\there\" "},
                      ExecCase{"newline", "/a/new\nline", "Exec=\"/a/new\\nline\" "},
                      ExecCase{"semicolon", "/a/semi;colon", "Exec=\"/a/semi;colon\" "},
                      ExecCase{"hash", "/a/#hash", "Exec=\"/a/#hash\" "},
                      ExecCase{"tilde", "/a/~tilde", "Exec=\"/a/~tilde\" "},
                      ExecCase{"shell_operators", "/a/<>|&*?()", "Exec=\"/a/<>|&*?()\" "},
                      ExecCase{"equals_needs_nothing", "/a/k=v", "Exec=/a/k=v "},
                      ExecCase{"cyrillic_needs_nothing", "/home/пользователь/Kevo",
                               "Exec=/home/пользователь/Kevo "},
                      ExecCase{"carriage_return_is_escaped", "/a/cr\rhere", "Exec=/a/cr\\rhere "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::desktop
