#pragma once
// Parameter ids of the Rigid plug-in's three blocks; the stored ids that
// scenes keep. The blocks themselves are data (rigid_param_blocks.cpp).
#include "host/paramblock.h"
#include "panel/rigid_dialog_ids.h"

// A host parameter flag that several switches carry; the stand-in gives it no behaviour.
inline constexpr int kRigidParamFlagX = 0x40000000;

// Rigid modifier, block "nodeParameters".
enum RigidModParam : ParamID {
  kRigidTransformNode = 0,  // "TransformNode"
  kRigidConvex = 4,  // "Convex"
  kRigidConcaveLow = 5,  // "Concave_Low"
  kRigidStatic = 7,  // "Static"
  kRigidDynamic = 8,  // "Dynamic"
  kRigidKinematic = 9,  // "Kinematic"
  kRigidDead = 10,  // "Dead"
  kRigidMargin = 11,
  kRigidForceUpdate = 12,
  kRigidMaterialPreset = 13,
  kRigidDensity = 14,
  kRigidFriction = 15,
  kRigidVariation = 16,
  kRigidRestitution = 17,
  kRigidReviveByVelocity = 18,
  kRigidReviveByOffset = 19,
  kRigidContinuity = 20,
  kRigidCollisionSeparate = 21,
  kRigidDemolishToCapture = 22,
  kRigidSolidity = 23,      // "Separate Impulse", label "Solidity"
  kRigidStartImpulse = 24,  // "Separate Impulse", label "Start Impulse Factor"
  kRigidCapture = 25,  // ""
  kRigidDampingLinear = 26,
  kRigidDampingAngular = 27,
  kRigidSleepingLinear = 28,
  kRigidSleepingAngular = 29,
  kRigidDeactivationTime = 30,
  kRigidOverride = 31,
  kRigidAnimationStart = 32,  // "Explode Start"
  kRigidAnimationEnd = 33,    // "Explode End"
  kRigidExplodeDel = 34,
  kRigidExplodeRandColors = 35,
  kRigidExplodeSuffix = 36,
  kRigidExplodeType = 37,
  kRigidAnimInfo = 38,  // "AnimInfo"
  kRigidHiddenCount = 42,  // ""
  kRigidKtdFrame = 48,
  kRigidEnableKtd = 49,
  kRigidKtdForce = 50,
  kRigidKtdByCollide = 51,
  kRigidKtdDistance = 52,
  kRigidConcaveHigh = 53,  // "Concave_High"
  kRigidSolid = 54,  // "Solid"
  kRigidSeparate = 55,  // "Separate"
  kRigidClusters = 56,  // "Clusters"
  kRigidEnableDtd = 57,
  kRigidClusterAmount = 58,
  kRigidClusterSeed = 59,
  kRigidClusterPercentage = 60,
  kRigidClusterizationDepth = 61,
  kRigidDemolishToClusters = 62,
  kRigidDemolishDeeperToClusters = 63,
  kRigidDemolishDeeperToElements = 64,
  kRigidProbability = 65,
  kRigidTimeDelay = 66,
  kRigidCopyIdTemp = 67,  // "CopyIDTMP"
  kRigidModifyEnable = 68,  // "ModifyEnable"
  kRigidFractionTemp = 69,  // "FractionTMP"
  kRigidDemolishToFragments = 70,
  kRigidDemolishDeeperToFragments = 71,
  kRigidNumFragments = 72,
  kRigidFragmentsMaterialId = 73,
  kRigidAmountLimit = 74,
  kRigidSizeLimit = 75,
  kRigidFragmentationType = 76,  // "Fragmentation Type"
  kRigidFragmentsVariation = 77,
  kRigidDepthFade = 78,
  kRigidEnableDtdByGeometry = 79,
  kRigidEnableKtdByGeometry = 80,
  kRigidSpeedLimit = 81,
  kRigidBoxShapeMinSize = 82,  // "Box Shape Min Size"
  kRigidTestParamFloat = 83,  // "TestParamFloat"
  kRigidTestParamInt = 84,  // "TestParamInt"
  kRigidHideCorrupted = 85,
  kRigidBias = 86,
  kRigidRigidType = 87,
  kRigidMeshType = 88,
  kRigidFractionType = 89,
  kRigidDtdByBias = 90,
  kRigidKtdByBias = 91,
};

// World object, block "params".
enum WorldParam : ParamID {
  kWorldSize = 0,  // "Size"
  kWorldTimeScale = 1,  // "DeltaTime"
  kWorldSubSteps = 2,   // "Simule Speed"
  kWorldGravity = 3,
  kWorldStartFrame = 4,
  kWorldEndFrame = 5,
  kWorldFramesRange = 6,
  kWorldNodesList = 7,
  kWorldPickNodes = 8,  // "PickBtn"
  kWorldGlobalSolidity = 9,
  kWorldSimulateRange = 10,
  kWorldSimulateLoop = 11,
  kWorldSimulateQuietly = 12,
  kWorldSeparateImpulse = 13,
  kWorldMargin = 14,
  kWorldDampingLinear = 15,
  kWorldDampingAngular = 16,
  kWorldSleepingLinear = 17,
  kWorldSleepingAngular = 18,
  kWorldDeactivationTime = 19,
  kWorldSimulateState = 20,  // "SimuleState"
  kWorldPickForces = 21,  // "PickBtn"
  kWorldForcesList = 22,
  kWorldForcesStrength = 23,  // "Forces Strenght"
  kWorldSimulateRelax = 24,
  kWorldGround = 39,  // "Infinit Plane"
  kWorldSimulateExtend = 40,  // "Simule Range Next"
  kWorldRestart = 41,  // "Reset"
  kWorldScaleFactor = 42,
  kWorldHideCorrupted = 43,
};

// Connectivity object, block "params".
enum ConnectivityParam : ParamID {
  kConnSize = 0,
  kConnPickRigids = 1,  // "PickBtn" of the Rigids rollout
  kConnNodesList = 2,
  kConnUnyNodesList = 3,
  kConnPickUnyielding = 4,  // "PickBtn" of the Unyielding rollout
  kConnShowConnections = 5,  // "Show Conencts"
  kConnConnectivityType = 6,
  kConnMinArea = 7,
  kConnMinSize = 8,
  kConnFilterPercent = 9,  // "Filter prtnc"
  kConnFilterSeed = 10,
  kConnClusterize = 11,
  kConnDemolishable = 12,
  kConnConnectArea = 13,
  kConnFragmentSize = 14,
  kConnCollapsePercent = 15,  // "Random"
  kConnShowCenters = 16,
  kConnByVelocity = 17,
  kConnByOffset = 18,
  kConnByFrame = 19,
  kConnByForce = 20,
  kConnByDistance = 21,
  kConnInactiveByGeometry = 22,  // "By Geometry"
  kConnByCollision = 23,
  kConnKinematicByGeometry = 24,  // "By Geometry"
  kConnActiveOverride = 25,
  kConnInactiveByBias = 26,  // "By Bias"
  kConnKinematicByBias = 27,  // "By Bias"
  kConnCollapseSeed = 28,
  kConnConnectsTotal = 29,
  kConnConnectsRemain = 30,
  kConnVariation = 31,
  kConnActivatable = 32,  // "Activatable", label "Activatable :"
  kConnInvert = 33,       // "Activatable", label "Invert :"
  kConnExtend = 34,
  kConnSolidity = 35,
};
