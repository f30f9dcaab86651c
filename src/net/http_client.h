#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "net/cancellation.h"

namespace kevo::net {

// The program's one HTTP client over libcurl, for the updater and the cover
// art alike. Every request is configured in one place: TLS peer and host
// name always verified against the certificate file and directory named by
// SSL_CERT_FILE and SSL_CERT_DIR (libcurl's built-in store when they are
// unset or empty), a bounded number of redirects and never from https down
// to http, http and https only (or https only), proxies from the
// environment (http_proxy/HTTP_PROXY, https_proxy/HTTPS_PROXY,
// all_proxy/ALL_PROXY, no_proxy/NO_PROXY, lower case first), a connect
// time-out and a low-speed limit, an overall time-out only when one is set.
// Calls block; run them on a worker thread. A Cancellation ends a call at
// once.

struct Header {
  std::string name;
  std::string value;
  friend bool operator==(const Header&, const Header&) = default;
};
using Headers = std::vector<Header>;

struct ProxyFromEnvironment {};
struct NoProxy {};
struct ProxyUrl {
  std::string url;
};
using ProxySetting = std::variant<ProxyFromEnvironment, NoProxy, ProxyUrl>;

// A transfer slower than `bytes_per_second` for all of `window` is given
// up: a host that trickles bytes must not hold a check or a download open.
struct LowSpeedLimit {
  long bytes_per_second = 1024;
  std::chrono::seconds window{60};
};

// How a request is sent. The connect time-out and the low-speed limit always
// apply; headers, proxy and an overall time-out only when set.
struct HttpSettings {
  Headers headers;
  ProxySetting proxy = ProxyFromEnvironment{};
  std::optional<std::chrono::milliseconds> timeout;
  std::chrono::milliseconds connect_timeout{30'000};
  LowSpeedLimit low_speed;
};

// The schemes a request may start with and follow redirects to. A redirect
// from https never goes down to plain http, whichever is chosen.
enum class Schemes { HttpAndHttps, HttpsOnly };

struct RequestOptions {
  HttpSettings settings;   // headers are sent exactly as given
  std::string user_agent;  // empty: no User-Agent header
  // A body announced or found to be longer fails with HttpErrorKind::too_large.
  std::optional<std::uint64_t> max_body_bytes;
  Schemes schemes = Schemes::HttpAndHttps;
  long max_redirects = 10;
  Cancellation* cancellation = nullptr;  // none: the call cannot be cancelled
};

enum class HttpErrorKind {
  builder,    // the request could not be made (bad scheme or header)
  request,    // name lookup, connection, TLS, proxy, time-out
  redirect,   // too many redirects, or one to a scheme that is not allowed
  body,       // the response body broke off
  decode,     // the body is not what the caller expected (e.g. not JSON)
  too_large,  // the body is longer than the caller accepts
  cancelled,  // the caller's Cancellation was set
};

struct HttpError {
  HttpErrorKind kind;
  std::string url;
  std::string detail;       // libcurl's own description, for diagnosis only
  std::uint64_t limit = 0;  // for too_large: the most bytes accepted

  // The text users see: e.g. "error sending request for url (https://h/x)".
  [[nodiscard]] std::string text() const;
  [[nodiscard]] Error to_error() const { return Error{text()}; }
};

template <class T>
using HttpResult = std::expected<T, HttpError>;

struct ResponseHead {
  long status = 0;
  Headers headers;  // of the final response, in order
  std::string url;  // the address that answered, after redirects

  // First header of that name, compared without regard to case.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

enum class BodyWanted { yes, no };
// Called once with the final response's head, before any of its body.
using HeadHandler = std::function<BodyWanted(const ResponseHead&)>;
// Called for each piece of the body as it arrives; BodyWanted::no stops the
// transfer there (the call then returns the head).
using BodyChunkHandler = std::function<BodyWanted(std::span<const std::uint8_t>)>;
// A chunk handler that keeps the whole body in `body`, which must outlive the
// transfer (the caller bounds it with the options' body limit).
[[nodiscard]] BodyChunkHandler append_to(std::string& body);

// GET of an absolute URL with the body handed over piece by piece. When the
// head handler answers BodyWanted::no the transfer stops and the head is
// returned. Exceptions thrown by the handlers stop the transfer and are
// rethrown here.
[[nodiscard]] HttpResult<ResponseHead> http_get_streaming(std::string_view url,
                                                          const RequestOptions& options,
                                                          const HeadHandler& on_head,
                                                          const BodyChunkHandler& on_chunk);

// `headers` with "Accept: <value>" added unless some Accept header exists.
[[nodiscard]] Headers with_default_accept(Headers headers, std::string_view value);

}  // namespace kevo::net
