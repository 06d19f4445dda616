#include "earth/Earth.h"
int QZ_Earth_EHS::PlotModel(QZ_MultiVarObj&) { return 0; }
