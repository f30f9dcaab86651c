/*
 * Runs http_get_streaming against local HTTPS and plain HTTP servers, and checks both what the
 * caller gets back and what the servers saw. Most tests go through fetch, which joins the streamed
 * pieces into one body; tests about the handlers themselves call the client directly. Transport
 * failures come back as an error value with a kind and a text, while an HTTP error status still
 * counts as a response. The fixtures start from an environment without proxy variables and with
 * the test CA trusted, so a test that needs other settings changes them before its request.
 * Redirect limits, certificate stores and proxy rules are tables of cases, each run by one
 * parameterised test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "https_host_test.h"
#include "net/http_client.h"

namespace kevo::net {
namespace {

// Sets a fixed user agent, so a test about its absence has to build a plain RequestOptions
// instead.
RequestOptions options_with(Headers headers = {}) {
  RequestOptions options;
  options.settings.headers = std::move(headers);
  options.user_agent = "kevo-test/1";
  return options;
}

struct Fetched {
  ResponseHead head;
  std::string body;
};

// The whole body of a GET, as the callers collect it piece by piece.
HttpResult<Fetched> fetch(const std::string& url, const RequestOptions& options) {
  // Lives outside the call because the body handler appends to it while the request runs, and it
  // is read only after the call has returned.
  std::string body;
  auto head = http_get_streaming(
      url, options, [](const ResponseHead&) { return BodyWanted::yes; }, append_to(body));
  // Bytes that arrived before a failure are dropped with the local body, so tests using this
  // helper see either a whole answer or an error.
  if (!head) return std::unexpected(head.error());
  return Fetched{std::move(*head), std::move(body)};
}

class HttpClientTest : public HttpsHostTest {
 protected:
  // Addresses on the fixture's HTTPS server only; tests that start a second server must ask that
  // one for its own url.
  std::string at(std::string_view path) const { return server.url(path); }
};

TEST_F(HttpClientTest, SendsAGetWithTheGivenHeadersAndUserAgent) {
  server.route("/m", test::Response(200, "{}"));
  const auto response =
      fetch(at("/m"), options_with({{"Accept", "application/json"}, {"X-Extra", "yes"}}));
  ASSERT_TRUE(response.has_value()) << response.error().text() << " " << response.error().detail;
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->body, "{}");
  // Without a redirect the head reports the address that was asked for.
  EXPECT_EQ(response->head.url, server.url("/m"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("X-Extra"), "yes");
  EXPECT_EQ(requests[0].header("User-Agent"), "kevo-test/1");
}

TEST_F(HttpClientTest, SendsNoUserAgentWhenNoneIsGiven) {
  server.route("/m", test::Response(200, "{}"));
  // Default options rather than options_with, which would fill in a user agent.
  RequestOptions options;
  ASSERT_TRUE(fetch(at("/m"), options).has_value());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // nullopt means the header was not sent at all, which differs from one sent with an empty value.
  EXPECT_EQ(requests[0].header("User-Agent"), std::nullopt);
}

TEST_F(HttpClientTest, ReturnsStatusAndHeadersOfTheFinalResponse) {
  server.redirect("/old", "/new", 301);
  server.route("/new", test::Response(503, "busy", {{"X-Final", "1"}}));
  const auto response = fetch(at("/old"), options_with());
  ASSERT_TRUE(response.has_value()) << response.error().text();
  // A 503 is a successful fetch as far as the client is concerned; judging the status is left to
  // the caller.
  EXPECT_EQ(response->head.status, 503);
  // Asked for in lower case although the server sent X-Final, so the lookup must ignore case.
  EXPECT_EQ(response->head.header("x-final"), "1");
  // Location belonged to the 301. Finding it here would mean headers of an earlier response had
  // leaked into the final head.
  EXPECT_EQ(response->head.header("Location"), std::nullopt);
  EXPECT_EQ(response->head.url, server.url("/new"));
  EXPECT_EQ(response->body, "busy");
}

// The redirect limit: the default, and a caller's own (the cover art's).
struct RedirectCase {
  std::string name;
  std::optional<long> limit;  // none: the default
  int allowed;                // this many hops arrive, one more does not

  friend void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds only the parameter, since HttpClientTest already brings in
// testing::Test; TestWithParam would add a second Test base.
class HttpClientRedirects : public HttpClientTest,
                            public testing::WithParamInterface<RedirectCase> {};

TEST_P(HttpClientRedirects, FollowsUpToTheLimitButNotOneMore) {
  const RedirectCase& c = GetParam();
  // Each hop redirects to the next lower number and /hop0 answers. With 3 allowed the chain starts
  // at /hop4: asking for /hop3 takes exactly 3 redirects, asking for /hop4 would take 4.
  server.redirect_chain("/hop", c.allowed + 1, test::Response(200, "end"));
  RequestOptions options = options_with();
  // Left untouched when the case has no limit, so that the client's own default is what gets
  // tested.
  if (c.limit) options.max_redirects = *c.limit;
  const auto within = fetch(at("/hop" + std::to_string(c.allowed)), options);
  ASSERT_TRUE(within.has_value()) << within.error().text();
  EXPECT_EQ(within->body, "end");

  const auto beyond = fetch(at("/hop" + std::to_string(c.allowed + 1)), options);
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error().kind, HttpErrorKind::redirect);
  // The error names the address whose redirect was refused, not the one first asked for. With a
  // limit of 3, /hop4 leads to /hop3, /hop2 and /hop1, and the step to /hop0 is one too many.
  EXPECT_EQ(beyond.error().text(), "error following redirect for url (" + at("/hop1") + ")");
  EXPECT_EQ(server.count("/hop0"), 1u);  // only from the request within the limit
}

INSTANTIATE_TEST_SUITE_P(Table, HttpClientRedirects,
                         testing::Values(RedirectCase{"DefaultIsTen", std::nullopt, 10},
                                         RedirectCase{"OwnLimit", 3, 3}),
                         [](const auto& info) { return info.param.name; });

TEST_F(HttpClientTest, RefusesARedirectFromHttpsToPlainHttp) {
  // Made without a certificate, so it speaks plain HTTP.
  test::HttpsServer plain;
  plain.route("/m", test::Response(200, "{}"));
  server.redirect("/down", plain.url("/m"));
  const auto response = fetch(at("/down"), options_with());
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().kind, HttpErrorKind::redirect);
  // An error alone would not prove enough: the refusal must come before anything is sent to the
  // plain address.
  EXPECT_EQ(plain.count("/m"), 0u);
}

// An https-only caller (the cover art of an https shell) sends nothing over
// plain http.
TEST_F(HttpClientTest, HttpsOnlyRefusesPlainHttpAddresses) {
  test::HttpsServer plain;
  plain.route("/m", test::Response(200, "{}"));
  RequestOptions options = options_with();
  options.schemes = Schemes::HttpsOnly;
  const auto response = fetch(plain.url("/m"), options);
  ASSERT_FALSE(response.has_value());
  // A builder error, because the scheme is turned down while the request is being set up.
  EXPECT_EQ(response.error().text(), "builder error for url (" + plain.url("/m") + ")");
  EXPECT_EQ(plain.count("/m"), 0u);

  // The same options must still work over https, which shows that the refusal above was about the
  // scheme.
  server.route("/m", test::Response(200, "{}"));
  const auto secure = fetch(at("/m"), options);
  ASSERT_TRUE(secure.has_value()) << secure.error().text();
  EXPECT_EQ(secure->body, "{}");
}

TEST_F(HttpClientTest, ReportsAClosedPortAsASendingError) {
  const std::string url = "https://127.0.0.1:" + std::to_string(test::closed_port()) + "/x";
  const auto response = fetch(url, options_with());
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().text(), "error sending request for url (" + url + ")");
}

TEST_F(HttpClientTest, ReportsABodyCutShort) {
  // Promises 100 bytes but delivers 9. The head is complete, so the failure has to be reported as
  // one of reading the body.
  server.raw("/cut", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
  const auto response = fetch(at("/cut"), options_with());
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().text(),
            "error reading response body for url (" + server.url("/cut") + ")");
}

TEST_F(HttpClientTest, RefusesSchemesOtherThanHttpAndHeadersWithLineBreaks) {
  const auto file = fetch("file:///etc/hostname", options_with());
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error().text(), "builder error for url (file:///etc/hostname)");

  // No route is needed for /m, since the request must fail before it leaves. A line break let
  // through would end X-Bad and start a header of its own.
  const auto header = fetch(at("/m"), options_with({{"X-Bad", "a\r\nInjected: 1"}}));
  ASSERT_FALSE(header.has_value());
  EXPECT_EQ(header.error().kind, HttpErrorKind::builder);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, StopsWithoutReadingTheBodyWhenTheHeadSaysSo) {
  // One mebibyte, so that a client which read the body despite the answer would show it in the
  // count.
  server.route("/big", test::Response(404, std::string(1 << 20, 'x')));
  std::size_t received = 0;
  // Called directly because fetch always answers yes to the head.
  const auto head = http_get_streaming(
      at("/big"), options_with(), [](const ResponseHead&) { return BodyWanted::no; },
      [&](std::span<const std::uint8_t> chunk) {
        received += chunk.size();
        return BodyWanted::yes;
      });
  // Declining the body is a normal end, so the head is still returned as a value.
  ASSERT_TRUE(head.has_value()) << head.error().text();
  EXPECT_EQ(head->status, 404);
  EXPECT_EQ(received, 0u);
}

TEST_F(HttpClientTest, PassesAnExceptionFromAHandlerBackToTheCaller) {
  server.route("/m", test::Response(200, "{}"));
  // The body is not empty, so the second handler does get called and throws. The cast discards the
  // result, which matters only if nothing is thrown.
  EXPECT_THROW(
      static_cast<void>(http_get_streaming(
          at("/m"), options_with(), [](const ResponseHead&) { return BodyWanted::yes; },
          [](std::span<const std::uint8_t>) -> BodyWanted { throw std::runtime_error("stop"); })),
      std::runtime_error);
}

// Which certificate store the client uses, and whether it verifies.
struct TrustCase {
  std::string name;
  enum class Store { test_ca_file, test_ca_directory, other_ca_file, missing_file } store;
  bool wrong_host_name;
  bool succeeds;

  friend void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }
};

// The base fixture already points SSL_CERT_FILE at the test CA and clears SSL_CERT_DIR; each case
// departs from that state.
class HttpClientTrust : public HttpsHostTest, public testing::WithParamInterface<TrustCase> {};

TEST_P(HttpClientTrust, FollowsTheCertificateEnvironment) {
  const auto& c = GetParam();
  test::TestCa other("Other CA");
  std::optional<test::HttpsServer> misnamed;
  // Issued by the trusted CA but for another name, so only the host name check can fail. The
  // optional starts this server just for the case that needs it.
  if (c.wrong_host_name) misnamed.emplace(ca.issue({"DNS:other.example"}));
  test::HttpsServer& target = misnamed ? *misnamed : server;
  target.route("/m", test::Response(200, "{}"));

  switch (c.store) {
    case TrustCase::Store::test_ca_file:
      break;
    case TrustCase::Store::test_ca_directory:
      // Without this the CA file would still be found, and the case would pass even if the
      // directory were never read.
      env.unset("SSL_CERT_FILE");
      env.set("SSL_CERT_DIR", ca.certificate_directory().string());
      break;
    case TrustCase::Store::other_ca_file:
      env.set("SSL_CERT_FILE", other.certificate().string());
      break;
    case TrustCase::Store::missing_file:
      env.set("SSL_CERT_FILE", "/nonexistent/ca.pem");
      break;
  }
  const auto response = fetch(target.url("/m"), options_with());
  if (c.succeeds) {
    ASSERT_TRUE(response.has_value()) << response.error().text() << ": " << response.error().detail;
    EXPECT_EQ(response->body, "{}");
  } else {
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().text(), "error sending request for url (" + target.url("/m") + ")");
    // The handshake must fail before the request goes out, so the server never sees the path.
    EXPECT_EQ(target.count("/m"), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpClientTrust,
    testing::Values(TrustCase{"TestCaFile", TrustCase::Store::test_ca_file, false, true},
                    TrustCase{"TestCaDirectory", TrustCase::Store::test_ca_directory, false, true},
                    TrustCase{"OtherCa", TrustCase::Store::other_ca_file, false, false},
                    TrustCase{"MissingCaFile", TrustCase::Store::missing_file, false, false},
                    TrustCase{"WrongHostName", TrustCase::Store::test_ca_file, true, false}),
    [](const auto& info) { return info.param.name; });

// Proxy variables and a caller's own proxy setting.
struct ProxyCase {
  std::string name;
  // A placeholder is needed because the table is built before the proxy runs and has an address.
  std::vector<std::pair<std::string, std::string>> environment;  // "{proxy}" is the proxy's address
  // For ProxyUrl only the alternative counts; the test puts in the running proxy's address.
  ProxySetting setting;
  bool plain_http_target;
  bool via_proxy;

  friend void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }
};

class HttpClientProxy : public HttpsHostTest, public testing::WithParamInterface<ProxyCase> {};

TEST_P(HttpClientProxy, IsUsedExactlyWhenTheRulesSaySo) {
  const auto& c = GetParam();
  // The proxy refuses tunnels, so an https request through it fails, while a
  // plain request through it gets its answer.
  test::HttpsServer proxy;
  proxy.answer_method("CONNECT", test::Response(403));
  proxy.route("/m", test::Response(200, "proxied"));
  // Both direct targets answer "direct" and the proxy "proxied", so the body tells which way a
  // request went.
  test::HttpsServer plain;
  plain.route("/m", test::Response(200, "direct"));
  server.route("/m", test::Response(200, "direct"));
  for (const auto& [name, value] : c.environment) {
    env.set(name, value == "{proxy}" ? proxy.url("") : value);
  }
  RequestOptions options = options_with();
  if (std::holds_alternative<ProxyUrl>(c.setting)) {
    options.settings.proxy = ProxyUrl{proxy.url("")};
  } else {
    options.settings.proxy = c.setting;
  }
  const std::string target = c.plain_http_target ? plain.url("/m") : server.url("/m");
  const auto response = fetch(target, options);

  const auto seen = proxy.requests();
  if (!c.via_proxy) {
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(response.has_value()) << response.error().text();
    EXPECT_EQ(response->body, "direct");
    return;
  }
  ASSERT_EQ(seen.size(), 1u);
  if (c.plain_http_target) {
    EXPECT_EQ(seen[0].method, "GET");
    // A proxy gets the full address of a plain request, not just the path, because it has to know
    // where to forward it.
    EXPECT_EQ(seen[0].uri, target);
    ASSERT_TRUE(response.has_value()) << response.error().text();
    EXPECT_EQ(response->body, "proxied");
  } else {
    EXPECT_EQ(seen[0].method, "CONNECT");
    // For https the proxy sees only the host and port to tunnel to, never the path.
    EXPECT_NE(seen[0].uri.find("127.0.0.1:" + std::to_string(server.port())), std::string::npos)
        << seen[0].uri;
    ASSERT_FALSE(response.has_value());
    // The 403 to CONNECT ends the request, so the client must not fall back to a direct
    // connection.
    EXPECT_EQ(response.error().kind, HttpErrorKind::request);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpClientProxy,
    testing::Values(
        ProxyCase{"NoVariables", {}, ProxyFromEnvironment{}, false, false},
        ProxyCase{"HttpsLower", {{"https_proxy", "{proxy}"}}, ProxyFromEnvironment{}, false, true},
        ProxyCase{"HttpsUpper", {{"HTTPS_PROXY", "{proxy}"}}, ProxyFromEnvironment{}, false, true},
        ProxyCase{"AllLower", {{"all_proxy", "{proxy}"}}, ProxyFromEnvironment{}, false, true},
        ProxyCase{"AllUpper", {{"ALL_PROXY", "{proxy}"}}, ProxyFromEnvironment{}, false, true},
        ProxyCase{"HttpProxyIsNotForHttps",
                  {{"http_proxy", "{proxy}"}},
                  ProxyFromEnvironment{},
                  false,
                  false},
        ProxyCase{"NoProxyLower",
                  {{"https_proxy", "{proxy}"}, {"no_proxy", "127.0.0.1"}},
                  ProxyFromEnvironment{},
                  false,
                  false},
        ProxyCase{"NoProxyUpper",
                  {{"HTTPS_PROXY", "{proxy}"}, {"NO_PROXY", "127.0.0.1"}},
                  ProxyFromEnvironment{},
                  false,
                  false},
        ProxyCase{"NoProxyOtherHost",
                  {{"https_proxy", "{proxy}"}, {"NO_PROXY", "other.example"}},
                  ProxyFromEnvironment{},
                  false,
                  true},
        ProxyCase{
            "PlainHttpLower", {{"http_proxy", "{proxy}"}}, ProxyFromEnvironment{}, true, true},
        ProxyCase{
            "PlainHttpUpper", {{"HTTP_PROXY", "{proxy}"}}, ProxyFromEnvironment{}, true, true},
        ProxyCase{"PlainHttpUpperWithNoProxy",
                  {{"HTTP_PROXY", "{proxy}"}, {"NO_PROXY", "127.0.0.1"}},
                  ProxyFromEnvironment{},
                  true,
                  false},
        ProxyCase{"PlainHttpAll", {{"ALL_PROXY", "{proxy}"}}, ProxyFromEnvironment{}, true, true},
        ProxyCase{
            "OwnNoProxyBeatsEnvironment", {{"https_proxy", "{proxy}"}}, NoProxy{}, false, false},
        ProxyCase{"OwnProxyIgnoresNoProxy", {{"NO_PROXY", "127.0.0.1"}}, ProxyUrl{}, false, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::net
