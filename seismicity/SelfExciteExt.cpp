// The temporal ETAS model with event positions: loading, and the distance
// tables of triggered and background pairs.
#include "seismicity/SelfExciteExt.h"

#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"

int QZ_SelfExcite_Ext::LoadEventsWithPositions(double startDate, double timeUnitSeconds,
                                               const EtasEventSeries& ev, const double* z,
                                               int first, int last, int reset) {
  // Dropped before loading, so that the early return below cannot leave old positions beside new
  // events.
  FreePositions();
  const int r = LoadEvents(startDate, timeUnitSeconds, ev, first, last, reset);
  const std::vector<int>& src = SourceIndex();
  const int n = Count();
  const std::size_t size = std::min(ev.times.size(), ev.magnitudes.size());
  // Both coordinates must cover every usable event, otherwise none are kept and HasPositions stays
  // false.
  if (ev.x.size() < size || ev.y.size() < size) return r;  // no positions given
  x_.resize(std::size_t(n));
  y_.resize(std::size_t(n));
  if (z) z_.resize(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    // The source index leads from a loaded event back to its place in ev: if src is 0, 3, 4,
    // loaded event 1 takes ev.x[3].
    const std::size_t k = std::size_t(src[std::size_t(i)]);
    x_[std::size_t(i)] = ev.x[k];
    y_[std::size_t(i)] = ev.y[k];
    if (z) z_[std::size_t(i)] = z[k];
  }
  return r;
}

// Clearing alone keeps the capacity, so shrink_to_fit asks for the memory back as well.
void QZ_SelfExcite_Ext::FreePositions() {
  x_.clear();
  y_.clear();
  z_.clear();
  x_.shrink_to_fit();
  y_.shrink_to_fit();
  z_.shrink_to_fit();
}

bool QZ_SelfExcite_Ext::PairTable(EtasPairTable& D, int tablesHeld) const {
  const int n = Count();
  // The number of tables the caller holds together goes to Resize, which may refuse the size;
  // nothing is written then.
  if (!HasPositions() || !D.Resize(n, tablesHeld)) return false;
  const std::vector<double>& t = Times();
  const bool deep = HasDepths();
#pragma omp parallel for schedule(dynamic, 64)
  // Iteration j writes only row j right of the diagonal and column j below it, so no two threads
  // write the same element. Rows get shorter as j grows, hence the dynamic schedule.
  for (int j = 0; j < n; ++j) {
    for (int k = j + 1; k < n; ++k) {
      const double dx = x_[std::size_t(k)] - x_[std::size_t(j)];
      const double dy = y_[std::size_t(k)] - y_[std::size_t(j)];
      const double dz = deep ? z_[std::size_t(k)] - z_[std::size_t(j)] : 0.0;
      // Events at times 1 and 4 and positions (0, 0) and (3, 4) give a delay of 3 here and a
      // distance of 5 in the mirrored element.
      D[j][k] = float(std::fabs(t[std::size_t(k)] - t[std::size_t(j)]));
      D[k][j] = float(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
  }
  return true;
}

int QZ_SelfExcite_Ext::MeanDistanceTable(const std::string& distances, const std::string& delays,
                                         QZ_MultiVarObj* table) {
  if (!table) return 0;
  EtasPairTable D, P;
  // D and P exist at the same time, so both are sized with a count of 2.
  if (!PairTable(D, 2) || !P.Resize(Count(), 2)) return 0;
  std::vector<float> omg(std::size_t(Count()), 0.0f);
  TriggerProbabilityMatrix(omg.data(), P.rows());
  QZ_Range r(distances, 100), d(delays, 100);
  table->MeanDistanceColumns(D.rows(), P.rows(), Count(), &d, &r);
  // The row count follows the first column, and only when columns were produced.
  if (table->columnCount > 0) table->dataRowCount = table->GetVariables()[0].count;
  if (table->headerCount < QZ_MultiVarObj::kHeaderSlots)
    table->header[std::size_t(table->headerCount++)] = DescribeParameters();
  return 1;
}

int QZ_SelfExcite_Ext::PairDistanceTable(const std::string& distances, QZ_MultiVarObj* table) {
  if (!table) return 0;
  EtasPairTable D;
  // One table is enough here, as the probabilities are needed per event and not per pair.
  if (!PairTable(D, 1)) return 0;
  std::vector<float> omg(std::size_t(Count()), 0.0f);
  TriggerProbabilities(omg.data());
  QZ_Range r(distances, 100);
  table->PairDistanceColumns(D.rows(), omg.data(), Count(), &r);
  if (table->columnCount > 0) table->dataRowCount = table->GetVariables()[0].count;
  // When all header slots are taken the description is left out and the columns still stand.
  if (table->headerCount < QZ_MultiVarObj::kHeaderSlots)
    table->header[std::size_t(table->headerCount++)] = DescribeParameters();
  return 1;
}
