/*
 * Fetches art with download_art from a local test server and checks either the bytes and type that
 * arrive or the start of the refusal's text. Each table row prepares the route "/a" through its
 * arrange callback, and the single test body then fetches that route with a bound of 16 bytes.
 * Afterwards the server's request count tells a refusal made before any contact from one caused by
 * the answer.
 */
#include "player/art_download.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "https_host_test.h"

namespace kevo::player {
namespace {

struct FetchCase {
  std::string name;
  // Sets up the route "/a" on the server it is given.
  std::function<void(test::HttpsServer&)> arrange;
  bool plain_server = false;  // the art on a plain http server
  net::Schemes schemes = net::Schemes::HttpsOnly;
  std::optional<std::string> bytes = {};  // what arrives; nothing: refused
  // Compared as a prefix, so what the message adds after it, such as an address, is left open.
  std::string failure = {};               // the start of the refusal's text
  bool requested = true;                  // whether the server saw a request

  // googletest finds this by argument-dependent lookup and prints the row's name instead of the
  // raw bytes of the struct.
  friend void PrintTo(const FetchCase& c, std::ostream* os) { *os << c.name; }
};

test::Response image(std::string body, std::string type = "image/png") {
  return test::Response(200, std::move(body), {{"Content-Type", std::move(type)}});
}

// WithParamInterface rather than TestWithParam, because the server fixture is already a
// testing::Test and a second one would make the base ambiguous.
class ArtDownload : public net::HttpsHostTest, public testing::WithParamInterface<FetchCase> {};

TEST_P(ArtDownload, TakesOnlyABoundedImage) {
  const FetchCase& c = GetParam();
  test::HttpsServer plain;
  test::HttpsServer& host = c.plain_server ? plain : server;
  c.arrange(host);
  ArtFetchLimits limits;
  // Small enough for exact edge rows: a body of 17 bytes is one too many, and 64 bytes sent in
  // chunks of 8 announce no total, so they can be caught only by counting.
  limits.max_bytes = 16;
  const auto fetched =
      download_art(ArtSource{ArtOrigin::Download, host.url("/a"), c.schemes}, limits);
  if (c.bytes) {
    // ASSERT, because the next lines dereference the result.
    ASSERT_TRUE(fetched) << fetched.error().text;
    EXPECT_EQ(fetched->bytes, *c.bytes);
    // This holds for the row that serves "Image/PNG; charset=binary" too, so the type must come
    // back in lower case and without parameters.
    EXPECT_EQ(fetched->mime, "image/png");
  } else {
    ASSERT_FALSE(fetched);
    EXPECT_TRUE(fetched.error().text.starts_with(c.failure)) << fetched.error().text;
  }
  EXPECT_EQ(host.count("/a") > 0, c.requested);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArtDownload,
    testing::Values(
        FetchCase{.name = "PngArrives",
                  .arrange = [](test::HttpsServer& s) { s.route("/a", image("png")); },
                  .bytes = "png"},
        FetchCase{.name = "TypeParametersAndCaseAreIgnored",
                  .arrange =
                      [](test::HttpsServer& s) {
                        s.route("/a", image("png", "Image/PNG; charset=binary"));
                      },
                  .bytes = "png"},
        FetchCase{.name = "MissingArtIsRefused",
                  .arrange =
                      [](test::HttpsServer& s) {
                        // The type is a good one, so only the status can be the reason for the
                        // refusal.
                        s.route("/a", test::Response(404, "gone", {{"Content-Type", "image/png"}}));
                      },
                  .failure = "the server answered 404"},
        FetchCase{.name = "APageIsNoImage",
                  .arrange = [](test::HttpsServer& s) { s.route("/a", image("<p>", "text/html")); },
                  .failure = "not an image type: text/html"},
        FetchCase{.name = "EmptyImageIsRefused",
                  .arrange = [](test::HttpsServer& s) { s.route("/a", image("")); },
                  .failure = "the image is empty"},
        FetchCase{
            .name = "ImageOverTheBoundIsRefused",
            .arrange = [](test::HttpsServer& s) { s.route("/a", image(std::string(17, 'x'))); },
            .failure = "response body is larger than the limit of 16 bytes"},
        FetchCase{
            .name = "ChunkedImageOverTheBoundIsRefused",
            .arrange =
                [](test::HttpsServer& s) { s.route("/a", image(std::string(64, 'x')).chunked(8)); },
            .failure = "response body is larger than the limit of 16 bytes"},
        FetchCase{.name = "ThreeRedirectsAreFollowed",
                  .arrange =
                      [](test::HttpsServer& s) {
                        s.redirect_chain("/hop", 3, image("png"));
                        // This redirect counts too: one from /a and two from /hop2 onwards make
                        // three.
                        s.redirect("/a", "/hop2");
                      },
                  .bytes = "png"},
        FetchCase{.name = "FourRedirectsAreTooMany",
                  .arrange =
                      [](test::HttpsServer& s) {
                        s.redirect_chain("/hop", 3, image("png"));
                        // Entering the chain one step higher gives four redirects, one past the
                        // limit.
                        s.redirect("/a", "/hop3");
                      },
                  .failure = "error following redirect"},
        FetchCase{.name = "PlainHttpIsRefusedWhereOnlyHttpsIsAllowed",
                  .arrange = [](test::HttpsServer& s) { s.route("/a", image("png")); },
                  .plain_server = true,
                  .failure = "builder error",
                  .requested = false},
        FetchCase{.name = "PlainHttpArrivesWhereItIsAllowed",
                  .arrange = [](test::HttpsServer& s) { s.route("/a", image("png")); },
                  .plain_server = true,
                  .schemes = net::Schemes::HttpAndHttps,
                  .bytes = "png"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::player
