// The cluster-count curve as a result table.
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "platform/StrFormat.h"
#include "waveform/WaveXcorr.h"

// Reads a WFCC file and tabulates its cluster counts by threshold, returning the event count, or 0
// with the table untouched if reading or counting fails.
int QZ_WaveXcorr::ClusterCountTable(const std::string& wfccPath, QZ_MultiVarObj* table) {
  if (!table) return 0;
  QZ_WfccData w;
  if (ReadWfcc(wfccPath, w, false) < 1) return 0;
  std::vector<double> ccth, byDist, byCorr;
  if (!ClusterCounts(w, ccth, byDist, byCorr)) return 0;
  if (!table->Allocate(5, 110)) return 0;
  double** col = table->GetColumns();
  for (int b = 0; b < 99; ++b) {
    col[0][b] = ccth[(size_t)b];
    col[1][b] = byDist[(size_t)b];
    col[2][b] = byCorr[(size_t)b];
    // Columns 3 and 4 hold no curve, yet they are declared as variables below, so their rows need
    // defined values.
    col[3][b] = 0;
    col[4][b] = 0;
  }
  table->columnCount = 5;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(99, 0.0, 1.0, "CCth", " ", 1);
  // Events cannot form more clusters than there are events, so w.n bounds the counts.
  for (int i = 1; i < 5; ++i) v[i].Set(99, 0.0, (double)w.n, "# of Clusters", " ", 2);
  table->header[0] =
      platform::StrFormat("WFCC file=\"%s\" Number of events=%d\n", wfccPath.c_str(), w.n);
  table->headerCount = 1;
  return w.n;
}
