// Cancel state of one engine's long stages: a poll that asks whether the user
// wants to stop (the host's Esc test, or a stand-in a test installs) and a
// flag that the first body to see a stop raises, so that every other body of
// the same loop stops at its next item. Each engine owns one: two engines that
// run at once never stop each other.
#pragma once

#include <atomic>
#include <functional>
#include <utility>

namespace Quarvex {

class Cancellation {
public:
  using Poll = std::function<bool()>;

  // An empty poll never asks to stop.
  explicit Cancellation(Poll poll = {}) : poll_(std::move(poll)) {}
  // A copy asks the same poll but starts with its own lowered flag.
  Cancellation(const Cancellation& o) : poll_(o.poll_) {}
  Cancellation& operator=(const Cancellation&) = delete;

  // Replaces the poll; only while no loop of the owner runs.
  void setPoll(Poll poll) { poll_ = std::move(poll); }
  // Asks the poll; called from worker threads, so the poll must be thread-safe.
  bool requested() const { return poll_ && poll_(); }

  void raise() { flag_.store(true, std::memory_order_relaxed); }
  bool raised() const { return flag_.load(std::memory_order_relaxed); }
  // Lowers the flag before a loop starts.
  void clear() { flag_.store(false, std::memory_order_relaxed); }

private:
  Poll poll_;
  std::atomic<bool> flag_{false};
};

}  // namespace Quarvex
