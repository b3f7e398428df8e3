// Scene time to cache time: a play start, a constant or animated speed at
// the playback rate, or the playback graph; optionally reversed.
#include <algorithm>

#include "host/control.h"
#include "host/interface.h"
#include "object/cache_object.h"
#include "object/cache_params.h"

namespace QuarvexTools {

float qvCache_obj::getCacheTime(TimeValue t, qvCacheReader& reader) {
  const int tpf = GetTicksPerFrame();
  const float sceneRate = static_cast<float>(GetFrameRate());
  const bool graph = pblock2->GetInt(kPlayUseGraph, t) != 0;
  if (graph) {
    const int cacheRate = reader.getFrameRate();
    const float ratio = cacheRate > 0 ? sceneRate / static_cast<float>(cacheRate) : 1.0f;
    return static_cast<float>(tpf) * pblock2->GetFloat(kPlayFrame, t) * ratio;
  }
  const float P = static_cast<float>(pblock2->GetInt(kPlayStart, t)) * static_cast<float>(tpf);
  float result = 0.0f;
  Control* speed = static_cast<float>(t) > P ? pblock2->GetController(kPlaySpeed) : nullptr;
  if (speed) {
    // The speed curve integrated in steps from the play start; the last
    // step ends exactly at t. No frame-rate factor here, as saved scenes play.
    const int steps = pblock2->GetInt(kPlaySpeedSteps, t);
    const int k = steps == 0 ? 1 : steps == 1 ? 2 : steps == 2 ? 4 : 8;
    const int d = tpf > k ? tpf / k : tpf;
    for (int u = static_cast<int>(P); u < t;) {
      const int step = std::min(d, t - u);
      float v = 0.0f;
      Interval valid = FOREVER;
      speed->GetValue(u, &v, valid, CTRL_ABSOLUTE);
      result += static_cast<float>(step) * v;
      u += step;
    }
  } else {
    const float s = static_cast<float>(t) < P ? 1.0f : pblock2->GetFloat(kPlaySpeed, t);
    const int fps = std::max(pblock2->GetInt(kPlayFPS, t), 1);
    result = s * (sceneRate / static_cast<float>(fps)) * (static_cast<float>(t) - P);
  }
  if (pblock2->GetInt(kPlayReverse, t) != 0) {
    const float L = static_cast<float>(std::max(reader.getNumSamples() - 1, 0)) * static_cast<float>(reader.getStep());
    return L - result;
  }
  return result;
}

}  // namespace QuarvexTools
