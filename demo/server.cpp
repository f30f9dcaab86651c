// kevo-demo-server: serves a stand-in for the service's web frontend on the
// loopback interface, for `make run` and the end-to-end tests.
//
//   kevo-demo-server --port N --root DIR [--report-log FILE]
//                    [--tls-certificate FILE --tls-key FILE]
//                    [--refuse-first SECONDS] [--refuse-seconds SECONDS]
//
// Files below DIR are served as they are; a path whose last segment has no
// extension is an HTML page. With --report-log, `POST /report` appends its
// body (one line) to FILE, so a test learns what a page received. With a
// certificate and key it serves https.
//
// To show the shell's offline page and its recovery, the server can refuse
// connections for a while: from the start with --refuse-first, and for
// --refuse-seconds (30 by default) each time it gets SIGUSR1. While it
// refuses, nothing listens on the port.

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "report_log.h"
#include "site_path.h"

namespace {

namespace fs = std::filesystem;

struct Server {
  fs::path root;
  std::optional<kevo::demo::ReportLog> reports;
  SoupServer* soup = nullptr;
  guint port = 0;
  SoupServerListenOptions listen_options = SOUP_SERVER_LISTEN_IPV4_ONLY;
  guint refuse_seconds = 30;
  guint refusing = 0;  // the source that listens again, while refusing
};

void set_text(SoupServerMessage* message, guint status, const std::string& text) {
  soup_server_message_set_status(message, status, nullptr);
  soup_server_message_set_response(message, "text/plain; charset=utf-8", SOUP_MEMORY_COPY,
                                   text.data(), text.size());
}

void answer_report(Server& server, SoupServerMessage* message, std::string_view method) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  // Pages of other origins (a frame, the mini-player of another port) may
  // report as well.
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", "*");
  if (method == "OPTIONS") {
    soup_message_headers_replace(headers, "Access-Control-Allow-Methods", "POST");
    soup_message_headers_replace(headers, "Access-Control-Allow-Headers", "Content-Type");
    soup_server_message_set_status(message, SOUP_STATUS_NO_CONTENT, nullptr);
    return;
  }
  if (method != "POST") {
    soup_message_headers_replace(headers, "Allow", "POST, OPTIONS");
    set_text(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "reports are sent with POST\n");
    return;
  }
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  g_autoptr(GBytes) bytes = soup_message_body_flatten(body);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  if (auto written = server.reports->append(std::string_view(data ? data : "", size)); !written) {
    set_text(message, SOUP_STATUS_BAD_REQUEST, written.error().text + "\n");
    return;
  }
  soup_server_message_set_status(message, SOUP_STATUS_NO_CONTENT, nullptr);
}

void answer_file(Server& server, SoupServerMessage* message, const char* path,
                 std::string_view method) {
  if (method != "GET" && method != "HEAD") {
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Allow",
                                 "GET, HEAD");
    set_text(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "only GET and HEAD are served\n");
    return;
  }
  // libsoup hands the path over percent-decoded, with dot segments resolved.
  const auto file = kevo::demo::site_file(server.root, path);
  if (!file) {
    set_text(message, SOUP_STATUS_NOT_FOUND, std::string("not found: ") + path + "\n");
    return;
  }
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file->c_str(), &contents, &length, nullptr)) {
    set_text(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, "cannot read " + file->string() + "\n");
    return;
  }
  const std::string type(kevo::demo::site_content_type(file->filename().string()));
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(message, type.c_str(), SOUP_MEMORY_TAKE, contents, length);
}

void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                gpointer data) noexcept {
  auto& server = *static_cast<Server*>(data);
  const std::string_view method = soup_server_message_get_method(message);
  // Tests reload pages and expect to see the page as it is now.
  soup_message_headers_replace(soup_server_message_get_response_headers(message), "Cache-Control",
                               "no-store");
  try {
    if (server.reports && std::string_view(path) == "/report") {
      answer_report(server, message, method);
    } else {
      answer_file(server, message, path, method);
    }
  } catch (const std::exception& error) {
    set_text(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, std::string(error.what()) + "\n");
  }
}

// Loopback only: the demo frontend is never reachable from another host.
bool listen(Server& server, GError** error) {
  return soup_server_listen_local(server.soup, server.port, server.listen_options, error) != FALSE;
}

gboolean on_refusal_over(gpointer data) noexcept {
  auto& server = *static_cast<Server*>(data);
  server.refusing = 0;
  g_autoptr(GError) error = nullptr;
  if (!listen(server, &error)) {
    std::fprintf(stderr, "kevo-demo-server: cannot listen again: %s\n", error->message);
    return G_SOURCE_REMOVE;
  }
  std::printf("listening again on 127.0.0.1:%u\n", server.port);
  std::fflush(stdout);
  return G_SOURCE_REMOVE;
}

void refuse_for(Server& server, guint seconds) {
  if (server.refusing != 0) {
    g_source_remove(server.refusing);
  } else {
    soup_server_disconnect(server.soup);
  }
  std::printf("refusing connections for %u s\n", seconds);
  std::fflush(stdout);
  server.refusing = g_timeout_add_seconds(seconds, on_refusal_over, &server);
}

