#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kevo::test {

// A directory that is removed with everything in it when this goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct ServerCertificate {
  std::filesystem::path certificate;  // PEM
  std::filesystem::path key;          // PEM, unencrypted
};

// A certificate authority made with the `openssl` command when the test
// runs, so no key material lives in the repository. Failures throw
// std::runtime_error with openssl's own output.
class TestCa {
 public:
  explicit TestCa(std::string common_name = "Kevo Test CA");

  // The CA certificate: what SSL_CERT_FILE points at to trust this CA.
  [[nodiscard]] const std::filesystem::path& certificate() const { return certificate_; }

  // A directory holding the CA certificate under its subject-hash name, the
  // form SSL_CERT_DIR expects. Made on first use.
  [[nodiscard]] std::filesystem::path certificate_directory() const;

  // A server certificate signed by this CA for the given subjectAltName
  // entries (e.g. "IP:127.0.0.1", "DNS:localhost").
  [[nodiscard]] ServerCertificate issue(const std::vector<std::string>& subject_alt_names = {
                                            "IP:127.0.0.1", "DNS:localhost"}) const;

 private:
  TempDir dir_;
  std::filesystem::path certificate_;
  std::filesystem::path key_;
  mutable int issued_ = 0;
};

}  // namespace kevo::test
