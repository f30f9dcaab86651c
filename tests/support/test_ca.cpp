/*
 * Makes a throwaway certificate authority and server certificates by running the openssl command
 * on files in a temporary directory. The TestCa constructor writes the CA certificate and key,
 * which every later signing reads back from disk. Each step waits for openssl to end, so its
 * output files are there for the next one. The directory belongs to the TestCa, so the paths it
 * hands out are good only while that object lives.
 */
#include "test_ca.h"

#include <glib.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace kevo::test {
namespace {

// Runs openssl with the given arguments (no shell) and throws with its
// output when it fails.
void run_openssl(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = "openssl";
  argv.push_back(program.data());
  // The argument array needs writable char pointers, so they point into these copies; the vector
  // must not change once the pointers are taken.
  std::vector<std::string> copies = arguments;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  g_autofree char* out = nullptr;
  g_autofree char* err = nullptr;
  int status = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                    &err, &status, &error)) {
    throw std::runtime_error(std::string("cannot run openssl: ") + error->message);
  }
  // A successful spawn only means that openssl ran; its exit status is judged here.
  if (!g_spawn_check_wait_status(status, nullptr)) {
    std::string command = "openssl";
    for (const auto& a : arguments) command += " " + a;
    throw std::runtime_error(command + " failed: " + (err ? err : ""));
  }
}

}  // namespace

TempDir::TempDir() {
  g_autoptr(GError) error = nullptr;
  g_autofree char* made = g_dir_make_tmp("kevo-test-XXXXXX", &error);
  if (made == nullptr) throw std::runtime_error(std::string("temp dir: ") + error->message);
  path_ = made;
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) {
  // A moved-from path may still hold its old value, and then both destructors would delete the
  // same directory. An empty path tells the destructor to do nothing.
  other.path_.clear();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  // The overload with an error code does not throw on a file system error, which in a destructor
  // would end the program.
  std::filesystem::remove_all(path_, ignored);
}

TestCa::TestCa(std::string common_name) {
  certificate_ = dir_.path() / "ca.crt";
  key_ = dir_.path() / "ca.key";
  run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
               "-nodes", "-keyout", key_.string(), "-out", certificate_.string(), "-days", "2",
               "-subj", "/CN=" + common_name, "-addext", "basicConstraints=critical,CA:TRUE",
               "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

std::filesystem::path TestCa::certificate_directory() const {
  const auto directory = dir_.path() / "certs";
  if (!std::filesystem::exists(directory)) {
    std::filesystem::create_directory(directory);
    std::filesystem::copy_file(certificate_, directory / "kevo-test-ca.pem");
    // Rehash adds links named after the subject hash, which is how OpenSSL looks up a CA in a
    // directory.
    run_openssl({"rehash", directory.string()});
  }
  return directory;
}

ServerCertificate TestCa::issue(const std::vector<std::string>& subject_alt_names) const {
  // The counter gives each certificate its own file names, so a later call leaves earlier ones
  // alone: the first call writes server1.key, the second server2.key.
  const std::string stem = "server" + std::to_string(++issued_);
  const auto key = dir_.path() / (stem + ".key");
  const auto request = dir_.path() / (stem + ".csr");
  const auto certificate = dir_.path() / (stem + ".crt");
  const auto extensions = dir_.path() / (stem + ".ext");

  std::string names;
  for (const auto& n : subject_alt_names) names += (names.empty() ? "" : ",") + n;
  {
    std::ofstream ext(extensions);
    ext << "basicConstraints=critical,CA:FALSE\n"
        << "keyUsage=critical,digitalSignature\n"
        << "extendedKeyUsage=serverAuth\n"
        << "subjectAltName=" << names << "\n";
    if (!ext) throw std::runtime_error("cannot write " + extensions.string());
  }
  run_openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
               "-keyout", key.string(), "-out", request.string(), "-subj", "/CN=kevo test server"});
  // The extensions come from the file written above, not from the request. The serial option lets
  // openssl create the CA's serial number file when there is none yet.
  run_openssl({"x509", "-req", "-in", request.string(), "-CA", certificate_.string(), "-CAkey",
               key_.string(), "-CAcreateserial", "-out", certificate.string(), "-days", "2",
               "-extfile", extensions.string()});
  return {certificate, key};
}

}  // namespace kevo::test
