#include "modifier/controller_settings_sync.h"

#include <climits>

#include "host/units.h"
#include "panel/rigid_param_ids.h"

namespace {

enum class Conv {
  Int,           // int parameter as it is
  Bool,          // 0 or 1
  Float,         // float or world parameter as it is
  Centimetres,   // world parameter in centimetres
  IntToFloat,    // int parameter into the float map
};

struct KeySource {
  int key;
  ParamID param;
  Conv conv;
};

// Keys 6 to 52 in ascending order, without 49 and 50.
constexpr KeySource kSources[] = {
    {6, kRigidClusterSeed, Conv::Int},
    {7, kRigidClusterPercentage, Conv::Int},
    {8, kRigidDensity, Conv::Float},
    {9, kRigidFriction, Conv::Float},
    {10, kRigidRestitution, Conv::Float},
    {11, kRigidSolidity, Conv::Float},
    {12, kRigidVariation, Conv::Int},
    {13, kRigidDemolishToCapture, Conv::Bool},
    {14, kRigidDemolishToFragments, Conv::Bool},
    {15, kRigidDemolishToClusters, Conv::Bool},
    {16, kRigidCollisionSeparate, Conv::Bool},
    {17, kRigidDemolishDeeperToFragments, Conv::Bool},
    {18, kRigidDemolishDeeperToClusters, Conv::Bool},
    {19, kRigidDemolishDeeperToElements, Conv::Bool},
    {20, kRigidClusterizationDepth, Conv::Int},
    {21, kRigidTimeDelay, Conv::Int},
    {22, kRigidProbability, Conv::Int},
    {23, kRigidSizeLimit, Conv::Centimetres},
    {24, kRigidSpeedLimit, Conv::Centimetres},
    {25, kRigidAmountLimit, Conv::Int},
    {26, kRigidNumFragments, Conv::Int},
    {27, kRigidFragmentsVariation, Conv::Int},
    {28, kRigidDepthFade, Conv::Float},
    {29, kRigidBias, Conv::Float},
    {30, kRigidFragmentsMaterialId, Conv::Int},
    {31, kRigidEnableDtd, Conv::Bool},
    {32, kRigidContinuity, Conv::Bool},
    {33, kRigidReviveByVelocity, Conv::Float},
    {34, kRigidReviveByOffset, Conv::Float},
    {35, kRigidEnableDtdByGeometry, Conv::Bool},
    {36, kRigidEnableKtd, Conv::Bool},
    {37, kRigidKtdByCollide, Conv::Bool},
    {38, kRigidKtdFrame, Conv::Int},
    {39, kRigidKtdForce, Conv::Float},
    {40, kRigidKtdDistance, Conv::Float},
    {41, kRigidEnableKtdByGeometry, Conv::Bool},
    {42, kRigidMargin, Conv::Float},
    {43, kRigidDampingLinear, Conv::Float},
    {44, kRigidDampingAngular, Conv::Float},
    {45, kRigidDeactivationTime, Conv::Int},
    {46, kRigidSleepingLinear, Conv::Float},
    {47, kRigidSleepingAngular, Conv::Float},
    {48, kRigidStartImpulse, Conv::Float},
    {51, kRigidDtdByBias, Conv::IntToFloat},
    {52, kRigidKtdByBias, Conv::IntToFloat},
};

// Rigid Type 0, 2 and 3 as they are; Dynamic and anything unknown is Dynamic.
int RigidTypeKey(int v) { return v == 0 || v == 2 || v == 3 ? v : 1; }
// Mesh Type 1, 2 and 3 as they are; Convex and anything unknown is Convex.
int MeshTypeKey(int v) { return v == 1 || v == 2 || v == 3 ? v : 0; }

}  // namespace

int BodyCountForFraction(int fractionType, int clusterAmount) {
  if (fractionType == 0) return INT_MAX;
  if (fractionType == 2) return 1;
  return clusterAmount;
}

void SyncControllerSettings(IParamBlock2* pblock, TimeValue t, Quarvex::QV_BT_Settings<int>& ints,
                            Quarvex::QV_BT_Settings<float>& floats) {
  if (!pblock) return;
  ints.set(3, MeshTypeKey(pblock->GetInt(kRigidMeshType, t)));
  ints.set(2, RigidTypeKey(pblock->GetInt(kRigidRigidType, t)));
  const int amount = pblock->GetInt(kRigidClusterAmount, t);
  ints.set(5, amount);
  ints.set(4, BodyCountForFraction(pblock->GetInt(kRigidFractionType, t), amount));
  const double centimetres = GetSystemUnitScale(UNITS_CENTIMETERS);
  for (const KeySource& s : kSources) {
    switch (s.conv) {
      case Conv::Int: ints.set(s.key, pblock->GetInt(s.param, t)); break;
      case Conv::Bool: ints.set(s.key, pblock->GetInt(s.param, t) != 0 ? 1 : 0); break;
      case Conv::Float: floats.set(s.key, pblock->GetFloat(s.param, t)); break;
      case Conv::Centimetres:
        floats.set(s.key, static_cast<float>(static_cast<double>(pblock->GetFloat(s.param, t)) * centimetres));
        break;
      case Conv::IntToFloat: floats.set(s.key, static_cast<float>(pblock->GetInt(s.param, t))); break;
    }
  }
}

void WritePlaybackRange(IParamBlock2* pblock, TimeValue t, Quarvex::QV_BT_Settings<int>& ints) {
  if (!pblock) return;
  ints.setQuiet(49, pblock->GetInt(kRigidAnimationStart, t));
  ints.setQuiet(50, pblock->GetInt(kRigidAnimationEnd, t));
}
