#pragma once
// Keys of the world's settings. The world object copies its parameters into
// them before every tick; keys without a reader still restart a run.
namespace Quarvex::WorldKey {

// float map
inline constexpr int TimeScale = 0;         // Bullet time per frame is value / 40 s
inline constexpr int ScaleFactor = 1;
inline constexpr int Gravity = 3;
inline constexpr int GlobalSolidity = 10;
inline constexpr int Margin = 11;
inline constexpr int SeparateImpulse = 12;
inline constexpr int DampingLinear = 14;
inline constexpr int DampingAngular = 15;
inline constexpr int SleepingLinear = 17;
inline constexpr int SleepingAngular = 18;
inline constexpr int ForcesStrength = 19;

// int map
inline constexpr int SubSteps = 2;
inline constexpr int GroundPlane = 5;
inline constexpr int StartFrame = 8;
inline constexpr int EndFrame = 9;
inline constexpr int HideCorrupted = 13;
inline constexpr int DeactivationTime = 16;  // milliseconds

// vector map
inline constexpr int GravityDirection = 4;
inline constexpr int GroundPoint = 6;
inline constexpr int GroundNormal = 7;

}  // namespace Quarvex::WorldKey
