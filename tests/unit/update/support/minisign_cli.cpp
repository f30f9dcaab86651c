/*
 * Drives the real minisign command for making keys, signing and verifying, and encodes bytes with
 * libsodium. Making keys and signing throw when the command fails, while verifying reports the
 * outcome as a bool.
 */
#include "minisign_cli.h"

#include <sodium.h>

#include <stdexcept>

#include "run_command.h"

namespace kevo::test {
namespace {

// `argv` needs at least two elements, because the error message names the command and its first
// option.
void run_or_throw(const std::vector<std::string>& argv) {
  const auto result = run_command(argv);
  if (result.exit_status != 0) {
    throw std::runtime_error(argv[0] + " " + argv[1] + " failed: " + result.output);
  }
}

}  // namespace

MinisignKeys generate_minisign_keys(const std::filesystem::path& folder, const std::string& name) {
  MinisignKeys keys{folder / (name + ".pub"), folder / (name + ".key")};
  // -W makes a key without a password, so nothing prompts, and -f overwrites existing key files.
  run_or_throw({"minisign", "-G", "-W", "-f", "-p", keys.public_key.string(), "-s",
                keys.secret_key.string()});
  return keys;
}

std::filesystem::path minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file,
                                    SignatureForm form, const std::string& trusted_comment,
                                    const std::filesystem::path& signature_file) {
  std::vector<std::string> argv{"minisign", "-S"};
  // Without -l minisign signs in the prehashed form.
  if (form == SignatureForm::Legacy) argv.push_back("-l");
  for (const std::string& arg :
       {std::string("-s"), keys.secret_key.string(), std::string("-m"), file.string(),
        std::string("-x"), signature_file.string(), std::string("-t"), trusted_comment}) {
    argv.push_back(arg);
  }
  run_or_throw(argv);
  return signature_file;
}

bool minisign_verifies(const std::filesystem::path& public_key,
                       const std::filesystem::path& signature_file,
                       const std::filesystem::path& file) {
  // Any nonzero exit status counts as a rejection.
  return run_command({"minisign", "-V", "-q", "-p", public_key.string(), "-x",
                      signature_file.string(), "-m", file.string()})
             .exit_status == 0;
}

std::string to_base64(const Bytes& bytes) {
  // The encoded length includes the terminating NUL: 3 bytes need 5 characters here, cut to 4
  // below. Empty input gives an empty string.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

}  // namespace kevo::test
