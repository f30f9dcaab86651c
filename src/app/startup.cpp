/*
 * Picks a launch action from the command line, supplies the help text and builds the application
 * context on a helper thread. The builder travels to that thread in a Job, and the context comes
 * back in the same object. No lock guards the Job: the caller reads the result only after joining
 * the thread.
 */
#include "app/startup.h"

#include <pthread.h>

#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace kevo::app {

namespace {

// Options match by their whole spelling, so "--next=1" finds nothing. A new entry also needs its
// own line in launch_help, which is written out separately.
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
  // Index 0 is the program's own entry, and an empty argv skips the loop. The order of the
  // arguments decides, not that of the table: "--other --show --next" gives Show.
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

namespace {

// Carries the builder in and the context out; a context still empty after the join means that the
// builder threw.
struct Job {
  std::function<host::Context()> build;
  std::optional<host::Context> context;
};

void* run_job(void* data) noexcept {
  auto* job = static_cast<Job*>(data);
  // Linux limits a thread name to 15 characters; this one has 14.
  pthread_setname_np(pthread_self(), "context-create");
  try {
    job->context = job->build();
  } catch (...) {
    job->context.reset();
  }
  return nullptr;
}

}  // namespace

Result<host::Context> build_context_on_thread(std::function<host::Context()> build) {
  Job job{std::move(build), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread;
  const int error = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  // pthread_create returns its error number instead of setting errno. On failure there is no
  // thread to join, so this return must come before the join.
  if (error != 0) {
    return fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  }
  pthread_join(thread, nullptr);
  if (!job.context) return fail("the generated application context panicked during creation");
  return std::move(*job.context);
}

}  // namespace kevo::app
