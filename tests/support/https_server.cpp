/*
 * Runs a scriptable libsoup server on a thread of its own, so that a test can set answers and read
 * back the requests it received. The constructor starts the thread and waits on a promise until
 * the port is bound or the start has failed. Each request is then recorded, matched first by
 * method and then by path, and answered by libsoup, by raw bytes on the bare connection, or by a
 * separate streaming thread. The test thread, the server thread and the streaming threads share
 * one State, whose mutex guards the tables. Teardown has a fixed order: streams end first, then
 * the main loop, and the loop and context are released last.
 */
#include "https_server.h"

#include <arpa/inet.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kevo::test {
namespace {

// Changes only A to Z, whatever the locale: 'Q' becomes 'q', while digits, '-' and bytes above 127
// pass through.
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// At most one member is set, and it selects how the answer is written. With none set, the request
// gets the 404 in handle().
struct Route {
  std::optional<Response> response;
  std::optional<std::string> raw;
  std::optional<StreamedAnswer> streamed;
};

}  // namespace

// A header sent with an empty value gives an empty string; nullopt means that no header has the
// name.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (same_name(n, name)) return v;
  }
  return std::nullopt;
}

struct HttpsServer::State {
  // Guards routes, methods, requests, streams and stopping. It is not recursive, so no caller may
  // hold it when calling stream().
  mutable std::mutex mutex;
  std::map<std::string, Route, std::less<>> routes;
  std::map<std::string, Response, std::less<>> methods;
  std::vector<RecordedRequest> requests;

  // Finished threads stay here too, until the destructor joins them.
  std::vector<std::thread> streams;
  std::atomic<int> active_streams{0};
  bool stopping = false;  // under `mutex`
  std::condition_variable stop_signal;

  void stream(SoupServerMessage* message, const StreamedAnswer& answer);

  std::optional<ServerCertificate> certificate;
  // Holds the wanted port until run() replaces it with the bound one. That write comes before the
  // promise is fulfilled, so port() and url() can read it without the lock.
  std::uint16_t port = 0;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;

  void run(std::promise<void>& ready);
  void handle(SoupServerMessage* message);
};

namespace {

// Called once per header line, so repeated names stay as separate pairs in the order they are
// visited.
void append_header(const char* name, const char* value, gpointer user) {
  static_cast<HeaderPairs*>(user)->emplace_back(name, value);
}

void send_response(SoupServerMessage* message, const Response& response) {
  soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  if (response.length == Response::Length::chunked) {
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    // A chunk size of 0 is raised to 1, since the loop below would otherwise never advance. A body
    // of 10 bytes with a step of 4 goes out as 4, 4 and 2.
    const std::size_t step = std::max<std::size_t>(response.chunk_size, 1);
    for (std::size_t at = 0; at < response.body.size(); at += step) {
      const std::size_t n = std::min(step, response.body.size() - at);
      soup_message_body_append(body, SOUP_MEMORY_COPY, response.body.data() + at, n);
    }
  } else {
    soup_message_headers_set_content_length(headers, static_cast<goffset>(response.body.size()));
    soup_message_body_append(body, SOUP_MEMORY_COPY, response.body.data(), response.body.size());
  }
  soup_message_body_complete(body);
}

void send_raw(SoupServerMessage* message, const std::string& bytes) {
  // Taking the connection away from libsoup keeps it from adding a status line, headers or framing
  // of its own. The stream now belongs to this function, which must close and unref it.
  GIOStream* stream = soup_server_message_steal_connection(message);
  if (stream == nullptr) return;
  GOutputStream* out = g_io_stream_get_output_stream(stream);
  g_output_stream_write_all(out, bytes.data(), bytes.size(), nullptr, nullptr, nullptr);
  g_output_stream_flush(out, nullptr, nullptr);
  g_io_stream_close(stream, nullptr, nullptr);
  g_object_unref(stream);
}

// An exception must not unwind through libsoup's C frames, so a failure in handle() becomes a 500
// answer.
extern "C" void on_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                           gpointer user) noexcept {
  try {
    static_cast<HttpsServer::State*>(user)->handle(message);
  } catch (...) {
    soup_server_message_set_status(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, nullptr);
  }
}

