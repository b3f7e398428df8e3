#pragma once
// The scene's system units: one system unit is `scale` units of a unit type.
// A fresh process measures in inches (1 system unit = 1 inch).
inline constexpr int UNITS_INCHES = 0;
inline constexpr int UNITS_FEET = 1;
inline constexpr int UNITS_MILES = 2;
inline constexpr int UNITS_MILLIMETERS = 3;
inline constexpr int UNITS_CENTIMETERS = 4;
inline constexpr int UNITS_METERS = 5;
inline constexpr int UNITS_KILOMETERS = 6;

// TRUE with the system unit type and scale.
int GetSystemUnitInfo(int* type, float* scale);
// FALSE (nothing changed) for an unknown type or a scale that is not positive and finite.
int SetSystemUnitInfo(int type, float scale);
// How many units of type one system unit is (2.54 for type centimetres at 1 inch);
// 0 for an unknown type.
double GetSystemUnitScale(int type);
