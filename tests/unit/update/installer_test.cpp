// Installations of every kind of release, through download_and_install as
// the update flow runs it: served by a test host, signed, verified, then
// put in place, on real file systems (tmpfs and bind mounts as root).
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "check_update_host.h"
#include "support/app_image.h"
#include "support/file_bytes.h"
#include "support/mounts.h"
#include "support/offered_release.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/tar_gz.h"
#include "update/release_install.h"

namespace kevo::update {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::EntryType;
using test::TarEntry;

// Expected when no regular entry's name ends in exactly .AppImage, and also when the gzip stream
// cannot be decoded at all. The test compares the text in full.
constexpr std::string_view kNotFound = "binary for the current target not found in the archive";
constexpr std::string_view kNoMount =
    "temp directory is not on the same mount point as the AppImage";
// A fixed time in the past for the archive entries made here. A file that merely got the time of
// its writing would fail the mtime check.
constexpr time_t kEntryTime = 1'650'000'000;

// Working directories found anywhere below `root`.
std::vector<fs::path> working_dirs_below(const fs::path& root) {
  std::vector<fs::path> found;
  // The iterator is spelled out because disable_recursion_pending() has to be called on it. Mount
  // points below `root` are walked too, so a directory reachable through two mounts is found
  // twice.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // Only the working directory itself is wanted, so its contents are not walked.
    if (it->path().filename().string().starts_with("kevo-update-")) {
      found.push_back(it->path());
      it.disable_recursion_pending();
    }
  }
  return found;
}

