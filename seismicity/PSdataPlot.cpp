// The plot dispatch of the space-time pane: each plot kind goes to the
// drawing of the series or of the analysis object it owns; the pictures the
// user interface paints (time plot, scatter with band fits, histograms,
// density maps, magnitude-frequency plot) go to the painter it registered.
#include "platform/DC.h"
#include "seismicity/Fract.h"
#include "seismicity/Fract4D.h"
#include "seismicity/NaturalTime.h"
#include "seismicity/PSdata.h"
#include "seismicity/SLCluster.h"

namespace {
QZ_PSdata::PlotPainter g_psPlotPainter = nullptr;

// Kinds of the plots the dispatch knows.
enum : int {
  kPsPlotTime = 32001,
  kPsPlotScatter = 32002,
  kPsPlotHistogram = 32003,
  kPsPlotDensity = 32004,
  kPsPlotBandFit = 32101,
  kPsPlotWeighted = 32102,
  kPsPlotDensityMap = 32103,
  kPsPlotDensityMap2 = 32104,
  kPsPlotInjection = 32108,
  kPsPlotMagnitudeFrequency = 32221,
  kPsPlotClusters = 32223,
  kPsPlotFractal1D = 32224,
  kPsPlotFractal3D = 32225,
  kPsPlotNaturalTime = 32229,
  kPsPlotCorrelation4D = 32226,
  kPsPlotPoint = 32227,
};
}  // namespace

void QZ_PSdata::SetPlotPainter(PlotPainter painter) { g_psPlotPainter = painter; }

int QZ_PSdata::DrawXYBandFit(platform::DC& dc, int x0, int y0, int w, int h) {
  return g_psPlotPainter ? g_psPlotPainter(dc, *this, kPsPlotBandFit, x0, y0, w, h) : 0;
}

int QZ_PSdata::DrawWeightedHistogram(platform::DC& dc, int x0, int y0, int w, int h) {
  return g_psPlotPainter ? g_psPlotPainter(dc, *this, kPsPlotWeighted, x0, y0, w, h) : 0;
}

int QZ_PSdata::DrawDensityMap(platform::DC& dc, int x0, int y0, int w, int h, int kind) {
  return g_psPlotPainter ? g_psPlotPainter(dc, *this, kind, x0, y0, w, h) : 0;
}

int QZ_PSdata::DrawPlot(platform::DC& dc, int x0, int y0, int kind, int* drawn) {
  const int W = options.pageSize.cx, H = options.pageSize.cy;
  int n = -1;
  switch (kind) {
    case kPsPlotTime:
    case kPsPlotPoint: {
      // Panels of the plot height, the window statistics beneath.
      const int h = options.plotSize.cy;
      n = DrawTimePlot(dc, x0, y0, W, h, h, 1) != 0 ? rowCount : 0;
      break;
    }
    case kPsPlotFractal1D:
    case kPsPlotFractal3D: {
      QZ_Fract* f = kind == kPsPlotFractal1D ? static_cast<QZ_Fract*>(fract1D_.get())
                                             : static_cast<QZ_Fract*>(fract3D_.get());
      if (!f || !f->HasResult()) break;
      f->PlotAndFit(dc, x0, y0, W, H);
      n = f->nEvents;
      break;
    }
    case kPsPlotNaturalTime:
      if (!naturalTime_) break;
      naturalTime_->Analyse(dc, x0, y0, W, H);
      n = naturalTime_->Count();
      break;
    case kPsPlotBandFit: n = DrawXYBandFit(dc, x0, y0, W, H); break;
    case kPsPlotWeighted: n = DrawWeightedHistogram(dc, x0, y0, W, H); break;
    case kPsPlotDensity:
    case kPsPlotDensityMap:
    case kPsPlotDensityMap2: n = DrawDensityMap(dc, x0, y0, W, H, kind); break;
    case kPsPlotInjection:
      DrawInjectionDistanceTime(dc, x0, y0, W, options.plotSize.cy);
      n = rowCount;
      break;
    case kPsPlotClusters: {
      QZ_SLCluster* c = cluster_.get();
      const int xc = xColumn, yc = yColumn;
      if (!c || c->MergeCount() < 1 || xc < 0 || yc < 0 || xc >= columnCount || yc >= columnCount)
        break;
      c->DrawClusters(dc, x0, y0, W, H, axisMin[std::size_t(xc)], axisMax[std::size_t(xc)],
                      axisMin[std::size_t(yc)], axisMax[std::size_t(yc)], false);
      c->DrawCurve(dc, x0, y0 - H - 2000, W, H);
      n = c->MergeCount();
      break;
    }
    case kPsPlotCorrelation4D:
      // The correlation's picture, once it holds a grid.
      if (fract4D_ && fract4D_->HasNGrid() && g_psPlotPainter)
        n = g_psPlotPainter(dc, *this, kind, x0, y0, W, H);
      break;
    case kPsPlotScatter:
    case kPsPlotHistogram:
    case kPsPlotMagnitudeFrequency:
      if (g_psPlotPainter) n = g_psPlotPainter(dc, *this, kind, x0, y0, W, H);
      break;
    default: break;
  }
  if (drawn) *drawn = n;
  return H;
}
