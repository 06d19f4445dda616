#pragma once
// Section pictures of profile planes: one value layer of a section grid
// drawn on the plane, smoothed by a bicubic spline when asked. Page units are
// 0.01 mm with y up; plane points are metres.
#include <vector>

class QZ_GeoProfile;
class QZ_Pal1C;
namespace platform {
class DC;
}

// One value layer of a section grid on its plane: `values[i][j]` for node i
// along strike (0 at the plane's first end) and j up the section (0 at the
// bottom edge). The top edge lies at y0; along strike `scale` units per
// metre, vertically `scale` x `vertical`. smoothing above 1 splits every
// cell into smoothing x smoothing spline-valued sub-cells; otherwise every
// node is one rectangle. Then the outline and, with flag bit 1, the depth
// axis at the left edge and, with flag bit 2, the elevation axis at the right.
void QZ_DrawSectionGrid(platform::DC& dc, int x0, int y0, const QZ_GeoProfile& plane, double scale,
                        double vertical, float* const* values, int nAlong, int nDown,
                        const QZ_Pal1C& palette, int smoothing, int flags);

// Smoothed pictures hold at most this many sub-cells: a larger factor asked
// for (a setting typed by the user) is lowered to fit, with a log line.
constexpr long long kQZ_MaxSubCells = 1LL << 22;
int QZ_SmoothingFactor(int wanted, int nx, int ny);

// Colours of a smoothed cell grid: the natural bicubic spline of values[i][j]
// over the axes x[i] (i < nx) and y[j] (j < ny), sampled at the centres of
// s x s sub-cells of every cell; out[(j * s + b) * ((nx - 1) * s) + i * s + a]
// receives the value of sub-cell (a, b) of cell (i, j). Empty when a count is
// below 2 or s below 1.
std::vector<float> QZ_SmoothCellValues(const float* x, const float* y, float* const* values, int nx,
                                       int ny, int s);
