/*
 * Appends the caller's version, unaltered, to a fixed prefix.
 */
#include "update/user_agent.h"

namespace kevo::update {

std::string updater_user_agent(std::string_view version) {
  // The copy is needed: a literal cannot be added to a string_view.
  return "kevo-desktop-updater/" + std::string(version);
}

}  // namespace kevo::update
