/*
 * Builds the dialog requests of the update flow as plain values; showing them and reading the
 * answer is left to the caller. Only the offer asks a question, with Yes and No, while the rest
 * are notices with a single OK.
 */
#include "update/update_dialogs.h"

#include <string>
#include <string_view>

namespace kevo::update {

using host::MessageButtons;
using host::MessageKind;
using host::MessageRequest;

namespace {

// The failure's own text follows the prefix directly.
MessageRequest failure_notice(std::string_view prefix, const Error& failure) {
  return MessageRequest{
      .title = "KevoMusic",
      .message = std::string(prefix) + failure.text,
      .kind = MessageKind::Error,
      .buttons = MessageButtons::Ok,
  };
}

}  // namespace

MessageRequest update_offer(const Version& version) {
  // version.text() includes any pre-release and build parts, so 1.3.0-beta.1 is shown in full.
  return MessageRequest{
      .title = "Обновление KevoMusic",
      .message =
          "Доступна новая версия " + version.text() + ". Установить и перезапустить KevoMusic?",
      .kind = MessageKind::Info,
      .buttons = MessageButtons::YesNo,
  };
}

MessageRequest up_to_date_notice() {
  return MessageRequest{
      .title = "KevoMusic",
      .message = "У вас последняя версия KevoMusic.",
      .kind = MessageKind::Info,
      .buttons = MessageButtons::Ok,
  };
}

MessageRequest check_failure_notice(const Error& failure) {
  // The prefix must bring its own colon and space, because failure_notice inserts no separator.
  return failure_notice("Не удалось проверить обновления: ", failure);
}

MessageRequest install_failure_notice(const Error& failure) {
  return failure_notice("Не удалось установить обновление: ", failure);
}

}  // namespace kevo::update
