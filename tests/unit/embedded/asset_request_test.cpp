/*
 * Drives answer_asset_request from a request address to a finished response, with the store passed
 * in as a callback so that the tests can record which keys it is asked for. One table runs
 * requests made by a built-in page against the compiled-in store or a small fixture. A separate
 * test pins the full fall-back order with a store that finds nothing, and the last suite repeats
 * requests on behalf of foreign pages, which must be refused before the store is read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "embedded/asset_resolver.h"
#include "embedded/asset_store.h"
#include "frontend_files.h"

namespace kevo::embedded {
namespace {

using testing::frontend_file;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// A small store standing in for the compiled-in one, for answers the real
// store cannot give (an asset found through "/index.html" below a folder, a
// store without an index page).
std::optional<std::vector<std::uint8_t>> fixture_store(std::string_view key) {
  // The transparent comparator std::less<> lets find() take the string_view directly; with the
  // default one a std::string would have to be built for every lookup.
  static const std::map<std::string, std::string, std::less<>> assets{
      {"/docs/index.html", "<!doctype html><p>docs</p>"},
      {"/app.js", "console.log('ready');"},
      {"/logo.svg", "<!doctype html><p>not really a picture</p>"},
  };
  const auto found = assets.find(key);
  if (found == assets.end()) return std::nullopt;
  return bytes_of(found->second);
}

enum class Store { Compiled, Fixture };
// Splash and Index are compared with the page read through frontend_file, Text with the bytes
// written in the row.
enum class Body { Splash, Index, Text };

// Rows are filled by position, so a row that sets first_key but has no text needs a {} in between.
// The order of the fields must not change without the table.
struct RequestCase {
  const char* name;
  Store store;
  std::string uri;
  int status;
  std::string content_type;
  Body body;
  std::string text = {};       // the body when it is Body::Text
  std::string first_key = {};  // when set: the first key the store is asked for
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const RequestCase& c, std::ostream* out) {
  *out << c.name;
}

// Must stay above kRequests: both are set up at run time in the order they are written, and the
// table reads this string.
const std::string kMegabyte(1 << 20, 'a');

// Stops at the first whole number of pieces that reaches the size, so an escape is never cut in
// half. For the 9-character "%2e%2E%2F" and 1048576 bytes that is 116509 pieces, or 1048581 bytes.
// The piece must not be empty, or the loop would never end.
std::string repeated(std::string_view piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

// A hit may come from any step of the search. "splash" misses as "/splash" and is found as
// "/splash.html"; "docs" is found at the third step, as "/docs/index.html". Since the compiled
// store has an index page, its unknown paths still answer 200, and only the fixture, which has
// none, can show the 500 and its message.
const RequestCase kRequests[] = {
    // The scheme's own edge cases.
    {"root_without_slash", Store::Compiled, "kevo://localhost", 200, "text/html", Body::Index},
    {"root_with_slash", Store::Compiled, "kevo://localhost/", 200, "text/html", Body::Index},
    {"query_and_fragment_ignored", Store::Compiled, "kevo://localhost/splash.html?x=1#y", 200,
     "text/html", Body::Splash},
    {"fragment_holding_a_question_mark", Store::Compiled, "kevo://localhost/splash.html#a?b", 200,
     "text/html", Body::Splash},
    {"html_fallback", Store::Compiled, "kevo://localhost/splash", 200, "text/html", Body::Splash},
    {"one_trailing_slash_dropped", Store::Compiled, "kevo://localhost/splash.html/", 200,
     "text/html", Body::Splash},
    {"unknown_css_gets_index_sniffed_as_html", Store::Compiled, "kevo://localhost/style.css", 200,
     "text/html", Body::Index},
    {"percent_decoded", Store::Compiled, "kevo://localhost/%73plash.html", 200, "text/html",
     Body::Splash},
    {"other_host_gets_index",
     Store::Compiled,
     "kevo://elsewhere/splash.html",
     200,
     "text/html",
     Body::Index,
     {},
     "/index.html"},
    {"other_scheme_gets_index",
     Store::Compiled,
     "https://localhost/splash.html",
     200,
     "text/html",
     Body::Index,
     {},
     "/index.html"},
    {"doubled_leading_slash", Store::Compiled, "kevo://localhost//splash.html", 200, "text/html",
     Body::Splash},
    {"folder_index_fallback", Store::Fixture, "kevo://localhost/docs", 200, "text/html", Body::Text,
     "<!doctype html><p>docs</p>"},
    {"script_typed_by_extension", Store::Fixture, "kevo://localhost/app.js", 200, "text/javascript",
     Body::Text, "console.log('ready');"},
    {"svg_never_sniffed", Store::Fixture, "kevo://localhost/logo.svg", 200, "image/svg+xml",
     Body::Text, "<!doctype html><p>not really a picture</p>"},
    {"nothing_matches", Store::Fixture, "kevo://localhost/x", 500, "text/plain", Body::Text,
     "asset not found: x"},
    {"nothing_matches_at_root", Store::Fixture, "kevo://localhost/", 500, "text/plain", Body::Text,
     "asset not found: index.html"},
    {"error_names_the_decoded_path", Store::Fixture, "kevo://localhost/%D0%BF%zz?q", 500,
     "text/plain", Body::Text, "asset not found: \xD0\xBF%zz"},

    // Hostile paths: each is answered from the store alone, with the index page.
    {"decoded_only_once",
     Store::Compiled,
     "kevo://localhost/%2573plash.html",
     200,
     "text/html",
     Body::Index,
     {},
     "/%73plash.html"},
    {"invalid_escape_kept",
     Store::Compiled,
     "kevo://localhost/%zz",
     200,
     "text/html",
     Body::Index,
     {},
     "/%zz"},
    {"lone_percent_kept",
     Store::Compiled,
     "kevo://localhost/%",
     200,
     "text/html",
     Body::Index,
     {},
     "/%"},
    {"escape_cut_short",
     Store::Compiled,
     "kevo://localhost/splash.html%2",
     200,
     "text/html",
     Body::Index,
     {},
     "/splash.html%2"},
    {"nul_byte",
     Store::Compiled,
     "kevo://localhost/%00",
     200,
     "text/html",
     Body::Index,
     {},
     std::string("/\0", 2)},
    {"nul_after_a_real_key",
     Store::Compiled,
     "kevo://localhost/splash.html%00",
     200,
     "text/html",
     Body::Index,
     {},
     std::string("/splash.html\0", 13)},
    {"overlong_utf8_slash",
     Store::Compiled,
     "kevo://localhost/%C0%AF",
     200,
     "text/html",
     Body::Index,
     {},
     "/\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"encoded_parent_folders",
     Store::Compiled,
     "kevo://localhost/..%2F..%2Fetc%2Fpasswd",
     200,
     "text/html",
     Body::Index,
     {},
     "/../../etc/passwd"},
    {"plain_parent_folders",
     Store::Compiled,
     "kevo://localhost/../../etc/passwd",
     200,
     "text/html",
     Body::Index,
     {},
     "/../../etc/passwd"},
    {"megabyte_path",
     Store::Compiled,
     "kevo://localhost/" + kMegabyte,
     200,
     "text/html",
     Body::Index,
     {},
     "/" + kMegabyte},
    {"megabyte_of_escapes", Store::Compiled, "kevo://localhost/" + repeated("%2e%2E%2F", 1 << 20),
     200, "text/html", Body::Index},
};

class AssetRequest : public ::testing::TestWithParam<RequestCase> {};

// The body alone cannot tell a correctly decoded path from a wrongly decoded one, as both end at
// the index page. The recorded keys show what the path was turned into.
TEST_P(AssetRequest, IsAnsweredFromTheStoreAlone) {
  const RequestCase& c = GetParam();
  std::vector<std::string> asked;
  const AssetLookup store =
      c.store == Store::Compiled ? AssetLookup(lookup_asset) : AssetLookup(fixture_store);
  // Notes the key, then passes the call on unchanged. The key is copied into a std::string because
  // a view need not outlive the call.
  const AssetLookup recording = [&](std::string_view key) {
    asked.emplace_back(key);
    return store(key);
  };

  // The second argument is the address of the page making the request, here one of the built-in
  // pages, so no row is refused.
  const AssetResponse response =
      answer_asset_request(c.uri, "kevo://localhost/splash.html", recording);

  EXPECT_EQ(response.status, c.status);
  EXPECT_EQ(response.content_type, c.content_type);
  // Expected for the 500 rows as well, so a built-in page can read the error text.
  EXPECT_EQ(response.allow_origin, "kevo://localhost");
  switch (c.body) {
    case Body::Splash:
      EXPECT_EQ(response.body, frontend_file("splash.html"));
      break;
    case Body::Index:
      EXPECT_EQ(response.body, frontend_file("index.html"));
      break;
    case Body::Text:
      EXPECT_EQ(response.body, bytes_of(c.text));
      break;
  }
  // A path, its ".html" and "/index.html" forms and the index page: nothing
  // else is ever asked for, and nothing but the store is asked.
  ASSERT_FALSE(asked.empty());
  // An upper bound, not an exact count, because the search ends at the first hit: "/splash.html"
  // takes one lookup, an unknown path up to four.
  EXPECT_LE(asked.size(), 4u);
  // The assertion above has already left the test if nothing was asked, so front() is valid.
  // Comparing std::string values also covers embedded NULs, as in the 13-byte "/splash.html" key
  // with a NUL at its end.
  if (!c.first_key.empty()) {
    EXPECT_EQ(asked.front(), c.first_key);
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, AssetRequest, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

// Shares its suite name with the table above without a clash, since the table's tests are
// registered under the "Requests/" prefix. The requesting page carries a query here and must still
// count as built in.
TEST(AssetRequest, FallsBackInOrderThenFailsWithThePath) {
  std::vector<std::string> asked;
  const AssetResponse response =
      answer_asset_request("kevo://localhost/a/b/", "kevo://localhost/offline.html?reason=network",
                           [&](std::string_view key) {
                             asked.emplace_back(key);
                             return std::optional<std::vector<std::uint8_t>>{};
                           });

  // The trailing slash is gone before the first lookup, so "/a/b/" is tried as "/a/b" and the
  // later forms hold no double slash. The error text names the same path without its leading
  // slash.
  EXPECT_THAT(asked, ::testing::ElementsAre("/a/b", "/a/b.html", "/a/b/index.html", "/index.html"));
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.content_type, "text/plain");
  EXPECT_EQ(response.allow_origin, "kevo://localhost");
  EXPECT_EQ(response.body, bytes_of("asset not found: a/b"));
}

struct Initiator {
  const char* name;
  std::string url;
};

// The parameter is the requesting page's address; the requested addresses are looped over inside
// the test.
class ForeignInitiator : public ::testing::TestWithParam<Initiator> {};

// Every built-in address, fall-backs and failures included, is closed to a
// page that is not one of ours: no body, no CORS grant, and the store is
// never read.
TEST_P(ForeignInitiator, IsRefusedWithNothingToRead) {
  // The checks below are EXPECTs that print the address, so one failure does not hide the results
  // for the rest.
  for (const char* uri : {"kevo://localhost/splash.html", "kevo://localhost/", "kevo://localhost",
                          "kevo://localhost/offline.html?reason=network", "kevo://localhost/x/y",
                          "kevo://elsewhere/index.html"}) {
    // Declared inside the loop so that each address starts with a clean flag.
    bool asked = false;
    // The callback reads the real store, so a page served by mistake would show up in the body
    // check too.
    const AssetResponse response =
        answer_asset_request(uri, GetParam().url, [&](std::string_view key) {
          asked = true;
          return lookup_asset(key);
        });
    EXPECT_EQ(response.status, 403) << uri;
    EXPECT_TRUE(response.body.empty()) << uri;
    EXPECT_TRUE(response.allow_origin.empty()) << uri;
    EXPECT_FALSE(asked) << uri;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ForeignInitiator,
    ::testing::Values(Initiator{"remote_frontend", "http://127.0.0.1:8123/player"},
                      Initiator{"https_origin", "https://kevomusic.example"},
                      Initiator{"opaque_origin", "null"},
                      Initiator{"data_url", "data:text/html,<p>x</p>"},
                      Initiator{"file_url", "file:///tmp/x.html"},
                      Initiator{"scheme_prefix_lookalike", "kevox://localhost/"},
                      Initiator{"scheme_in_the_path", "http://evil.example/kevo://localhost/"},
                      Initiator{"none", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::embedded
