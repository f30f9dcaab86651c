// GLib's locks are futexes that ThreadSanitizer cannot see, so it does not
// know that work handed to the main loop or to a thread pool starts after the
// hand-off, and reports the work's own data as raced. The ThreadSanitizer tree
// links our calls of the hand-offs below to these wrappers (ld --wrap): a
// release where the work is handed over, an acquire where it starts. They
// state the order GLib guarantees and change nothing else.
#include <glib.h>
#include <sanitizer/tsan_interface.h>

extern "C" {
guint __real_g_idle_add_full(gint priority, GSourceFunc function, gpointer data,
                             GDestroyNotify notify);
guint __real_g_timeout_add_full(gint priority, guint interval, GSourceFunc function, gpointer data,
                                GDestroyNotify notify);
GThreadPool* __real_g_thread_pool_new(GFunc function, gpointer user_data, gint max_threads,
                                      gboolean exclusive, GError** error);
gboolean __real_g_thread_pool_push(GThreadPool* pool, gpointer data, GError** error);
}

namespace {

struct Source {
  GSourceFunc function;
  gpointer data;
  GDestroyNotify notify;
};

gboolean dispatch(gpointer handed) {
  __tsan_acquire(handed);
  auto* source = static_cast<Source*>(handed);
  return source->function(source->data);
}

void destroy(gpointer handed) {
  __tsan_acquire(handed);
  auto* source = static_cast<Source*>(handed);
  if (source->notify) source->notify(source->data);
  delete source;
}

Source* hand_over(GSourceFunc function, gpointer data, GDestroyNotify notify) {
  auto* source = new Source{function, data, notify};
  __tsan_release(source);
  return source;
}

// A pool's own function and data, which live as long as the pool: ours is
// never freed.
struct Pool {
  GFunc function;
  gpointer user_data;
};

void run_pooled(gpointer data, gpointer handed) {
  __tsan_acquire(handed);
  __tsan_acquire(data);
  auto* pool = static_cast<Pool*>(handed);
  pool->function(data, pool->user_data);
}

}  // namespace

extern "C" {

guint __wrap_g_idle_add_full(gint priority, GSourceFunc function, gpointer data,
                             GDestroyNotify notify) {
  return __real_g_idle_add_full(priority, dispatch, hand_over(function, data, notify), destroy);
}

guint __wrap_g_timeout_add_full(gint priority, guint interval, GSourceFunc function, gpointer data,
                                GDestroyNotify notify) {
  return __real_g_timeout_add_full(priority, interval, dispatch, hand_over(function, data, notify),
                                   destroy);
}

GThreadPool* __wrap_g_thread_pool_new(GFunc function, gpointer user_data, gint max_threads,
                                      gboolean exclusive, GError** error) {
  auto* pool = new Pool{function, user_data};
  __tsan_release(pool);
  return __real_g_thread_pool_new(run_pooled, pool, max_threads, exclusive, error);
}

gboolean __wrap_g_thread_pool_push(GThreadPool* pool, gpointer data, GError** error) {
  __tsan_release(data);
  return __real_g_thread_pool_push(pool, data, error);
}

}  // extern "C"
