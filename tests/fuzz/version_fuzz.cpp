// Version texts come from release manifests. The parser must never crash,
// and the order must be a consistent total order: antisymmetric, equal only
// for the same text, and refining SemVer precedence.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/semver.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

std::strong_ordering reversed(std::strong_ordering o) {
  return 0 <=> o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Two versions per input, split at the first space, so pairs get compared.
  const auto space = input.find(' ');
  const std::string_view first = input.substr(0, space);
  const std::string_view second = space == std::string_view::npos ? "" : input.substr(space + 1);

  const auto a = kevo::update::parse_version(first);
  const auto b = kevo::update::parse_version(second);
  if (!a) require(!a.error().text.empty());
  if (!a || !b) return 0;

  // Strict parsing: the canonical text is the input itself.
  require(a->text() == first);
  require(b->text() == second);

  const auto order = *a <=> *b;
  require(reversed(order) == (*b <=> *a));
  require((order == 0) == (first == second));
  const auto precedence = kevo::update::compare_precedence(*a, *b);
  if (precedence != 0) require(order == precedence);
  return 0;
}
