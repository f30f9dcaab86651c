/*
 * Parses version texts strictly, writes them back and orders them. Parsing is a single pass that
 * gives up at the first part that breaks a rule. Identifiers stay text, so numeric ones of any
 * length can be compared without overflow, and the ordering and joining code builds on the parser
 * letting no empty identifier through. There are two orders: precedence, which ignores build
 * metadata, and release order, which uses it to break ties and is what the <=> operator gives.
 */
#include "update/semver.h"

#include <algorithm>
#include <string>

namespace kevo::update {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  return std::ranges::all_of(s, is_digit);
}

// Shows one character of the input so that control bytes stay readable.
std::string describe(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string{'\'', c, '\''};
  constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 0x0F];
}

// " at position N", 1-based.
std::string at(std::size_t index) {
  return " at position " + std::to_string(index + 1);
}

// A cursor over the text that only moves forward, so run() is good for one call per object.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<Version> run() {
    Version v;
    auto major = number("major version number");
    if (!major) return std::unexpected(major.error());
    v.major = *major;
    if (auto dot = expect_dot("major version number"); !dot) return std::unexpected(dot.error());
    auto minor = number("minor version number");
    if (!minor) return std::unexpected(minor.error());
    v.minor = *minor;
    if (auto dot = expect_dot("minor version number"); !dot) return std::unexpected(dot.error());
    auto patch = number("patch version number");
    if (!patch) return std::unexpected(patch.error());
    v.patch = *patch;

    // The pre-release must be read before the build part: a '-' after '+' is an ordinary
    // identifier character, so 1.0.0+a-b has the build a-b and no pre-release.
    if (peek() == '-') {
      ++pos_;
      auto pre = identifiers(Section::pre_release);
      if (!pre) return std::unexpected(pre.error());
      v.pre_release = std::move(*pre);
    }
    if (peek() == '+') {
      ++pos_;
      auto build = identifiers(Section::build);
      if (!build) return std::unexpected(build.error());
      v.build = std::move(*build);
    }
    if (pos_ < text_.size()) {
      // Names the last part that was read, so 1.2.3-rc! is reported as a '!' at position 9 after
      // the pre-release identifier.
      const char* after = !v.build.empty()         ? "build metadata"
                          : !v.pre_release.empty() ? "pre-release identifier"
                                                   : "patch version number";
      return fail("unexpected character " + describe(peek()) + at(pos_) + " after " + after);
    }
    return v;
  }

 private:
  enum class Section { pre_release, build };

  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool at_end() const { return pos_ >= text_.size(); }

  Result<std::uint64_t> number(const char* what) {
    if (at_end()) return fail(std::string("unexpected end of input while parsing ") + what);
    if (!is_digit(peek())) {
      return fail("unexpected character " + describe(peek()) + at(pos_) + " while parsing " + what);
    }
    const std::size_t start = pos_;
    std::uint64_t value = 0;
    bool overflow = false;
    while (!at_end() && is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(peek() - '0');
      // Tests before multiplying. With 1844674407370955161 read, a 5 gives exactly the 64-bit
      // maximum and passes, while a 6 lowers the limit to 1844674407370955160 and sets the flag.
      // Reading goes on regardless, so a leading zero is reported ahead of the overflow.
      if (value > (UINT64_MAX - digit) / 10) overflow = true;
      value = value * 10 + digit;
      ++pos_;
    }
    if (pos_ - start > 1 && text_[start] == '0') {
      return fail(std::string("invalid leading zero in ") + what + at(start));
    }
    if (overflow) return fail(std::string("value of ") + what + " does not fit in 64 bits");
    return value;
  }

  Result<void> expect_dot(const char* after) {
    if (at_end()) return fail(std::string("unexpected end of input after ") + after);
    if (peek() != '.') {
      return fail("unexpected character " + describe(peek()) + at(pos_) + " after " + after);
    }
    ++pos_;
    return {};
  }

  Result<std::vector<std::string>> identifiers(Section section) {
    const char* what =
        section == Section::pre_release ? "pre-release identifier" : "build metadata";
    std::vector<std::string> parts;
    while (true) {
      const std::size_t start = pos_;
      while (!at_end() && is_identifier_char(peek())) ++pos_;
      const std::string_view part = text_.substr(start, pos_ - start);
      // Also reached when a character no identifier may hold stands first, as in 1.0.0-_, while a
      // trailing dot is reported as the end of input.
      if (part.empty()) {
        if (at_end()) return fail(std::string("unexpected end of input while parsing ") + what);
        return fail("empty identifier segment" + at(start) + " in " + what);
      }
      // Only pre-release numbers refuse a leading zero: rc.01 fails, while 0, 01a and a build of
      // 01 pass.
      if (section == Section::pre_release && part.size() > 1 && part[0] == '0' &&
          all_digits(part)) {
        return fail(std::string("invalid leading zero in ") + what + at(start));
      }
      parts.emplace_back(part);
      if (peek() != '.') break;
      ++pos_;
    }
    return parts;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Compares two all-digit texts as numbers of any length.
std::strong_ordering compare_digits(std::string_view a, std::string_view b) {
  // Zero strips to an empty text, so 0 and 00 compare equal.
  const auto strip = [](std::string_view s) {
    const auto first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
  };
  const std::string_view sa = strip(a);
  const std::string_view sb = strip(b);
  // Without leading zeros the longer number is the larger, and at equal length text order is
  // numeric order: 10 beats 9 by length, 12 beats 10 by its second digit.
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  return sa.compare(sb) <=> 0;
}

std::strong_ordering compare_pre_release_identifier(std::string_view a, std::string_view b) {
  const bool na = all_digits(a);
  const bool nb = all_digits(b);
  if (na && nb) return compare_digits(a, b);
  // A number ranks below an identifier with a letter or hyphen, so 99 comes before alpha.
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_build_identifier(std::string_view a, std::string_view b) {
  const bool na = all_digits(a);
  const bool nb = all_digits(b);
  if (na && nb) {
    if (auto c = compare_digits(a, b); c != 0) return c;
    return a.size() <=> b.size();  // "1" before "01"
  }
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

// The first differing pair decides; if one list is a prefix of the other, the shorter is less, so
// alpha comes before alpha.1.
template <class Compare>
std::strong_ordering compare_lists(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b, Compare compare) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare(a[i], b[i]); c != 0) return c;
  }
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '.';
    out += p;
  }
  return out;
}

}  // namespace

// For a parsed version this gives back the input text exactly, since leading zeros in the three
// numbers were refused and identifiers are kept as written.
std::string Version::text() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) out += "-" + join(pre_release);
  if (!build.empty()) out += "+" + join(build);
  return out;
}

Result<Version> parse_version(std::string_view text) {
  return Parser(text).run();
}

std::strong_ordering compare_precedence(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above its own pre-releases.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    // Settled before comparing lists, where the empty list would rank lowest and put 1.0.0 below
    // 1.0.0-rc.1.
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  return compare_lists(a.pre_release, b.pre_release, compare_pre_release_identifier);
}

std::strong_ordering compare_release_order(const Version& a, const Version& b) {
  if (auto c = compare_precedence(a, b); c != 0) return c;
  // An empty list is a prefix of any other, so "no build metadata" ranks lowest.
  return compare_lists(a.build, b.build, compare_build_identifier);
}

// Unlike precedence, this tells 1.0.0+1 and 1.0.0+2 apart, so use compare_precedence where build
// metadata must not count.
std::strong_ordering operator<=>(const Version& a, const Version& b) {
  return compare_release_order(a, b);
}

}  // namespace kevo::update
