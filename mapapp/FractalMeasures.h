#pragma once
// The standard fractal and point-pattern measures of map pictures and
// epicentres: box counting of a line raster, the Grassberger-Procaccia
// correlation integral (pair counts within radii) and Ripley's K.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct QZ_ScalingFit {
  std::vector<double> scales;  // box sizes or radii
  std::vector<double> counts;  // boxes or pairs at each scale
  double slope = 0;            // least-squares slope of log count on log scale
  int used = 0;                // scales with a count above 0
};

// Boxes of side s (s = 1, 2, 4, ... up to half the shorter side) holding a
// set pixel of the w x h raster (non-zero bytes); the dimension is minus the
// slope. Runs over rows in parallel.
QZ_ScalingFit BoxCount(const std::uint8_t* raster, int w, int h);
double BoxCountDimension(const QZ_ScalingFit& fit);

// Ordered pairs i != j at distances not above each radius (radii rising),
// counted through a grid of cells of the largest radius; the slope of the
// counts is the correlation dimension.
QZ_ScalingFit CorrelationIntegral(const std::vector<double>& x, const std::vector<double>& y,
                                  const std::vector<double>& radii);

// Ripley's K in the rectangle [x0, x1] x [y0, y1] with border correction:
// only points at least r from the border are centres; K(r) = A / n *
// (pairs from those centres within r) / (their count). A Poisson pattern
// has K(r) = pi r^2.
std::vector<double> RipleyK(const std::vector<double>& x, const std::vector<double>& y, double x0,
                            double x1, double y0, double y1, const std::vector<double>& radii);

// The least-squares slope of log(count) on log(scale) over counts above 0.
double LogLogSlope(const std::vector<double>& scales, const std::vector<double>& counts,
                   int* used = nullptr);

// ---- the map view's "Advaced" analyses: their numbers and result texts ----
// The generalised correlation integrals of the planar points: rows k = 0 to
// 32 (radius 10^(0.1 k)), columns q = 2 to 15, log10 C(k, q) with C(k, q) =
// ((1/N) sum_i (n_k(i) / (N - 1))^(q - 1))^(1 / (q - 1)), n_k(i) the later
// points within the radius (a value <= 0 is taken as 1e-7).
constexpr int kQZ_CorrRadii = 33, kQZ_CorrOrders = 14;
using QZ_CorrTable = std::vector<std::array<double, kQZ_CorrOrders>>;
// With a control: its progress counts the points done, and Stop ends the
// sums (JobStopped is thrown).
namespace platform {
class JobControl;
}
QZ_CorrTable GeneralisedCorrelation(const std::vector<double>& x, const std::vector<double>& y,
                                    platform::JobControl* control = nullptr);
// The MFR text of the table (summary, point count, map centre).
std::string CorrelationMfrText(const QZ_CorrTable& table, const std::string& summary, int n,
                               int lon, int lat);

// Box counts at the 22 box sides of the map picture's analysis: N0 boxes
// with a set pixel, N1 boxes with at least s / 2 set pixels (marked: with
// more set than unset pixels and at least one unset).
struct QZ_BoxCounts {
  std::vector<int> sides;
  std::vector<double> n0, n1;
};
QZ_BoxCounts BoxCountTable(const std::uint8_t* raster, int w, int h, bool marked);
// The PSDATA01 table of the counts (log10 of a zero count printed as -1).
std::string BoxCountPsText(const QZ_BoxCounts& counts, const std::string& summary, double west,
                           double south, double east, double north, double lengthPerPixel);

// Gap lengths along every fifth row in bins of 5 pixels (max(w, h) / 5 bins).
std::vector<int> GapDistribution(const std::uint8_t* raster, int w, int h);
std::string GapMfrText(const std::vector<int>& bins, const std::string& summary, int lon, int lat,
                       double lengthPerPixel);

// Relative areas per palette entry: weights (cos latitude) summed per
// entry, divided by their sum; the PSDATA01 text with the entries' names.
std::string PaletteAreaText(const std::vector<double>& areas, const std::vector<std::string>& names,
                            int west, int east, int south, int north);
