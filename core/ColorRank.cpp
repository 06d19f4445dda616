/*
 * Builds colour tables with their level values, draws them as a legend bar and uses them to fill
 * and contour mesh triangles. Set clamps its input, has SetLevels compute the levels and then
 * fills the colour arrays; SetScheme goes through it again with the stored range, while ReadFile
 * replaces the table from a file. Ranks 0 to n-1 are the colour steps and entry n holds the colour
 * above them. ColourTriangle reads the same levels and colours, cutting each triangle into one
 * polygon per rank it touches.
 */
#include "core/ColorRank.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "core/MathUtil.h"
#include "core/Palette.h"
#include "core/PaletteDraw.h"
#include "core/PlotHelpers.h"
#include "platform/CLocale.h"
#include "platform/MessageBox.h"

using namespace platform;

QZ_ColorRank::QZ_ColorRank(int s, int count, float lo, float hi, float b) {
  Set(s, count, lo, hi, b);
}

// The count is clamped before anything uses it: SetLevels writes entries up to n + 1, which at n =
// 254 is 255, the last slot of the arrays. The lower limit of 8 keeps h from being zero in the
// divisions below.
void QZ_ColorRank::Set(int s, int count, float lo, float hi, float b) {
  scheme = std::clamp(s, -1, 3);
  n = std::clamp(count, int(kMinRanks), int(kMaxRanks));
  SetLevels(lo, hi, b);
  const int h = n / 2;
  auto put = [&](int i, double hue, double sat, double val) {
    HsvToRgb(QZ_HSV{hue, sat, val}, &red[i], &green[i], &blue[i]);
  };
  switch (scheme) {
    case 0:
      // Red fades to white from the low end and blue from the high end. For n = 20 the last pass,
      // i = 10, has saturation 0 and overwrites ranks 10 and 9, so both middle ranks are white.
      for (int i = 0; i <= h; ++i) {
        const double S = 1.0 - double(i) / h;
        put(i, 0, S, 1);
        put(n - 1 - i, 240, S, 1);
      }
      break;
    case 1:
      for (int i = 0; i <= n; ++i) put(i, 0, 0, double(i) / n);
      break;
    case 2:
      // Saturation is lowest in the middle: for n = 20 it is 0.5 at i = 10 and rises to 1 at i =
      // 0.
      for (int i = 0; i <= n; ++i)
        put(i, (290 * i) / n, std::min(1.0, std::abs(i - h) / double(n) + 0.5), 1);
      break;
    case 3:
      // Hue stops at 290 degrees; going on to 360 would bring back the red of rank 0 at the top.
      for (int i = 0; i <= n; ++i) put(i, 290.0 * i / n, 1, 1);
      break;
    default:  // -1
      // Dark at the high end: rank n - 1 is black and rank 0 the lightest grey, (n - 1) / n.
      for (int i = 0; i <= n - 1; ++i) put(n - 1 - i, 0, 0, double(i) / n);
      break;
  }
  // Values above the top level take the colour of the last rank, whatever the scheme wrote here.
  red[n] = red[n - 1];
  green[n] = green[n - 1];
  blue[n] = blue[n - 1];
}

void QZ_ColorRank::SetLevels(float lo, float hi, float b) {
  min = lo;
  max = hi;
  blank = b;
  const float s = (hi - lo) / float(n);
  for (int i = 0; i <= n + 1; ++i) {
    float l = lo + float(i) * s;
    // The nudge matters only close to zero, since a float such as 1.0 absorbs it; a level of
    // exactly zero becomes -1e-10. LevelLabelValue undoes this for display.
    l += l > 0 ? 1e-10f : -1e-10f;
    levels[i] = l;
  }
  // The band above the top level is left practically open. For 0 to 10 in 20 steps, levels[20] is
  // 10 and levels[21] about 1e20.
  levels[n + 1] += 1e20f;
}

// Rebuilds evenly spaced levels as well as colours, so uneven levels read from a file are lost
// here.
void QZ_ColorRank::SetScheme(int s) { Set(s, n, min, max, blank); }

// Reversing leaves the scheme number as it is, so choosing that same number afterwards returns 0
// and keeps the reversed colours.
int QZ_ColorRank::SelectScheme(int choice) {
  if (choice == 5) {
    Reverse();
    return 1;
  }
  if (choice == scheme) return 0;
  SetScheme(choice);
  return 1;
}

// Only colours move; the levels stay. Entry n lies outside the swap and is copied again from the
// new last rank.
void QZ_ColorRank::Reverse() {
  for (int i = 0; i < n / 2; ++i) {
    std::swap(red[i], red[n - 1 - i]);
    std::swap(green[i], green[n - 1 - i]);
    std::swap(blue[i], blue[n - 1 - i]);
  }
  red[n] = red[n - 1];
  green[n] = green[n - 1];
  blue[n] = blue[n - 1];
}

float QZ_ColorRank::GetLevel(int i) const {
  if (i < 0 || i > n + 1) return blank;
  return levels[i];
}

COLORREF QZ_ColorRank::RankColor(int i) const {
  i = std::clamp(i, 0, n);
  return RGB(red[i], green[i], blue[i]);
}

