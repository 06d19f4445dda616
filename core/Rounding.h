#pragma once
// The float-to-integer conversions used throughout. Each is defined for every
// input: NaN gives 0 and values beyond the range of int saturate at its ends,
// so that a damaged file or a far-off point never makes a conversion
// undefined.

int FloorToInt(double x);      // floor, then conversion
int CeilToInt(double x);       // ceil, then conversion
int RoundToInt(double x);      // floor(x + 0.5): halves go upward
int RoundFloatToInt(float x);  // floor(x + 0.5) in single precision
int TruncToInt(double x);      // toward zero, as a cast

// A device coordinate of a drawing: truncated like a cast, and held within
// +-2^28, so that the points of a line far outside the view keep their
// direction and the drawing layer's own arithmetic cannot overflow.
int DeviceCoord(double x);
