#include "desktop/instance_name.h"

#include <gtest/gtest.h>

namespace kevo::desktop {
namespace {

struct NameCase {
  const char* identifier;
  const char* bus_name;
  const char* object_path;
};

class SingleInstanceNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(SingleInstanceNames, DeriveNameAndPathFromIdentifier) {
  const NameCase& c = GetParam();
  const std::string bus_name = single_instance_bus_name(c.identifier);
  EXPECT_EQ(bus_name, c.bus_name);
  EXPECT_EQ(single_instance_object_path(bus_name), c.object_path);
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, SingleInstanceNames,
    ::testing::Values(NameCase{"app.kevomusic.desktop", "app.kevomusic.desktop.SingleInstance",
                               "/app/kevomusic/desktop/SingleInstance"},
                      // Hyphens are not allowed in object paths; they become underscores.
                      NameCase{"a.b.c-d", "a.b.c-d.SingleInstance", "/a/b/c_d/SingleInstance"},
                      NameCase{"my-app.kevo-music.desktop",
                               "my-app.kevo-music.desktop.SingleInstance",
                               "/my_app/kevo_music/desktop/SingleInstance"},
                      // A leading dot already becomes the leading slash; no second one is added.
                      NameCase{".a.b", ".a.b.SingleInstance", "/a/b/SingleInstance"}));

}  // namespace
}  // namespace kevo::desktop
