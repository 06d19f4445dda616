#pragma once
// The float-to-integer conversions used throughout.

int FloorToInt(double x);      // floor, then conversion
int CeilToInt(double x);       // ceil, then conversion
int RoundToInt(double x);      // floor(x + 0.5): halves go upward
int RoundFloatToInt(float x);  // floor(x + 0.5) in single precision
