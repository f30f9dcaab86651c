#pragma once

#include <string>
#include <string_view>

namespace kevo::host {

// Where a page that sends a command request was loaded from. Local means a
// scheme the shell registered with the web engine itself; everything else,
// the service's https origin above all, is remote and keeps its address.
struct PageOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Remote;
  std::string url;

  [[nodiscard]] bool is_local() const { return kind == Kind::Local; }
};

// The origin of the page at `page_url`: local only when the address uses
// `local_scheme` (compared without regard to case, as URI schemes are).
[[nodiscard]] PageOrigin page_origin(std::string_view page_url, std::string_view local_scheme);

}  // namespace kevo::host
