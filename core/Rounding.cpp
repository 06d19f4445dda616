#include "core/Rounding.h"

#include <cmath>

int FloorToInt(double x) { return static_cast<int>(std::floor(x)); }
int CeilToInt(double x) { return static_cast<int>(std::ceil(x)); }
int RoundToInt(double x) { return static_cast<int>(std::floor(x + 0.5)); }
int RoundFloatToInt(float x) { return static_cast<int>(std::floor(x + 0.5f)); }
