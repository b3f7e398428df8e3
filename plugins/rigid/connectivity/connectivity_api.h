#pragma once
// What the world driver asks of a connectivity object whose Rigids list
// holds a Kinematic or Inactive object of its step: its settings, its
// unyielding boxes and its record before the step, and it shows the record's
// figures after it.
#include <array>
#include <vector>

#include "simulation/world_api.h"

namespace Quarvex {

class QV_BT_Connectivity;

class QV_BT_Connectivity_API_Interface {
 public:
  // Copies the object's parameters into the record's settings maps.
  virtual void SyncSettings() = 0;
  // World-space boxes whose bodies count as unyielding, at the current time.
  virtual std::vector<QV_BT_Box> GetUnyieldingBoxes() = 0;
  // The object's record; null for none.
  virtual QV_BT_Connectivity* getConnectivity() = 0;
  // After a step: the smallest and largest contact area, the smallest and
  // largest distance (each at least 0), the connections made and those left.
  virtual void setStatistics(const std::array<float, 6>& statistics) = 0;

 protected:
  ~QV_BT_Connectivity_API_Interface() = default;
};

}  // namespace Quarvex
