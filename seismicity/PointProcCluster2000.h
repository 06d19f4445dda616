#pragma once
// QZ_PointProc_Cluster2000: link-window declustering. Events are linked
// into clusters when a later event falls inside the interaction radius of
// an earlier one within its look-ahead time; every member of a cluster
// other than its largest event is marked dependent.
#include <string>
#include <vector>

#include "seismicity/PointProcEvents.h"

class QZ_MultiVarObj;

class QZ_PointProc_Cluster2000 {
public:
  QZ_PointProc_Cluster2000() = default;
  virtual ~QZ_PointProc_Cluster2000() = default;

  // Events in time order: times (unit of timeUnitSeconds), x, y, optional z
  // (null: two dimensions) and magnitudes. 1, 0 for n < 1, a missing array
  // or a count the program does not take.
  int SetEvents(double referenceJulianDay, double timeUnitSeconds, const double* t, const double* x,
                const double* y, const double* z, const double* m, int n);
  // Whether event j lies within the interaction radius of event i, the
  // radius grown for magnitude a.
  bool IsLinked(int i, int j, float a) const;
  // out[i] (n values) = 1 for an event of a cluster that is not its largest,
  // 0 otherwise; the cluster table when given. 1, 0 with no events.
  int Decluster(double* out, QZ_MultiVarObj* table);
  int Count() const { return n_; }
  // Number of clusters (count above 0) of the last declustering.
  int ClusterCount() const { return clusters_; }

  // Parameters (the sheet sets them after SetEvents).
  float tauMin = 1.0f, tauMax = 10.0f, Mc = 1.0f, xk = 0.5f, P = 0.95f, rfact = 10.0f;
  std::string timeUnitText = "day", spaceUnitText = "km", description;

  static constexpr int kMaxEvents = 50000000;

private:
  using Event = QZ_PointProcEvent;
  std::vector<Event> ev_;
  double lo_[4] = {1e10, 1e10, 1e10, 100}, hi_[4] = {-1e10, -1e10, -1e10, -100};
  int n_ = 0, dim_ = 2;
  double unitSeconds_ = 86400, firstJulianDay_ = 0;
  float lastTime_ = 0;
  int clusters_ = 0;
};
