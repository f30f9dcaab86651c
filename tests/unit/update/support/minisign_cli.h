#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.h"

namespace kevo::test {

// A key pair made by the real minisign command, without a password.
struct MinisignKeys {
  std::filesystem::path public_key;
  std::filesystem::path secret_key;
};

enum class SignatureForm { Prehashed, Legacy };

[[nodiscard]] MinisignKeys generate_minisign_keys(const std::filesystem::path& folder,
                                                  const std::string& name);

// Signs `file` and returns the path of the signature file.
std::filesystem::path minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file,
                                    SignatureForm form, const std::string& trusted_comment,
                                    const std::filesystem::path& signature_file);

// True when `minisign -V` accepts the signature file for the file.
[[nodiscard]] bool minisign_verifies(const std::filesystem::path& public_key,
                                     const std::filesystem::path& signature_file,
                                     const std::filesystem::path& file);

// Standard base64 with padding, as the build setting and the manifest carry files.
[[nodiscard]] std::string to_base64(const Bytes& bytes);

}  // namespace kevo::test
