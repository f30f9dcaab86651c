#include "desktop/replace_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "temporary_folder.h"

namespace kevo::desktop {
namespace {

namespace fs = std::filesystem;
using testing::folder_listing;
using testing::TemporaryFolder;
using testing::write_text;

// Above the largest pid_max Linux allows, so no process ever has it.
const std::string kGonePid = "4194305";
const std::string kLivePid = std::to_string(::getpid());

// A kill during a save leaves the temporary behind; the next start removes those whose process
// is gone and nothing else, since another instance may still be finishing its own save.
TEST(StaleTemporaries, OnlyThoseOfTheFileWhoseProcessIsGoneAreRemoved) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  write_text(file, "{}");
  const std::string ours = "..window-state.json.";
  const struct {
    std::string name;
    bool kept;
  } entries[] = {
      {ours + kGonePid + "-0.tmp", false},      {ours + kGonePid + "-12.tmp", false},
      {ours + kLivePid + "-3.tmp", true},  // a save in progress
      {ours + "x" + kGonePid + "-0.tmp", true}, {ours + kGonePid + ".tmp", true},
      {ours + kGonePid + "-0.tmp.keep", true},  {"..other.json." + kGonePid + "-0.tmp", true},
  };
  std::set<std::string> expected{".window-state.json", "target", ours + kGonePid + "-7.tmp"};
  for (const auto& entry : entries) {
    write_text(folder.path() / entry.name, "partial");
    if (entry.kept) expected.insert(entry.name);
  }
  // A link of that name is not something a save made; it is left, and so is its target.
  fs::create_directory(folder.path() / "target");
  fs::create_directory_symlink(folder.path() / "target",
                               folder.path() / (ours + kGonePid + "-7.tmp"));

  remove_stale_temporaries(file);

  std::string listing;
  for (const std::string& name : expected) listing += (listing.empty() ? "" : " ") + name;
  EXPECT_EQ(folder_listing(folder.path()), listing);
}

TEST(StaleTemporaries, AMissingFolderIsNoFailure) {
  TemporaryFolder folder;
  remove_stale_temporaries(folder.path() / "absent" / ".window-state.json");
  EXPECT_EQ(folder_listing(folder.path()), "");
}

}  // namespace
}  // namespace kevo::desktop
