/*
 * Checks two small header rules without any network: how the text of a Content-Length becomes a
 * number, and when a default Accept header is added. Both functions are plain calls on values, so
 * the tests need no fixture.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "net/http_client.h"
#include "update/download.h"

namespace kevo::update {
namespace {

struct LengthCase {
  std::string value;
  std::optional<std::uint64_t> total;

  // The quotes make blanks in the value visible in the test output.
  friend void PrintTo(const LengthCase& c, std::ostream* os) { *os << "\"" << c.value << "\""; }
};

class ContentLength : public testing::TestWithParam<LengthCase> {};

TEST_P(ContentLength, IsAnUnsignedDecimalWithOneOptionalPlus) {
  EXPECT_EQ(parse_content_length(GetParam().value), GetParam().total) << GetParam().value;
}

// 18446744073709551615 is the largest 64-bit value; one more must give nothing instead of wrapping
// round to 0. Leading zeros are allowed and do not mean octal, so "007" is 7.
INSTANTIATE_TEST_SUITE_P(
    Table, ContentLength,
    testing::Values(LengthCase{"0", 0}, LengthCase{"1048576", 1048576}, LengthCase{"+12", 12},
                    LengthCase{"007", 7}, LengthCase{"18446744073709551615", UINT64_MAX},
                    LengthCase{"18446744073709551616", std::nullopt},
                    LengthCase{"99999999999999999999999", std::nullopt},
                    LengthCase{"", std::nullopt}, LengthCase{"+", std::nullopt},
                    LengthCase{"++1", std::nullopt}, LengthCase{"-1", std::nullopt},
                    LengthCase{"+-1", std::nullopt}, LengthCase{"1 2", std::nullopt},
                    LengthCase{"12a", std::nullopt}, LengthCase{"0x10", std::nullopt},
                    LengthCase{"1,2", std::nullopt}, LengthCase{" 1", std::nullopt}));

TEST(AcceptHeader, IsAddedOnlyWhenNoneIsThere) {
  EXPECT_EQ(net::with_default_accept({}, "application/json"),
            (net::Headers{{"Accept", "application/json"}}));
  // Header names are compared without case, so "aCCept" counts as present and the list comes back
  // unchanged.
  const net::Headers own{{"X-Trace", "1"}, {"aCCept", "text/plain"}};
  EXPECT_EQ(net::with_default_accept(own, "application/json"), own);
}

}  // namespace
}  // namespace kevo::update
