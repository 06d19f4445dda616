// The ETAS inner loops in 4-lane AVX2 vectors; built with the instruction
// set's own flags (seismicity/CMakeLists.txt) and called only after the
// processor was found to have it (EtasSpaceLanes.cpp).
#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "seismicity/EtasSpaceLanes.h"

#define LANES 4
#define LANES_NS etas_lanes_avx2
#include "seismicity/EtasSpaceLanes.inc"
