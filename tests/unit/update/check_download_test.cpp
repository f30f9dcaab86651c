#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "check_update_host.h"
#include "update/download.h"

namespace kevo::update {
namespace {

struct Progress {
  std::vector<std::size_t> lengths;
  std::vector<std::optional<std::uint64_t>> totals;
  int finished = 0;
  std::size_t chunks_before_finish = 0;
};

class DownloadTest : public UpdateHostTest {
 protected:
  AvailableUpdate update_at(const std::string& path) const {
    AvailableUpdate update;
    update.version = *parse_version("1.56.0");
    update.current_version = *parse_version("1.55.1");
    update.target = "linux";
    update.download_url = *parse_url(server.url(path));
    update.signature = "sig";
    return update;
  }

  Result<std::vector<std::uint8_t>> download(const AvailableUpdate& update) {
    return download_release(
        update,
        [this](std::size_t length, std::optional<std::uint64_t> total) {
          progress.lengths.push_back(length);
          progress.totals.push_back(total);
        },
        [this] {
          ++progress.finished;
          progress.chunks_before_finish = progress.lengths.size();
        });
  }

  Progress progress;
};

std::string release_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  return bytes;
}

struct BodyCase {
  std::string name;
  std::size_t size;
  bool chunked;
  std::optional<std::uint64_t> total;  // what every chunk callback must see

  friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

class DownloadBody : public DownloadTest, public testing::WithParamInterface<BodyCase> {};

TEST_P(DownloadBody, ArrivesWholeWithOneCallbackPerChunkThenFinished) {
  const auto& c = GetParam();
  const std::string body = release_bytes(c.size);
  test::Response response(200, body, {{"Content-Type", "application/octet-stream"}});
  server.route("/KevoMusic.AppImage", c.chunked ? response.chunked(4096) : response);

  const auto bytes = download(update_at("/KevoMusic.AppImage"));
  ASSERT_TRUE(bytes.has_value()) << bytes.error().text;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), body);
  std::size_t sum = 0;
  for (const auto length : progress.lengths) sum += length;
  EXPECT_EQ(sum, c.size);
  // libcurl hands over at most 16 KiB at a time, so a big body comes in pieces.
  if (c.size > 64 * 1024) {
    EXPECT_GT(progress.lengths.size(), 4u);
  }
  for (const auto& total : progress.totals) EXPECT_EQ(total, c.total);
  EXPECT_EQ(progress.finished, 1);
  EXPECT_EQ(progress.chunks_before_finish, progress.lengths.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadBody,
    testing::Values(BodyCase{"WithContentLength", 1 << 20, false, std::uint64_t{1} << 20},
                    BodyCase{"Chunked", 1 << 20, true, std::nullopt},
                    BodyCase{"Small", 10, false, 10}, BodyCase{"Empty", 0, false, 0}),
    [](const auto& info) { return info.param.name; });

struct LengthHeaderCase {
  std::string name;
  std::string header;
  std::optional<std::uint64_t> total;

  friend void PrintTo(const LengthHeaderCase& c, std::ostream* os) { *os << c.name; }
};

class DownloadLengthHeader : public DownloadTest,
                             public testing::WithParamInterface<LengthHeaderCase> {};

// Raw answers, because a well-behaved server never writes these headers.
TEST_P(DownloadLengthHeader, GivesTheTotalOnlyForAPlainNumber) {
  server.raw("/f", "HTTP/1.1 200 OK\r\n" + GetParam().header + "Connection: close\r\n\r\nhello");
  const auto bytes = download(update_at("/f"));
  ASSERT_TRUE(bytes.has_value()) << bytes.error().text;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "hello");
  ASSERT_FALSE(progress.totals.empty());
  for (const auto& total : progress.totals) EXPECT_EQ(total, GetParam().total);
}

INSTANTIATE_TEST_SUITE_P(Table, DownloadLengthHeader,
                         testing::Values(LengthHeaderCase{"Plain", "Content-Length: 5\r\n", 5},
                                         LengthHeaderCase{"LeadingPlus", "Content-Length: +5\r\n",
                                                          5},
                                         LengthHeaderCase{"Absent", "", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

struct StatusCase {
  std::string name;
  int status;
  std::string text;

  friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

class DownloadStatus : public DownloadTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(DownloadStatus, OutsideTwoHundredsFailsWithTheStatusInBackticks) {
  server.route("/f", test::Response(GetParam().status, std::string(256 * 1024, 'e')));
  const auto bytes = download(update_at("/f"));
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().text, GetParam().text);
  EXPECT_TRUE(progress.lengths.empty());
  EXPECT_EQ(progress.finished, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadStatus,
    testing::Values(
        StatusCase{"NotFound", 404, "`Download request failed with status: 404 Not Found`"},
        StatusCase{"ServerError", 500,
                   "`Download request failed with status: 500 Internal Server Error`"},
        StatusCase{"Unknown", 599,
                   "`Download request failed with status: 599 <unknown status code>`"},
        StatusCase{"NotModified", 304, "`Download request failed with status: 304 Not Modified`"}),
    [](const auto& info) { return info.param.name; });

TEST_F(DownloadTest, SendsOctetStreamAcceptAndTheUserAgentAndFollowsRedirects) {
  server.redirect("/latest", "/KevoMusic-1.56.0.AppImage");
  server.route("/KevoMusic-1.56.0.AppImage", test::Response(200, "image"));
  const auto bytes = download(update_at("/latest"));
  ASSERT_TRUE(bytes.has_value()) << bytes.error().text;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "image");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.header("Accept"), "application/octet-stream");
    EXPECT_EQ(r.header("User-Agent"), "kevo-desktop-updater/1.55.1");
  }
}

TEST_F(DownloadTest, KeepsTheUpdatesOwnHeaders) {
  server.route("/f", test::Response(200, "image"));
  AvailableUpdate update = update_at("/f");
  update.http.headers = {{"Accept", "application/x-appimage"}, {"X-Channel", "beta"}};
  ASSERT_TRUE(download(update).has_value());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Accept"), "application/x-appimage");
  EXPECT_EQ(requests[0].header("X-Channel"), "beta");
}

TEST_F(DownloadTest, TransportFailureGivesTheClientsText) {
  AvailableUpdate update = update_at("/f");
  update.download_url =
      *parse_url("https://127.0.0.1:" + std::to_string(test::closed_port()) + "/f");
  const auto bytes = download(update);
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().text,
            "error sending request for url (" + update.download_url.text() + ")");
  EXPECT_EQ(progress.finished, 0);
}

TEST_F(DownloadTest, BodyCutShortFailsWithoutFinishing) {
  server.raw("/f", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x'));
  const auto bytes = download(update_at("/f"));
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().text, "error reading response body for url (" + server.url("/f") + ")");
  EXPECT_EQ(progress.finished, 0);
}

}  // namespace
}  // namespace kevo::update
