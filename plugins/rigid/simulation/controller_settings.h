#pragma once
// Keys of a mesh controller's settings. Ints and floats live in separate
// maps; the Rigid modifier copies its parameters into them before every
// simulation call.
namespace Quarvex::ControllerKey {

// int map
inline constexpr int InputMatches = 0;       // 1 while the input mesh matches the current mesh
inline constexpr int ScaleMatches = 1;       // 1 while the node's scale is the prepared one
inline constexpr int RigidType = 2;          // 0 static, 1 dynamic, 2 kinematic, 3 inactive
inline constexpr int MeshType = 3;           // 0 convex, 1 concave low, 2 concave high
inline constexpr int BodyCount = 4;          // compounds the pieces are grouped into; INT_MAX one per piece
inline constexpr int DemolitionClusters = 5;
inline constexpr int Seed = 6;               // seed of the cluster centres
inline constexpr int Percentage = 7;         // share of each cluster's farthest pieces split off
inline constexpr int Variation = 12;         // percent variation of mass, friction and restitution
inline constexpr int DemolishToCapture = 13;
inline constexpr int DemolishToFragments = 14;
inline constexpr int DemolishToClusters = 15;
inline constexpr int DemolishToSeparate = 16;
inline constexpr int DemolishDeeperToFragments = 17;
inline constexpr int DemolishDeeperToClusters = 18;
inline constexpr int DemolishDeeperToSeparate = 19;
inline constexpr int DemolitionDepth = 20;
inline constexpr int DemolitionDelay = 21;
inline constexpr int DemolitionProbability = 22;
inline constexpr int BodyLimit = 25;
inline constexpr int FragmentCount = 26;
inline constexpr int FragmentVariation = 27;
inline constexpr int FragmentMaterialId = 30;
inline constexpr int InactiveActivation = 31;
inline constexpr int Continuity = 32;
inline constexpr int InactiveByGeometry = 35;
inline constexpr int KinematicActivation = 36;
inline constexpr int KinematicByContact = 37;
inline constexpr int KinematicFrame = 38;
inline constexpr int KinematicByGeometry = 41;
inline constexpr int DeactivationTime = 45;  // read by nothing in the simulation
inline constexpr int AnimationStart = 49;    // absolute frame
inline constexpr int AnimationEnd = 50;      // absolute frame

// float map
inline constexpr int Density = 8;
inline constexpr int Friction = 9;
inline constexpr int Restitution = 10;
inline constexpr int Solidity = 11;           // impulse per volume that demolishes
inline constexpr int SizeLimit = 23;
inline constexpr int SpeedLimit = 24;
inline constexpr int FragmentDepthFade = 28;
inline constexpr int FractureBias = 29;
inline constexpr int InactiveSpeed = 33;
inline constexpr int InactiveOffset = 34;
inline constexpr int KinematicImpulse = 39;
inline constexpr int KinematicTravel = 40;
inline constexpr int Margin = 42;
inline constexpr int DampingLinear = 43;
inline constexpr int DampingAngular = 44;
inline constexpr int SleepingLinear = 46;
inline constexpr int SleepingAngular = 47;
inline constexpr int StartImpulse = 48;
inline constexpr int InactiveOffsetBySize = 51;
inline constexpr int KinematicTravelBySize = 52;

}  // namespace Quarvex::ControllerKey