// Reads the inode flags, changes the one bit and writes them back, so that the file's other flags
// survive. Returns false if the file cannot be opened or either ioctl is refused, for example on a
// file system without such flags or without the needed privilege.
bool set_immutable(const fs::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// An installed image at root/apps, a temporary, cache and home directory on
// the same file system, and a release to install. Cases change what they need.
struct World {
  // Must stay the first member: `apps` and `image` are built from it, and since members are
  // destroyed in reverse order, `mounts` goes before the directory that holds the mount points.
  test::ScratchDir root;
  fs::path apps = root / "apps";
  fs::path image = apps / "KevoMusic.AppImage";
  Bytes old_image = test::random_bytes(96 * 1024, 1);
  mode_t old_mode = 0751;
  WorkingDirInputs inputs;
  Bytes release;
  // What the image path must hold after a successful installation.
  Bytes expected_image;
  // Set by plain_release() or archive_release(). It is read only after a successful installation,
  // so cases that expect a failure may leave it alone.
  mode_t expected_mode = 0;
  // Empty for a plain release, in which case the test makes no check of the modification time.
  std::optional<time_t> expected_mtime;
  // Where the working directory is seen once the release is verified.
  std::vector<fs::path> expected_working_dir_parents;
  // Whether the host says how long the release is (a free-space check
  // before the first byte), or sends it chunked.
  bool announce_length = true;
  // False when the case removed the old image. The test then checks that nothing appeared at the
  // path instead of comparing bytes and mode.
  bool image_present = true;
  // Runs after the common checks, whether the installation succeeded or failed, and gets the world
  // as the case left it.
  std::function<void(World&)> also_check;
  // A reason set while arranging makes the test skip before anything is offered or installed.
  std::string skip;
  std::vector<test::ScopedMount> mounts;
  // Files whose immutable flag the destructor has to clear. An immutable file cannot be unlinked,
  // so the flag would otherwise block the removal of `root`.
  std::vector<fs::path> immutable;
  // The limit on unpacked size handed to the updater, 512 MiB unless a case lowers it.
  std::uint64_t max_unpacked = std::uint64_t{512} << 20;
  // A failure whose text only starts so (it ends in figures of the machine).
  bool failure_is_prefix = false;

  World() {
    for (const char* dir : {"apps", "tmp", "cache", "home", "home/.cache"}) {
      fs::create_directories(root / dir);
    }
    // In order: the temporary directory, the XDG cache directory and the home directory. All three
    // lie on the image's file system, so the first one serves unless a case changes something.
    inputs = {(root / "tmp").string(), (root / "cache").string(), (root / "home").string()};
    place_old_image();
    expected_working_dir_parents = {root / "tmp"};
  }
  // The body runs before any member is destroyed, so the flags are cleared while the mounts and
  // the directory still exist.
  ~World() {
    for (const auto& path : immutable) set_immutable(path, false);
  }

  // The constructor has already called this once. A case must call it again after changing `image`
  // or `old_mode`, or after mounting over the image's folder.
  void place_old_image() { test::write_file(image, old_image, old_mode); }

  // A tmpfs at `where`; false (and the case is skipped) where mounting is refused.
  bool mount_tmpfs(const fs::path& where, const std::string& size = "8m") {
    auto mount = test::ScopedMount::tmpfs(where, size);
    if (!mount) {
      skip = "cannot mount a tmpfs (needs root)";
      return false;
    }
    // Moving the mount into the world keeps it beyond this function, for as long as the test needs
    // it.
    mounts.push_back(std::move(*mount));
    return true;
  }

  // The image alone on a tmpfs of `mib` MiB, and no candidate for the
  // working directory but its own folder.
  bool image_folder_only(int mib) {
    // `tmpdir` stays at root/tmp, which is on another file system once `apps` is mounted. With no
    // cache or home directory to try, only the image's own folder remains.
    inputs.xdg_cache_home.reset();
    inputs.home.reset();
    if (!mount_tmpfs(apps, std::to_string(mib) + "m")) return false;
    // The new tmpfs hides the image written by the constructor, so the old image is written again
    // inside it.
    place_old_image();
    return true;
  }

  // A plain file carries no mode of its own, so the old image's bits are expected. `old_mode` has
  // to be final before this call.
  void plain_release(std::size_t size = 200 * 1024) {
    release = test::random_image(size, 2);
    expected_image = release;
    expected_mode = old_mode;
  }

  // A tar.gz whose image is `entries[index]`.
  void archive_release(const std::vector<TarEntry>& entries, std::size_t index) {
    // Call this before damaging `release`, since it rebuilds the archive. Where a failure is
    // expected the index merely has to be valid, because the expected values are never read.
    release = test::make_tar_gz(entries);
    expected_image = entries.at(index).content;
    // Only the permission bits are expected to survive: an entry with mode 06755 must be installed
    // as 0755, without set-user-ID and set-group-ID.
    expected_mode = entries.at(index).mode & 0777;
    expected_mtime = entries.at(index).mtime;
  }
};

// Different seeds give entries different contents, so that the byte comparison shows which entry
// of an archive was installed.
TarEntry file_entry(std::string path, std::size_t size, unsigned seed, mode_t mode = 0755) {
  return {
      std::move(path), test::random_image(size, seed), mode, kEntryTime, EntryType::Regular, {}};
}

// One row of the table. `arrange` changes a fresh World before the release is offered, and
// `failure` is the whole expected error text unless the world sets `failure_is_prefix`.
struct InstallCase {
  std::string name;
  std::function<void(World&)> arrange;
  std::optional<std::string> failure;  // nothing: the release is installed
};

// The keys get a directory of their own, outside the world's root, which is the tree searched for
// working directories.
class InstallRelease : public UpdateHostTest, public testing::WithParamInterface<InstallCase> {
 protected:
  test::ScratchDir keys;
};

// Arranges the world, offers its release, installs it and then checks the image path against
// either the old or the expected state. The release is offered only after arranging, so a case may
// cut or alter its bytes first.
TEST_P(InstallRelease, LeavesAWholeImage) {
  const InstallCase& c = GetParam();
  World world;
  c.arrange(world);
  if (!world.skip.empty()) GTEST_SKIP() << world.skip;

  test::OfferedReleases releases(keys.path());
  const auto release = releases.offer(server, world.release, world.announce_length);
  const auto updater = releases.updater(world.image, world.inputs, world.max_unpacked);
  std::vector<fs::path> working_dir_parents;
  InstallControls controls;
  // The working directory can be observed only during the installation, as it must be gone
  // afterwards. This hook records where it is at the moment the release is verified.
  controls.on_verified = [&] {
    for (const auto& dir : working_dirs_below(world.root.path())) {
      working_dir_parents.push_back(dir.parent_path());
    }
    // Directory iteration has no fixed order, so a case expecting several parents must list them
    // in sorted order.
    std::sort(working_dir_parents.begin(), working_dir_parents.end());
  };
  const auto result = download_and_install(updater, release, controls);

  if (c.failure) {
    ASSERT_FALSE(result.has_value());
    if (world.failure_is_prefix) {
      EXPECT_TRUE(result.error().text.starts_with(*c.failure)) << result.error().text;
    } else {
      EXPECT_EQ(result.error().text, *c.failure);
    }
    if (world.image_present) {
      EXPECT_EQ(test::read_file(world.image), world.old_image) << "old image damaged";
      EXPECT_EQ(test::mode_of(world.image), world.old_mode);
    } else {
      // symlink_status() does not follow links, so even a dangling symbolic link left at the path
      // would fail this check.
      EXPECT_FALSE(fs::exists(fs::symlink_status(world.image)));
    }
  } else {
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_EQ(test::read_file(world.image), world.expected_image) << "new image not in place";
    EXPECT_EQ(test::mode_of(world.image), world.expected_mode);
    if (world.expected_mtime) {
      // The entry's time is in whole seconds of the system clock while the file system library
      // uses its own clock, so it is converted before comparing. The comparison is exact,
      // including fractions of a second.
      EXPECT_EQ(fs::last_write_time(world.image).time_since_epoch(),
                std::chrono::file_clock::from_sys(
                    std::chrono::system_clock::from_time_t(*world.expected_mtime))
                    .time_since_epoch());
    }
    EXPECT_EQ(working_dir_parents, world.expected_working_dir_parents);
  }
  // Holds for success and failure alike: no outcome may leave a working directory anywhere below
  // the root.
  EXPECT_TRUE(working_dirs_below(world.root.path()).empty()) << "working directory left behind";
  if (world.also_check) world.also_check(world);
}

// Must stay above kCases. Both are initialised at run time, in the order in which they are
// defined, and the table builds its texts from this string.
const std::string kNotAnImage = "the release is not an application image: ";

// A tar.gz made by GNU tar with --sparse: its one entry is a hole of `size`
// bytes, a few hundred bytes of archive in all.
Bytes sparse_archive(const fs::path& folder, const std::string& size) {
  const fs::path file = folder / "KevoMusic.AppImage";
  const fs::path archive = folder / "sparse.tar.gz";
  // truncate extends an empty file without writing data, so even a size of 10G takes hardly any
  // disk space. The commands must run in this order, as tar packs the file made by the first.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"truncate", "-s", size, file.string()},
        std::vector<std::string>{"tar", "--sparse", "-C", folder.string(), "-czf", archive.string(),
                                 "KevoMusic.AppImage"}}) {
    if (test::run_command(argv).exit_status != 0) throw std::runtime_error(argv[0] + " failed");
  }
  Bytes bytes = test::read_file(archive);
  // The folder may also be the one the installation works in, so both helper files are removed
  // before it starts.
  fs::remove(file);
  fs::remove(archive);
  return bytes;
}

