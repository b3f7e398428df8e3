#include "base/parallel.h"

#include <tbb/info.h>

#include "base/fresh_pages.h"

namespace Quarvex {

std::atomic<bool> parallelSectionActive{false};

QVScheduler::QVScheduler() { initialize(); }

QVScheduler::~QVScheduler() { terminate(); }

void QVScheduler::initialize() {
  if (arena_) return;
  // One worker per hardware thread as TBB counts them, TBB's default stack
  // size. The constant is passed as a copy: TBB exports no definition for a
  // reference to bind to.
  arena_ = std::make_unique<tbb::task_arena>(static_cast<int>(tbb::task_arena::automatic));
  arena_->initialize();
}

void QVScheduler::terminate() {
  if (!arena_) return;
  arena_->terminate();
  arena_.reset();
}

int QVScheduler::maxConcurrency() const { return arena_ ? arena_->max_concurrency() : 0; }

QVScheduler& schedulerInit() {
  static QVScheduler scheduler;
  return scheduler;
}

namespace {
// Brings the scheduler up when the library is loaded, not at the first loop.
[[maybe_unused]] QVScheduler& loadTimeScheduler = schedulerInit();
}  // namespace

namespace detail {

bool claimParallelSection() {
  if (!schedulerInit().isActive()) return false;
  // A plain read first keeps nested launches free of atomic writes.
  if (parallelSectionActive.load(std::memory_order_acquire)) return false;
  return !parallelSectionActive.exchange(true, std::memory_order_acq_rel);
}

}  // namespace detail

void touchFreshPages(unsigned char* data, std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  const std::size_t pages = (bytes + kPage - 1) / kPage;
  parallelFor(0, static_cast<int>(pages), 64, [data, bytes](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      const std::size_t at = static_cast<std::size_t>(i) * kPage;
      if (at < bytes) static_cast<volatile unsigned char*>(data)[at] = 0;
    }
  });
}

}  // namespace Quarvex
