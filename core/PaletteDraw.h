#pragma once
// Shared pieces of the banded triangle fills of palettes and colour ranks.
#include "platform/DC.h"

class QZ_Pal1C;

// Where the level crosses the edge p -> q: 1 and the point in *out, or 0 when
// the edge does not reach the level (or ends on it: a level through a corner
// is reported once, on the edge that starts there).
int EdgeCrossing(const platform::POINT* p, const platform::POINT* q, float valueP, float valueQ,
                 float level, platform::POINT* out);

// One colour band of a triangle A, B, C (A the lowest corner): the level
// below cuts the edges flagged in lowFlags (1 A->B, 2 B->C, 4 C->A) at
// low[0], low[1], the level above those in highFlags at high[0], high[1].
// Writes the band's polygon into out (up to 5 points) and returns its size,
// 0 for nothing.
int BandPolygon(int lowFlags, int highFlags, const platform::POINT& a, const platform::POINT& b,
                const platform::POINT& c, const platform::POINT low[2],
                const platform::POINT high[2], platform::POINT out[5]);

// Crossings of one level on the edges A->B, B->C, C->A: returns the flag set
// and the first two crossings.
int LevelCrossings(const platform::POINT corner[3], const float value[3], float level,
                   platform::POINT cross[2]);

// A value grid values[x index][y index] over node axes xs[nx], ys[ny] (the
// property-model image of a grid): y is the logical row of the y1 edge, a
// model point (u, v) lies at (x + (u - x0) sx, y - H + (v - y0) sy) with
// H = trunc((y1 - y0) sy). A grid with fewer columns than ny is one value
// per cell (cell edges at node midpoints); refine 2 or more refines a
// node grid by cubic splines. Cells at or below the palette's no-value
// marker are skipped in the flat image.
void DrawNodeGridImage(platform::DC& dc, int x, int y, double sx, double sy,
                       const QZ_Pal1C& palette, const double* xs, int nx, const double* ys, int ny,
                       double x0, double x1, double y0, double y1, double** values, int rows,
                       int cols, int refine);