extern "C" gboolean quit_loop(gpointer loop) noexcept {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

void HttpsServer::State::handle(SoupServerMessage* message) {
  RecordedRequest request;
  request.method = soup_server_message_get_method(message);
  GUri* uri = soup_server_message_get_uri(message);
  request.path = g_uri_get_path(uri);
  if (const char* query = g_uri_get_query(uri)) request.query = query;
  g_autofree char* whole = g_uri_to_string(uri);
  request.uri = whole;
  soup_message_headers_foreach(soup_server_message_get_request_headers(message), append_header,
                               &request.headers);

  Route route;
  {
    std::lock_guard lock(mutex);
    // Recorded before any answer is written, so a client that has its answer will find its request
    // in requests().
    requests.push_back(request);
    if (const auto m = methods.find(request.method); m != methods.end()) {
      // A method answer wins over a route for the same request, whatever its path.
      route.response = m->second;
    } else if (const auto r = routes.find(request.path); r != routes.end()) {
      // The route is copied so that the lock ends with this block. Sending then doesn't block the
      // test thread, and stream() can take the same mutex.
      route = r->second;
    }
  }
  if (route.streamed) {
    stream(message, *route.streamed);
  } else if (route.raw) {
    send_raw(message, *route.raw);
  } else if (route.response) {
    send_response(message, *route.response);
  } else {
    send_response(message, Response(404, "no route"));
  }
}

void HttpsServer::State::stream(SoupServerMessage* message, const StreamedAnswer& answer) {
  GIOStream* connection = soup_server_message_steal_connection(message);
  if (connection == nullptr) return;
  std::lock_guard lock(mutex);
  // A request can still arrive after the destructor has taken the list of threads, because the
  // loop is running. A thread started now would never be joined, so the connection is closed
  // instead.
  if (stopping) {
    g_io_stream_close(connection, nullptr, nullptr);
    g_object_unref(connection);
    return;
  }
  ++active_streams;
  // The answer is captured by copy because the caller's route is gone once handle() returns. The
  // thread also takes over the connection reference.
  streams.emplace_back([this, connection, answer] {
    GOutputStream* out = g_io_stream_get_output_stream(connection);
    const std::string start = answer.head + answer.prefix;
    bool open =
        g_output_stream_write_all(out, start.data(), start.size(), nullptr, nullptr, nullptr) &&
        g_output_stream_flush(out, nullptr, nullptr);
    const std::string piece(answer.piece, 'x');
    std::uint64_t sent = 0;
    while (open && (!answer.total || sent < *answer.total)) {
      {
        std::unique_lock wait(mutex);
        // The interval is waited before every piece, the first included. The wait returns true
        // only when stopping is set, so a timeout, even one of zero, goes on to write.
        if (stop_signal.wait_for(wait, answer.interval, [this] { return stopping; })) break;
      }
      std::size_t length = piece.size();
      if (answer.total)
        length = static_cast<std::size_t>(std::min<std::uint64_t>(length, *answer.total - sent));
      open = g_output_stream_write_all(out, piece.data(), length, nullptr, nullptr, nullptr) &&
             g_output_stream_flush(out, nullptr, nullptr);
      sent += length;
    }
    g_io_stream_close(connection, nullptr, nullptr);
    g_object_unref(connection);
    // Counted down only after the close, so a count of zero means that the streamed connections
    // have been closed.
    --active_streams;
  });
}

void HttpsServer::State::run(std::promise<void>& ready) {
  context = g_main_context_new();
  // libsoup attaches its sockets to the thread's default context, so this must come before the
  // server is created and starts to listen.
  g_main_context_push_thread_default(context);
  loop = g_main_loop_new(context, FALSE);
  SoupServer* server = nullptr;
  bool listening = false;
  try {
    g_autoptr(GError) error = nullptr;
    if (certificate) {
      if (!g_tls_backend_supports_tls(g_tls_backend_get_default())) {
        throw std::runtime_error("GIO has no TLS backend: install glib-networking");
      }
      g_autoptr(GTlsCertificate) tls = g_tls_certificate_new_from_files(
          certificate->certificate.c_str(), certificate->key.c_str(), &error);
      if (tls == nullptr) throw std::runtime_error(std::string("certificate: ") + error->message);
      server = soup_server_new("tls-certificate", tls, nullptr);
    } else {
      server = soup_server_new(nullptr, nullptr);
    }
    soup_server_add_handler(server, nullptr, on_request, this, nullptr);
    const auto options = static_cast<SoupServerListenOptions>(
        SOUP_SERVER_LISTEN_IPV4_ONLY | (certificate ? SOUP_SERVER_LISTEN_HTTPS : 0));
    if (!soup_server_listen_local(server, port, options, &error)) {
      throw std::runtime_error(std::string("listen: ") + error->message);
    }
    GSList* uris = soup_server_get_uris(server);
    // With port 0 the system picks the port, and the listening URI is where the real number can be
    // read.
    port = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    listening = true;
    ready.set_value();
  } catch (...) {
    // Hands the failure to the constructor waiting in started.get(), which rethrows it on the
    // test's thread.
    ready.set_exception(std::current_exception());
  }
  // After a failed start the loop is skipped, because nothing would ever quit it and the
  // constructor's join would hang.
  if (listening) g_main_loop_run(loop);
  if (server != nullptr) {
    soup_server_disconnect(server);
    g_object_unref(server);
  }
  // Let pending finalisers of connections run on their own context.
  for (int i = 0; i < 100 && g_main_context_iteration(context, FALSE); ++i) {
  }
  g_main_context_pop_thread_default(context);
}

HttpsServer::HttpsServer(const ServerCertificate& certificate, std::uint16_t port)
    : state_(std::make_unique<State>()) {
  state_->certificate = certificate;
  state_->port = port;
  std::promise<void> ready;
  auto started = ready.get_future();
  state_->thread = std::thread([this, &ready] { state_->run(ready); });
  try {
    started.get();
  } catch (...) {
    // The destructor doesn't run when a constructor throws, so the thread, loop and context are
    // released here.
    state_->thread.join();
    g_main_loop_unref(state_->loop);
    g_main_context_unref(state_->context);
    throw;
  }
}

HttpsServer::HttpsServer() : state_(std::make_unique<State>()) {
  std::promise<void> ready;
  auto started = ready.get_future();
  state_->thread = std::thread([this, &ready] { state_->run(ready); });
  started.get();
}

HttpsServer::~HttpsServer() {
  std::vector<std::thread> streams;
  {
    std::lock_guard lock(state_->mutex);
    // Set under the mutex so that a streaming thread can't miss the signal between testing the
    // flag and going to sleep.
    state_->stopping = true;
    streams = std::move(state_->streams);
  }
  state_->stop_signal.notify_all();
  // Joined without the mutex, which the streaming threads need in order to wake from their wait.
  for (auto& stream : streams) stream.join();
  // The quit is sent as a source on the server's context, so it runs inside the loop. A direct
  // quit could come before g_main_loop_run() has started and be lost.
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, quit_loop, state_->loop, nullptr);
  g_source_attach(source, state_->context);
  g_source_unref(source);
  state_->thread.join();
  g_main_loop_unref(state_->loop);
  g_main_context_unref(state_->context);
}

