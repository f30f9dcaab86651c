/*
 * Runs one blocking GET per call on a fresh libcurl easy handle. http_get_streaming configures the
 * handle, points libcurl's callbacks at a Transfer on its own stack and drives it through a multi
 * handle that a Cancellation can wake. Header lines build up the response head, and the first body
 * bytes, or the successful end of a response without a body, pass that head to the caller before
 * the chunks. A callback stops the transfer by returning 0, which libcurl reports as a plain write
 * error, so the real reason is kept in the Transfer and looked at before libcurl's code.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

namespace kevo::net {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// Independent of the locale, unlike std::tolower, so schemes and header names compare the same on
// every system.
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// Strips blanks in front, and blanks and line endings behind, because libcurl passes header lines
// with their CR LF. The result is a view into `s` and must not outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// An environment value, or nullopt when the variable is unset or empty.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  // Copied, because a later change of the environment may invalidate getenv's pointer.
  return std::string(value);
}

void ensure_curl_initialised() {
  static std::once_flag once;
  // Simultaneous first calls wait here until the initialisation is complete, so no easy handle is
  // created before it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A line break inside a name or value would end the header early and turn the rest into a header
// of its own.
bool contains_line_break(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// The scheme of an absolute URL, lower case; empty when there is none.
std::string scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(url.substr(0, colon));
  std::ranges::transform(scheme, scheme.begin(), ascii_lower);
  return scheme;
}

// Expects lower case, as scheme_of returns it. The empty scheme of a relative address is refused
// as well.
bool scheme_allowed(std::string_view scheme, Schemes schemes) {
  return scheme == "https" || (scheme == "http" && schemes == Schemes::HttpAndHttps);
}

// State of one transfer, reached from libcurl's callbacks.
struct Transfer {
  CURL* easy = nullptr;
  // Both handlers are borrowed from http_get_streaming's caller, which is blocked for as long as
  // the callbacks can run.
  const HeadHandler* on_head = nullptr;
  const BodyChunkHandler* on_chunk = nullptr;
  std::optional<std::uint64_t> max_body_bytes;
  std::uint64_t received = 0;
  bool too_large = false;
  ResponseHead head;
  long last_status = 0;  // from the latest status line
  bool headers_complete = false;
  bool head_delivered = false;
  // Set when a handler says no or throws, or when the size limit is passed. It tells a deliberate
  // stop from a genuine write error.
  bool stopped = false;
  std::exception_ptr exception;

  // Runs the head handler once the final response is known.
  bool deliver_head() {
    // Called for every body chunk and once more after a successful end; later calls just repeat
    // the first decision.
    if (head_delivered) return !stopped;
    head_delivered = true;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    head.status = status;
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective != nullptr) head.url = effective;
    // Checked before the handler runs, so the caller does not start on a body already known to be
    // too long.
    if (announced_too_large()) {
      too_large = true;
      stopped = true;
      return false;
    }
    try {
      if ((*on_head)(head) == BodyWanted::no) stopped = true;
    } catch (...) {
      // An exception must not unwind through libcurl's C frames, so it is parked here and rethrown
      // by http_get_streaming.
      exception = std::current_exception();
      stopped = true;
    }
    return !stopped;
  }

  // A success whose Content-Length already says it is too long is refused
  // before a byte of its body is taken.
  [[nodiscard]] bool announced_too_large() const {
    // With a limit of 1000, a 200 announcing 1001 bytes is refused and one announcing 1000 passes.
    // Error statuses pass here whatever they announce; on_body_data still counts their bytes. The
    // length stays negative when the server gave none.
    if (!max_body_bytes || head.status < 200 || head.status > 299) return false;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length >= 0 && static_cast<std::uint64_t>(length) > *max_body_bytes;
  }
};

// Receives one header line per call. Any return value other than the line's size makes libcurl
// abort the transfer.
extern "C" std::size_t on_header_line(char* data, std::size_t size, std::size_t count,
                                      void* user) noexcept {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  try {
    if (line.starts_with("HTTP/")) {
      // A new response begins (after a redirect or an interim answer).
      transfer->head.headers.clear();
      transfer->headers_complete = false;
      transfer->last_status = 0;
      if (const auto space = line.find(' '); space != std::string_view::npos) {
        // Reads the digits after the first space: "HTTP/1.1 302 Found" gives 302. If there are
        // none, the status stays 0.
        std::from_chars(line.data() + space + 1, line.data() + line.size(), transfer->last_status);
      }
    } else if (trim(line).empty()) {
      transfer->headers_complete = true;
    } else if ((line.front() == ' ' || line.front() == '\t') && !transfer->head.headers.empty()) {
      // A line that starts with a blank continues the previous value: "X: a" followed by "  b"
      // becomes "a b".
      transfer->head.headers.back().value += " " + std::string(trim(line));
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      transfer->head.headers.push_back(
          {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
  } catch (...) {
    transfer->exception = std::current_exception();
    return 0;
  }
  return size * count;
}

extern "C" std::size_t on_body_data(char* data, std::size_t size, std::size_t count,
                                    void* user) noexcept {
  auto* transfer = static_cast<Transfer*>(user);
  // libcurl does not pass on the bodies of redirects it follows, so the first bytes to arrive here
  // belong to the final response.
  if (!transfer->deliver_head()) return 0;
  const std::size_t length = size * count;
  transfer->received += length;
  // Counted before the chunk is handed over: with a limit of 1000 and chunks of 600 and 500 bytes,
  // the total reaches 1100 and the handler sees just the first 600.
  if (transfer->max_body_bytes && transfer->received > *transfer->max_body_bytes) {
    transfer->too_large = true;
    transfer->stopped = true;
    return 0;
  }
  try {
    if ((*transfer->on_chunk)(std::span(reinterpret_cast<const std::uint8_t*>(data), length)) ==
        BodyWanted::no) {
      transfer->stopped = true;
      return 0;
    }
  } catch (...) {
    transfer->exception = std::current_exception();
    transfer->stopped = true;
    return 0;
  }
  return size * count;
}

// Proxies come from the environment through libcurl itself, which looks
// them up again for every redirect hop. libcurl alone skips the upper-case
// HTTP_PROXY, so that one is applied here.
void configure_proxy(CURL* easy, std::string_view scheme, const ProxySetting& setting) {
  if (std::holds_alternative<NoProxy>(setting)) {
    // An empty string switches proxies off, even those named in the environment; leaving the
    // option unset would not.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
  } else if (const auto* own = std::get_if<ProxyUrl>(&setting)) {
    curl_easy_setopt(easy, CURLOPT_PROXY, own->url.c_str());
    // Overrides no_proxy from the environment, so the given proxy serves every host.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  } else if (scheme == "http" && !std::getenv("http_proxy")) {
    // A lower-case http_proxy wins even when it is set but empty, because the test above asks only
    // whether it exists.
    if (const auto upper = environment("HTTP_PROXY")) {
      curl_easy_setopt(easy, CURLOPT_PROXY, upper->c_str());
    }
  }
}

// The one place where a request is configured.
HttpResult<HeaderList> configure(CURL* easy, const std::string& url_text,
                                 const RequestOptions& options, Transfer& transfer) {
  const std::string scheme = scheme_of(url_text);
  if (!scheme_allowed(scheme, options.schemes)) {
    return std::unexpected(
        HttpError{HttpErrorKind::builder, url_text, "URL scheme is not allowed"});
  }
  HeaderList headers;
  for (const auto& h : options.settings.headers) {
    if (h.name.empty() || contains_line_break(h.name) || contains_line_break(h.value) ||
        h.name.find(':') != std::string::npos) {
      return std::unexpected(
          HttpError{HttpErrorKind::builder, url_text, "invalid header `" + h.name + "`"});
    }
    // "Name;" is libcurl's way of sending a header with an empty value.
    const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
    if (appended == nullptr) {
      return std::unexpected(HttpError{HttpErrorKind::builder, url_text, "out of memory"});
    }
    // Appending to a non-empty list returns the same head pointer. Without the release, reset
    // would free the very list it is about to keep. When the append fails, the old list is still
    // owned and is freed on return.
    static_cast<void>(headers.release());
    headers.reset(appended);
  }

  curl_easy_setopt(easy, CURLOPT_URL, url_text.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  // An empty agent sends no User-Agent header at all.
  curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent.c_str());
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  const char* protocols = options.schemes == Schemes::HttpAndHttps ? "http,https" : "https";
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
  // Never let a redirect turn an https request into a plain one.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : protocols);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.max_redirects);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to match the host name.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const auto file = environment("SSL_CERT_FILE")) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, file->c_str());
  }
  if (const auto dir = environment("SSL_CERT_DIR")) {
    curl_easy_setopt(easy, CURLOPT_CAPATH, dir->c_str());
  }
  configure_proxy(easy, scheme, options.settings.proxy);
  // A proxy's answer to CONNECT is not the response; keep it out of the head.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // libcurl reads 0 as no overall limit, so a time-out set to zero means the same as none.
  const long timeout_ms =
      options.settings.timeout ? static_cast<long>(options.settings.timeout->count()) : 0L;
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(options.settings.connect_timeout.count()));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, options.settings.low_speed.bytes_per_second);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(options.settings.low_speed.window.count()));

  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body_data);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  // libcurl keeps a pointer to the list instead of copying it, so the caller must hold the list
  // until the transfer is over.
  return headers;
}

HttpErrorKind classify(CURLcode code, const Transfer& transfer) {
  switch (code) {
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:  // the first scheme was checked; this is a redirect's
      return HttpErrorKind::redirect;
    case CURLE_URL_MALFORMAT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_NOT_BUILT_IN:
      return HttpErrorKind::builder;
    default:
      break;
  }
  // Once the final response's head is in, what broke off is its body.
  const bool redirecting = transfer.last_status >= 300 && transfer.last_status < 400 &&
                           transfer.head.header("Location").has_value();
  // A 200 that breaks off after its headers is a body error. A 302 with a Location that breaks off
  // there is still a request error, since the final response never came. A 304 without Location
  // counts as final.
  const bool final_head = transfer.head_delivered || (transfer.headers_complete && !redirecting);
  return final_head ? HttpErrorKind::body : HttpErrorKind::request;
}

// On a cancel `code` stays CURLE_OK, so `cancelled` has to be tested first.
struct Performed {
  CURLcode code = CURLE_OK;
  bool cancelled = false;
};

// Runs the transfer through a multi handle rather than curl_easy_perform,
// because only a multi handle can be woken while it waits on its sockets:
// a cancel then ends the call at once, whatever the time-outs are.
Performed perform(CURL* easy, Cancellation* cancellation) {
  MultiHandle multi(curl_multi_init());
  if (!multi) return {CURLE_OUT_OF_MEMORY, false};
  if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return {CURLE_FAILED_INIT, false};
  Cancellation::Subscription wake;
  if (cancellation != nullptr) {
    // curl_multi_wakeup may be called from another thread. A wake-up that arrives between the
    // check of the flag and the poll is not lost: the next poll returns at once. If the flag is
    // already set, this runs immediately and the loop's first check ends the call.
    wake = cancellation->on_cancel([m = multi.get()] { curl_multi_wakeup(m); });
  }
  Performed result;
  for (;;) {
    if (cancellation != nullptr && cancellation->cancelled()) {
      result.cancelled = true;
      break;
    }
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result.code = CURLE_FAILED_INIT;
      break;
    }
    // Nothing is running any more, so the transfer's result waits in the message queue; it is the
    // only handle added.
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) result.code = message->data.result;
      }
      break;
    }
    // One second is the longest wait; socket activity, libcurl's own timers and a wake-up end it
    // sooner.
    if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
      result.code = CURLE_FAILED_INIT;
      break;
    }
  }
  // After this no cancelling thread can still be using the multi handle, which is destroyed on
  // return.
  wake.reset();
  // The easy handle must leave the multi handle before either is cleaned up; the caller still
  // queries it afterwards.
  curl_multi_remove_handle(multi.get(), easy);
  return result;
}

}  // namespace

BodyChunkHandler append_to(std::string& body) {
  return [&body](std::span<const std::uint8_t> chunk) {
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return BodyWanted::yes;
  };
}

// Leaves `detail` out of the text. Only too_large builds its own sentence, because it has to name
// the limit.
std::string HttpError::text() const {
  const char* what = "error sending request";
  switch (kind) {
    case HttpErrorKind::builder:
      what = "builder error";
      break;
    case HttpErrorKind::request:
      what = "error sending request";
      break;
    case HttpErrorKind::redirect:
      what = "error following redirect";
      break;
    case HttpErrorKind::body:
      what = "error reading response body";
      break;
    case HttpErrorKind::decode:
      what = "error decoding response body";
      break;
    case HttpErrorKind::too_large:
      return "response body is larger than the limit of " + std::to_string(limit) +
             " bytes for url (" + url + ")";
    case HttpErrorKind::cancelled:
      what = "request cancelled";
      break;
  }
  return std::string(what) + " for url (" + url + ")";
}

// The returned view points into this object's headers, so it must not outlive them or a change to
// them.
std::optional<std::string_view> ResponseHead::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (equals_ignoring_case(h.name, name)) return h.value;
  }
  return std::nullopt;
}

HttpResult<ResponseHead> http_get_streaming(std::string_view url, const RequestOptions& options,
                                            const HeadHandler& on_head,
                                            const BodyChunkHandler& on_chunk) {
  ensure_curl_initialised();
  const std::string url_text(url);
  EasyHandle easy(curl_easy_init());
  if (!easy) return std::unexpected(HttpError{HttpErrorKind::builder, url_text, "no curl handle"});

  Transfer transfer;
  transfer.easy = easy.get();
  transfer.on_head = &on_head;
  transfer.on_chunk = &on_chunk;
  auto headers = configure(easy.get(), url_text, options, transfer);
  if (!headers) return std::unexpected(headers.error());

  transfer.max_body_bytes = options.max_body_bytes;
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, error_buffer);
  const Performed performed = perform(easy.get(), options.cancellation);
  // Comes first, because a throwing handler also shows up as a write error and its exception must
  // win over any other outcome.
  if (transfer.exception) std::rethrow_exception(transfer.exception);
  if (performed.cancelled) {
    return std::unexpected(HttpError{HttpErrorKind::cancelled, url_text, "cancelled"});
  }
  // Has to precede the test for a write error below: `stopped` is set here too, and an oversized
  // body would otherwise be returned as a success.
  if (transfer.too_large) {
    return std::unexpected(HttpError{HttpErrorKind::too_large, url_text, "body too large",
                                     options.max_body_bytes.value_or(0)});
  }
  const CURLcode code = performed.code;
  if (code == CURLE_OK) {
    transfer.deliver_head();  // a response without body
    // The head handler may have run for the first time in the call just above, after the earlier
    // check for an exception.
    if (transfer.exception) std::rethrow_exception(transfer.exception);
    return std::move(transfer.head);
  }
  // What remains is a handler that answered BodyWanted::no, which counts as success.
  if (code == CURLE_WRITE_ERROR && transfer.stopped) return std::move(transfer.head);

  char* effective = nullptr;
  // After redirects this is the address that failed, not the one first asked for.
  curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
  std::string detail = curl_easy_strerror(code);
  // The buffer was zeroed beforehand, so it is non-empty only if libcurl left a more specific
  // message.
  if (error_buffer[0] != '\0') detail += std::string(": ") + error_buffer;
  return std::unexpected(HttpError{classify(code, transfer),
                                   effective != nullptr ? std::string(effective) : url_text,
                                   std::move(detail)});
}

Headers with_default_accept(Headers headers, std::string_view value) {
  // Any spelling of the name counts, and so does an Accept with an empty value, which configure
  // then sends empty.
  const bool has_accept = std::ranges::any_of(
      headers, [](const Header& h) { return equals_ignoring_case(h.name, "accept"); });
  if (!has_accept) headers.push_back({"Accept", std::string(value)});
  return headers;
}

}  // namespace kevo::net
