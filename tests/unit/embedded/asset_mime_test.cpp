/*
 * Checks how asset_mime_type chooses a content type from a path and the file's bytes. Each table
 * row becomes one test, which turns the row's string into a byte vector and compares the answer
 * with the expected type. Rows pair a path with plain text, HTML, a PNG header, unrecognised
 * binary or no bytes at all, so that sometimes the content decides and sometimes the extension
 * table does.
 */
#include "embedded/asset_resolver.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kevo::embedded {
namespace {

const std::string kPlain = "plain words, nothing a sniffer knows";
const std::string kHtml = "<!doctype html>\n<title>x</title>\n";
// The length is spelled out because the bytes hold NULs: built from the literal alone, the string
// would end after the 8-byte signature. Signature 8, chunk length 4, chunk type 4 and header data
// 13 make 29.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 29);
const std::string kUnknownBinary("\x01\x02\x03\xFF\xFE\x00\x10", 7);

// The name also becomes the test's suffix, so it must be unique in the table and hold only
// letters, digits and underscores.
struct MimeCase {
  const char* name;
  std::string path;
  std::string bytes;
  std::string expected;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const MimeCase& c, std::ostream* out) {
  *out << c.name;
}

class MimeChoice : public ::testing::TestWithParam<MimeCase> {};

TEST_P(MimeChoice, SniffsThenUsesTheExtensionTable) {
  const auto& c = GetParam();
  const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
  EXPECT_EQ(asset_mime_type(c.path, bytes), c.expected);
}

// In the plain-text rows the part after the last dot counts, case included, and text/html is the
// answer when the table has no entry. For "v1.2/css" that part is "2/css", which matches nothing,
// while a path without a dot is taken whole, so "css" gives text/css.
INSTANTIATE_TEST_SUITE_P(
    Types, MimeChoice,
    ::testing::Values(
        // The extension table, for bytes the sniffer sees only as text.
        MimeCase{"css", "a/site.css", kPlain, "text/css"},
        MimeCase{"less", "site.less", kPlain, "text/css"},
        MimeCase{"sass", "site.sass", kPlain, "text/css"},
        MimeCase{"styl", "site.styl", kPlain, "text/css"},
        MimeCase{"csv", "rows.csv", kPlain, "text/csv"},
        MimeCase{"html", "page.html", kPlain, "text/html"},
        MimeCase{"ico", "favicon.ico", kPlain, "image/vnd.microsoft.icon"},
        MimeCase{"js", "app.js", kPlain, "text/javascript"},
        MimeCase{"mjs", "app.mjs", kPlain, "text/javascript"},
        MimeCase{"json", "data.json", kPlain, "application/json"},
        MimeCase{"jsonld", "data.jsonld", kPlain, "application/ld+json"},
        MimeCase{"mp4", "clip.mp4", kPlain, "video/mp4"},
        MimeCase{"bin", "blob.bin", kPlain, "application/octet-stream"},
        MimeCase{"rtf", "note.rtf", kPlain, "application/rtf"},
        MimeCase{"svg", "logo.svg", kPlain, "image/svg+xml"},
        MimeCase{"txt", "notes.txt", kPlain, "text/plain"},
        MimeCase{"unknown_extension", "archive.gz", kPlain, "text/html"},
        MimeCase{"extension_case_matters", "SITE.CSS", kPlain, "text/html"},
        MimeCase{"no_dot_is_whole_path", "css", kPlain, "text/css"},
        MimeCase{"no_dot_unknown", "README", kPlain, "text/html"},
        MimeCase{"dot_in_folder_only", "v1.2/css", kPlain, "text/html"},
        MimeCase{"trailing_dot", "page.", kPlain, "text/html"},
        MimeCase{"last_dot_counts", "app.min.js", kPlain, "text/javascript"},
        // Sniffed content wins over the extension, except for ".svg".
        MimeCase{"html_content_under_css_path", "style.css", kHtml, "text/html"},
        MimeCase{"png_content_under_txt_path", "logo.txt", kPng, "image/png"},
        MimeCase{"svg_path_not_sniffed", "logo.svg", kHtml, "image/svg+xml"},
        // The sniffer's "don't know" answers are not types.
        MimeCase{"unrecognised_binary", "app.js", kUnknownBinary, "text/javascript"},
        MimeCase{"empty_file", "site.css", "", "text/css"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::embedded
