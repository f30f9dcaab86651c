/*
 * Checks the rules that decide which art entry is used and how it may be fetched, with no server
 * or file involved. The tables cover whether an address lies at an origin, which schemes a chosen
 * entry is allowed, and how a data URL becomes image bytes. Single tests cover the order of choice
 * among several entries and the clean-up of media types. The calls are independent of each other
 * and share no state.
 */
#include "player/art_source.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace kevo::player {
namespace {

struct OriginCase {
  const char* uri;
  bool at;
  friend void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.uri; }
};

class AtOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(AtOrigin, OnlyTheOriginItselfAndItsPaths) {
  EXPECT_EQ(at_origin(GetParam().uri, "https://music.example"), GetParam().at) << GetParam().uri;
}

INSTANTIATE_TEST_SUITE_P(Addresses, AtOrigin,
                         ::testing::Values(OriginCase{"https://music.example", true},
                                           OriginCase{"https://music.example/", true},
                                           OriginCase{"HTTPS://Music.Example/a", true},
                                           OriginCase{"https://music.example?x", true},
                                           OriginCase{"https://music.example.evil/", false},
                                           OriginCase{"https://music.example:8443/", false},
                                           OriginCase{"https://music.exampl", false},
                                           OriginCase{"http://music.example/", false},
                                           OriginCase{"about:blank", false},
                                           OriginCase{"", false}));

TEST(ChooseArt, TakesTheFirstEntryTheCacheCanCopy) {
  const std::string origin = "http://127.0.0.1:8000";
  // The first two entries are passed over: a file address, and plain http at a foreign host. The
  // third is plain http at the shell's own origin and wins; the https entry after it would do as
  // well, but comes later.
  EXPECT_EQ(choose_art({{"file:///etc/passwd", ""},
                        {"http://other.example/a.png", ""},
                        {"http://127.0.0.1:8000/c.png", ""},
                        {"https://x/d.png", ""}},
                       origin)
                ->url,
            "http://127.0.0.1:8000/c.png");
  // The upper-case scheme shows that "data:" is recognised without regard to case.
  auto inline_art = choose_art({{"DATA:image/png;base64,AA==", ""}}, origin);
  ASSERT_TRUE(inline_art);
  EXPECT_EQ(inline_art->origin, ArtOrigin::Inline);
  EXPECT_EQ(choose_art({{"https://x/d.png", ""}}, origin)->origin, ArtOrigin::Download);
  // A blob address is refused even though it contains the shell's own origin.
  EXPECT_FALSE(choose_art({{"blob:http://127.0.0.1:8000/1", ""}, {"ftp://x/a", ""}}, origin));
}

struct SchemesCase {
  const char* name;
  std::string shell_origin;
  std::string art;
  // HttpAndHttps is expected only where the shell and the art share a plain http origin.
  net::Schemes schemes;
  friend void PrintTo(const SchemesCase& c, std::ostream* os) { *os << c.name; }
};

class ArtSchemes : public ::testing::TestWithParam<SchemesCase> {};

// Plain http is for a shell that is itself served over loopback http, and
// only for its own art; everything else, redirects included, stays https.
TEST_P(ArtSchemes, AllowPlainHttpOnlyAtAPlainShellOrigin) {
  const auto source = choose_art({{GetParam().art, ""}}, GetParam().shell_origin);
  // All rows must yield a source, since they differ only in the schemes; plain http at a foreign
  // host has no row because choose_art refuses it.
  ASSERT_TRUE(source);
  EXPECT_EQ(source->schemes, GetParam().schemes);
}

// The name is a const char*, and the generator has to return a std::string.
INSTANTIATE_TEST_SUITE_P(
    Table, ArtSchemes,
    ::testing::Values(SchemesCase{"PlainShellOwnArt", "http://127.0.0.1:8000",
                                  "http://127.0.0.1:8000/a.png", net::Schemes::HttpAndHttps},
                      SchemesCase{"PlainShellOtherHttpsArt", "http://127.0.0.1:8000",
                                  "https://cdn.example/a.png", net::Schemes::HttpsOnly},
                      SchemesCase{"HttpsShellOwnArt", "https://music.example",
                                  "https://music.example/a.png", net::Schemes::HttpsOnly},
                      SchemesCase{"HttpsShellOtherArt", "https://music.example",
                                  "https://cdn.example/a.png", net::Schemes::HttpsOnly}),
    [](const auto& info) { return std::string(info.param.name); });

struct DataCase {
  const char* name;
  std::string url;
  std::optional<std::string> bytes;  // nothing: refused
  friend void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeDataUrl : public ::testing::TestWithParam<DataCase> {};

TEST_P(DecodeDataUrl, ImagesOnlyAndWithinTheBound) {
  // The bound counts decoded bytes. The row "too_large" has 16 base64 characters with one padding
  // sign, which is 16 / 4 * 3 - 1 = 11 bytes, more than 8.
  auto image = decode_data_url(GetParam().url, 8);
  // Stops the test when only one side has a value, so both can be dereferenced below.
  ASSERT_EQ(image.has_value(), GetParam().bytes.has_value()) << GetParam().name;
  if (image) {
    EXPECT_EQ(image->bytes, *GetParam().bytes);
  }
}

// Missing padding is accepted, but data after padding is not. SVG is refused although its type
// starts with "image/", and so is an image without any bytes.
INSTANTIATE_TEST_SUITE_P(
    Urls, DecodeDataUrl,
    ::testing::Values(DataCase{"base64", "data:image/png;base64,aGVsbG8=", "hello"},
                      DataCase{"base64_without_padding", "data:image/png;base64,aGVsbG8", "hello"},
                      DataCase{"percent", "data:image/bmp,a%20b", "a b"},
                      DataCase{"type_with_parameters", "data:IMAGE/JPEG;x=y;base64,aGk=", "hi"},
                      DataCase{"not_an_image", "data:text/html;base64,aGk=", std::nullopt},
                      DataCase{"svg_is_not_taken", "data:image/svg+xml,<svg/>", std::nullopt},
                      DataCase{"bad_base64", "data:image/png;base64,a$b=", std::nullopt},
                      DataCase{"data_after_padding",
                               "data:image/png;base64,aGk=aGk=", std::nullopt},
                      DataCase{"too_large", "data:image/png;base64,aGVsbG8gd29ybGQ=", std::nullopt},
                      DataCase{"empty", "data:image/png;base64,", std::nullopt},
                      DataCase{"no_comma", "data:image/png;base64", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MediaType, DropsParametersAndCase) {
  // The blanks before the type and before the semicolon go too, not just the parameter.
  EXPECT_EQ(media_type(" Image/PNG ; charset=x"), "image/png");
  EXPECT_EQ(media_type(""), "");
  EXPECT_EQ(art_extension("image/jpeg"), "jpg");
}

}  // namespace
}  // namespace kevo::player
