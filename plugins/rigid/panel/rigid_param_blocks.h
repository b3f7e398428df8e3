#pragma once
// The parameter block descriptors of the Rigid plug-in's three classes and
// the material presets of the modifier's Properties rollout.
#include "host/paramblock.h"

// World object: "params", 5 rollouts.
ParamBlockDesc2* GetWorldParamBlockDesc();
// Rigid modifier: "nodeParameters", 5 rollouts.
ParamBlockDesc2* GetRigidModParamBlockDesc();
// Connectivity object: "params", 4 rollouts.
ParamBlockDesc2* GetConnectivityParamBlockDesc();

// What one entry of the "Material Preset" list writes.
struct RigidMaterialPreset {
  int itemString;  // the list item's string id
  float density;
  float friction;
  float restitution;
  float solidity;  // parameter 23, "Separate Impulse" labelled "Solidity"
};
inline constexpr int kRigidMaterialPresetCount = 10;
// Preset index 0 to 9; null for any other index.
const RigidMaterialPreset* FindRigidMaterialPreset(int index);
