#pragma once
// A surface load seen as the source of a fault's top-water profile: its
// water state brought to a time, and its wet cell holding a point within a
// slab of 5 m (the load's own half-thickness is restored afterwards).
#include "faults/FaultPatch.h"
#include "porepressure/SurfaceLoad.h"

class QZ_SurfLoadWetCells : public QZ_WetCellSource {
public:
  explicit QZ_SurfLoadWetCells(QZ_SurfLoad& load) : load_(load) {}
  void PrepareAt(double time) override { load_.UpdateLoadsAtTime(time); }
  bool WetCellAt(double x, double y, double z, float& base, float& depth) override {
    const float kept = load_.halfThickness;
    load_.halfThickness = 5.0f;
    const bool found = load_.FindCell(x, y, z, base, depth) != 0;
    load_.halfThickness = kept;
    return found;
  }

private:
  QZ_SurfLoad& load_;
};
