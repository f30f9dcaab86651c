#include "update/update_dialogs.h"

namespace kevo::update {

using host::MessageButtons;
using host::MessageKind;
using host::MessageRequest;

MessageRequest update_offer(const Version& version) {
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
  return MessageRequest{
      .title = "KevoMusic",
      .message = "Не удалось проверить обновления: " + failure.text,
      .kind = MessageKind::Error,
      .buttons = MessageButtons::Ok,
  };
}

MessageRequest install_failure_notice(const Error& failure) {
  return MessageRequest{
      .title = "KevoMusic",
      .message = "Не удалось установить обновление: " + failure.text,
      .kind = MessageKind::Error,
      .buttons = MessageButtons::Ok,
  };
}

}  // namespace kevo::update