std::uint16_t HttpsServer::port() const {
  return state_->port;
}

std::string HttpsServer::url(std::string_view path) const {
  // The path is appended unchanged, so it has to bring its own leading slash.
  return std::string(state_->certificate ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

void HttpsServer::route(std::string path, Response response) {
  std::lock_guard lock(state_->mutex);
  // Replaces whatever the path answered before, including a raw or streamed answer.
  state_->routes[std::move(path)] = Route{std::move(response), std::nullopt, std::nullopt};
}

void HttpsServer::redirect(std::string from, std::string to, int status) {
  route(std::move(from), Response(status, {}, {{"Location", std::move(to)}}));
}

void HttpsServer::redirect_chain(const std::string& from_prefix, int count, Response last) {
  // With a count of 2 and the prefix "/r", "/r2" leads to "/r1" and "/r1" to "/r0". A count of 0
  // sets only the final route.
  for (int n = count; n >= 1; --n) {
    redirect(from_prefix + std::to_string(n), from_prefix + std::to_string(n - 1));
  }
  route(from_prefix + "0", std::move(last));
}

void HttpsServer::raw(std::string path, std::string bytes) {
  std::lock_guard lock(state_->mutex);
  state_->routes[std::move(path)] = Route{std::nullopt, std::move(bytes), std::nullopt};
}

void HttpsServer::stream(std::string path, StreamedAnswer answer) {
  std::lock_guard lock(state_->mutex);
  state_->routes[std::move(path)] = Route{std::nullopt, std::nullopt, std::move(answer)};
}

std::size_t HttpsServer::active_streams() const {
  return static_cast<std::size_t>(state_->active_streams.load());
}

void HttpsServer::answer_method(std::string method, Response response) {
  std::lock_guard lock(state_->mutex);
  state_->methods[std::move(method)] = std::move(response);
}

// Compares the decoded path without its query, and includes requests that got a 404 or a method
// answer.
std::size_t HttpsServer::count(std::string_view path) const {
  std::lock_guard lock(state_->mutex);
  return static_cast<std::size_t>(std::ranges::count_if(
      state_->requests, [&](const RecordedRequest& r) { return r.path == path; }));
}

std::vector<RecordedRequest> HttpsServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::uint16_t closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname() then reports. Without a call to
  // listen(), the socket never accepts connections.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    throw std::runtime_error("bind failed");
  }
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace kevo::test
