/*
 * Maps the command line to one action by exact comparison with a fixed table, and holds the help
 * text. The table and the help name the same options, so a new one has to be added to both.
 */
#include "app/launch_action.h"

#include <array>
#include <utility>

namespace kevo::app {
namespace {

constexpr std::array<std::pair<std::string_view, LaunchAction>, 6> kOptions = {{
    {"--play-pause", LaunchAction::PlayPause},
    {"--next", LaunchAction::Next},
    {"--previous", LaunchAction::Previous},
    {"--toggle-window", LaunchAction::ToggleWindow},
    {"--show", LaunchAction::Show},
    {"--help", LaunchAction::Help},
}};

}  // namespace

LaunchAction launch_action(const std::vector<std::string>& argv) {
  // An empty argv yields None. The order of the arguments decides, not that of the table: `--show
  // --next` gives Show.
  for (std::size_t i = 1; i < argv.size(); ++i) {
    for (const auto& [option, action] : kOptions) {
      if (argv[i] == option) return action;
    }
  }
  return LaunchAction::None;
}

std::string_view launch_help() {
  return "Использование: kevo-desktop [ПАРАМЕТР]\n"
         "\n"
         "Без параметров запускает KevoMusic или выводит на передний план уже запущенный.\n"
         "\n"
         "  --play-pause     воспроизведение или пауза\n"
         "  --next           следующий трек\n"
         "  --previous       предыдущий трек\n"
         "  --toggle-window  показать или скрыть главное окно\n"
         "  --show           показать главное окно\n"
         "  --help           показать эту справку и выйти\n";
}

}  // namespace kevo::app
