#pragma once
// The event records of the space-time point-process models (time since
// the first event, x, y, z, magnitude, one spare) and their loading.
#include <vector>

struct QZ_PointProcEvent {
  double t, x, y, z, m, spare;
};

// Fills ev from the arrays (z null: 0) with times after the first event,
// and lo/hi with the lowest and highest x, y, z and magnitude (started at
// 1e10 and 100, -1e10 and -100).
void LoadPointProcEvents(const double* t, const double* x, const double* y, const double* z,
                         const double* m, int n, std::vector<QZ_PointProcEvent>& ev, double* lo,
                         double* hi);
