/*
 * Checks that status_text joins the decimal status to its reason phrase, and that a number without
 * a known phrase, such as 599 or 299, gets a fixed placeholder instead.
 */
#include "host/http_status.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kevo::host {
namespace {

struct StatusCase {
  long status;
  std::string text;

  // googletest finds this through argument-dependent lookup and prints the number instead of the
  // struct's raw bytes.
  friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.status; }
};

class StatusText : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusText, IsTheNumberAndTheStandardReasonPhrase) {
  EXPECT_EQ(status_text(GetParam().status), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, StatusText,
                         testing::Values(StatusCase{404, "404 Not Found"},
                                         StatusCase{500, "500 Internal Server Error"},
                                         StatusCase{302, "302 Found"},
                                         StatusCase{599, "599 <unknown status code>"},
                                         StatusCase{299, "299 <unknown status code>"}));

}  // namespace
}  // namespace kevo::host