// Zeros compress to roughly a thousandth of their size, so the archive stays small while its entry
// is large. The content is no application image, so these cases rely on the size being refused
// first.
TarEntry zeros_entry(std::size_t size) {
  return {"KevoMusic.AppImage", Bytes(size, 0), 0755, kEntryTime, EntryType::Regular, {}};
}

// Each row is independent, since every test arranges its own World. An empty failure means that
// the installation must succeed.
const InstallCase kCases[] = {
    // Signed files that the runtime could not start never replace the image.
    {"SignedTextFileIsRefused",
     [](World& w) { w.release = test::bytes_of("#!/bin/sh\necho not an image\n"); },
     kNotAnImage + "it is not an ELF file"},
    {"ElfWithoutTheImageMarkIsRefused",
     [](World& w) { w.release = test::elf_without_image_mark("payload"); },
     kNotAnImage + "it has no \"AI\\x02\" mark at byte 8"},
    {"MarkedElfWithoutSquashfsIsRefused",
     [](World& w) {
       w.release = test::application_image("payload");
       w.release[64] = 'X';  // the superblock magic right after the ELF header
     },
     kNotAnImage + "no SquashFS image follows its ELF part at byte 64"},
    {"ElfWhoseSectionTableLiesPastTheEndIsRefused",
     [](World& w) {
       // In a little-endian ELF64 file these bytes give an e_shoff of at least 255 and one section
       // header of 64 bytes. The table would thus end at byte 319 or later.
       w.release = test::application_image("payload");
       w.release[0x28] = 0xff;  // e_shoff, far beyond the file
       w.release[0x3a] = 64;    // e_shentsize
       w.release[0x3c] = 1;     // e_shnum
     },
     kNotAnImage + "its ELF header tables point past the end of the file"},
    {"ArchivedTextFileIsRefused",
     [](World& w) {
       w.archive_release({{"KevoMusic.AppImage",
                           test::bytes_of("text\n"),
                           0755,
                           kEntryTime,
                           EntryType::Regular,
                           {}}},
                         0);
     },
     kNotAnImage + "it is not an ELF file"},
    {"ArchivedElfWithoutTheImageMarkIsRefused",
     [](World& w) {
       w.archive_release({{"KevoMusic.AppImage",
                           test::elf_without_image_mark("x"),
                           0755,
                           kEntryTime,
                           EntryType::Regular,
                           {}}},
                         0);
     },
     kNotAnImage + "it has no \"AI\\x02\" mark at byte 8"},
    // Archive bombs: a few hundred bytes that would fill the file system.
    {"SparseArchiveEntryIsRefused",
     [](World& w) { w.release = sparse_archive(w.root / "tmp", "10G"); },
     std::string("the archive entry KevoMusic.AppImage is a sparse file, which cannot be an "
                 "application image")},
    {"GzipBombBeyondTheMaximumIsRefusedBeforeWriting",
     [](World& w) {
       // The entry has 4194304 bytes and the limit is 1048576, so the size stated in the archive
       // is already enough to refuse it.
       w.archive_release({zeros_entry(4 << 20)}, 0);
       w.max_unpacked = 1 << 20;
     },
     std::string("the archive entry KevoMusic.AppImage is larger than the limit of 1048576 bytes")},
    {"ArchiveLargerThanTheFreeSpaceIsRefusedBeforeWriting",
     [](World& w) {
       if (!w.mount_tmpfs(w.root / "small", "4m")) return;
       // The image moves to the 4 MiB tmpfs and is written there anew. `tmpdir` points to the same
       // mount, so that it is chosen as the place to work in. The 12 MiB entry is below the 512
       // MiB limit, so only the free space can stop it.
       w.image = w.root / "small/KevoMusic.AppImage";
       w.place_old_image();
       w.inputs.tmpdir = (w.root / "small").string();
       w.archive_release({zeros_entry(12 << 20)}, 0);
       w.failure_is_prefix = true;
     },
     "not enough free space for the update in " + fs::path("/").string()},

    {"PlainImageKeepsOldPermissionBits", [](World& w) { w.plain_release(); }, std::nullopt},
    {"PlainImageWithoutExecuteBitsStaysSo",
     [](World& w) {
       w.old_mode = 0640;
       w.place_old_image();
       w.plain_release();
     },
     std::nullopt},
    {"ArchiveInstallsItsSecondEntry",
     [](World& w) {
       // The old mode differs from the entry's 0755, so the check shows that an archive brings its
       // own permission bits.
       w.old_mode = 0700;
       w.place_old_image();
       // The README is passed over and the third entry would match too, so this also pins down
       // that the first match wins.
       w.archive_release({file_entry("README.md", 300, 3, 0644),
                          file_entry("kevo/KevoMusic_1.56.0_amd64.AppImage", 300 * 1024, 4),
                          file_entry("Other.AppImage", 1000, 5)},
                         1);
     },
     std::nullopt},
    {"ArchiveModeBitsCappedAt0777",
     [](World& w) { w.archive_release({file_entry("KevoMusic.AppImage", 5000, 6, 06755)}, 0); },
     std::nullopt},
    {"ArchiveModeBitsReplaceOldOnes",
     [](World& w) { w.archive_release({file_entry("KevoMusic.AppImage", 5000, 6, 0500)}, 0); },
     std::nullopt},
    // A directory, symbolic link or hard link named like an image has no
    // data of its own; taking one would install an empty or foreign file.
    {"ArchiveSkipsEntriesThatAreNotFiles",
     [](World& w) {
       // Only the entry at index 4 is a regular file. The three before it have the right extension
       // but the wrong type.
       w.archive_release(
           {file_entry("README.md", 300, 3, 0644),
            {"dist.AppImage", {}, 0755, kEntryTime, EntryType::Directory, {}},
            {"link.AppImage", {}, 0777, kEntryTime, EntryType::Symlink, "/etc/passwd"},
            {"hard.AppImage", {}, 0755, kEntryTime, EntryType::Hardlink, "README.md"},
            file_entry("KevoMusic.AppImage", 4000, 7)},
           4);
     },
     std::nullopt},
    // Unpacking below the working directory by the entry's own path would
    // write root/escaped here.
    {"ArchivePathsAreNeverDestinations",
     [](World& w) {
       w.archive_release({file_entry("../../escaped/KevoMusic.AppImage", 4000, 8)}, 0);
       w.also_check = [](World& w) { EXPECT_FALSE(fs::exists(w.root / "escaped")); };
     },
     std::nullopt},
    {"ArchiveWithLowerCaseExtensionRestores",
     [](World& w) { w.archive_release({file_entry("x.appimage", 4000, 9)}, 0); },
     std::string(kNotFound)},
    {"ArchiveExtensionMustBeExact",
     [](World& w) {
       // None of these has .AppImage as the extension of its last path component: it is followed
       // by another extension, lacks the dot, stands alone as the whole name, or belongs to a
       // folder.
       w.archive_release(
           {file_entry("KevoMusic.AppImage.zsync", 100, 9),
            file_entry("KevoMusic.AppImage.tar", 100, 9), file_entry("KevoMusic-AppImage", 100, 9),
            file_entry("AppImage", 100, 9), file_entry("KevoMusic.AppImage/readme", 100, 9)},
           0);
     },
     std::string(kNotFound)},
    {"DamagedGzipStreamRestores",
     [](World& w) {
       // The three bytes are the start of a valid gzip header, so the release is taken for an
       // archive. The random bytes after them do not decode, and the failure is reported as a
       // missing binary.
       w.release = {0x1F, 0x8B, 0x08};
       const Bytes junk = test::random_bytes(5000, 10);
       w.release.insert(w.release.end(), junk.begin(), junk.end());
     },
     std::string(kNotFound)},
    {"TruncatedArchiveRestores",
     [](World& w) {
       w.archive_release({file_entry("KevoMusic.AppImage", 512 * 1024, 11)}, 0);
       // Cutting to three fifths leaves the entry's header readable, while its random, barely
       // compressible content ends too early. The failure therefore comes while the image is being
       // unpacked, not while it is being looked for.
       w.release.resize(w.release.size() * 3 / 5);
     },
     std::string("truncated gzip input")},
    {"TmpdirOnAnotherFileSystemFallsBackToCache",
     [](World& w) {
       if (!w.mount_tmpfs(w.root / "tmpfs")) return;
       w.inputs.tmpdir = (w.root / "tmpfs").string();
       w.plain_release();
       w.expected_working_dir_parents = {w.root / "cache"};
     },
     std::nullopt},
    {"CacheFromHomeWhenXdgCacheHomeIsRelative",
     [](World& w) {
       if (!w.mount_tmpfs(w.root / "tmpfs")) return;
       w.inputs.tmpdir = (w.root / "tmpfs").string();
       // A relative XDG_CACHE_HOME counts as unset, so the search goes on to .cache in the home
       // directory.
       w.inputs.xdg_cache_home = "relative/cache";
       w.plain_release();
       w.expected_working_dir_parents = {w.root / "home/.cache"};
     },
     std::nullopt},
    {"TmpdirAndCacheElsewhereFallBackToImageFolder",
     [](World& w) {
       if (!w.mount_tmpfs(w.root / "tmpfs") || !w.mount_tmpfs(w.root / "home2")) return;
       // Created only after mounting, because the tmpfs would hide a directory made before it.
       fs::create_directories(w.root / "home2/.cache");
       w.inputs = {(w.root / "tmpfs").string(), std::nullopt, (w.root / "home2").string()};
       w.plain_release();
       w.expected_working_dir_parents = {w.apps};
     },
     std::nullopt},
    {"NoCacheDirDeterminedFallsBackToImageFolder",
     [](World& w) {
       if (!w.mount_tmpfs(w.root / "tmpfs")) return;
       w.inputs = {(w.root / "tmpfs").string(), std::nullopt, std::nullopt};
       w.plain_release();
       w.expected_working_dir_parents = {w.apps};
     },
     std::nullopt},
    {"MissingCacheDirStopsTheSearch",
     [](World& w) {
       if (!w.mount_tmpfs(w.root / "tmpfs")) return;
       w.inputs.tmpdir = (w.root / "tmpfs").string();
       // A cache directory that is named but missing ends the search with an error, although the
       // image's own folder would have served. With no cache directory determined at all, the
       // search does go on to that folder.
       w.inputs.xdg_cache_home = (w.root / "missing").string();
       w.plain_release();
     },
     std::string("No such file or directory (os error 2)")},
    // An image that is itself a mount point shares its device with none of
    // the candidates.
    {"NoCandidateOnTheImageMount",
     [](World& w) {
       if (!w.mount_tmpfs(w.root / "elsewhere")) return;
       // The same bytes and mode as the old image, so that the check for an untouched image also
       // holds through the bind mount.
       test::write_file(w.root / "elsewhere/KevoMusic.AppImage", w.old_image, w.old_mode);
       auto bind = test::ScopedMount::bind(w.root / "elsewhere/KevoMusic.AppImage", w.image);
       if (!bind) {
         w.skip = "cannot bind-mount";
         return;
       }
       w.mounts.push_back(std::move(*bind));
       w.plain_release();
     },
     std::string(kNoMount)},
    // Same device, another mount: rename(2) across them fails with EXDEV, so
    // only the image's own folder will do.
    {"BindMountedImageFolderUsesItsOwnMount",
     [](World& w) {
       fs::create_directories(w.root / "apps-bind");
       auto bind = test::ScopedMount::bind(w.apps, w.root / "apps-bind");
       if (!bind) {
         w.skip = "cannot bind-mount";
         return;
       }
       w.mounts.push_back(std::move(*bind));
       // The old image is already visible here through the bind mount, so it need not be written
       // again.
       w.image = w.root / "apps-bind/KevoMusic.AppImage";
       w.plain_release();
       // One directory, seen through both mounts.
       w.expected_working_dir_parents = {w.apps, w.root / "apps-bind"};
     },
     std::nullopt},
    {"MissingImageStops",
     [](World& w) {
       fs::remove(w.image);
       w.image_present = false;
       w.plain_release();
     },
     std::string("No such file or directory (os error 2)")},
    {"AnnouncedReleaseLargerThanTheFreeSpaceIsRefusedBeforeWriting",
     [](World& w) {
       if (!w.image_folder_only(1)) return;
       // 2 MiB do not fit on the 1 MiB tmpfs, and since the length is announced this is known
       // before the download starts.
       w.plain_release(2 * 1024 * 1024);
       w.failure_is_prefix = true;
     },
     "not enough free space for the update in " + fs::path("/").string()},
    {"FullFileSystemKeepsOldImage",
     [](World& w) {
       if (!w.image_folder_only(1)) return;
       w.plain_release(2 * 1024 * 1024);
       // Without an announced length the free space cannot be compared beforehand, so the download
       // runs until a write fails with ENOSPC.
       w.announce_length = false;
     },
     std::string("No space left on device (os error 28)")},
    {"FullFileSystemKeepsOldImageForArchive",
     [](World& w) {
       if (!w.image_folder_only(1)) return;
       // Random content hardly shrinks, so even the compressed archive is larger than the 1 MiB
       // file system.
       w.archive_release({file_entry("KevoMusic.AppImage", 2 * 1024 * 1024, 12)}, 0);
       w.announce_length = false;
     },
     std::string("No space left on device (os error 28)")},
    {"ReadOnlyImageFolderKeepsOldImage",
     [](World& w) {
       if (!w.image_folder_only(8)) return;
       // The remount has to come after image_folder_only(), which still writes the old image into
       // the folder.
       if (!w.mounts.back().remount_read_only()) w.skip = "cannot remount read-only";
       w.plain_release();
     },
     std::string("Read-only file system (os error 30)")},
    // Neither linked nor moved: the old image stays where it is.
    {"ImmutableImageStaysInPlace",
     [](World& w) {
       if (!set_immutable(w.image, true)) {
         w.skip = "file system without the immutable attribute";
         return;
       }
       // Registered only once the flag is really set, so that the destructor clears it again.
       w.immutable.push_back(w.image);
       w.plain_release();
     },
     std::string("Operation not permitted (os error 1)")},
    {"SymlinkedImageReplacesTheFileItNames",
     [](World& w) {
       // Copied before `image` is redirected to the link, and captured by value because the check
       // runs after this function has returned.
       const fs::path target = w.image;
       w.image = w.root / "KevoMusic.AppImage";
       fs::create_symlink(target, w.image);
       w.plain_release();
       w.also_check = [target](World& w) {
         EXPECT_TRUE(fs::is_symlink(w.image));
         EXPECT_EQ(test::read_file(target), w.expected_image);
       };
     },
     std::nullopt},
};

// The case names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, InstallRelease, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::update