// The scan ends at n at the latest. NaN is never below a level, so it also ends there and gets the
// colour of entry n.
COLORREF QZ_ColorRank::ValueColor(float v) const {
  int i = 0;
  while (i < n && !(levels[i] > v)) ++i;
  return RankColor(i);
}

// Expects a line with the LRANK_RGB mark, a title, a blank value and then one line per entry with
// level, red, green and blue. A file that cannot be opened or lacks the mark is refused without a
// message.
int QZ_ColorRank::ReadFile(const char* path) {
  std::ifstream in(path ? path : "", std::ios::binary);
  if (!in) return 0;
  auto next = [&](std::string& line) {
    if (!std::getline(in, line)) return false;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return true;
  };
  std::string line;
  if (!next(line) || line.find("LRANK_RGB") == std::string::npos) return 0;
  std::string newTitle;
  float newBlank = 0;
  if (!next(newTitle) || !next(line) || platform::ScanC(line.c_str(), "%f", &newBlank) != 1) {
    MessageBox::Format(MB_OK | MB_ICONWARNING,
                       "%s: no title or blank value in the colour rank file", path);
    return 0;
  }
  // Read into a copy so that a refused file leaves the table as it was.
  std::vector<float> lv;
  std::vector<int> r, g, b;
  while (next(line)) {
    // Tested before the line is stored: 255 entries fit and a 256th line refuses the file.
    if (lv.size() >= std::size_t(kMaxRanks + 1)) {
      MessageBox::Format(MB_OK | MB_ICONWARNING,
                         "%s: more than %d colour ranks; the table holds at most %d", path,
                         int(kMaxRanks + 1), int(kMaxRanks + 1));
      return 0;
    }
    float l = 0;
    int cr = 0, cg = 0, cb = 0;
    platform::ScanC(line.c_str(), "%f %d %d %d", &l, &cr, &cg,
                    &cb);  // a line that does not scan still counts
    lv.push_back(l);
    r.push_back(std::clamp(cr, 0, 255));
    g.push_back(std::clamp(cg, 0, 255));
    b.push_back(std::clamp(cb, 0, 255));
  }
  if (lv.size() < 2) {
    MessageBox::Format(MB_OK | MB_ICONWARNING,
                       "%s: a colour rank file needs at least two rank lines", path);
    return 0;
  }
  title = newTitle;
  blank = newBlank;
  // A number Set never produces, so choosing any scheme from -1 to 3 rebuilds the table.
  scheme = 4;
  const int entries = int(lv.size());
  for (int k = 0; k < entries; ++k) {
    levels[k] = lv[std::size_t(k)];
    red[k] = r[std::size_t(k)];
    green[k] = g[std::size_t(k)];
    blue[k] = b[std::size_t(k)];
  }
  // The last line supplies only the colour of entry n; its level is replaced below. Lines with
  // levels 0, 5 and 10 give n = 2, max = 5 and levels[2] = 50.
  n = entries - 1;
  min = levels[0];
  max = levels[n - 1];
  levels[n] = 10 * levels[n - 1];
  return 1;
}

double QZ_ColorRank::LevelLabelValue(int s) const {
  // The levels are nudged off zero (by 1e-10) and summed in floats: a level
  // that is zero but for that reads as zero.
  const double v = levels[s], step = n > 0 ? (double(max) - min) / n : 0.0;
  // The tolerance grows with the step: at a step of 0.5, anything below 0.00005 is written as 0.
  return std::fabs(v) < std::max(1e-4 * std::fabs(step), 1.5e-10) ? 0.0 : v;
}

// The highest rank lies at y and rank 0 towards y - height. Box heights are whole units, height /
// n.
void QZ_ColorRank::DrawBar(DC& dc, int x, int y, int height, int separators, int width) const {
  const int b = height / n;
  for (int e = n - 1, k = 0; e >= 0; --e, ++k)
    dc.FillSolidRect(x, y - (k + 1) * b, width, b, RankColor(e));
  const POINT frame[] = {{x, y}, {x + width, y}, {x + width, y - height}, {x, y - height}, {x, y}};
  dc.Polyline(frame, 5);
  if (contourStep > 0 && separators > 0) {
    for (int s = 0; s < n; s += contourStep) {
      PenSelect pen(dc, Pen(PS_SOLID, s % 5 == 0 ? 25 : 1, RGB(0, 0, 0)));
      const int yy = (y - height) + (s + 1) * b;
      dc.MoveTo(x, yy);
      dc.LineTo(x + width, yy);
    }
  }
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  dc.SetBkColor(RGB(255, 255, 255));
  int k = 1;
  while (k * b < 500 && k < (1 << 20)) k *= 2;
  const bool integers = (max - min) / n >= 1;
  for (int s = 0; s <= n; s += k) {
    const int yy = (y - height) + s * b + 200;
    if (integers)
      DrawInteger(dc, x + width + 200, yy, QZ_Math::SaturatedInt(levels[s]));
    else
      DrawNumber(dc, x + width + 200, yy, LevelLabelValue(s));
  }
  dc.TextOut(x, (y - height) - 250, title);
}

