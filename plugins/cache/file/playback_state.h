#pragma once
// The per-element playback state of a cache object: one record per cache
// element, the element groups, the settings the last playback update gave
// and the element sets the current mesh was built with. The reader resolves
// samples from it and the mesh assembly reads and updates it. The state is
// also the object's key in the shared reader registry.
#include <vector>

#include "file/element_groups.h"
#include "host/bitarray.h"

namespace QuarvexTools {

class qvCache_obj;

// Out-of-range playback types.
enum qvCacheOutOfRange : int { kOrtHide = 0, kOrtHold = 1, kOrtLoop = 2, kOrtPingPong = 3 };

struct qvCacheElementState {
  float time = 0.0f;  // cache time in ticks from the first sample
  bool triggered = false;
  int triggerTick = 0;
  int matIDOverride = -1;
  bool hasOverride = false;
  int appliedMatID = -1;
  bool hasAppliedID = false;
  bool removed = false;
  int sampleA = 0;
  float blend = 0.0f;
  int sampleB = 0;
  bool useSampleB = false;
  bool shown = true;
  bool beforeStart = false;
  bool afterEnd = false;
};

class qvCachePlayback {
 public:
  explicit qvCachePlayback(qvCache_obj* owner = nullptr) : owner(owner) {}

  qvCache_obj* owner;
  std::vector<qvCacheElementState> elements;
  qvCacheGroupList groups;
  bool boxMode = false;
  bool interpolate = true;
  bool hideInvisible = false;
  bool deleteInvisible = false;
  bool applyMatID = false;
  int defaultMatID = -1;
  bool fullUpdate = false;
  bool viewportMode = true;
  int ortBefore = kOrtHold;
  int ortAfter = kOrtHold;
  bool reverse = false;
  bool prevHideInvisible = false;
  BitArray hiddenElements;
  BitArray deletedElements;
  BitArray overriddenElements;

  int count() const { return static_cast<int>(elements.size()); }
  // New records start untriggered, without override or applied id.
  void resetElements(int count);
  void setAllTimes(float time);
  void setAllMatIDOverrides(int id);
  void setAllRemoved(bool removed);
  // Out-of-range indices are ignored.
  void setMatIDOverride(int i, int id);
  void setAppliedMatID(int i, int id);
  void clearAppliedMatIDs();
};

}  // namespace QuarvexTools
