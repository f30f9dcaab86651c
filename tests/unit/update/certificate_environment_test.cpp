/*
 * Checks how SSL_CERT_FILE and SSL_CERT_DIR are pointed at the system's certificate store when
 * they are absent. certificate_defaults makes the choice and asks about variables and paths
 * through callbacks, so its table gives the same result on any machine. environment_with builds a
 * new block from an old one plus the chosen settings. ensure_certificate_environment works on the
 * real process environment, so its tests first set or unset both variables and skip where they
 * need a Debian store that is not there.
 */
#include "update/certificate_environment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "scoped_environment.h"

namespace kevo::update {
namespace {

using Settings = std::vector<EnvironmentSetting>;

// Only the names of present variables are given, because a variable's value plays no part in the
// choice. Files and directories are separate sets, so a row can put a folder where a bundle is
// expected.
struct DefaultsCase {
  const char* name;
  std::set<std::string> present_variables;
  std::set<std::string> existing_files;
  std::set<std::string> existing_directories;
  Settings expected;
};

class CertificateDefaults : public testing::TestWithParam<DefaultsCase> {};

TEST_P(CertificateDefaults, AddOnlyAbsentVariablesAndOnlyStoresThatExist) {
  const DefaultsCase& c = GetParam();
  const auto present = [&](std::string_view name) {
    return c.present_variables.contains(std::string(name));
  };
  const auto exists = [&](const std::string& path, PathKind kind) {
    // The lookup respects the kind asked for: a path listed only as a directory is not found as a
    // file.
    return (kind == PathKind::File ? c.existing_files : c.existing_directories).contains(path);
  };
  EXPECT_EQ(certificate_defaults(present, exists), c.expected);
}

const std::string kDebianFile = "/etc/ssl/certs/ca-certificates.crt";
const std::string kDebianDir = "/etc/ssl/certs";

// The file and the directory are looked up independently, so a row with a bundle but no folder
// expects SSL_CERT_FILE alone. The settings are compared as a vector, so their order, file before
// directory, counts too.
INSTANTIATE_TEST_SUITE_P(
    Table, CertificateDefaults,
    testing::Values(DefaultsCase{"debian_store_for_both",
                                 {},
                                 {kDebianFile},
                                 {kDebianDir},
                                 {{"SSL_CERT_FILE", kDebianFile}, {"SSL_CERT_DIR", kDebianDir}}},
                    DefaultsCase{"set_variables_are_kept",
                                 {"SSL_CERT_FILE", "SSL_CERT_DIR"},
                                 {kDebianFile},
                                 {kDebianDir},
                                 {}},
                    DefaultsCase{"only_the_absent_one",
                                 {"SSL_CERT_FILE"},
                                 {kDebianFile},
                                 {kDebianDir},
                                 {{"SSL_CERT_DIR", kDebianDir}}},
                    // A store path that does not exist would make the client refuse every host.
                    DefaultsCase{"no_store_no_variable", {}, {}, {}, {}},
                    DefaultsCase{"another_distributions_bundle",
                                 {},
                                 {"/etc/pki/tls/certs/ca-bundle.crt"},
                                 {"/etc/pki/tls/certs"},
                                 {{"SSL_CERT_FILE", "/etc/pki/tls/certs/ca-bundle.crt"},
                                  {"SSL_CERT_DIR", "/etc/pki/tls/certs"}}},
                    DefaultsCase{"debian_first_when_several_exist",
                                 {},
                                 {"/etc/ssl/cert.pem", kDebianFile},
                                 {},
                                 {{"SSL_CERT_FILE", kDebianFile}}},
                    // The bundle's path names a folder here, so it is no bundle.
                    DefaultsCase{"a_folder_is_no_bundle",
                                 {},
                                 {"/etc/ssl/cert.pem"},
                                 {kDebianFile},
                                 {{"SSL_CERT_FILE", "/etc/ssl/cert.pem"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// stat follows symbolic links, so a link to a bundle counts as a regular file. A path that cannot
// be read counts as missing.
bool exists_as(const std::string& path, mode_t type) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == type;
}

// Copies the strings of a block that ends with a null pointer; a null block gives an empty list.
std::vector<std::string> entries(char* const* block) {
  std::vector<std::string> out;
  while (block && *block) out.emplace_back(*block++);
  return out;
}

TEST(CertificateEnvironment, NewBlockKeepsTheOldOneWhole) {
  // The block holds pointers into these strings, so they must outlive each use of it.
  std::string home = "HOME=/home/u", lang = "LANG=C";
  char* old_block[] = {home.data(), lang.data(), nullptr};
  char** block = environment_with(old_block, {{"SSL_CERT_FILE", "/a"}, {"SSL_CERT_DIR", "/b"}});
  EXPECT_EQ(entries(block), (std::vector<std::string>{"HOME=/home/u", "LANG=C", "SSL_CERT_FILE=/a",
                                                      "SSL_CERT_DIR=/b"}));
  // A thread still walking the old block reads exactly what it read before.
  EXPECT_EQ(entries(old_block), (std::vector<std::string>{"HOME=/home/u", "LANG=C"}));
  EXPECT_NE(block, old_block);
  // A null old block counts as an empty one, and an empty value is still written out as "A=".
  EXPECT_EQ(entries(environment_with(nullptr, {{"A", ""}})), std::vector<std::string>{"A="});
}

TEST(CertificateEnvironment, OldBlockStaysReadableAfterTheDefaultsAreAdded) {
  if (!exists_as(kDebianFile, S_IFREG))
    GTEST_SKIP() << "this machine has no Debian certificate store";
  test::ScopedEnvironment env;
  env.unset("SSL_CERT_FILE");
  env.unset("SSL_CERT_DIR");
  // Now the block is the C library's own, the one a setenv reallocates.
  env.set("KEVO_TEST_FILLER", "x");
  // The array's address is kept on purpose and read again after the call. Had the block been grown
  // with setenv, the C library could have moved it and this pointer would dangle.
  char** before = environ;
  const auto seen_before = entries(before);
  ensure_certificate_environment();
  // The variables were unset and the bundle exists, so there is a setting to add and environ must
  // now point to another block.
  EXPECT_NE(environ, before);
  EXPECT_EQ(entries(before), seen_before);
}

TEST(CertificateEnvironment, PointsAbsentVariablesAtTheSystemStore) {
  // Both the file and the folder are needed, since each variable gets a default only if its own
  // path exists.
  if (!exists_as(kDebianFile, S_IFREG) || !exists_as(kDebianDir, S_IFDIR)) {
    GTEST_SKIP() << "this machine has no Debian certificate store";
  }
  test::ScopedEnvironment env;
  env.unset("SSL_CERT_FILE");
  env.unset("SSL_CERT_DIR");
  ensure_certificate_environment();
  EXPECT_EQ(test::ScopedEnvironment::value("SSL_CERT_FILE"), kDebianFile);
  EXPECT_EQ(test::ScopedEnvironment::value("SSL_CERT_DIR"), kDebianDir);
}

// An empty value still counts as set, so SSL_CERT_DIR stays empty. With both variables present the
// result does not depend on the machine's stores, so nothing has to be skipped.
TEST(CertificateEnvironment, LeavesSetAndEmptyVariablesAlone) {
  test::ScopedEnvironment env;
  env.set("SSL_CERT_FILE", "/somewhere/ca.pem");
  env.set("SSL_CERT_DIR", "");
  ensure_certificate_environment();
  EXPECT_EQ(test::ScopedEnvironment::value("SSL_CERT_FILE"), "/somewhere/ca.pem");
  EXPECT_EQ(test::ScopedEnvironment::value("SSL_CERT_DIR"), "");
}

}  // namespace
}  // namespace kevo::update
