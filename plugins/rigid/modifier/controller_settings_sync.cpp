/*
 * Copies the modifier's parameters into the controller's two settings maps, one for ints and one
 * for floats. Four settings need their own mapping and are written one by one; the others follow a
 * table that pairs a key with a parameter and a conversion, walked by one loop. The playback range
 * has its own function because it is stored without raising a changed flag. Without a parameter
 * block both writers leave the maps as they were.
 */
#include "modifier/controller_settings_sync.h"

#include <climits>

#include "host/units.h"
#include "panel/rigid_param_ids.h"
#include "simulation/controller_settings.h"

namespace {

namespace Key = Quarvex::ControllerKey;

// The conversion also picks the map: Int and Bool store into the int map, the other three into the
// float map. It must suit the parameter's own type, since it decides between GetInt and GetFloat.
enum class Conv {
  Int,           // int parameter as it is
  Bool,          // 0 or 1
  Float,         // float or world parameter as it is
  Centimetres,   // world parameter in centimetres
  IntToFloat,    // int parameter into the float map
};

// A further setting needs just another row of this type, unless it calls for a new conversion.
struct KeySource {
  int key;
  ParamID param;
  Conv conv;
};

// Keys 6 to 52 in ascending key order, without the playback range (49 and 50).
constexpr KeySource kSources[] = {
    {.key = Key::Seed, .param = kRigidClusterSeed, .conv = Conv::Int},
    {.key = Key::Percentage, .param = kRigidClusterPercentage, .conv = Conv::Int},
    {.key = Key::Density, .param = kRigidDensity, .conv = Conv::Float},
    {.key = Key::Friction, .param = kRigidFriction, .conv = Conv::Float},
    {.key = Key::Restitution, .param = kRigidRestitution, .conv = Conv::Float},
    {.key = Key::Solidity, .param = kRigidSolidity, .conv = Conv::Float},
    {.key = Key::Variation, .param = kRigidVariation, .conv = Conv::Int},
    {.key = Key::DemolishToCapture, .param = kRigidDemolishToCapture, .conv = Conv::Bool},
    {.key = Key::DemolishToFragments, .param = kRigidDemolishToFragments, .conv = Conv::Bool},
    {.key = Key::DemolishToClusters, .param = kRigidDemolishToClusters, .conv = Conv::Bool},
    {.key = Key::DemolishToSeparate, .param = kRigidCollisionSeparate, .conv = Conv::Bool},
    {.key = Key::DemolishDeeperToFragments, .param = kRigidDemolishDeeperToFragments, .conv = Conv::Bool},
    {.key = Key::DemolishDeeperToClusters, .param = kRigidDemolishDeeperToClusters, .conv = Conv::Bool},
    {.key = Key::DemolishDeeperToSeparate, .param = kRigidDemolishDeeperToElements, .conv = Conv::Bool},
    {.key = Key::DemolitionDepth, .param = kRigidClusterizationDepth, .conv = Conv::Int},
    {.key = Key::DemolitionDelay, .param = kRigidTimeDelay, .conv = Conv::Int},
    {.key = Key::DemolitionProbability, .param = kRigidProbability, .conv = Conv::Int},
    {.key = Key::SizeLimit, .param = kRigidSizeLimit, .conv = Conv::Centimetres},
    {.key = Key::SpeedLimit, .param = kRigidSpeedLimit, .conv = Conv::Centimetres},
    {.key = Key::BodyLimit, .param = kRigidAmountLimit, .conv = Conv::Int},
    {.key = Key::FragmentCount, .param = kRigidNumFragments, .conv = Conv::Int},
    {.key = Key::FragmentVariation, .param = kRigidFragmentsVariation, .conv = Conv::Int},
    {.key = Key::FragmentDepthFade, .param = kRigidDepthFade, .conv = Conv::Float},
    {.key = Key::FractureBias, .param = kRigidBias, .conv = Conv::Float},
    {.key = Key::FragmentMaterialId, .param = kRigidFragmentsMaterialId, .conv = Conv::Int},
    {.key = Key::InactiveActivation, .param = kRigidEnableDtd, .conv = Conv::Bool},
    {.key = Key::Continuity, .param = kRigidContinuity, .conv = Conv::Bool},
    {.key = Key::InactiveSpeed, .param = kRigidReviveByVelocity, .conv = Conv::Float},
    {.key = Key::InactiveOffset, .param = kRigidReviveByOffset, .conv = Conv::Float},
    {.key = Key::InactiveByGeometry, .param = kRigidEnableDtdByGeometry, .conv = Conv::Bool},
    {.key = Key::KinematicActivation, .param = kRigidEnableKtd, .conv = Conv::Bool},
    {.key = Key::KinematicByContact, .param = kRigidKtdByCollide, .conv = Conv::Bool},
    {.key = Key::KinematicFrame, .param = kRigidKtdFrame, .conv = Conv::Int},
    {.key = Key::KinematicImpulse, .param = kRigidKtdForce, .conv = Conv::Float},
    {.key = Key::KinematicTravel, .param = kRigidKtdDistance, .conv = Conv::Float},
    {.key = Key::KinematicByGeometry, .param = kRigidEnableKtdByGeometry, .conv = Conv::Bool},
    {.key = Key::Margin, .param = kRigidMargin, .conv = Conv::Float},
    {.key = Key::DampingLinear, .param = kRigidDampingLinear, .conv = Conv::Float},
    {.key = Key::DampingAngular, .param = kRigidDampingAngular, .conv = Conv::Float},
    {.key = Key::DeactivationTime, .param = kRigidDeactivationTime, .conv = Conv::Int},
    {.key = Key::SleepingLinear, .param = kRigidSleepingLinear, .conv = Conv::Float},
    {.key = Key::SleepingAngular, .param = kRigidSleepingAngular, .conv = Conv::Float},
    {.key = Key::StartImpulse, .param = kRigidStartImpulse, .conv = Conv::Float},
    {.key = Key::InactiveOffsetBySize, .param = kRigidDtdByBias, .conv = Conv::IntToFloat},
    {.key = Key::KinematicTravelBySize, .param = kRigidKtdByBias, .conv = Conv::IntToFloat},
};

// Rigid Type 0, 2 and 3 as they are; Dynamic and anything unknown is Dynamic.
int RigidTypeKey(int v) { return v == 0 || v == 2 || v == 3 ? v : 1; }
// Mesh Type 1, 2 and 3 as they are; Convex and anything unknown is Convex.
int MeshTypeKey(int v) { return v == 1 || v == 2 || v == 3 ? v : 0; }

}  // namespace

