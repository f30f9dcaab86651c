#pragma once

#include "host/message_dialog.h"
#include "host/result.h"
#include "update/semver.h"

namespace kevo::update {

// The update flow's four dialogs, with their exact texts.

// "Доступна новая версия <version>. Установить и перезапустить KevoMusic?", Yes/No.
[[nodiscard]] host::MessageRequest update_offer(const Version& version);
// "У вас последняя версия KevoMusic.", OK.
[[nodiscard]] host::MessageRequest up_to_date_notice();
// "Не удалось проверить обновления: <failure>", an error, OK.
[[nodiscard]] host::MessageRequest check_failure_notice(const Error& failure);
// "Не удалось установить обновление: <failure>", an error, OK.
[[nodiscard]] host::MessageRequest install_failure_notice(const Error& failure);

}  // namespace kevo::update
