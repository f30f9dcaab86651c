#pragma once

#include <gio/gio.h>

#include <string>

#include "base/result.h"

namespace kevo::host {

// Owning a well-known name on a message bus, through the bus's own calls.

enum class NameRequest { granted, has_owner };

// RequestName with only DO_NOT_QUEUE (flags 4), waiting for the bus's answer: never queued, never
// replacing an owner and never replaceable. Any answer other than "granted" or "exists" is a
// failure.
[[nodiscard]] Result<NameRequest> request_name(GDBusConnection* connection,
                                               const std::string& bus_name);

// Sends ReleaseName without waiting for the bus's answer: it runs during exit, where a bus that
// does not answer must not hold the process (the library's default wait is 25 s). The message is
// written out before this returns; a failure is harmless, since the bus drops the name anyway
// when the connection closes.
void release_name(GDBusConnection* connection, const std::string& bus_name);

}  // namespace kevo::host
