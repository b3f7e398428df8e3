/*
 * Remembers one thread as the main one and reports calls made off it. CheckUIThread tests the
 * switch, then the thread id, then runs the handler or aborts.
 */
#include "host/main_thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

struct ThreadCheck {
  std::mutex lock;
  std::thread::id main = std::this_thread::get_id();
#ifdef NDEBUG
  std::atomic<bool> on{false};
#else
  std::atomic<bool> on{true};
#endif
  host::ThreadCheckHandler handler;
};

// Made while the library loads, so on the thread that loads it.
ThreadCheck& check() {
  // Not deleted, so checks made during static destruction still find it.
  static ThreadCheck* c = new ThreadCheck;
  return *c;
}
// Forces creation at load; otherwise the first later caller would be recorded as main.
[[maybe_unused]] const bool g_recorded = (check(), true);

}  // namespace

namespace host {

void SetMainThread() {
  std::lock_guard<std::mutex> g(check().lock);
  check().main = std::this_thread::get_id();
}

bool OnMainThread() {
  std::lock_guard<std::mutex> g(check().lock);
  return check().main == std::this_thread::get_id();
}

void EnableThreadCheck(bool on) { check().on.store(on); }
bool ThreadCheckEnabled() { return check().on.load(); }

ThreadCheckHandler SetThreadCheckHandler(ThreadCheckHandler handler) {
  std::lock_guard<std::mutex> g(check().lock);
  ThreadCheckHandler old = std::move(check().handler);
  check().handler = std::move(handler);
  return old;
}

namespace detail {

void CheckUIThread(const char* call) {
  auto& c = check();
  if (!c.on.load(std::memory_order_relaxed)) return;
  ThreadCheckHandler handler;
  {
    std::lock_guard<std::mutex> g(c.lock);
    if (c.main == std::this_thread::get_id()) return;
    // Copied so that it runs after the lock is released: a handler that calls SetMainThread would
    // otherwise deadlock. If it returns, the checked call goes on.
    handler = c.handler;
  }
  if (handler) {
    handler(call);
    return;
  }
  std::fprintf(stderr, "host: %s called off the main thread\n", call);
  std::abort();
}

}  // namespace detail

}  // namespace host
