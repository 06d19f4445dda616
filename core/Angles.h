#pragma once
// Angle constants kept exactly as the rest of the system uses them.

constexpr double QZ_DEG2RAD = 0.017453292519943295;
constexpr double QZ_RAD2DEG = 57.29577951308232;
constexpr double QZ_PI = 3.141592653589793;
constexpr double QZ_PI_2 = 1.5707963267948966;
constexpr double QZ_2PI = 6.283185307179586;
