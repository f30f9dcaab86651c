/*
 * Runs download_release against local servers and checks the bytes, the progress callbacks and the
 * exact error texts. A test first registers its answer on the server, then calls the fixture's
 * download(), which passes an update pointing at that route, a sink that collects bytes in memory
 * and options whose callbacks write to a shared progress record. It then reads the result, the
 * sink, the record and the requests the server saw. Sink and record are never reset, so a second
 * download in the same test would add to them.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "check_update_host.h"
#include "update/download.h"

namespace kevo::update {
namespace {

// Keeps what it is given, as the staging file would.
class MemorySink final : public ReleaseSink {
 public:
  Result<void> begin(std::optional<std::uint64_t> total) override {
    ++begun;
    announced = total;
    return {};
  }
  Result<void> take(std::span<const std::uint8_t> piece) override {
    // Copied, because the span does not own its bytes. The piece is stored before a failure is
    // reported, so a failing sink still holds it.
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    if (failure) return fail(*failure);
    return {};
  }
  int begun = 0;
  std::optional<std::uint64_t> announced;
  std::vector<std::uint8_t> bytes;
  // Once set, it makes take() fail from the first piece on.
  std::optional<std::string> failure;  // what take() fails with, if anything
};

// The two vectors run in parallel: entry i of both comes from the same chunk callback.
struct Progress {
  std::vector<std::size_t> lengths;
  std::vector<std::optional<std::uint64_t>> totals;
  int finished = 0;
  // The number of chunks seen when the finish callback ran. If a chunk came later, lengths would
  // have grown past it.
  std::size_t chunks_before_finish = 0;
};

class DownloadTest : public UpdateHostTest {
 protected:
  AvailableUpdate update_at(const std::string& path) const {
    AvailableUpdate update;
    // The literals are known to parse, so the results are dereferenced unchecked. The running
    // version, not the offered one, shows up later in the User-Agent header.
    update.version = *parse_version("1.56.0");
    update.current_version = *parse_version("1.55.1");
    update.target = "linux";
    update.download_url = *parse_url(server.url(path));
    update.signature = "sig";
    return update;
  }

  // The callbacks capture the fixture, not the local object, so they stay valid in the returned
  // copy for as long as the test runs.
  DownloadOptions options() {
    DownloadOptions o;
    o.on_chunk = [this](std::size_t length, std::optional<std::uint64_t> total) {
      progress.lengths.push_back(length);
      progress.totals.push_back(total);
    };
    o.on_finished = [this] {
      ++progress.finished;
      progress.chunks_before_finish = progress.lengths.size();
    };
    return o;
  }

  Result<std::vector<std::uint8_t>> download(const AvailableUpdate& update) {
    return download(update, options());
  }

  // Gives a copy of the collected bytes on success. On failure only the error is returned, but
  // what arrived before it stays in the sink, where the size tests look at it.
  Result<std::vector<std::uint8_t>> download(const AvailableUpdate& update,
                                             const DownloadOptions& o) {
    auto done = download_release(update, sink, o);
    if (!done) return std::unexpected(done.error());
    return sink.bytes;
  }

  MemorySink sink;
  Progress progress;
};

std::string release_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // Gives 7, 138, 18 and so on, repeating after 251 bytes. That period divides neither 4096 nor 16
  // KiB, so a lost or swapped piece of such a size shifts the pattern and the comparison fails,
  // which a constant filler would not show.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  return bytes;
}

struct BodyCase {
  std::string name;
  std::size_t size;
  bool chunked;
  // Absent for a chunked answer, which announces no length.
  std::optional<std::uint64_t> total;  // what every chunk callback must see

  friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

// Takes the parameter through WithParamInterface, since DownloadTest already brings in
// testing::Test.
class DownloadBody : public DownloadTest, public testing::WithParamInterface<BodyCase> {};

TEST_P(DownloadBody, ArrivesWholeWithOneCallbackPerChunkThenFinished) {
  const auto& c = GetParam();
  const std::string body = release_bytes(c.size);
  test::Response response(200, body, {{"Content-Type", "application/octet-stream"}});
  // Both forms carry the same body; chunked transfer only takes away the announced length.
  server.route("/KevoMusic.AppImage", c.chunked ? response.chunked(4096) : response);

  const auto bytes = download(update_at("/KevoMusic.AppImage"));
  ASSERT_TRUE(bytes.has_value()) << bytes.error().text;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), body);
  std::size_t sum = 0;
  for (const auto length : progress.lengths) sum += length;
  // Holds only if a callback reports the length of its own piece and not a running total.
  EXPECT_EQ(sum, c.size);
  // libcurl hands over at most 16 KiB at a time, so a big body comes in pieces.
  if (c.size > 64 * 1024) {
    // At 16 KiB a piece, 1 MiB needs at least 64 callbacks, so this bound is loose on purpose and
    // only rules out one big delivery.
    EXPECT_GT(progress.lengths.size(), 4u);
  }
  // An empty body may bring no chunk callback at all, so only the calls that came are compared.
  for (const auto& total : progress.totals) EXPECT_EQ(total, c.total);
  EXPECT_EQ(progress.finished, 1);
  // Equality means that no chunk was reported after the finish.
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
  // A complete header line with its own CRLF, pasted into the raw answer as it stands.
  std::string header;
  std::optional<std::uint64_t> total;

  friend void PrintTo(const LengthHeaderCase& c, std::ostream* os) { *os << c.name; }
};

class DownloadLengthHeader : public DownloadTest,
                             public testing::WithParamInterface<LengthHeaderCase> {};

// Raw answers, because a well-behaved server never writes these headers.
TEST_P(DownloadLengthHeader, GivesTheTotalOnlyForAPlainNumber) {
  // The body has exactly the 5 bytes the headers announce. Where no length is sent, the closing
  // connection marks its end.
  server.raw("/f", "HTTP/1.1 200 OK\r\n" + GetParam().header + "Connection: close\r\n\r\nhello");
  const auto bytes = download(update_at("/f"));
  ASSERT_TRUE(bytes.has_value()) << bytes.error().text;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "hello");
  // Without this, the loop below would pass when no callback came.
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
  // The error page is 256 KiB, many times what libcurl hands over at once, so a page leaking into
  // the progress callbacks would be seen.
  server.route("/f", test::Response(GetParam().status, std::string(256 * 1024, 'e')));
  const auto bytes = download(update_at("/f"));
  ASSERT_FALSE(bytes.has_value());
  // The backticks are part of the message and are compared with it.
  EXPECT_EQ(bytes.error().text, GetParam().text);
  EXPECT_TRUE(progress.lengths.empty());
  EXPECT_EQ(progress.finished, 0);
}

// 304 lies among the redirect codes but names no place to go, so it has to fail like 404 does. 599
// has no standard reason phrase, hence the fixed words in its place.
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
  // One request for the redirect and one for its target; both must carry the headers.
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.header("Accept"), "application/octet-stream");
    EXPECT_EQ(r.header("User-Agent"), "kevo-desktop-updater/1.55.1");
  }
}

TEST_F(DownloadTest, KeepsTheUpdatesOwnHeaders) {
  server.route("/f", test::Response(200, "image"));
  AvailableUpdate update = update_at("/f");
  // The update's own Accept replaces the default octet-stream, and a header without a default is
  // passed on beside it.
  update.http.headers = {{"Accept", "application/x-appimage"}, {"X-Channel", "beta"}};
  ASSERT_TRUE(download(update).has_value());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Accept"), "application/x-appimage");
  EXPECT_EQ(requests[0].header("X-Channel"), "beta");
}

TEST_F(DownloadTest, TransportFailureGivesTheClientsText) {
  AvailableUpdate update = update_at("/f");
  // The address has to be https, or the check on insecure addresses would refuse it before a
  // connection was tried.
  update.download_url =
      *parse_url("https://127.0.0.1:" + std::to_string(test::closed_port()) + "/f");
  const auto bytes = download(update);
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().text,
            "error sending request for url (" + update.download_url.text() + ")");
  EXPECT_EQ(progress.finished, 0);
}

TEST_F(DownloadTest, BodyCutShortFailsWithoutFinishing) {
  // Promises 1000 bytes and sends 100, so the transfer breaks off in the middle of the body.
  server.raw("/f", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x'));
  const auto bytes = download(update_at("/f"));
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().text, "error reading response body for url (" + server.url("/f") + ")");
  // Pieces may have been reported by now, but a body cut short must never count as finished.
  EXPECT_EQ(progress.finished, 0);
}

TEST_F(DownloadTest, AFailingSinkEndsTheDownloadWithItsText) {
  server.route("/f", test::Response(200, release_bytes(256 * 1024)));
  sink.failure = "No space left on device (os error 28)";
  const auto bytes = download(update_at("/f"));
  ASSERT_FALSE(bytes.has_value());
  // The sink's text comes out unchanged, without the address that the transport errors add.
  EXPECT_EQ(bytes.error().text, "No space left on device (os error 28)");
  EXPECT_EQ(progress.finished, 0);
}

// Release addresses: https only; plain http from this machine only where
// the build allows it for tests.
struct AddressCase {
  std::string name;
  std::string url;  // "{plain}" stands for the plain loopback server
  // The same "{plain}" address is refused or downloaded depending on this value alone.
  LoopbackHttp loopback_http;
  bool downloads;

  friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
};

class DownloadAddress : public DownloadTest, public testing::WithParamInterface<AddressCase> {
 protected:
  // A second server beside the fixture's https one, so that the same route can be reached over
  // plain http.
  test::HttpsServer plain;
};

TEST_P(DownloadAddress, IsRefusedUnlessSecureBeforeAnyRequest) {
  const auto& c = GetParam();
  plain.route("/f", test::Response(200, "image"));
  AvailableUpdate update = update_at("/f");
  std::string url = c.url;
  // The port is known only at run time, so the rows carry a mark of 7 characters that is replaced
  // here. Rows without the mark are used as written.
  if (const auto at = url.find("{plain}"); at != std::string::npos) {
    url.replace(at, 7, plain.url("/f"));
  }
  update.download_url = *parse_url(url);
  DownloadOptions o = options();
  o.loopback_http = c.loopback_http;
  const auto bytes = download(update, o);
  if (c.downloads) {
    ASSERT_TRUE(bytes.has_value()) << bytes.error().text;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "image");
  } else {
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error().text, kInsecureReleaseAddress);
    // For the loopback row this shows that the refusal came before the server was asked.
    EXPECT_EQ(plain.count("/f"), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadAddress,
    testing::Values(AddressCase{"PlainHttpIsRefused", "{plain}", LoopbackHttp::Refused, false},
                    AddressCase{"LoopbackHttpWhereTheBuildAllowsIt", "{plain}",
                                LoopbackHttp::Allowed, true},
                    AddressCase{"RemoteHttpEvenWhereLoopbackIsAllowed", "http://updates.example/f",
                                LoopbackHttp::Allowed, false},
                    AddressCase{"FtpIsRefused", "ftp://127.0.0.1/f", LoopbackHttp::Allowed, false}),
    [](const auto& info) { return info.param.name; });

// Hosts that send more than a release may be. The limit is small here so
// that the rows are quick; the build's default is 512 MiB.
struct SizeCase {
  std::string name;
  test::StreamedAnswer answer;
  // Zero where the announced length alone is already too much; the full limit where only counting
  // the bytes can tell.
  std::size_t most_taken;  // no more than this reaches the sink

  friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

// 1 << 20 is 1048576, which the expected text spells out and the row with 1048577 exceeds by one.
// A change here has to be made in both places too.
constexpr std::uint64_t kSmallLimit = 1 << 20;

class DownloadSize : public DownloadTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(DownloadSize, StopsAtTheLimitWithItsText) {
  server.stream("/f", GetParam().answer);
  DownloadOptions o = options();
  o.max_bytes = kSmallLimit;
  const auto bytes = download(update_at("/f"), o);
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(
      bytes.error().text,
      "response body is larger than the limit of 1048576 bytes for url (" + server.url("/f") + ")");
  // Not an equality: the piece that would cross the limit need not be stored, so the sink may hold
  // less.
  EXPECT_LE(sink.bytes.size(), GetParam().most_taken);
  EXPECT_EQ(progress.finished, 0);
}

// The first row announces no length, so it is stopped while bytes arrive. The second announces
// 10737418240 bytes, which is 10 GiB, and the third just one byte too many; both must fail on the
// header alone.
INSTANTIATE_TEST_SUITE_P(
    Table, DownloadSize,
    testing::Values(
        SizeCase{"EndlessBodyWithoutLength",
                 {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 64 * 1024, {}, {}},
                 kSmallLimit},
        SizeCase{"LyingContentLengthIsRefusedBeforeAnyByte",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\n", 64 * 1024, {}, {}},
                 0},
        SizeCase{"LengthOneByteOverTheLimit",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n", 64 * 1024, {}, 1048577},
                 0}),
    [](const auto& info) { return info.param.name; });

// The limit is inclusive: 1048576 bytes pass, while the table above refuses 1048577.
TEST_F(DownloadTest, ExactlyTheLimitIsAccepted) {
  server.route("/f", test::Response(200, release_bytes(kSmallLimit)));
  DownloadOptions o = options();
  o.max_bytes = kSmallLimit;
  const auto bytes = download(update_at("/f"), o);
  ASSERT_TRUE(bytes.has_value()) << bytes.error().text;
  EXPECT_EQ(bytes->size(), kSmallLimit);
}

// A host sending one byte every ten seconds: the low-speed limit (shortened
// here) gives up on it instead of waiting for ever.
TEST_F(DownloadTest, TricklingHostIsGivenUpByTheLowSpeedLimit) {
  server.stream(
      "/f", {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", 1, std::chrono::seconds(10), {}});
  AvailableUpdate update = update_at("/f");
  // Gives up once the rate has stayed under 1024 bytes a second for 2 seconds; one byte every ten
  // seconds is far below that.
  update.http.low_speed = {1024, std::chrono::seconds(2)};
  const auto start = std::chrono::steady_clock::now();
  const auto bytes = download(update);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().text, "error reading response body for url (" + server.url("/f") + ")");
  // Shorter than the host's pause of ten seconds, so the call cannot merely have waited for the
  // next byte.
  EXPECT_LT(took, std::chrono::seconds(8));
}

// A socket that listens but never accepts: the kernel completes the TCP
// handshake from its backlog, the TLS handshake never comes. The connect
// time-out (shortened here) covers both.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so the port is 0 and bind() lets the kernel pick a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The order matters and the first failure stops the chain: getsockname() comes last because
    // the port is fixed only by bind(). It reads size as the room available, which is why size is
    // set beforehand.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    // The socket address holds the port in network byte order.
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  // The object owns the descriptor; a copy would close it a second time.
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST_F(DownloadTest, ConnectTimeOutEndsAHostThatNeverAnswersTheHandshake) {
  const SilentListener silent;
  AvailableUpdate update = update_at("/f");
  update.download_url = *parse_url("https://127.0.0.1:" + std::to_string(silent.port()) + "/f");
  // Well under the 10 seconds allowed below, which leaves room for a slow machine.
  update.http.connect_timeout = std::chrono::milliseconds(1500);
  const auto start = std::chrono::steady_clock::now();
  const auto bytes = download(update);
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().text,
            "error sending request for url (" + update.download_url.text() + ")");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The exit steps cancel a running download; the call returns at once even
// though the host keeps the connection open and sends nothing. Without the
// wake-up it would only notice at libcurl's next timer, about a second on.
TEST_F(DownloadTest, CancelEndsAStalledDownloadAtOnce) {
  // Announces 100 MB but sends 16 bytes and then pauses for 30 seconds, so the download is still
  // waiting when the cancel comes.
  server.stream(
      "/f",
      {"HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n", 16, std::chrono::seconds(30), {}});
  // Declared before the thread and the options that refer to it, so it outlives both.
  net::Cancellation cancellation;
  DownloadOptions o = options();
  o.cancellation = &cancellation;
  std::chrono::steady_clock::time_point cancelled_at;
  auto canceller = cancel_while_streaming(cancellation, cancelled_at);
  const auto bytes = download(update_at("/f"), o);
  // Taken before the join, so that waiting for the thread is not counted.
  const auto ended = std::chrono::steady_clock::now();
  // The thread writes cancelled_at, so it has to be joined before that value is read.
  canceller.join();
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().text, "request cancelled for url (" + server.url("/f") + ")");
  // Half a second lies below libcurl's timer of about one second, so a cancel without the wake-up
  // would miss it.
  EXPECT_LT(ended - cancelled_at, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace kevo::update
