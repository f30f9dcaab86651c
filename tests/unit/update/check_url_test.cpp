/*
 * Table-driven checks of how URLs are parsed, written back and filled in for an update request.
 * One table pairs accepted inputs with their normal form, another pairs rejected inputs with the
 * exact error text. The endpoint tests chain the two steps: an endpoint is parsed first, and the
 * parsed result then has its placeholders replaced by endpoint_request_url. That order matters,
 * because parsing has already escaped braces in the path by the time replacement runs. Version
 * encoding and the handling of schemes are tested on their own.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "update/endpoint_url.h"
#include "update/url.h"

namespace kevo::update {
namespace {

struct NormaliseCase {
  std::string input;
  std::string text;

  // GoogleTest finds this by argument-dependent lookup and prints the input when a case fails;
  // without it the parameter would show up as a raw byte dump.
  friend void PrintTo(const NormaliseCase& c, std::ostream* os) { *os << c.input; }
};

class UrlParses : public testing::TestWithParam<NormaliseCase> {};

TEST_P(UrlParses, AndIsWrittenInNormalForm) {
  const auto url = parse_url(GetParam().input);
  // The streamed message is evaluated only on failure, so error() is read only when there is no
  // value. ASSERT rather than EXPECT stops the test before the dereference below.
  ASSERT_TRUE(url.has_value()) << GetParam().input << ": " << url.error().text;
  EXPECT_EQ(url->text(), GetParam().text);
  // The normal form is a fixed point.
  const auto again = parse_url(url->text());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->text(), GetParam().text);
}

// Encoded dots count as dot segments, so "/a/%2e%2E/b" drops "a" and gives "/b", yet "%41%zz"
// passes through neither decoded nor checked. Braces are escaped in a path but kept in a query. A
// port disappears only when it is the scheme's default: 443 goes for https, 8443 stays. The row
// with a NUL passes its length, 16, because a std::string built from the bare literal would stop
// at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, UrlParses,
    testing::Values(
        NormaliseCase{
            "https://updates.kevomusic.example/kevo-stream/downloads/desktop/windows/latest.json",
            "https://updates.kevomusic.example/kevo-stream/downloads/desktop/windows/latest.json"},
        NormaliseCase{"HTTPS://Updates.Example", "https://updates.example/"},
        NormaliseCase{"https://h.example:443/x", "https://h.example/x"},
        NormaliseCase{"http://h.example:80/", "http://h.example/"},
        NormaliseCase{"https://127.0.0.1:8443/a?b=c#d", "https://127.0.0.1:8443/a?b=c#d"},
        NormaliseCase{"https://[::1]:9/", "https://[::1]:9/"},
        NormaliseCase{"https://[0:0::1]/", "https://[::1]/"},
        NormaliseCase{"https://h/a/./b/../c", "https://h/a/c"},
        NormaliseCase{"https://h/a/..", "https://h/"},
        NormaliseCase{"https://h/a/%2e%2E/b", "https://h/b"},
        NormaliseCase{"https://h/{{current_version}}/x", "https://h/%7B%7Bcurrent_version%7D%7D/x"},
        NormaliseCase{"https://h/x?v={{current_version}}", "https://h/x?v={{current_version}}"},
        NormaliseCase{"https://h/a b\"<>`", "https://h/a%20b%22%3C%3E%60"},
        NormaliseCase{"https://h/caf\xC3\xA9", "https://h/caf%C3%A9"},
        NormaliseCase{"https://h/%41%zz", "https://h/%41%zz"},
        NormaliseCase{"https://h\\a\\b", "https://h/a/b"},
        NormaliseCase{"  https://h/\tx\n ", "https://h/x"},
        NormaliseCase{"https://user:pa ss@h/", "https://user:pa%20ss@h/"},
        NormaliseCase{"https://h.example.:443", "https://h.example./"},
        NormaliseCase{"https:///h/x", "https://h/x"},
        NormaliseCase{"mailto:someone@example.com", "mailto:someone@example.com"},
        NormaliseCase{"file:///etc/hosts", "file:///etc/hosts"},
        NormaliseCase{"file:/etc/hosts", "file:///etc/hosts"},
        // Found by fuzzing: an empty authority or a path starting with "//"
        // must not read back as a host.
        NormaliseCase{"ttps:////s:us:urn'", "ttps:////s:us:urn'"},
        NormaliseCase{"foo:/a/..//x", "foo:/.//x"},
        // A NUL byte is escaped like any control, and ends no segment early.
        NormaliseCase{std::string("https://h/%2e\0/x", 16), "https://h/%2e%00/x"}));

struct RejectCase {
  std::string input;
  std::string error;

  friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.input; }
};

class UrlIsRejected : public testing::TestWithParam<RejectCase> {};

TEST_P(UrlIsRejected, WithTheParsersText) {
  const auto url = parse_url(GetParam().input);
  // Here the message dereferences the URL, which is valid because it is evaluated only if parsing
  // unexpectedly succeeded.
  ASSERT_FALSE(url.has_value()) << GetParam().input << " gave " << url->text();
  EXPECT_EQ(url.error().text, GetParam().error);
}

// A malformed scheme is not an error of its own: "1https" starts with a digit and "ht tp" holds a
// space, so both read as relative. "127.1" is refused, not expanded to 127.0.0.1. In the NUL row,
// \000 takes all three octal digits, so the "2" after it is a separate character and the length is
// 14.
INSTANTIATE_TEST_SUITE_P(
    Table, UrlIsRejected,
    testing::Values(
        RejectCase{"", "relative URL without a base"},
        RejectCase{"latest.json", "relative URL without a base"},
        RejectCase{"/kevo-stream/latest.json", "relative URL without a base"},
        RejectCase{"1https://h/", "relative URL without a base"},
        RejectCase{"ht tp://h/", "relative URL without a base"},
        RejectCase{"https://", "empty host"}, RejectCase{"https://user@/x", "empty host"},
        RejectCase{"foo://user@:/x", "empty host"}, RejectCase{"foo://:80/x", "empty host"},
        RejectCase{"https://h:99999/", "invalid port number"},
        RejectCase{"https://h:8o/", "invalid port number"},
        RejectCase{"https://h:x86_64/", "invalid port number"},
        // A NUL byte does not end the port early.
        RejectCase{std::string("https://h:1\0002/", 14), "invalid port number"},
        RejectCase{"https://[::1/", "invalid IPv6 address"},
        RejectCase{"https://[::g]/", "invalid IPv6 address"},
        RejectCase{"https://256.0.0.1/", "invalid IPv4 address"},
        RejectCase{"https://127.1/", "invalid IPv4 address"},
        RejectCase{"https://h%20x/", "invalid domain character"},
        RejectCase{"https://a|b/", "invalid domain character"},
        RejectCase{"https://caf\xC3\xA9.example/", "invalid international domain name"}));

// GLib never frees an interned string, and every 2048 of them it drops its
// quark array for a larger one; a parser that interned each scheme it reads
// would grow for as long as manifests name new ones.
TEST(UrlScheme, IsNotInternedForTheLifeOfTheProcess) {
  const auto url = parse_url("Kevo-Scheme-Never-Seen+1.x:opaque");
  ASSERT_TRUE(url.has_value()) << url.error().text;
  // The scheme is lowercased, so the lookup below must use the lowercase spelling to mean
  // anything.
  EXPECT_EQ(url->scheme, "kevo-scheme-never-seen+1.x");
  // g_quark_try_string returns 0 for a string with no quark and does not create one, whereas
  // g_quark_from_string would intern it here. The check needs a scheme that nothing else in the
  // process interns.
  EXPECT_EQ(g_quark_try_string("kevo-scheme-never-seen+1.x"), 0U);
}

TEST(VersionPercentEncoding, EncodesPlusControlsDeleteAndNonAscii) {
  EXPECT_EQ(percent_encode_version("1.55.1"), "1.55.1");
  EXPECT_EQ(percent_encode_version("1.55.1-rc.1+build.5"), "1.55.1-rc.1%2Bbuild.5");
  // Each byte of a multi-byte character is escaped separately, so C3 A9 becomes %C3%A9. Space,
  // "/", "?", "#" and "%" are left alone, so the result is not a general URL component encoding.
  EXPECT_EQ(percent_encode_version(std::string("a\x01\x1F\x7F\xC3\xA9 /?#%", 11)),
            "a%01%1F%7F%C3%A9 /?#%");
}

struct ReplaceCase {
  std::string endpoint;
  std::string request;

  friend void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.endpoint; }
};

class EndpointPlaceholders : public testing::TestWithParam<ReplaceCase> {};

TEST_P(EndpointPlaceholders, AreReplacedInPathAndQuery) {
  const auto endpoint = parse_url(GetParam().endpoint);
  ASSERT_TRUE(endpoint.has_value());
  // The order is version, target, arch, bundle type. The version carries a "+" so that the
  // expected URLs also prove it is percent-encoded on insertion.
  const PlaceholderValues values{"1.55.1+build.5", "linux", "x86_64", "appimage"};
  const auto request = endpoint_request_url(*endpoint, values);
  ASSERT_TRUE(request.has_value()) << request.error().text;
  EXPECT_EQ(request->text(), GetParam().request);
}

// A path placeholder reaches the replacement as %7B%7Barch%7D%7D and a query one with plain
// braces, so both spellings must be recognised. Repeated names are each replaced, the host is
// covered too, and an unknown name such as {{other}} stays in its escaped form.
INSTANTIATE_TEST_SUITE_P(
    Table, EndpointPlaceholders,
    testing::Values(ReplaceCase{"https://h/kevo-stream/downloads/desktop/windows/latest.json",
                                "https://h/kevo-stream/downloads/desktop/windows/latest.json"},
                    ReplaceCase{"https://h/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}",
                                "https://h/linux/x86_64/appimage/1.55.1%2Bbuild.5"},
                    ReplaceCase{"https://h/u?v={{current_version}}&t={{target}}&t2={{target}}",
                                "https://h/u?v=1.55.1%2Bbuild.5&t=linux&t2=linux"},
                    ReplaceCase{"https://h/%7B%7Barch%7D%7D", "https://h/x86_64"},
                    ReplaceCase{"https://{{target}}.example/{{other}}",
                                "https://linux.example/%7B%7Bother%7D%7D"}));

TEST(EndpointPlaceholders, ThatBreakTheAddressFailWithTheUrlParsersText) {
  const auto endpoint = parse_url("https://{{arch}}/latest.json");
  ASSERT_TRUE(endpoint.has_value());
  const auto request = endpoint_request_url(*endpoint, {"1.0.0", "linux", "bad:arch", "appimage"});
  ASSERT_FALSE(request.has_value());
  EXPECT_EQ(request.error().text, "invalid port number");
}

}  // namespace
}  // namespace kevo::update
