/*
 * Keeps the cancel flag and a replaceable poll guarded by a mutex; a query without a poll asks the
 * Esc check.
 */
#include "engine/fragment_cancel.h"

#include "engine/progress.h"

#include <memory>
#include <mutex>
#include <utility>

namespace Quarvex::Shatter {

std::atomic<bool> sliceCancelled{false};

namespace {
std::mutex pollMutex;
std::shared_ptr<const std::function<bool()>> currentPoll;
}  // namespace

void setCancelPoll(std::function<bool()> poll) {
  std::lock_guard<std::mutex> lock(pollMutex);
  currentPoll = poll ? std::make_shared<const std::function<bool()>>(std::move(poll)) : nullptr;
}

bool cancelRequested() {
  std::shared_ptr<const std::function<bool()>> p;
  {
    // Copied out so the poll runs unlocked and outlives a replacement.
    std::lock_guard<std::mutex> lock(pollMutex);
    p = currentPoll;
  }
  return p ? (*p)() : escapeCheck().pressed();
}

}  // namespace Quarvex::Shatter
