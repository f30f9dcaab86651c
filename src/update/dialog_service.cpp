/*
 * Passes the request to host::ask_user and returns its answer unchanged.
 */
#include "update/dialog_service.h"

namespace kevo::update {

bool DialogService::ask(const host::MessageRequest& request) const {
  return host::ask_user(request);
}

}  // namespace kevo::update