gboolean on_refuse_signal(gpointer data) noexcept {
  auto& server = *static_cast<Server*>(data);
  refuse_for(server, server.refuse_seconds);
  return G_SOURCE_CONTINUE;
}

gboolean on_stop_signal(gpointer loop) noexcept {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

int fail_start(const std::string& text) {
  std::fprintf(stderr, "kevo-demo-server: %s\n", text.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);

  gint port = -1;
  g_autofree gchar* root = nullptr;
  g_autofree gchar* report_log = nullptr;
  g_autofree gchar* tls_certificate = nullptr;
  g_autofree gchar* tls_key = nullptr;
  gint refuse_first = 0;
  gint refuse_seconds = 30;
  const GOptionEntry options[] = {
      {"port", 0, 0, G_OPTION_ARG_INT, &port, "Port on 127.0.0.1 (0: any free port)", "N"},
      {"root", 0, 0, G_OPTION_ARG_FILENAME, &root, "Folder of the site to serve", "DIR"},
      {"report-log", 0, 0, G_OPTION_ARG_FILENAME, &report_log,
       "Append each POST /report body to FILE", "FILE"},
      {"tls-certificate", 0, 0, G_OPTION_ARG_FILENAME, &tls_certificate,
       "Serve https with this PEM certificate", "FILE"},
      {"tls-key", 0, 0, G_OPTION_ARG_FILENAME, &tls_key, "The certificate's PEM private key",
       "FILE"},
      {"refuse-first", 0, 0, G_OPTION_ARG_INT, &refuse_first,
       "Refuse connections for the first SECONDS", "SECONDS"},
      {"refuse-seconds", 0, 0, G_OPTION_ARG_INT, &refuse_seconds,
       "How long SIGUSR1 makes the server refuse connections (30)", "SECONDS"},
      {},
  };
  g_autoptr(GOptionContext) parser = g_option_context_new("- demo frontend server");
  g_option_context_add_main_entries(parser, options, nullptr);
  g_autoptr(GError) error = nullptr;
  if (!g_option_context_parse(parser, &argc, &argv, &error)) return fail_start(error->message);
  if (argc > 1) return fail_start(std::string("unexpected argument: ") + argv[1]);
  if (port < 0 || port > 65535) return fail_start("--port N is required (0 to 65535)");
  if (root == nullptr) return fail_start("--root DIR is required");
  std::error_code fs_error;
  if (!fs::is_directory(root, fs_error)) {
    return fail_start(std::string("--root ") + root + " is not a folder");
  }

  if (refuse_first < 0 || refuse_seconds <= 0) {
    return fail_start("--refuse-first must not be negative, --refuse-seconds must be positive");
  }
  if ((tls_certificate == nullptr) != (tls_key == nullptr)) {
    return fail_start("--tls-certificate and --tls-key go together");
  }

  Server server{fs::path(root), std::nullopt};
  if (report_log != nullptr) {
    auto log = kevo::demo::ReportLog::open(report_log);
    if (!log) return fail_start(log.error().text);
    server.reports.emplace(std::move(*log));
  }

  g_autoptr(GTlsCertificate) certificate = nullptr;
  if (tls_certificate != nullptr) {
    certificate = g_tls_certificate_new_from_files(tls_certificate, tls_key, &error);
    if (certificate == nullptr) return fail_start(std::string("TLS: ") + error->message);
    server.listen_options =
        static_cast<SoupServerListenOptions>(server.listen_options | SOUP_SERVER_LISTEN_HTTPS);
  }
  g_autoptr(SoupServer) soup =
      soup_server_new("server-header", "kevo-demo-server", "tls-certificate", certificate, nullptr);
  server.soup = soup;
  server.port = static_cast<guint>(port);
  server.refuse_seconds = static_cast<guint>(refuse_seconds);
  soup_server_add_handler(soup, nullptr, on_request, &server, nullptr);
  if (!listen(server, &error)) {
    return fail_start(std::string("cannot listen on 127.0.0.1:") + std::to_string(port) + ": " +
                      error->message);
  }
  GSList* uris = soup_server_get_uris(soup);
  const int bound = uris != nullptr ? g_uri_get_port(static_cast<GUri*>(uris->data)) : port;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  // Listening again takes the same port, also when any free one was asked for.
  server.port = static_cast<guint>(bound);

  g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGINT, on_stop_signal, loop);
  g_unix_signal_add(SIGTERM, on_stop_signal, loop);
  g_unix_signal_add(SIGUSR1, on_refuse_signal, &server);
  std::printf("listening on %s://127.0.0.1:%d\n", certificate ? "https" : "http", bound);
  std::fflush(stdout);
  if (refuse_first > 0) refuse_for(server, static_cast<guint>(refuse_first));
  g_main_loop_run(loop);
  if (server.refusing != 0) g_source_remove(server.refusing);
  soup_server_disconnect(soup);
  return 0;
}
