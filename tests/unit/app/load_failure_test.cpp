/*
 * Checks how classify_load_failure sorts a failed page load by its error domain, error code and
 * certificate result. The rows pair real GLib error domains, and engine domains written as plain
 * strings, with the class expected for them. One parameterised test runs over all the rows.
 */
#include "app/load_failure.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

namespace kevo::app {
namespace {

using host::CertificateCheck;

// An error is identified by domain and code together, since the same number can occur in several
// domains. The certificate result is a separate input that can outweigh both.
struct FailureCase {
  const char* name;
  std::string domain;
  int code;
  CertificateCheck certificate;
  LoadFailureClass expected;
};

// Turns a GLib error domain into the text form the classifier takes. The quark must be a
// registered one: for 0 GLib returns null, from which no string can be made.
std::string domain_of(GQuark quark) {
  return g_quark_to_string(quark);
}

// Several rows differ in a single input to show what decides. WebKitNetworkError 399 is Other
// while the certificate passed, but SecureConnection once it failed. G_IO_ERROR_CONNECTION_REFUSED
// is NoConnection in GLib's own domain and Other under WebKitDownloadError. Cancellation also
// depends on the domain: G_IO_ERROR_CANCELLED counts as NoConnection, while the engine's 302 is
// Superseded. Within the I/O domain the code still matters, as permission denied is Other.
const FailureCase kCases[] = {
    {"connection_refused", domain_of(G_IO_ERROR), G_IO_ERROR_CONNECTION_REFUSED,
     CertificateCheck::Passed, LoadFailureClass::NoConnection},
    {"connection_reset", domain_of(G_IO_ERROR), G_IO_ERROR_CONNECTION_CLOSED,
     CertificateCheck::Passed, LoadFailureClass::NoConnection},
    {"terminated_before_the_answer", domain_of(G_IO_ERROR), G_IO_ERROR_PARTIAL_INPUT,
     CertificateCheck::Passed, LoadFailureClass::NoConnection},
    {"not_connected", domain_of(G_IO_ERROR), G_IO_ERROR_NOT_CONNECTED, CertificateCheck::Passed,
     LoadFailureClass::NoConnection},
    {"timed_out", domain_of(G_IO_ERROR), G_IO_ERROR_TIMED_OUT, CertificateCheck::Passed,
     LoadFailureClass::NoConnection},
    {"host_unreachable", domain_of(G_IO_ERROR), G_IO_ERROR_HOST_UNREACHABLE,
     CertificateCheck::Passed, LoadFailureClass::NoConnection},
    {"network_unreachable", domain_of(G_IO_ERROR), G_IO_ERROR_NETWORK_UNREACHABLE,
     CertificateCheck::Passed, LoadFailureClass::NoConnection},
    {"host_not_found", domain_of(G_IO_ERROR), G_IO_ERROR_HOST_NOT_FOUND, CertificateCheck::Passed,
     LoadFailureClass::NoConnection},
    {"proxy_failed", domain_of(G_IO_ERROR), G_IO_ERROR_PROXY_FAILED, CertificateCheck::Passed,
     LoadFailureClass::NoConnection},
    {"name_not_found", domain_of(G_RESOLVER_ERROR), G_RESOLVER_ERROR_NOT_FOUND,
     CertificateCheck::Passed, LoadFailureClass::NoConnection},
    {"name_temporarily_unresolved", domain_of(G_RESOLVER_ERROR), G_RESOLVER_ERROR_TEMPORARY_FAILURE,
     CertificateCheck::Passed, LoadFailureClass::NoConnection},
    {"engine_transport_error", "WebKitNetworkError", 300, CertificateCheck::Passed,
     LoadFailureClass::NoConnection},
    {"tls_bad_certificate", domain_of(G_TLS_ERROR), G_TLS_ERROR_BAD_CERTIFICATE,
     CertificateCheck::Passed, LoadFailureClass::SecureConnection},
    {"tls_handshake", domain_of(G_TLS_ERROR), G_TLS_ERROR_HANDSHAKE, CertificateCheck::Passed,
     LoadFailureClass::SecureConnection},
    {"tls_not_tls", domain_of(G_TLS_ERROR), G_TLS_ERROR_NOT_TLS, CertificateCheck::Passed,
     LoadFailureClass::SecureConnection},
    {"tls_eof", domain_of(G_TLS_ERROR), G_TLS_ERROR_EOF, CertificateCheck::Passed,
     LoadFailureClass::SecureConnection},
    // A refused certificate counts whatever error accompanies it.
    {"certificate_refused_with_engine_error", "WebKitNetworkError", 399, CertificateCheck::Failed,
     LoadFailureClass::SecureConnection},
    {"dropped_by_the_network_stack", domain_of(G_IO_ERROR), G_IO_ERROR_CANCELLED,
     CertificateCheck::Passed, LoadFailureClass::NoConnection},
    {"engine_cancelled", "WebKitNetworkError", 302, CertificateCheck::Passed,
     LoadFailureClass::Superseded},
    {"interrupted_by_policy_change", "WebKitPolicyError", 102, CertificateCheck::Passed,
     LoadFailureClass::Superseded},
    {"engine_failed", "WebKitNetworkError", 399, CertificateCheck::Passed, LoadFailureClass::Other},
    {"unknown_protocol", "WebKitNetworkError", 301, CertificateCheck::Passed,
     LoadFailureClass::Other},
    {"file_does_not_exist", "WebKitNetworkError", 303, CertificateCheck::Passed,
     LoadFailureClass::Other},
    {"cannot_show_url", "WebKitPolicyError", 101, CertificateCheck::Passed,
     LoadFailureClass::Other},
    {"io_permission_denied", domain_of(G_IO_ERROR), G_IO_ERROR_PERMISSION_DENIED,
     CertificateCheck::Passed, LoadFailureClass::Other},
    {"io_code_in_another_domain", "WebKitDownloadError", G_IO_ERROR_CONNECTION_REFUSED,
     CertificateCheck::Passed, LoadFailureClass::Other},
    {"empty_domain", "", 0, CertificateCheck::Passed, LoadFailureClass::Other},
};

class LoadFailure : public ::testing::TestWithParam<FailureCase> {};

// The classifier gets only these three values, so a new rule can be covered by adding a row,
// without touching the test body.
TEST_P(LoadFailure, IsClassified) {
  const FailureCase& c = GetParam();
  EXPECT_EQ(classify_load_failure(c.domain, c.code, c.certificate), c.expected);
}

// The row name becomes the end of the test name; two rows with the same name would clash when the
// tests are registered.
INSTANTIATE_TEST_SUITE_P(Errors, LoadFailure, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::app
