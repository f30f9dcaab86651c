/*
 * Checks the window-state file from text to disk: parsing, the exact written format, saving, the
 * size limit and the path of the file. The parser cases build JSON from one standard record whose
 * values match `sample`, so a case changes only the part it is about. Bad input must be refused as
 * a whole, both as text and from a file. The save tests use real temporary folders and check that
 * a refused or failed save leaves the old file complete and nothing beside it.
 */
#include "desktop/window_state_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "small_tmpfs.h"
#include "temporary_folder.h"

namespace kevo::desktop {
namespace {

namespace fs = std::filesystem;
using testing::folder_listing;
using testing::mode_of;
using testing::read_text;
using testing::ScopedUmask;
using testing::SmallTmpfs;
using testing::TemporaryFolder;
using testing::user_database_home;
using testing::write_text;

// A record's ten members with one of them replaced: `key` set to `value`, or left out when
// `value` is null.
std::string record_text(std::string_view key = "", const char* value = nullptr) {
  // These values must stay equal to `sample`, which the reader tests expect back for an unchanged
  // record.
  const std::pair<const char*, const char*> members[] = {
      {"width", "800"},      {"height", "600"},       {"x", "-20"},           {"y", "40"},
      {"prev_x", "10"},      {"prev_y", "30"},        {"maximized", "false"}, {"visible", "true"},
      {"decorated", "true"}, {"fullscreen", "false"},
  };
  std::string text = "{";
  for (const auto& [name, standard] : members) {
    // The value goes in as raw JSON, so a case can put in a quoted string, {} or null. The default
    // empty key matches no member and gives the standard record.
    const char* given = name == key ? value : standard;
    if (given == nullptr) continue;
    // Anything beyond the opening brace means that a member was already written. Counting this way
    // keeps the commas right even when the first member is left out.
    if (text.size() > 1) text += ",";
    text += "\"" + std::string(name) + "\":" + given;
  }
  return text + "}";
}

// The four booleans are left to the defaults of WindowRecord, which match record_text(): visible
// and decorated are true, maximized and fullscreen false.
const WindowRecord sample{
    .width = 800, .height = 600, .x = -20, .y = 40, .prev_x = 10, .prev_y = 30};

// `name` becomes part of the test's name, so it must be unique in its suite and use only letters,
// digits and underscores.
struct GoodCase {
  const char* name;
  std::string text;
  WindowRecords expected;
};

class WindowStateReaderAccepts : public ::testing::TestWithParam<GoodCase> {};

TEST_P(WindowStateReaderAccepts, File) {
  const auto records = parse_window_state(GetParam().text);
  // The assertion must come before the dereference below, since a failed parse holds no records.
  ASSERT_TRUE(records) << records.error().text;
  EXPECT_EQ(*records, GetParam().expected);
}

// Returns a changed copy of `sample`. The parameter is a plain function pointer, so a lambda
// passed here cannot capture anything.
WindowRecord with(void (*change)(WindowRecord&)) {
  WindowRecord record = sample;
  change(record);
  return record;
}

// substr(1) cuts the opening brace off the standard record, so extra members can be put in front
// of it. In the extra-keys case the ignored "nested" object holds "a" twice and is still accepted;
// a key repeated directly in a record is refused in the bad cases. The type limits are 4294967295
// for the unsigned width and -2147483648 to 2147483647 for x and y. The lowest value is written as
// -2147483647 - 1 because 2147483648 does not fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Files, WindowStateReaderAccepts,
    ::testing::Values(
        GoodCase{"empty_object", "{}", {}},
        GoodCase{"one_record", "{\"main\":" + record_text() + "}", {{"main", sample}}},
        GoodCase{
            "two_records_and_white_space",
            " \n{ \"main\" : " + record_text() + " ,\t\"mini-player\":" + record_text() + "}\n\t ",
            {{"main", sample}, {"mini-player", sample}}},
        GoodCase{"keys_in_any_order",
                 "{\"main\":{\"fullscreen\":true,\"decorated\":false,\"visible\":false,"
                 "\"maximized\":true,\"prev_y\":4,\"prev_x\":3,\"y\":2,\"x\":1,\"height\":6,"
                 "\"width\":5}}",
                 {{"main", WindowRecord{5, 6, 1, 2, 3, 4, true, false, false, true}}}},
        GoodCase{"extra_keys_of_every_kind_ignored",
                 "{\"main\":{\"note\":\"hi\",\"n\":1.5,\"z\":null,\"nested\":{\"a\":[1,{\"b\":2}],"
                 "\"a\":0},\"list\":[[],{}]," +
                     record_text().substr(1) + "}",
                 {{"main", sample}}},
        GoodCase{"type_limits",
                 "{\"w\":" + record_text("width", "4294967295") +
                     ",\"x\":" + record_text("x", "-2147483648") +
                     ",\"y\":" + record_text("y", "2147483647") + "}",
                 {{"w", with([](WindowRecord& r) { r.width = 4294967295u; })},
                  {"x", with([](WindowRecord& r) { r.x = -2147483647 - 1; })},
                  {"y", with([](WindowRecord& r) { r.y = 2147483647; })}}},
        // The reader keeps it; the cache treats it as no saved state.
        GoodCase{"default_record",
                 "{\"main\":{\"width\":0,\"height\":0,\"x\":0,\"y\":0,\"prev_x\":0,\"prev_y\":0,"
                 "\"maximized\":false,\"visible\":true,\"decorated\":true,\"fullscreen\":false}}",
                 {{"main", WindowRecord{}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// There is no expected value, because each of these texts must give an error and no records at
// all.
struct BadCase {
  const char* name;
  std::string text;
};

class WindowStateReaderRejects : public ::testing::TestWithParam<BadCase> {};

// Read from text and from a file, as the shell reads it at start: a damaged file means that
// nothing of it applies.
TEST_P(WindowStateReaderRejects, WholeFile) {
  const auto records = parse_window_state(GetParam().text);
  // GoogleTest evaluates the streamed message only when the check fails, which is when records
  // exist, so the arrow is never used on an error.
  EXPECT_FALSE(records) << "read " << records->size() << " records";

  TemporaryFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  write_text(file, GetParam().text);
  const auto from_file = read_window_state_file(file);
  EXPECT_FALSE(from_file) << "read " << from_file->size() << " records from the file";
}

// `record` is raw text placed under "main", so it can be a damaged object or one with extra
// members.
std::string in_file(const std::string& record) {
  // A good record first: a damaged one must discard it too.
  return "{\"good\":" + record_text() + ",\"main\":" + record + "}";
}

// Numbers just outside a type's range sit next to the limits accepted above: 4294967296 for width,
// 2147483648 and -2147483649 for x. 18446744073709551616 is 2 to the power of 64, so it overflows
// even a 64-bit integer. The truncated text is cut after 60 characters, right behind the 10 of
// prev_x, so it ends with two objects open. The binary text needs its explicit length of 4: it
// begins with a zero byte, and a plain C string would end there.
INSTANTIATE_TEST_SUITE_P(
    Files, WindowStateReaderRejects,
    ::testing::Values(
        BadCase{"missing_key", in_file(record_text("prev_y", nullptr))},
        BadCase{"duplicate_key", in_file("{\"width\":1," + record_text().substr(1))},
        BadCase{"duplicate_ignored_key", in_file("{\"a\":1,\"a\":2," + record_text().substr(1))},
        BadCase{"duplicate_label",
                "{\"main\":" + record_text() + ",\"main\":" + record_text() + "}"},
        BadCase{"negative_width", in_file(record_text("width", "-1"))},
        BadCase{"width_too_large", in_file(record_text("width", "4294967296"))},
        BadCase{"x_too_large", in_file(record_text("x", "2147483648"))},
        BadCase{"x_too_small", in_file(record_text("x", "-2147483649"))},
        BadCase{"huge_number", in_file(record_text("height", "18446744073709551616"))},
        BadCase{"fraction", in_file(record_text("width", "800.0"))},
        BadCase{"exponent", in_file(record_text("width", "8e2"))},
        BadCase{"number_as_text", in_file(record_text("width", "\"800\""))},
        BadCase{"number_for_boolean", in_file(record_text("maximized", "0"))},
        BadCase{"null_for_boolean", in_file(record_text("visible", "null"))},
        BadCase{"object_for_number", in_file(record_text("x", "{}"))},
        BadCase{"array_for_number", in_file(record_text("x", "[1]"))},
        BadCase{"record_is_array", "{\"main\":[]}"}, BadCase{"record_is_number", "{\"main\":1}"},
        BadCase{"record_is_boolean", "{\"main\":true}"},
        BadCase{"record_is_null", "{\"main\":null}"},
        BadCase{"top_level_array", "[" + record_text() + "]"},
        BadCase{"top_level_string", "\"main\""},
        BadCase{"trailing_garbage", "{\"main\":" + record_text() + "} x"},
        BadCase{"extra_closing_brace", "{\"main\":" + record_text() + "}\n}"},
        BadCase{"second_object", "{}{}"},
        BadCase{"missing_comma", "{\"main\":" + record_text() + " \"mini\":" + record_text() + "}"},
        BadCase{"truncated", ("{\"main\":" + record_text()).substr(0, 60)},
        BadCase{"ends_inside_a_record", "{\n  \"main\": {\n    \"width\": 1000,"},
        BadCase{"binary", std::string("\0\xff\xfe{", 4)}, BadCase{"empty_text", ""},
        BadCase{"comment", "/* saved */ {}"},
        BadCase{"not_utf8_label", "{\"m\xff\":" + record_text() + "}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowStateWriter, WritesEmptyCacheAsBraces) {
  // An empty cache gives just the two braces, with no line break between or after them.
  EXPECT_EQ(serialize_window_state({}), "{}");
}

TEST(WindowStateWriter, WritesTheExactTextFormat) {
  const WindowRecords records{
      {"main", WindowRecord{1280, 720, -5, 40, 100, 200, true, true, true, false}},
      {"mini-player", WindowRecord{320, 120, 1600, 900, 0, 0, false, false, false, true}},
  };
  // The comparison is exact to the byte: two spaces of indent per level, members in this fixed
  // order, and no line break after the last brace.
  EXPECT_EQ(serialize_window_state(records),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1280,\n"
            "    \"height\": 720,\n"
            "    \"x\": -5,\n"
            "    \"y\": 40,\n"
            "    \"prev_x\": 100,\n"
            "    \"prev_y\": 200,\n"
            "    \"maximized\": true,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  },\n"
            "  \"mini-player\": {\n"
            "    \"width\": 320,\n"
            "    \"height\": 120,\n"
            "    \"x\": 1600,\n"
            "    \"y\": 900,\n"
            "    \"prev_x\": 0,\n"
            "    \"prev_y\": 0,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": false,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": true\n"
            "  }\n"
            "}");
}

TEST(WindowStateWriter, WrittenTextReadsBackTheSame) {
  // The numbers sit at or next to the ends of their types, and the second label holds quotes and a
  // backslash, so this fails if the writer does not escape or the reader does not undo it. The
  // default record must survive as well.
  const WindowRecords records{
      {"main",
       WindowRecord{4294967295u, 1, -2147483647 - 1, 2147483647, -1, 1, true, false, false, true}},
      {"a \"quoted\" \\ label", WindowRecord{}},
  };
  const auto read = parse_window_state(serialize_window_state(records));
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(*read, records);
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own empty
// folder.
class WindowStateFile : public ::testing::Test {
 protected:
  TemporaryFolder folder_;
};

TEST_F(WindowStateFile, SaveCreatesTheFoldersAndReadsBack) {
  // A fixed umask makes the modes below independent of who runs the test: 0777 without 022 is 0755
  // for folders, and 0666 without 022 is 0644 for the file.
  ScopedUmask mask(022);
  // Neither "config" nor the folder below it exists yet, so the save has to create both levels.
  const fs::path file = folder_.path() / "config" / "app.kevomusic.desktop" / ".window-state.json";
  const WindowRecords records{{"main", sample}};
  ASSERT_TRUE(save_window_state_file(file, records));
  EXPECT_EQ(read_text(file), serialize_window_state(records));
  EXPECT_EQ(mode_of(folder_.path() / "config"), 0755u);
  EXPECT_EQ(mode_of(file.parent_path()), 0755u);
  EXPECT_EQ(mode_of(file), 0644u);
  const auto read = read_window_state_file(file);
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(*read, records);
}

TEST_F(WindowStateFile, SaveReplacesTheOldFileAndLeavesNothingElse) {
  const fs::path file = folder_.path() / ".window-state.json";
  write_text(file, "old text");
  ASSERT_TRUE(save_window_state_file(file, {}));
  EXPECT_EQ(read_text(file), "{}");
  // The listing would also show a temporary file left behind by the save.
  EXPECT_EQ(folder_listing(folder_.path()), ".window-state.json");
}

TEST_F(WindowStateFile, ReadingAMissingFileFails) {
  // A missing file is reported as an error, not as an empty set of records, so the caller can tell
  // the two apart.
  EXPECT_FALSE(read_window_state_file(folder_.path() / "absent.json"));
}

TEST_F(WindowStateFile, ReadingAFolderFails) {
  // Opening a folder for reading can succeed on Linux, so a reader that checks only the open would
  // not notice.
  EXPECT_FALSE(read_window_state_file(folder_.path()));
}

TEST_F(WindowStateFile, ReadsFilesLargerThanOneReadBuffer) {
  std::string text = "{";
  WindowRecords expected;
  for (int i = 0; i < 100; ++i) {
    const std::string label = "window-" + std::to_string(i);
    text += (i > 0 ? ",\"" : "\"") + label + "\":" + record_text();
    expected.emplace(label, sample);
  }
  text += "}";
  // Guards the test's own premise. One standard record is 134 characters, so a hundred pass 8192
  // even without their labels.
  ASSERT_GT(text.size(), 8192u);
  write_text(folder_.path() / "big.json", text);
  const auto read = read_window_state_file(folder_.path() / "big.json");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(*read, expected);
}

// A FIFO (or a link to one) at the path used to block start-up for ever in open(); a hang here
// ends at the test's time-out.
struct NotAFileCase {
  const char* name;
  // Puts something other than a regular file at the given path. The path does not exist yet when
  // this is called.
  void (*make)(const fs::path& file);
};

class WindowStateReaderRefusesWithoutWaiting : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(WindowStateReaderRefusesWithoutWaiting, AnythingButARegularFile) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  GetParam().make(file);
  const auto read = read_window_state_file(file);
  ASSERT_FALSE(read);
  // Checking the text makes sure that the kind of file was the reason, and not, for example, a
  // parse error on empty input.
  EXPECT_NE(read.error().text.find("not a regular file"), std::string::npos) << read.error().text;
}

// Nothing opens the FIFOs for writing, so an ordinary blocking open for reading would wait without
// end. /dev/zero opens at once but never reaches an end of file, so reading until the end would
// not finish either. The links check that the reader judges what the path leads to and not only
// the path itself.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WindowStateReaderRefusesWithoutWaiting,
    ::testing::Values(
        NotAFileCase{"fifo",
                     [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        NotAFileCase{"link_to_fifo",
                     [](const fs::path& file) {
                       const fs::path fifo = file.parent_path() / "fifo";
                       ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                       fs::create_symlink(fifo, file);
                     }},
        NotAFileCase{"character_device",
                     [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Labels long enough that a few thousand records pass the reader's limit.
WindowRecords oversized_records() {
  WindowRecords records;
  const std::string padding(1000, 'l');
  // Each label has at least 1000 characters, so the number of records times 1000 is a lower bound
  // for the written size. The appended number keeps labels distinct; with equal ones the map would
  // stop growing and the loop would not end.
  for (int i = 0; records.size() * 1000 <= largest_window_state_file; ++i) {
    records.emplace(padding + std::to_string(i), sample);
  }
  // A record under a short, known label lets the fit test check that it is the one kept.
  records.emplace("main", sample);
  return records;
}

// The reader would refuse such a file and the next start would lose every window, main too.
TEST_F(WindowStateFile, SaveRefusesRecordsTheReaderWouldRefuseAndKeepsTheOldFile) {
  const fs::path file = folder_.path() / ".window-state.json";
  const WindowRecords old_records{{"main", sample}};
  // A valid file has to exist first, so that the checks below can tell whether the refused save
  // touched it.
  ASSERT_TRUE(save_window_state_file(file, old_records));
  const auto saved = save_window_state_file(file, oversized_records());
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().text.find("too large"), std::string::npos) << saved.error().text;
  const auto read = read_window_state_file(file);
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(*read, old_records);
  EXPECT_EQ(folder_listing(folder_.path()), ".window-state.json");
}

TEST(WindowStateFit, KeepsEveryRecordWhenTheyFit) {
  const WindowRecords records{{"main", sample}, {"old", sample}};
  // "old" is kept although the function answers false for it: that answer counts only when the
  // records are too large together.
  EXPECT_EQ(records_that_fit(records, [](std::string_view label) { return label == "main"; }),
            records);
}

TEST(WindowStateFit, PastTheLimitKeepsOnlyTheWindowsOfThisRun) {
  const auto kept = records_that_fit(oversized_records(), [](std::string_view label) {
    // "mini-player" is wanted too but has no record, and the result must not contain an invented
    // one.
    return label == "main" || label == "mini-player";
  });
  EXPECT_EQ(kept, (WindowRecords{{"main", sample}}));
  EXPECT_LE(serialize_window_state(kept).size(), largest_window_state_file);
}

// Truncating the old file and then writing would leave it empty or cut when the disk is full.
TEST(WindowStateFullDisk, FailedSaveLeavesThePreviousFileWhole) {
  // 64 KiB is small enough to fill quickly, yet leaves room for the first save.
  SmallTmpfs disk(64);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  const fs::path file = disk.path() / "app" / ".window-state.json";
  const WindowRecords old_records{{"main", sample}};
  ASSERT_TRUE(save_window_state_file(file, old_records));
  const std::string old_text = read_text(file);
  // The disk is filled only after the first save, so the old file is complete and the second save
  // finds no room.
  disk.fill();

  WindowRecords new_records;
  // Fifty records take several kilobytes, so the new text cannot slip into a small remainder left
  // by the filler.
  for (int i = 0; i < 50; ++i) new_records.emplace("window-" + std::to_string(i), sample);
  EXPECT_FALSE(save_window_state_file(file, new_records));
  EXPECT_EQ(read_text(file), old_text);
  // A partly written temporary file must be gone as well, not only the old text unharmed.
  EXPECT_EQ(folder_listing(file.parent_path()), ".window-state.json");
}

// For both variables null stands for unset and "" for set but empty. `expected` is the
// configuration folder alone; the test adds the application's folder and the file name.
struct PathCase {
  const char* name;
  const char* xdg_config_home;
  const char* home;
  std::string expected;
};

class WindowStatePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(WindowStatePath, ResolvesTheConfigurationFolder) {
  // The values are passed as arguments, so no case has to change the environment of the test
  // process.
  const auto path =
      window_state_file_path(GetParam().xdg_config_home, GetParam().home, "app.kevomusic.desktop");
  ASSERT_TRUE(path) << path.error().text;
  EXPECT_EQ(*path, fs::path(GetParam().expected) / "app.kevomusic.desktop/.window-state.json");
}

// A relative or empty first value counts like an unset one and leads to .config under the home
// folder: "xdg" with "/home/u" gives "/home/u/.config". With no home value either, the home folder
// comes from the user database, so that expectation is computed on the machine running the test.
INSTANTIATE_TEST_SUITE_P(
    Environment, WindowStatePath,
    ::testing::Values(PathCase{"xdg_absolute", "/xdg", "/home/u", "/xdg"},
                      PathCase{"xdg_relative", "xdg", "/home/u", "/home/u/.config"},
                      PathCase{"xdg_empty", "", "/home/u", "/home/u/.config"},
                      PathCase{"xdg_unset", nullptr, "/home/u", "/home/u/.config"},
                      PathCase{"nothing_set", nullptr, nullptr, user_database_home() + "/.config"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::desktop
