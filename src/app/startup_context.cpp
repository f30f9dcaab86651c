/*
 * Runs a context builder on a short-lived thread with a chosen stack size and returns what it
 * built. The caller blocks until the thread ends, and an exception in the builder comes back as an
 * error result.
 */
#include "app/startup_context.h"

#include <pthread.h>

#include <cstring>
#include <optional>

namespace kevo::app {
namespace {

struct Job {
  std::function<host::Context()> build;
  std::optional<host::Context> context;
};

void* run_job(void* data) noexcept {
  auto* job = static_cast<Job*>(data);
  pthread_setname_np(pthread_self(), "context-create");
  // An exception leaving a thread's start routine would terminate the process, so it is turned
  // into an empty context here.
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
  if (error != 0) {
    return fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  }
  // The Job lives in this stack frame; returning before the join would leave the thread writing to
  // a frame that is gone.
  pthread_join(thread, nullptr);
  if (!job.context) return fail("the generated application context panicked during creation");
  return std::move(*job.context);
}

}  // namespace kevo::app