// ---------------------------------------------------------------------------

void ColourTriangle::DrawOutline(DC& dc, COLORREF colour) const {
  // Paints the whole area in one colour; vertex values are not looked at.
  FillPolygonSolid(dc, p, 3, colour);
}

// Zero-length edges are caught first because the cosine divides by their lengths. A cosine beyond
// 0.9999 means that the edges from p[0] are within about 0.8 degrees of one line.
int ColourTriangle::IsDegenerate() const {
  const float e1x = float(p[1].x - p[0].x), e1y = float(p[1].y - p[0].y);
  const float e2x = float(p[2].x - p[0].x), e2y = float(p[2].y - p[0].y);
  const float l1 = e1x * e1x + e1y * e1y, l2 = e2x * e2x + e2y * e2y;
  if (l1 < 0.00001f || l2 < 0.00001f) return 1;
  const float c = (e1x * e2x + e1y * e2y) / std::sqrt(l1 * l2);
  return std::fabs(c) > 0.9999f ? 1 : 0;
}

void ColourTriangle::Fill(DC& dc, const QZ_ColorRank* ranks, int black) const {
  if (!ranks || IsDegenerate()) return;
  // A becomes the vertex with the lowest value, and B and C follow in cyclic order, which keeps
  // the winding. The band tests below rely on val[0] being the minimum.
  int A = 0;
  if (v[1] <= v[0]) A = 1;
  if (v[2] < v[A]) A = 2;
  const int B = (A + 1) % 3, C = (A + 2) % 3;
  const POINT tri[3] = {p[A], p[B], p[C]};
  const float val[3] = {v[A], v[B], v[C]};
  const float top = std::max(val[1], val[2]);
  if (black || v[0] == ranks->blank || v[1] == ranks->blank || v[2] == ranks->blank) {
    FillPolygonSolid(dc, tri, 3, RGB(0, 0, 0));
    return;
  }
  const int n = ranks->n;
  if (top <= ranks->levels[1]) {
    FillPolygonSolid(dc, tri, 3, ranks->RankColor(0));
    return;
  }
  if (val[0] > ranks->levels[n]) {
    FillPolygonSolid(dc, tri, 3, ranks->RankColor(n));
    return;
  }
  for (int i = 0; i <= n; ++i) {
    const float lo = ranks->levels[i], hi = ranks->levels[i + 1];
    const COLORREF colour = ranks->RankColor(i);
    if (hi < val[0]) continue;
    if (lo > top || (lo == top && top > val[0])) return;  // as in the palette's fill
    // The triangle lies inside one band, for example values 2.2 to 2.8 between levels 2 and 3, so
    // no cutting is needed.
    if (top < hi && lo < val[0]) {
      FillPolygonSolid(dc, tri, 3, colour);
      return;
    }
    // A triangle cut by two parallel lines has at most five corners.
    POINT L[2] = {}, U[2] = {}, poly[5];
    // Rank 0 has no lower cut, so values below levels[0] are filled with its colour.
    const int fl = i > 0 ? LevelCrossings(tri, val, lo, L) : 0;
    const int fu = LevelCrossings(tri, val, hi, U);
    const int count = BandPolygon(fl, fu, tri[0], tri[1], tri[2], L, U, poly);
    if (count >= 3) FillPolygonSolid(dc, poly, count, colour);
  }
}

void ColourTriangle::DrawContours(DC& dc, const QZ_ColorRank* ranks, int skip) const {
  if (!ranks || ranks->contourStep < 1 || skip) return;
  if (v[0] == ranks->blank || v[1] == ranks->blank || v[2] == ranks->blank) return;
  if (IsDegenerate()) return;
  const float lo = std::min({v[0], v[1], v[2]}), hi = std::max({v[0], v[1], v[2]});
  const int n = ranks->n;
  int first = -1, last = -1;
  // Only the inner levels 1 to n - 1 are candidates; the ends of the range get no contour.
  for (int i = 1; i <= n - 1; ++i)
    if (ranks->levels[i] > lo) {
      first = i;
      break;
    }
  for (int i = n - 1; i >= 1; --i)
    if (ranks->levels[i] <= hi) {
      last = i;
      break;
    }
  if (first < 0 || last < 0 || last < first) return;
  const int step = ranks->contourStep;
  for (int i = first; i <= last; ++i) {
    if (!(step < 2 || i % step != 0)) continue;
    POINT cross[2];
    int found = 0;
    for (int e = 0; e < 3 && found < 2; ++e) {
      POINT at;
      if (EdgeCrossing(&p[e], &p[(e + 1) % 3], v[e], v[(e + 1) % 3], ranks->levels[i], &at))
        cross[found++] = at;
    }
    // A level that meets the triangle in fewer than two edge crossings gives no segment.
    if (found == 2) {
      PenSelect pen(dc, Pen(PS_SOLID, i % 5 == 0 ? 25 : 1, RGB(0, 0, 0)));
      dc.MoveTo(cross[0].x, cross[0].y);
      dc.LineTo(cross[1].x, cross[1].y);
    }
  }
}