// Type 0 sets no practical limit, hence INT_MAX, so each piece can be its own body. Numbers other
// than 0 and 2, unknown ones included, fall through to the cluster amount. With an amount of 5,
// types 0, 1 and 2 give INT_MAX, 5 and 1.
int BodyCountForFraction(int fractionType, int clusterAmount) {
  if (fractionType == 0) return INT_MAX;
  if (fractionType == 2) return 1;
  return clusterAmount;
}

void SyncControllerSettings(IParamBlock2* pblock, TimeValue t, Quarvex::QV_BT_Settings<int>& ints,
                            Quarvex::QV_BT_Settings<float>& floats) {
  if (!pblock) return;
  // Values outside the list are folded before they are stored: a mesh type of 7 becomes 0 here,
  // and a rigid type of 7 becomes 1 below.
  ints.set(Key::MeshType, MeshTypeKey(pblock->GetInt(kRigidMeshType, t)));
  ints.set(Key::RigidType, RigidTypeKey(pblock->GetInt(kRigidRigidType, t)));
  const int amount = pblock->GetInt(kRigidClusterAmount, t);
  // The plain amount is stored whatever the fraction type is; BodyCount depends on both. With
  // amount 5 and type 2, DemolitionClusters is 5 and BodyCount is 1.
  ints.set(Key::DemolitionClusters, amount);
  ints.set(Key::BodyCount, BodyCountForFraction(pblock->GetInt(kRigidFractionType, t), amount));
  // Centimetres in one system unit, fetched once for the whole loop. With inches it is 2.54, so a
  // size limit of 10 is stored as 25.4.
  const double centimetres = GetSystemUnitScale(UNITS_CENTIMETERS);
  for (const KeySource& s : kSources) {
    // There is no default: a new Conv value needs a case here, or its rows are skipped without an
    // error.
    switch (s.conv) {
      case Conv::Int: ints.set(s.key, pblock->GetInt(s.param, t)); break;
      // Folding non-zero values to 1 keeps a step from 1 to 2 from counting as a change.
      case Conv::Bool: ints.set(s.key, pblock->GetInt(s.param, t) != 0 ? 1 : 0); break;
      case Conv::Float: floats.set(s.key, pblock->GetFloat(s.param, t)); break;
      case Conv::Centimetres:
        // The product is formed in double, so rounding to float happens once, at the end.
        floats.set(s.key, static_cast<float>(static_cast<double>(pblock->GetFloat(s.param, t)) * centimetres));
        break;
      case Conv::IntToFloat: floats.set(s.key, static_cast<float>(pblock->GetInt(s.param, t))); break;
    }
  }
}

// ModifyObject calls this before the controller builds its mesh, so the range in the map follows
// the parameters without a full sync.
void WritePlaybackRange(IParamBlock2* pblock, TimeValue t, Quarvex::QV_BT_Settings<int>& ints) {
  if (!pblock) return;
  ints.setQuiet(Key::AnimationStart, pblock->GetInt(kRigidAnimationStart, t));
  ints.setQuiet(Key::AnimationEnd, pblock->GetInt(kRigidAnimationEnd, t));
}
