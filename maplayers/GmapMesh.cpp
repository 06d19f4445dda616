/*
 * Keeps float variables on a block grid of nx * ny * nz cells and drives their display and
 * processing from a table of numbered option rows. CreateGrid sizes the arrays, SetVariableInfo
 * and CopySolutionVariable fill them, and InitOptions then builds the rows from the names, ranges
 * and snapshots found. After that OnOptionChanged takes over an edited row, RunOption carries out
 * the command rows, and Step plays the snapshots; they answer with small integer codes. The
 * methods share currentVar, where -1 means no variable, and code that indexes the arrays relies on
 * HasGrid having agreed to their sizes.
 */
#include "maplayers/GmapMesh.h"
#include "maplayers/Geometry.h"
#include "platform/CLocale.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "maplayers/GeoProj.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"

// Class-wide, so the playback position belongs to no single layer. It holds the next snapshot to
// show, and Step sets it back to 0 once the snapshots are used up.
int QZ_GmapMesh::stepFrame = 0;
// Counts the frames given out in mode 5: 0 marks the first frame of a movie, and a count above 0
// at the end tells Step that a movie was under way.
int QZ_GmapMesh::aviFrames = 0;

namespace {

// Case-sensitive and true for a match anywhere in the text, so "ID" is also found in "GRID".
bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

QZ_GmapMesh::QZ_GmapMesh(const std::string& p) : QZ_Gmap(p) {
  kind = kKindCode;
  // The range 0 to 1 gives a variable a usable palette range until SetVariableInfo sets its own.
  for (int v = 0; v < kMaxVars; ++v) {
    varMin[v] = 0.0f;
    varMax[v] = 1.0f;
  }
  // The three times start equal, so TimeText shows an elapsed time of 0 until a real time is set.
  startTime = currentTime = referenceTime = JulianDayOfDate(2100, 1, 1, 0, 0, 0, 0);
  palette = std::make_unique<QZ_Pal1C>();
}

QZ_GmapMesh::~QZ_GmapMesh() = default;

// Expects nx, ny and nz to be set already. When memory runs out it empties the value arrays and
// sets varCount to 0, so HasGrid answers false instead of letting a half-built grid be indexed.
int QZ_GmapMesh::AllocateArrays(int variables) {
  const long long cells = 1LL * nx * ny * nz;
  varCount = std::min(std::max(variables, 0), int(kMaxVars));
  try {
    varData.assign(std::size_t(varCount), std::vector<float>(std::size_t(cells), 0.0f));
    reliability.assign(std::size_t(cells), 0.0f);
    // A base copy from the former grid may have another cell count, and ShownValue indexes both
    // arrays with the same cell number.
    baseData.clear();
  } catch (const std::bad_alloc&) {
    varData.clear();
    reliability.clear();
    varCount = 0;
    return 0;
  }
  // A row of n cells has n + 1 edges, since cell i lies between edges i and i + 1.
  xEdges.assign(std::size_t(nx + 1), 0.0f);
  yEdges.assign(std::size_t(ny + 1), 0.0f);
  zEdges.assign(std::size_t(nz + 1), 0.0f);
  return 1;
}

// Returns 0 with the old grid untouched when a cell count is below 1 or the grid is too large.
// With fewer than one variable the edges and the reliability are still made, but HasGrid stays
// false because it needs a variable.
int QZ_GmapMesh::CreateGrid(float x0, float x1, int nx_, float y0, float y1, int ny_, float z0,
                            float z1, int nz_, int variables) {
  const int vars = std::min(std::max(variables, 1), int(kMaxVars));
  // The extra 1 counts the reliability array, which is as long as a variable: 100 * 100 * 10 cells
  // with 3 variables make 400,000 values. The leading 1LL keeps the product from being computed in
  // int.
  if (nx_ < 1 || ny_ < 1 || nz_ < 1 || 1LL * nx_ * ny_ * nz_ * (vars + 1) > kMaxValues) return 0;
  nx = nx_, ny = ny_, nz = nz_;
  if (!AllocateArrays(variables < 1 ? 0 : variables)) return 0;
  SetDataBox(x0, x1, y0, y1, z0, z1);
  // With several cells x0 and x1 are the lower edges of the first and the last cell, so the last
  // edge lies one step beyond x1: 0 to 10 with 11 cells gives a step of 1 and edges 0 to 11. A
  // single cell spans x0 to x1 itself.
  const float dx = nx > 1 ? (x1 - x0) / float(nx - 1) : x1 - x0;
  const float dy = ny > 1 ? (y1 - y0) / float(ny - 1) : y1 - y0;
  const float dz = nz > 1 ? (z1 - z0) / float(nz - 1) : 0.0f;
  for (int i = 0; i <= nx; ++i) xEdges[i] = x0 + float(i) * dx;
  for (int j = 0; j <= ny; ++j) yEdges[j] = y0 + float(j) * dy;
  // A single layer takes z0 and z1 directly, because dz is 0 here and the loop below would give it
  // no thickness.
  if (nz == 1) {
    zEdges[0] = z0;
    zEdges[1] = z1;
  } else {
    for (int k = 0; k <= nz; ++k) zEdges[k] = z0 + float(k) * dz;
  }
  currentVar = 0;
  referenceSnapshot = currentSnapshot = 0;
  partner = nullptr;
  return 1;
}

// The index is checked against varCount, so the grid has to be created first; an index outside it
// is ignored. The limits are stored as given, without comparing them.
void QZ_GmapMesh::SetVariableInfo(int i, const std::string& name, const std::string& unit,
                                  float vmin, float vmax) {
  if (i < 0 || i >= varCount) return;
  varNames[i] = name;
  varUnits[i] = unit;
  varMin[i] = vmin;
  varMax[i] = vmax;
}

// Copies the smaller of count and the cell count: a short input leaves the remaining cells as they
// were, a long one is cut off. The range in varMin and varMax is not recomputed.
void QZ_GmapMesh::CopySolutionVariable(const double* values, std::size_t count, int i) {
  if (!values || i < 0 || i >= varCount) return;
  std::vector<float>& d = varData[std::size_t(i)];
  const std::size_t n = std::min(count, d.size());
  for (std::size_t c = 0; c < n; ++c) d[c] = float(values[c]);
}

bool QZ_GmapMesh::HasGrid() const {
  // Negative counts are raised to 0 first, as they would turn into huge unsigned sizes.
  const std::size_t cells = std::size_t(std::max(nx, 0)) * std::max(ny, 0) * std::max(nz, 0);
  // The order matters: varData[0] is read only after varCount has proved to be at least 1 and
  // equal to the number of arrays. Only the first variable's length is compared, since
  // AllocateArrays gives them one common length.
  return nx >= 1 && ny >= 1 && nz >= 1 && varCount >= 1 && int(varData.size()) == varCount &&
         varData[0].size() == cells && reliability.size() == cells &&
         xEdges.size() == std::size_t(nx) + 1 && yEdges.size() == std::size_t(ny) + 1 &&
         zEdges.size() == std::size_t(nz) + 1;
}

// Does no checks: the caller needs a valid grid, a currentVar of 0 or more and a cell index within
// it. In differential mode a value of 12.5 over a base of 10 shows as 2.5.
float QZ_GmapMesh::ShownValue(int c) const {
  float v = varData[std::size_t(currentVar)][std::size_t(c)];
  if (differential > 0 && HasBase()) v -= baseData[std::size_t(currentVar)][std::size_t(c)];
  return v;
}

void QZ_GmapMesh::ReliabilityRange(float* lo, float* hi) const {
  *lo = float(header.rows[6].value);
  *hi = float(header.rows[6].value2);
  // A second value below -1e49 means that the row has none, as InitOptions marks such rows with
  // -2e50; the upper limit is then 1.
  if (header.rows[6].value2 < -1e49) *hi = 1.0f;
}

// Two points or fewer enclose no area, so such a polygon excludes nothing. A result of 0 from
// InsidePolygon counts as inside.
bool QZ_GmapMesh::CellPassesPolygon(float x, float y) const {
  return polygon.size() <= 2 || QZ_Geometry::InsidePolygon(polygon, x, y) >= 0;
}

// Fills r with the first and last cell in x, y and z, both inclusive.
void QZ_GmapMesh::CellRangeOfBox(const QZ_GeoProj* proj, int r[6]) const {
  const float* reg = proj->GetRegionF();
  // Starts one cell before the first edge that passes the test, so the cell holding the lower
  // limit is included. With edges 0, 1, 2, 3, 4 and a box from 1 to 3, the strict test gives cells
  // 1 to 3, the other one 0 to 3, as it also takes the cell ending at 1. A cell that begins
  // exactly at the upper limit is included.
  auto axis = [](const std::vector<float>& e, int n, float lo, float hi, bool strictFirst,
                 int* first, int* last) {
    int i = 0;
    while (i <= n && (strictFirst ? !(e[i] > lo) : e[i] < lo)) ++i;
    // The search can end one past the last edge. A box wholly beyond the grid thus yields its last
    // cell, not an empty range.
    if (i > n) i = n;
    *first = std::max(i - 1, 0);
    while (i < n - 1 && e[i + 1] <= hi) ++i;
    *last = std::min(i, n - 1);
  };
  if (!HasGrid()) {
    // First 0 and last -1 make an inclusive loop over the range run zero times.
    std::fill(r, r + 6, 0);
    r[1] = r[3] = r[5] = -1;
    return;
  }
  axis(xEdges, nx, reg[QZ_GeoProj::kWest], reg[QZ_GeoProj::kEast], true, &r[0], &r[1]);
  axis(yEdges, ny, reg[QZ_GeoProj::kSouth], reg[QZ_GeoProj::kNorth], false, &r[2], &r[3]);
  axis(zEdges, nz, reg[QZ_GeoProj::kZmin], reg[QZ_GeoProj::kZmax], false, &r[4], &r[5]);
}

// Copies the variables as they stand now, so the base does not follow later snapshots. Refused
// with fewer than two snapshots, where there is nothing to compare.
int QZ_GmapMesh::SetAsBaseData() {
  if (snapshotCount < 2 || !HasGrid()) return 0;
  baseData = varData;
  referenceTime = currentTime;
  referenceSnapshot = currentSnapshot;
  return 1;
}

// Replaces each inner cell by a weighted mean of itself and its eight horizontal neighbours, layer
// by layer and in place, so the former values are lost. Cells whose reliability lies outside the
// range of row 6 give no weight, though they do receive a result.
void QZ_GmapMesh::SmoothCurrentVariable(int passes) {
  if (!HasGrid() || currentVar < 0 || currentVar >= varCount || nx < 3 || ny < 3) return;
  float lo, hi;
  ReliabilityRange(&lo, &hi);
  std::vector<float> next(std::size_t(nx) * ny);
  for (int k = 0; k < nz; ++k) {
    float* g = Var(currentVar) + std::size_t(k) * nx * ny;
    const float* m = reliability.data() + std::size_t(k) * nx * ny;
    for (int p = 0; p < passes; ++p) {
      // Results go to a second buffer so that a cell does not read neighbours already smoothed in
      // the same pass. Copying first also carries the border cells through, as the loops below
      // skip them.
      std::copy(g, g + std::size_t(nx) * ny, next.begin());
      for (int j = 1; j < ny - 1; ++j)
        for (int i = 1; i < nx - 1; ++i) {
          double sum = 0, w = 0;
          static const int kOff[9][2] = {{0, 0}, {1, 0},  {-1, 0}, {0, 1},  {0, -1},
                                         {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
          static const double kW[9] = {0.5, 0.25, 0.25, 0.25, 0.25, 0.2, 0.2, 0.2, 0.2};
          for (int q = 0; q < 9; ++q) {
            const int c = (j + kOff[q][1]) * nx + i + kOff[q][0];
            if (m[c] < lo || m[c] > hi) continue;
            // Dividing by the weights actually used keeps the mean right beside rejected cells: a
            // centre of 10 and one accepted side neighbour of 4 give (5 + 1) / 0.75 = 8. With no
            // accepted cell the result is 0.
            sum += kW[q] * g[c];
            w += kW[q];
          }
          next[std::size_t(j) * nx + i] = w > 0 ? float(sum / w) : 0.0f;
        }
      std::copy(next.begin(), next.end(), g);
    }
  }
}

// Finds for each column the height where the current variable reaches c, then refines that table
// sub times in x and y. It reads the variable itself, not the difference that ShownValue forms.
void QZ_GmapMesh::BuildIsoDepthMap(float c, int sub) {
  if (!HasGrid() || currentVar < 0 || currentVar >= varCount) return;
  // sub is a divisor below, so 0 or less becomes 1.
  sub = std::max(sub, 1);
  std::vector<float> coarse(std::size_t(nx) * ny);
  const float* v = Var(currentVar);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      // A column in which no value reaches c keeps the bottom edge as its height.
      float h = zEdges[0];
      // Coming down from the top, the first value at or above c wins, so only the uppermost
      // crossing of a column is kept.
      for (int k = nz - 1; k >= 0; --k) {
        const float vk = v[CellIndex(i, j, k)];
        if (vk >= c) {
          if (k == nz - 1) {
            h = zEdges[std::size_t(nz - 1)];
          } else {
            const float vk1 = v[CellIndex(i, j, k + 1)];
            const float den = vk - vk1;
            // Values are taken to sit at the lower edge of their cell. With 8 at height -20, 4 at
            // -10 and c = 5, the height is -20 + 10 * 3 / 4 = -12.5.
            h = zEdges[k] + (den != 0 ? (zEdges[k + 1] - zEdges[k]) * (vk - c) / den : 0.0f);
          }
          break;
        }
      }
      coarse[std::size_t(j) * nx + i] = h;
    }
  // The edges split each cell into sub equal parts. The last part edge of a cell is the first of
  // the next and is simply written twice.
  isoXEdges.assign(std::size_t(sub) * nx + 1, 0.0f);
  isoYEdges.assign(std::size_t(sub) * ny + 1, 0.0f);
  for (int i = 0; i < nx; ++i)
    for (int m = 0; m <= sub; ++m)
      isoXEdges[std::size_t(i) * sub + m] =
          xEdges[i] + float(m) * (xEdges[i + 1] - xEdges[i]) / sub;
  for (int j = 0; j < ny; ++j)
    for (int m = 0; m <= sub; ++m)
      isoYEdges[std::size_t(j) * sub + m] =
          yEdges[j] + float(m) * (yEdges[j + 1] - yEdges[j]) / sub;
  // Nodes run from the first to the last coarse column: 3 columns with sub = 2 give 5 nodes, of
  // which 0, 2 and 4 fall on the columns themselves.
  isoNx = sub * (nx - 1) + 1;
  isoNy = sub * (ny - 1) + 1;
  isoDepthTable.assign(std::size_t(isoNx) * isoNy, 0.0f);
  for (int r = 0; r < isoNy; ++r)
    for (int q = 0; q < isoNx; ++q) {
      // Bilinear refinement of the coarse table, node (q, r) at coarse (q/sub, r/sub).
      const int i = std::min(q / sub, nx - 1), j = std::min(r / sub, ny - 1);
      // The last node has no right or upper neighbour, so the index stays on the last column or
      // row, where the weight tx or ty is 0.
      const int i1 = std::min(i + 1, nx - 1), j1 = std::min(j + 1, ny - 1);
      // With sub = 2, node 3 lies at column 1 with tx = 0.5 and so takes the mean of columns 1 and
      // 2.
      const float tx = float(q - i * sub) / sub, ty = float(r - j * sub) / sub;
      const float* g = coarse.data();
      isoDepthTable[std::size_t(r) * isoNx + q] =
          (1 - tx) * (1 - ty) * g[j * nx + i] + tx * (1 - ty) * g[j * nx + i1] +
          (1 - tx) * ty * g[j1 * nx + i] + tx * ty * g[j1 * nx + i1];
    }
}

// Changes the palette's range and title and hands its own hues and type back to it, so a colour
// choice survives a switch of variable.
void QZ_GmapMesh::SetPaletteFromVariable(int v) {
  if (v < 0 || v >= varCount) return;
  palette->Set(varMin[v], varMax[v], palette->hue1, palette->hue2, palette->type);
  palette->name = varUnits[v].empty() ? varNames[v] : varNames[v] + ", " + varUnits[v];
}

std::string QZ_GmapMesh::TimeText() const {
  // Snapshot times are in seconds, while currentTime and startTime are in days. A reference index
  // beyond the list counts as 0 days.
  const double ref = snapshotTimes.empty() || referenceSnapshot >= int(snapshotTimes.size())
                         ? 0.0
                         : snapshotTimes[std::size_t(referenceSnapshot)] / 86400.0;
  // Below one day the elapsed time is written in seconds: half a day becomes "t=43200.00s".
  if (currentTime - startTime >= 1.0)
    return platform::StrFormat("t=%.2fday (Ref:%.2fday)", currentTime - startTime, ref);
  return platform::StrFormat("t=%.2fs (Ref:%.2fday)", (currentTime - startTime) * 86400.0, ref);
}

// Rebuilds the rows from scratch, dropping the user's entries and going back to the first
// variable. The variables, their ranges, the header's box and the snapshot list must be in place
// before, as labels and start values come from them.
void QZ_GmapMesh::InitOptions() {
  SetPaletteFromVariable(currentVar);
  QZ_OptionRow* r = header.rows;
  for (int i = 0; i < kRowCount; ++i) {
    r[i] = QZ_OptionRow();
  }
  header.rowCount = kRowCount;
  // The number before each colon is the row value itself: a variable index, or -1 for none.
  std::string vars = "-1: none\n";
  for (int v = 0; v < varCount; ++v)
    vars += platform::StrFormat("%02d: %s", v, varNames[v].c_str()) + "\n";
  const bool three = nz > 1, series = snapshotCount >= 2;
  // Row indices are fixed, because OnOptionChanged and RunOption read the rows by number. A value2
  // of -2e50 marks a row without a second value; on the command rows value2 holds the code that
  // RunOption switches on.
  auto set = [&](int i, const char* label, const std::string& kindText, const std::string& hint,
                 double value, double value2, int type) {
    r[i].label = label;
    r[i].kind = kindText;
    r[i].hint = hint;
    r[i].value = value;
    r[i].value2 = value2;
    r[i].type = std::int16_t(type);
  };
  const float west = header.west, east = header.east, south = header.south, north = header.north;
  const float bottom = header.zmin, top = header.zmax;
  set(0, "Seperate", "", "Visualization options", 0, -2e50, 0);
  currentVar = varCount > 0 ? 0 : -1;
  set(1, "Function", vars, "Select a function to be plotted", currentVar, -2e50, 3);
  overlapVar = -1;
  // The first variable with "AMP" in its name becomes the overlap; without one it stays -1.
  for (int v = 0; v < varCount; ++v)
    if (Contains(varNames[v], "AMP")) {
      overlapVar = v;
      break;
    }
  set(2, "Overlap", vars, "Select a function for overlapping", overlapVar, -2e50, 3);
  set(3, "Filling", "QZ_PAL1C", "Select a palette", 7, -2e50, 3);
  // Repeated because currentVar has been reset since the first call. The palette must be settled
  // before row 4, which copies its hues; type 7 matches the start value of row 3.
  SetPaletteFromVariable(currentVar);
  palette->SetType(7);
  palette->UpdateRange();
  set(4, "Hue", "###", "Hue range (0-360)", palette->hue1, palette->hue2, 3);
  const float mn = currentVar >= 0 ? varMin[currentVar] : 0,
              mx = currentVar >= 0 ? varMax[currentVar] : 1;
  set(5, "V-value", "###", "Value range", std::floor(10.0 * mn) / 10, std::ceil(10.0 * mx) / 10, 3);
  set(6, "Reliability", "##", "Cut-off of reliability", 0, 1, 3);
  const int most = std::max(nx, ny);
  set(7, "SubDiv.", "##",
      platform::StrFormat("(1-%d, 1-5)1: Number of sub grids and arrow interval",
                          most > 0 ? 1024 / most : 1),
      1, 2, 3);
  set(8, "Switch..",
      three ? "0: Select\n1: Zone/Sect\n2: Mesh ON/OFF\n3: L-cut ON/OFF\n4: H-Cut ON/OFF\n"
            : "0: Select\n2: Mesh ON/OFF\n3: L-cut ON/OFF\n4: H-Cut ON/OFF\n",
      "Addition ON/OFF options", 1, 6, 0);
  set(9, "Data..",
      series ? "0:Raw data\n1:Differential\n2:Set as base data\n3:Save to sheet file\n"
             : "0:Raw data\n3:Save to sheet file\n",
      "Option for differential data", 0, 7, 0);
  set(10, "Seperate", "", "3D options", 0, -2e50, 0);
  set(11, "Floor(z, m)", "##", "show horizontal sectione at given depth",
      bottom * 0.75 + top * 0.25, -2e50, three ? 3 : 0);
  // The sections start a quarter of the way from south and west: latitudes 0 to 40 give 10. Rows
  // 19 and 20 start both points at the same values.
  const double la = south * 0.75 + north * 0.25, lo = west * 0.75 + east * 0.25;
  set(12, "W-E, La:", "##", platform::StrFormat("La (%6.2f, %6.2f) for W-E sections", south, north),
      la, 0, 3);
  set(13, "S-N, Lo:", "##", platform::StrFormat("Lo (%6.2f, %6.2f) for S-N sections", west, east),
      lo, 0, 3);
  set(14, " ", "###", "Value of the isosurface to be created", (mn + mx) / 2, 0, 3);
  set(15, "Isosurface..", "0:None\n1:Solid\n2:Wire\n3:Solid+Wire\n", "Show/create an isosurface", 0,
      9, 3);
  set(16, "Run..",
      "1: Smoothing(Horiz.)\n2: Smoothing(Vertical)\n3: Smoothing\n4: Save to binary file\n5: Save "
      "to txt file\n",
      "Data processing", 1, 10, 0);
  // Items 0 to 3 move or remove the cuts, 4 and 5 play the series, and snapshot s is item s + 6,
  // an offset that RunOption takes off again.
  std::string doText = "00: N->S \n01: W->E\n02: B->T\n03: No cut\n";
  if (series) doText += "04: Auto play\n05: Snapshots 2 AVI files\n";
  for (int s = 0; s < std::max(snapshotCount, 1); ++s) {
    const bool three_digits = s + 6 >= 100;
    // The list of times may be shorter than the snapshot count; such items get a bare number.
    // Otherwise snapshot 0 at 3600 s reads "06: 3600s" and snapshot 4 at 129600 s reads "10:
    // 1.5d".
    if (s < int(snapshotTimes.size())) {
      const double t = snapshotTimes[std::size_t(s)];
      if (t < 86400)
        doText += platform::StrFormat(three_digits ? "%03d: %2.0fs\n" : "%02d: %2.0fs\n", s + 6, t);
      else
        doText += platform::StrFormat(three_digits ? "%03d: %.1fd\n" : "%02d: %.1fd\n", s + 6,
                                      t / 86400.0);
    } else {
      doText += platform::StrFormat(three_digits ? "%03d\n" : "%02d\n", s + 6);
    }
  }
  set(17, "Do..", doText, series ? TimeText() : "Move a section, add solution", 0, 12, 0);
  set(18, "Do..", "1: <V>-z[Type=1]\n2: Vmax(t)[Type=1]\n3: Vmax(z)|t[Type=1]\n4: V()|[Type=1]\n",
      "Data processing", 1, 16, 0);
  set(19, "p1, p2|Lo:", "##", platform::StrFormat("Lo: (%7.2f, %7.2f)", west, east), lo, lo, 3);
  set(20, "p1, p2|La:", "##", platform::StrFormat("La: (%6.2f, %6.2f)", south, north), la, la, 3);
  set(21, "p1, p2|Z", "##", platform::StrFormat("Z: (%6.0f, %6.0f)", bottom, top), bottom, top, 3);
  set(22, "Do..",
      "1: V(t)|p1 plot [Type=1]\n2: V(p1->p2)|t plot [Type=1]\n3: V(r,t) plot [Type=1]\n4: "
      "V(t,r) plot [Type=1]\n",
      "Solution at p1, p2 or along a line: p1->p2", 1, 18, 0);
  // The display-variable table: a zone row when the first variable is an ID.
  header.varCount = 0;
  if (varCount > 0 && Contains(varNames[0], "ID")) {
    header.varCount = 1;
    header.fieldCount = std::max(header.fieldCount, 1);
    header.varIndex[0] = 0;
    QZ_GmapField& f = header.fields[0];
    f.name = "Zone ID";
    f.notes = "ID of zone group";
    f.third = "decim=0";
    f.type[0] = 'N';
    f.type[1] = ' ';
    header.lower[0] = varMin[0];
    header.upper[0] = varMax[0];
  }
  blockDisplay = three ? 1 : 0;
}

// Returns 1 when the entry was put back or limited, 3 after a switch of variable that also rewrote
// rows 5 and 14, and 2 for the other display options; otherwise 0.
int QZ_GmapMesh::OnOptionChanged(int row) {
  QZ_OptionRow* r = header.rows;
  switch (row) {
    case 1: {
      const int a = int(r[1].value);
      if (a == currentVar) return 0;
      if (a < 0) {
        currentVar = -1;
        return 0;
      }
      // An index past the variables is refused by writing the old choice back into the row.
      if (a >= varCount) {
        r[1].value = currentVar;
        return 1;
      }
      if (Contains(varNames[a], "New-")) {
        r[1].value = currentVar;
        platform::MessageBox::Show("No data been pushed to the selected new variable!");
        refreshRows[0] = 1;
        return 1;
      }
      // The value range and the isosurface value belong to the variable, so they change with it: a
      // range of 2 to 6 puts row 14 at 4.
      currentVar = a;
      r[5].value = varMin[a];
      r[5].value2 = varMax[a];
      r[14].value = (varMin[a] + varMax[a]) / 2;
      SetPaletteFromVariable(a);
      return 3;
    }
    case 2:
      if (int(r[2].value) != overlapVar) {
        overlapVar = int(r[2].value);
        if (overlapVar >= varCount) overlapVar = -1;
        return 2;
      }
      return 0;
    case 5:
      // The limits are stored with the variable and return to row 5 when it is chosen again. The
      // palette takes them only when the lower lies below the upper.
      if (currentVar >= 0) {
        varMin[currentVar] = float(r[5].value);
        varMax[currentVar] = float(r[5].value2);
        if (varMin[currentVar] < varMax[currentVar]) {
          palette->SetValueRange(varMin[currentVar], varMax[currentVar]);
          return 2;
        }
      }
      return 0;
    case 7: {
      // Limits the refined grid to about 1020 parts along its longer side: 200 by 150 cells allow
      // 1020 / 200 = 5 subdivisions.
      const int bound = 1020 / std::max(std::max(nx, ny), 1);
      if (r[7].value > bound) {
        r[7].value = bound;
        refreshRows[0] = 7;
        return 1;
      }
      return 0;
    }
    case 8: {
      const int item = int(r[8].value);
      if (item == 1) blockDisplay = !blockDisplay;
      if (item == 2) meshLines = !meshLines;
      return item == 0 ? 0 : 2;
    }
    default: return 0;
  }
}

// The code is not a row number but the value2 that InitOptions gave the command row: row 8 carries
// 6, row 17 carries 12, row 22 carries 18. The chosen item is then read from that row's value.
int QZ_GmapMesh::RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) {
  QZ_OptionRow* r = header.rows;
  // The table may be null; the plots of codes 16 and 18 then return 0, while the other commands
  // work without it.
  if (table) {
    table->SetPaletteType(int(r[3].value));
    table->SetImageRefinement(int(r[7].value));
  }
  // Names the row whose contents were changed here, so that the new value can be shown, and
  // returns 3.
  auto refresh = [&](int row) {
    refreshRows[0] = row;
    return 3;
  };
  switch (code) {
    case 6: {
      const int item = int(r[8].value);
      if (item == 1)
        blockDisplay = !blockDisplay;
      else if (item == 2)
        meshLines = !meshLines;
      else if (item == 3)
        lowCut = !lowCut;
      else if (item == 4)
        highCut = !highCut;
      else
        return 0;
      return 2;
    }
    case 7: {
      const int item = int(r[9].value);
      if (item == 0 || item == 1) {
        const int was = differential;
        differential = item;
        // Choosing the mode already in force returns 0, as the shown values stay the same.
        return was != differential ? 2 : 0;
      }
      if (item == 2) SetAsBaseData();
      if (item == 3) {
        const std::string p = platform::FileDialog::AskSave("Save data to sheet file",
                                                            "Text file(*.txt)|*.txt||", {}, "txt");
        // An empty path skips both the writing and the message.
        if (!p.empty() && !ExportSheet(p))
          platform::MessageBox::Show("Cannot write " + p, platform::MB_ICONEXCLAMATION);
      }
      return 0;
    }
    case 9:
      if (currentVar < 0) return 0;
      // The surface value comes from row 14 and the refinement from row 7. Row 15 is then set to
      // 3, solid and wire, so the new surface is switched on.
      BuildIsoDepthMap(float(r[14].value), int(r[7].value));
      r[15].value = 3;
      return refresh(15);
    case 10: {
      const int item = int(r[16].value);
      if (item == 1 || item == 3) {
        SmoothCurrentVariable(1);
        return 2;
      }
      if (item == 2) return 2;
      if (item == 4 || item == 5) {
        const bool text = item == 5;
        const std::string p = platform::FileDialog::AskSave(
            text ? "Save data to text formatted file" : "Save data to baniary formatted file",
            text ? "File(*.xyz)|*.xyz||" : "File(*_bin.xyz)|*.xyz||", {}, "xyz");
        if (!p.empty() && !WriteGmapFile(p, text ? 1 : 0))
          platform::MessageBox::Show("Cannot write " + p, platform::MB_ICONEXCLAMATION);
      }
      return 0;
    }
    case 12: {
      const int item = int(r[17].value);
      // Moves a section to the centre of the next cell, the one starting at the first edge above
      // its position. With edges 0, 1, 2, 3 a section at 0.5 goes to 1.5, and one at 2.5 wraps
      // round to 0.5.
      auto nextCentre = [](const std::vector<float>& e, int n, double at) {
        int s = 0;
        for (int i = 0; i <= n; ++i)
          if (e[std::size_t(i)] > at) {
            s = i;
            break;
          }
        // The last edge starts no cell, and reading the edge after it would run past the array.
        if (s >= n) s = 0;
        return (e[std::size_t(s)] + e[std::size_t(s) + 1]) / 2.0;
      };
      if (!HasGrid()) return 0;
      if (item == 0) {
        r[12].value = nextCentre(yEdges, ny, r[12].value);
        r[12].value2 = 0;
        return refresh(12);
      }
      if (item == 1) {
        r[13].value = nextCentre(xEdges, nx, r[13].value);
        r[13].value2 = 0;
        return refresh(13);
      }
      if (item == 2) {
        r[11].value = nextCentre(zEdges, nz, r[11].value);
        return refresh(11);
      }
      if (item == 3) {
        // Puts the vertical sections just outside the grid and the floor just under its top. From
        // these places the next move of a section begins again at the first cell.
        r[13].value = xEdges[0] - 0.001;
        r[12].value = yEdges[0] - 0.001;
        r[11].value = zEdges[std::size_t(nz)] - 0.0001;
        return 3;
      }
      // Without a series the items from 4 on mean adding data from a file, so this test must come
      // before the playback and snapshot items.
      if (snapshotCount < 2) {
        const std::string p =
            platform::FileDialog::AskOpen("Save data to sheet file", "Text file(*.xyz)|*.xyz||");
        if (p.empty()) return 0;
        return MergeFile(p) ? 2 : 0;
      }
      // Nothing is played here; Step reads the same row 17 and delivers the frames one by one.
      if (item == 4 || item == 5) return 8;
      const int s = item - 6;
      if (s == currentSnapshot || s < 0 || s >= snapshotCount) return 0;
      currentSnapshot = s;
      if (!LoadSnapshot(s)) return 0;
      r[17].hint = TimeText();
      return refresh(17);
    }
    case 16: {
      if (!proj || !table) return 0;
      const int item = int(r[18].value);
      if (item == 1) WindowStatistics(proj, table, nullptr);
      if (item == 2) WindowMaximumSeries(proj, table);
      if (item == 3) WindowNodeTable(proj, table);
      return 2;
    }
    case 18: {
      if (!proj || !table) return 0;
      const int item = int(r[22].value);
      if (item == 1) PointTimeSeries(proj, table);
      if (item == 2) LineProfile(proj, table);
      if (item == 3) DistanceTimeTable(proj, table);
      if (item == 4) TimeDistanceTable(proj, table);
      return 2;
    }
    default: return 0;
  }
}

// Gives one snapshot per call while row 17 holds 4 or 5, otherwise 0x10. Three snapshots in mode 5
// return 0x802, 0x1002, 0x1002 and then 0x2010; in mode 4 they return 2 three times and then 0x10.
int QZ_GmapMesh::Step(int, int, int) {
  const int mode = int(header.rows[17].value);
  if (mode != 4 && mode != 5) return 0x10;
  if (stepFrame < snapshotCount) {
    currentSnapshot = stepFrame++;
    LoadSnapshot(currentSnapshot);
    header.rows[17].hint = TimeText();
    refreshRows[0] = 17;
    if (mode == 4) return 2;
    return aviFrames++ == 0 ? 0x802 : 0x1002;
  }
  // Rewinds, so the next playback begins at the first snapshot.
  stepFrame = 0;
  if (aviFrames > 0) {
    aviFrames = 0;
    return 0x2010;
  }
  return 0x10;
}

// Loads nothing and reports 0: RunOption then ends the snapshot choice with 0, while Step ignores
// the result and goes on.
int QZ_GmapMesh::LoadSnapshot(int) { return 0; }

std::string QZ_GmapMesh::ValueTextAt(double x, double y, QZ_GeoProj*) {
  if (currentVar < 0 || currentVar >= varCount) return {};
  float rel = -1;
  const float v =
      LookupValue(float(x), float(y), float(header.rows[11].value), &rel, 0, currentVar);
  // Both signs are needed for "no value here": a real value of -9999 with a reliability of 0 or
  // more is still shown. rel starts at -1 for this test.
  if (v == -9999.0f && rel < 0) return {};
  return platform::StrFormat("%s=%f,%s(R=%3.1f)", varNames[currentVar].c_str(), v,
                             varUnits[currentVar].c_str(), rel);
}

// Looks at the depth of row 11, as ValueTextAt does, but drops the reliability, so the caller gets
// the bare number.
double QZ_GmapMesh::ValueAt(double x, double y) {
  float rel;
  return LookupValue(float(x), float(y), float(header.rows[11].value), &rel, 0, currentVar);
}

// Returns null when reading fails, and the half-read layer is deleted with its pointer. err may be
// null; it gets the layer's own message or, if that is empty, a general one with the path.
std::unique_ptr<QZ_Gmap> makeMeshLayerFromFile(const std::string& path, std::string* err) {
  auto layer = std::make_unique<QZ_GmapMesh>(path);
  if (!layer->ReadFile(0)) {
    if (err) *err = layer->LastError().empty() ? "cannot read " + path : layer->LastError();
    return nullptr;
  }
  return layer;
}
