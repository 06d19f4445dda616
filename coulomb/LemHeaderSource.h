#pragma once
// The elevation-model header reader of the project files: the bounds and the
// elevation range of a native LEM grid through the elevation-grid reader of
// the map layers (QZ_Dem::ReadGridHeader). It is the project reader's source
// until another one is installed with QZ_SetDemHeaderSource.
#include "coulomb/CoulombProject.h"

class QZ_LemHeaderSource : public QZ_DemHeaderSource {
public:
  // Grids up to this many samples are read whole when their header carries
  // no elevation range.
  static constexpr long long kMaxRangeSamples = 1LL << 24;

  bool ReadGridHeader(const std::string& path, QZ_DemHeader& out) override;
  // The one the project reader starts with.
  static QZ_LemHeaderSource* Default();
};
