#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_ca.h"

namespace kevo::test {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// What a route answers.
struct Response {
  enum class Length {
    content_length,  // Content-Length set from the body
    chunked,         // chunked transfer encoding, body sent in `chunk_size` pieces
  };
  Response(int status = 200, std::string body = {}, HeaderPairs headers = {})
      : status(status), headers(std::move(headers)), body(std::move(body)) {}

  // The same answer sent with chunked encoding in pieces of `size` bytes.
  [[nodiscard]] Response chunked(std::size_t size) const {
    Response copy = *this;
    copy.length = Length::chunked;
    copy.chunk_size = size;
    return copy;
  }

  int status;
  HeaderPairs headers;
  std::string body;
  Length length = Length::content_length;
  std::size_t chunk_size = 16 * 1024;
};

// An answer written by hand, piece by piece, for hosts that misbehave in
// time: `head` (status line and headers, up to the blank line) goes first,
// then `prefix`, then `piece` bytes ('x') every `interval` until the client goes away, the
// server is destroyed, or `total` bytes (none: without end) were sent.
struct StreamedAnswer {
  StreamedAnswer(std::string head, std::size_t piece = 64 * 1024,
                 std::chrono::milliseconds interval = {}, std::optional<std::uint64_t> total = {},
                 std::string prefix = {})
      : head(std::move(head)),
        piece(piece),
        interval(interval),
        total(total),
        prefix(std::move(prefix)) {}

  std::string head;
  std::size_t piece;
  std::chrono::milliseconds interval;
  std::optional<std::uint64_t> total;  // of the pieces, `prefix` not counted
  std::string prefix;
};

struct RecordedRequest {
  std::string method;
  std::string path;   // percent-decoded (the server decodes it before anyone sees it)
  std::string query;  // exactly as sent, without `?`
  std::string uri;    // the whole request URI as the server understood it
  HeaderPairs headers;

  // First header of that name, without regard to case.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

// A real HTTP server on 127.0.0.1 (ephemeral port), TLS with a certificate
// of a TestCa unless started plain, running its own GMainContext on its own
// thread. Routes are matched on the decoded path; unknown paths get 404.
// Every request is recorded, matched or not.
class HttpsServer {
 public:
  // TLS with the given certificate (needs glib-networking for TLS), on
  // `port`, or on an ephemeral one when it is 0 (a program under test whose
  // update address is compiled in needs a fixed port).
  explicit HttpsServer(const ServerCertificate& certificate, std::uint16_t port = 0);
  // Plain HTTP, e.g. to stand in for a proxy.
  HttpsServer();
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  // "https://127.0.0.1:<port><path>" ("http://" for a plain server).
  [[nodiscard]] std::string url(std::string_view path) const;

  void route(std::string path, Response response);
  // `from` answers `status` with Location `to` (a path or an absolute URL).
  void redirect(std::string from, std::string to, int status = 302);
  // `from_prefix` + N redirects to `from_prefix` + (N-1) for N = count..1,
  // and `from_prefix` + "0" gets `last`. Requesting `from_prefix` + count
  // therefore takes exactly `count` redirects.
  void redirect_chain(const std::string& from_prefix, int count, Response last);
  // Writes these bytes as the whole answer on the connection and closes it:
  // for responses no well-behaved server sends (a body cut short, odd headers).
  void raw(std::string path, std::string bytes);
  // Streams the answer on its own thread; see StreamedAnswer.
  void stream(std::string path, StreamedAnswer answer);
  // How many streamed answers are still being written.
  [[nodiscard]] std::size_t active_streams() const;
  // Any request with this method (e.g. "CONNECT") gets this answer.
  void answer_method(std::string method, Response response);

  [[nodiscard]] std::size_t count(std::string_view path) const;
  [[nodiscard]] std::vector<RecordedRequest> requests() const;

  struct State;  // opaque; public only so that the C callbacks can reach it

 private:
  std::unique_ptr<State> state_;
};

// A loopback port that nothing listens on (bound, then closed again).
[[nodiscard]] std::uint16_t closed_port();

}  // namespace kevo::test
