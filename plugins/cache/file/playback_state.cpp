/*
 * Changes the per-element playback records one at a time or all together, with the id setters
 * keeping each id and its flag in step.
 */
#include "file/playback_state.h"

namespace QuarvexTools {

void qvCachePlayback::resetElements(int n) {
  // Records that stay keep their state; new ones start from the defaults.
  elements.resize(static_cast<std::size_t>(n > 0 ? n : 0));
}

void qvCachePlayback::setAllTimes(float time) {
  for (qvCacheElementState& e : elements) e.time = time;
}

void qvCachePlayback::setAllMatIDOverrides(int id) {
  for (int i = 0; i < count(); ++i) setMatIDOverride(i, id);
}

void qvCachePlayback::setAllRemoved(bool removed) {
  for (qvCacheElementState& e : elements) e.removed = removed;
}

// Any negative id switches the override off, while 0 is a real id and switches it on.
void qvCachePlayback::setMatIDOverride(int i, int id) {
  if (i < 0 || i >= count()) return;
  elements[static_cast<std::size_t>(i)].matIDOverride = id;
  elements[static_cast<std::size_t>(i)].hasOverride = id >= 0;
}

void qvCachePlayback::setAppliedMatID(int i, int id) {
  if (i < 0 || i >= count()) return;
  elements[static_cast<std::size_t>(i)].appliedMatID = id;
  elements[static_cast<std::size_t>(i)].hasAppliedID = id >= 0;
}

// Goes through the setter with -1, so hasAppliedID falls with the id.
void qvCachePlayback::clearAppliedMatIDs() {
  for (int i = 0; i < count(); ++i) setAppliedMatID(i, -1);
}

}  // namespace QuarvexTools
