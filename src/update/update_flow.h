#pragma once

#include "update/update_run.h"

namespace kevo::host {
class Application;
}

namespace kevo::update {

// Starts one run of the update flow as a detached task on the task runner
// and returns at once: a fresh updater, the check, the dialogs, and after a
// Yes the download, verification, installation and restart. Silent after a
// page load, interactive from the tray.
void check_for_updates(host::Application& app, Interactive interactive);

}  // namespace kevo::update
