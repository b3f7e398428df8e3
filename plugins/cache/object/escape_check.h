#pragma once
// Esc polling of the cache object's long operations, which run on the host's
// main thread: a poll at each progress step cancels on Esc (held down, or
// pressed since the previous look at the key), shows the wait cursor once
// the operation has run for more than a second of whole seconds on the host
// clock, and lets the thread's timers fire meanwhile.
#include <cstdint>

#include "host/win.h"

namespace QuarvexTools {

class qvCacheEscapeCheck {
 public:
  // Starts an operation: a press made before it is discarded.
  void begin();
  // False means cancel.
  bool poll();
  // Ends it: the cursor from before the wait cursor is back.
  void end();

  bool cancelled() const { return cancelled_; }
  bool showsWaitCursor() const { return waitShown_; }

 private:
  std::uint64_t startSeconds_ = 0;
  // The cursor before the wait cursor; a flag of its own, since that cursor
  // may be none.
  HCURSOR savedCursor_ = nullptr;
  bool waitShown_ = false;
  bool cancelled_ = false;
};

}  // namespace QuarvexTools
