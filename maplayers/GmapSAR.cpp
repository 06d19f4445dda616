// SAR line-of-sight and stress-direction layers: readers, rows, drawings,
// the stereonet of the principal axes.
#include "maplayers/GmapSAR.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/PlotHelpers.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "core/Vector.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "maplayers/LayerHost.h"
#include "platform/AtomicFile.h"
#include "platform/DC.h"
#include "platform/Log.h"

namespace {

constexpr double kSarPi = 3.14159265358979323846;

// Turns an east/north vector into a compass azimuth: 0 is north and 90 is east. AngleDegrees
// counts from the x axis, so an angle of 180 gives 90 - 180 = -90, which the loops wrap to 270;
// the result lies in [0, 360).
double SarAzimuth(double vx, double vy) {
  const double len = std::hypot(vx, vy);
  // The negated test also catches NaN, which a plain len <= 0 would let through to the division
  // and the loops. A vector without direction reports 0, the same value as due north.
  if (!(len > 0)) return 0;
  double az = 90.0 - QZ_Vector2D(vx / len, vy / len).AngleDegrees();
  while (az < 0) az += 360.0;
  while (az >= 360.0) az -= 360.0;
  return az;
}

// The colours of the "Line" choice: red, black, white, pink, brown.
platform::COLORREF SarLineColour(int choice) {
  // COLORREF keeps red in its low byte, so 255 is pure red. Black has no case of its own: choice 2
  // reaches the default, as does a number outside the list.
  switch (choice) {
    case 1: return 255;
    case 3: return 0xFFFFFF;
    case 4: return 0xFF00FF;
    case 5: return 16509;
    default: return 0;
  }
}

// Fills one option row in place. Two arguments can mean "leave as it is": second equal to -1e300
// keeps value2 and a negative type keeps type, so whatever the base class put there survives. The
// callers' keep constant must stay exactly this number, since it is compared with !=.
void SarRow(QZ_GmapHeader& h, int i, const char* label, const char* hint, const char* kind,
            double value, double second, int type) {
  QZ_OptionRow& r = h.rows[i];
  r.label = label;
  r.hint = hint;
  r.kind = kind;
  r.value = value;
  if (second != -1e300) r.value2 = second;
  if (type >= 0) r.type = std::int16_t(type);
}

}  // namespace

// ---------------------------------------------------------------- SAR

QZ_GmapSAR::QZ_GmapSAR(const std::string& p, const std::string& name) : QZ_GmapGPS(p, name) {
  helpDoc = "Lunavex_TriMesh.pdf";
}

QZ_GmapSAR::~QZ_GmapSAR() = default;

// Expects a line with the link, a line with the name, then rows of six numbers. The old points are
// dropped once the file is open, so a missing header line leaves the layer empty, while a file
// that cannot be opened leaves the earlier points in place.
int QZ_GmapSAR::ReadFile(int) {
  QZ_TextReader reader;
  QZ_File* file = reader.Open(path);
  if (!file) {
    error_ = "cannot open " + path + (reader.LastError().empty() ? "" : ": " + reader.LastError());
    return 0;
  }
  std::vector<QZ_TriMeshPoint>& list = GetPointList();
  list.clear();
  char line[256];
  if (!file->ReadString(line, sizeof line)) {
    error_ = "no header line in " + path;
    return 0;
  }
  // The key is the tail of "link=", the word WriteFile puts in its first line, so the link
  // survives saving and reading again.
  const std::string link = GetKeyWord(line, "nk=", "");
  if (!file->ReadString(line, sizeof line)) {
    error_ = "no name line in " + path;
    return 0;
  }
  fourth = link;
  header.shortName = GetKeyWord(line, "=", "SAR");
  header.lineMap = 1;
  // The box starts inside out so that the first point sets all four sides: with longitude 30, west
  // becomes min(180, 30) = 30 and east max(-180, 30) = 30. Starting from zeros would stretch the
  // box to include 0, 0.
  header.east = -180, header.west = 180, header.north = -90, header.south = 90;
  varCount = 4;
  int skipped = 0;
  while (ReadDataLine(line, file, sizeof line)) {
    double lo, la, d, ae, an, az;
    // The count is tested first, so lo and la are read only after sscanf has filled them. A short
    // or non-finite line is counted and passed over, and reading goes on.
    if (std::sscanf(line, "%lf %lf %lf %lf %lf %lf", &lo, &la, &d, &ae, &an, &az) < 6 ||
        !std::isfinite(lo) || !std::isfinite(la)) {
      ++skipped;
      continue;
    }
    QZ_TriMeshPoint pt;
    pt.x = lo, pt.y = la, pt.z = 0, pt.flag = 100;
    // The file holds metres and the layer millimetres: 0.0123 becomes 12.3. WriteFile divides by
    // 1000 again, so the two factors must change together.
    pt.values[0] = float(1000 * d);
    pt.values[1] = float(ae), pt.values[2] = float(an), pt.values[3] = float(az);
    list.push_back(pt);
    header.west = std::min(header.west, float(lo)), header.east = std::max(header.east, float(lo));
    header.south = std::min(header.south, float(la));
    header.north = std::max(header.north, float(la));
  }
  if (skipped)
    platform::Log(platform::LogLevel::Info, "SAR: %d unreadable lines skipped in %s", skipped,
                  path.c_str());
  static const char* const kNames[4] = {"LOS", "Ae", "An", "Az"};
  for (int k = 0; k < 4; ++k) varNames[k] = kNames[k], varUnits[k] = k == 0 ? "mm" : "";
  currentVar = 0;
  CleanPointsAndRanges();
  InitOptions();
  Triangulate();
  // Tested last, so a file with headers but no usable row still gets its variable names and option
  // rows before the read reports failure.
  if (list.empty()) {
    error_ = "no point in " + path;
    return 0;
  }
  return 1;
}

// The base class runs first, because the rows from 11 on are written over its table. Draw,
// RunOption and MakeDataList read these rows by number (12, 14 to 17 and 20), so moving a row
// means changing them too.
void QZ_GmapSAR::InitOptions() {
  QZ_GmapTriMesh::InitOptions();
  const double keep = -1e300;
  QZ_GmapHeader& h = header;
  SarRow(h, 11, "Seperate", "Displacenent", "", 0, keep, -1);
  SarRow(h, 12, "Data", "Show or hide dota points",
         "0: None\n1: Arrow\n2: Error\n3: Arrow + Error\n", objects.size() <= 1000 ? 3 : 0, keep,
         -1);
  SarRow(h, 13, "Seperate", "Vector", "", 0, keep, -1);
  SarRow(h, 14, "Line", "Line color", "0:None\n1:Red\n2:Black\n3:White\n4:Pink\n5:Brown\n6:Orig.\n",
         2, keep, 3);
  SarRow(h, 15, "Line width", "Factor for line width", "#", 1, keep, 3);
  SarRow(h, 16, "L. Scale", "mm, Length scale factor for vector", "#.#", 1, keep, 3);
  SarRow(h, 17, "Cut off", "mm, cut-off for plot", "#.#", 0.01, keep, 3);
  SarRow(h, 18, "Seperate", "Statistics, Strain estimation by LSC method. ?=Lunavex_SAR.pdf", "", 0,
         keep, 0);
  SarRow(h, 19, "Dist interv.", "km, distance interval for covariances calculation", "#.#", 20,
         -2e50, 3);
  // For this row the second value is a command code: 7 is what RunOption compares with, and the
  // row's first value then picks the entry of the list.
  SarRow(h, 20, "Do..", "Utilities", "0: Data sheet [type=1]\n", 1, 7, 1);
  SarRow(h, 21, "Ctu(0), Ctv(0)", "Signal Covariance", "#.#", 0.5, 0.5, -1);
  SarRow(h, 22, "Cnu(0), Cnv(0)", "Noise covariance", "#.#", 0.1, 0.1, 0);
  SarRow(h, 23, "d0_u, d0_v", "km, correlation distance of station interval", "#.#", 20, 20, 3);
  SarRow(h, 24, "Do..", "Utilities", "0: Strain_Tri\n", 1, 704, 1);
  SarRow(h, 25, "nX, nY", "Number of X-, and Y-grid", "#.#", 100, 100, 3);
  SarRow(h, 26, "Do..", "Profile and fault locking depth estimation",
         "0: Make profile \n1: Vertical SS fault\n", 0, 722, 1);
  // One more than the last row index, 26; it has to grow with any row added below.
  header.rowCount = 27;
  helpDoc = "Lunavex_GPS.pdf";
}

// The base class sees each command first. For command 7 its result is dropped and the caller gets
// the column count of the data sheet, or 0 when another entry is chosen in row 20.
int QZ_GmapSAR::RunOption(QZ_GeoProj* p, int code, QZ_MultiVarObj* table) {
  const int base = QZ_GmapTriMesh::RunOption(p, code, table);
  if (code == 7) return int(header.rows[20].value) == 0 ? MakeDataList(p, table) : 0;
  return base;
}

// Builds a new mesh with one point per usable triangle, placed at the mean of its corners and
// carrying the gradient of the line-of-sight value there. The caller owns the result. On failure
// it is null and why, if given, holds the reason; on success why is cleared.
std::unique_ptr<QZ_Gmap> QZ_GmapSAR::StrainOfChosenMethod(QZ_GeoProj* p, std::string* why,
                                                          platform::JobControl*) {
  std::string reason;
  std::unique_ptr<QZ_GmapTriMesh> out;
  if (!p) {
    reason = "The strain needs the map's projection.";
  } else {
    const std::vector<const QZ_GeoTriangle*> triangles = TrianglesInRegion(*p);
    out = MeshOverRegion(*p);
    const std::vector<QZ_TriMeshPoint>& pts = GetPointList();
    for (const QZ_GeoTriangle* t : triangles) {
      const int idx[3] = {t->ia, t->ib, t->ic};
      double m[3][2];
      QZ_TriMeshPoint q;
      for (int k = 0; k < 3; ++k) {
        const QZ_TriMeshPoint& s = pts[std::size_t(idx[k])];
        // The gradient is taken in projected map coordinates, while the new point keeps longitude
        // and latitude, as the mesh's points do. The sums rely on a fresh q starting at zero.
        p->ToMapXY(s.x, s.y, m[k]);
        q.x += s.x / 3, q.y += s.y / 3, q.z += s.z / 3;
      }
      // The plane through the three values: metres across, mm up.
      const double d1x = m[1][0] - m[0][0], d1y = m[1][1] - m[0][1];
      const double d2x = m[2][0] - m[0][0], d2y = m[2][1] - m[0][1];
      // Twice the signed area of the triangle. Comparing it with the squared side lengths makes
      // the test independent of size: a small but well-shaped triangle passes, a long sliver is
      // skipped before the division can blow up. NaN coordinates fail the test as well.
      const double det = d1x * d2y - d1y * d2x;
      if (!(std::fabs(det) > 1e-9 * (d1x * d1x + d1y * d1y + d2x * d2x + d2y * d2y)))
        continue;  // three points on one line
      const double v0 = pts[std::size_t(idx[0])].values[0];
      const double f1 = pts[std::size_t(idx[1])].values[0] - v0;
      const double f2 = pts[std::size_t(idx[2])].values[0] - v0;
      // Cramer's rule for f1 = gx*d1x + gy*d1y and f2 = gx*d2x + gy*d2y; the factor 1000 turns mm
      // per metre into mm per km. With sides (1000, 0) and (0, 1000), f1 = 2 and f2 = 0, det is
      // 1e6, so gx = 1000 * 2 * 1000 / 1e6 = 2 and gy = 0.
      const double gx = 1000 * (f1 * d2y - f2 * d1y) / det;  // mm/km
      const double gy = 1000 * (d1x * f2 - d2x * f1) / det;
      // The mean of the corner values is also the height of the fitted plane at the centroid, so
      // value and gradient describe the same spot.
      q.values[0] =
          float((v0 + pts[std::size_t(idx[1])].values[0] + pts[std::size_t(idx[2])].values[0]) / 3);
      q.values[1] = float(gx), q.values[2] = float(gy), q.values[3] = float(std::hypot(gx, gy));
      q.values[4] = float(SarAzimuth(gx, gy));
      out->GetPointList().push_back(q);
    }
    // The result is triangulated in its turn and needs three points for that, so one or two usable
    // triangles end here too.
    if (out->GetPointList().size() < 3) {
      out.reset();
      reason = "No triangle of points lies inside the map: no strain was computed.";
    }
  }
  if (!out) {
    if (why) *why = reason;
    return nullptr;
  }
  static const char* const kNames[5][2] = {{"LOS", "mm"},
                                           {"dLOS/dx", "mm/km"},
                                           {"dLOS/dy", "mm/km"},
                                           {"|grad|", "mm/km"},
                                           {"Grad_Az", "deg"}};
  out->varCount = 5;
  for (int v = 0; v < 5; ++v) out->varNames[v] = kNames[v][0], out->varUnits[v] = kNames[v][1];
  // Index 3 is the size of the gradient, which the new layer shows first.
  out->currentVar = 3;
  out->CleanPointsAndRanges();
  out->Triangulate();
  out->SetTitle("Strain");
  out->InitOptions();
  if (why) why->clear();
  return out;
}

// Fills the table with a running number, an azimuth and then the layer's variables, so four
// variables make six columns. Returns the column count, or 0 without a table, a projection or
// memory for the table.
int QZ_GmapSAR::MakeDataList(QZ_GeoProj* p, QZ_MultiVarObj* table) {
  if (!table || !p) return 0;
  const std::vector<QZ_TriMeshPoint>& list = GetPointList();
  const int cols = varCount + 2;
  // Room is made for all points, and at least one row so that an empty list does not ask for a
  // table of no rows.
  if (!table->Allocate(cols, std::max<int>(int(list.size()), 1))) return 0;
  const double cut = header.rows[17].value;
  double** col = table->GetColumns();
  int r = 0;
  for (const QZ_TriMeshPoint& s : list) {
    if (!p->InRegion(s.x, s.y)) continue;
    if (std::hypot(s.values[2], s.values[3]) < cut) continue;
    col[0][r] = r;
    col[1][r] = SarAzimuth(s.values[2], s.values[3]);
    for (int k = 0; k < varCount; ++k) col[2 + k][r] = s.values[k];
    // r moves on only for points that are kept, so the rows stay contiguous. With 500 points of
    // which 120 pass, 500 rows are allocated and dataRowCount becomes 120.
    ++r;
  }
  table->columnCount = cols;
  table->dataRowCount = r;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(r, 0, r, "#", "", 1);
  v[1].Set(r, 0, 360, "Az", "D", 2);
  for (int k = 0; k < varCount; ++k)
    v[2 + k].Set(r, varMin[k], varMax[k], varNames[k].c_str(), varUnits[k].c_str(), k == 0 ? 2 : 0);
  char title[512];
  std::snprintf(title, sizeof title, "File: %s)", header.shortName.c_str());
  table->header[0] = title;
  table->headerCount = 1;
  return cols;
}

// Compares squared distances in degrees, without shrinking longitude towards the poles. There is
// no search radius, so a far click still finds a point; on a tie the earlier one wins. The
// returned object is the layer's own info member, overwritten by the next query and not to be
// deleted.
QZ_GeoObj* QZ_GmapSAR::NearestPoint(double x, double y) {
  double best = 1e20;
  const QZ_TriMeshPoint* found = nullptr;
  for (const QZ_TriMeshPoint& s : GetPointList()) {
    const double d = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
    if (d < best) best = d, found = &s;
  }
  if (!found) return nullptr;
  info.SetPosition(float(found->x), float(found->y));
  info.SetValues(found->values, varCount);
  char text[160];
  std::snprintf(text, sizeof text, "Lo=%.4f, la=%.4f, LOS=%.2f mm", found->x, found->y,
                double(found->values[0]));
  info.SetText(text);
  return &info;
}

int QZ_GmapSAR::Draw(platform::DC& dc, int x0, int y0, QZ_GeoProj* p, float scale) {
  QZ_GmapTriMesh::Draw(dc, x0, y0, p, scale);
  drawOrigin.x = x0, drawOrigin.y = y0;
  if (p) proj = p;
  // Mode 0 leaves before the projection is checked, so with the points switched off a null
  // projection still returns 1.
  const int mode = int(header.rows[12].value);
  if (mode == 0) return 1;
  if (!p) return 0;
  // The pen takes whole numbers: the thin width 0.2 becomes 0, or 2 in MM_HIMETRIC, where units
  // are finer and the width is multiplied by ten.
  double width = p->thinLines ? 0.2 : header.rows[15].value;
  if (dc.GetMapMode() == platform::MM_HIMETRIC) width *= 10;
  const platform::Pen oldPen = dc.SelectPen(
      platform::Pen(platform::PS_SOLID, int(width), SarLineColour(int(header.rows[14].value))));
  const platform::Brush oldBrush = dc.SelectBrush(platform::Brush::Hollow());
  // Arrow length per unit of Ae or An. With factor 1, Ae = 0.6 gives 60 drawing units to the east.
  // The map scale is left out, so arrows keep their size when the map is zoomed.
  const double L = header.rows[16].value * 100, cut = header.rows[17].value;
  int passed = 0;
  for (const QZ_TriMeshPoint& s : GetPointList()) {
    if (!p->InRegion(s.x, s.y)) continue;
    const double ae = s.values[1], an = s.values[2];
    if (std::hypot(ae, an) < cut) continue;
    double m[2];
    p->ToMapXYOffset(s.x, s.y, m);
    const int x1 = int(x0 + scale * m[0]), y1 = int(y0 + scale * m[1]);
    if (mode == 1 || mode == 3) DrawArrow(dc, x1, y1, int(x1 + ae * L), int(y1 + an * L));
    ++passed;
  }
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
  return passed;
}

int QZ_GmapSAR::SaveAs(QZ_GeoProj* p, const std::vector<QZ_Vector2D>* polygon) {
  const std::string target = AskSavePath("Save SAR data", "(*.txt)|*.txt||");
  // An empty path ends the save with 0, the same value as a failed write, but error_ is left
  // untouched.
  if (target.empty()) return 0;
  return WriteFile(target, p, polygon);
}

// Writes the layout ReadFile expects: link line, name line, then six columns. The projection and
// the polygon are not used, so the whole point list is written, whatever part of it the map shows.
int QZ_GmapSAR::WriteFile(const std::string& target, QZ_GeoProj*, const std::vector<QZ_Vector2D>*) {
  platform::AtomicFile out;
  if (!out.Open(target, "w")) {
    error_ = "cannot write " + target;
    return 0;
  }
  std::string name = header.shortName.empty() ? "SAR" : header.shortName;
  for (char& c : name)
    if (c == ' ' || c == '"' || c == '<' || c == ',' || c == ';' || c == '\t') c = '_';
  out.Printf("SAR line-of-sight displacements link=\"%s\"\n", fourth.c_str());
  out.Printf("name=%s\n# Lo La LOS(m) Ae An Az\n", name.c_str());
  for (const QZ_TriMeshPoint& s : GetPointList())
    out.Printf("%.6f %.6f %.7g %.6f %.6f %.6f\n", s.x, s.y, double(s.values[0]) / 1000.0,
               double(s.values[1]), double(s.values[2]), double(s.values[3]));
  if (!out.Commit()) {
    error_ = "cannot write " + target;
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- stress

QZ_GmapStress::QZ_GmapStress(const std::string& p, const std::string& name) : QZ_GmapTriMesh(p) {
  header.shortName = name;
  helpDoc = "Lunavex_TriMesh.pdf";
}

QZ_GmapStress::~QZ_GmapStress() = default;

int QZ_GmapStress::ReadFile(int mode) {
  const int read = QZ_GmapTriMesh::ReadFile(mode);
  currentVar = 1;
  InitOptions();
  CopyValuesToVertices();
  return read ? 1 : 0;
}

void QZ_GmapStress::InitOptions() {
  // Prefers the second variable but stays a valid index: with one variable, or none, max gives 0
  // and so does min. This also corrects the 1 that ReadFile sets beforehand.
  currentVar = std::min(1, std::max(varCount - 1, 0));
  QZ_GmapTriMesh::InitOptions();
  const double keep = -1e300;
  QZ_GmapHeader& h = header;
  // The layer's own rows start at 15. Its drawing code also reads rows 1, 13 and 14 for colour and
  // width, which are left as the mesh class set them.
  SarRow(h, 15, "Seperate", "GPS", "", 0, keep, -1);
  SarRow(h, 16, "Data", "Show or hide dota points",
         "0: None\n1: Az(S1)-Arrow\n2: Az(S1)-Error\n3: Arrow + Error\n4: Az(S1) + Fai\n",
         objects.size() <= 1000 ? 3 : 0, keep, 3);
  SarRow(h, 17, "Seperate", "Vector", "", 0, keep, -1);
  SarRow(h, 18, "L. Scale", "Length scale factor for phi, Aphi", "#.#", 1, keep, 3);
  SarRow(h, 19, "Do..", "Utilities", "0: Draw LHS project\n", 0, 7, -1);
  header.rowCount = 20;
  helpDoc = "Lunavex_Stress.pdf";
}

int QZ_GmapStress::RunOption(QZ_GeoProj* p, int code, QZ_MultiVarObj* table) {
  const int base = QZ_GmapTriMesh::RunOption(p, code, table);
  if (code == 7 && host) {
    // The callback receives this as an untyped pointer and casts it back to QZ_GmapStress, so
    // function and pointer must be passed as a pair, and the layer must still exist whenever the
    // host draws. Without a host, command 7 just returns the base result.
    host->ShowLayerDrawing(&DrawStressStereonet, this);
    return base | 1;
  }
  return base;
}

// Picks the axis that stands for the horizontal stress direction, with its two azimuth bounds, and
// returns 1 for S1 or 2 for S2. In the value array S1 has azimuth 4, bounds 5 and 6, plunge 7; S2
// has 10, 11, 12 and 13; the plunge of S3 is 19.
int QZ_GmapStress::HorizontalAxis(const float* v, float* az, float* lo, float* hi) {
  const float p1 = v[7], p2 = v[13], p3 = v[19];
  int which = p2 >= p1 ? 1 : 0;
  const float selected = which == 1 ? p2 : p1;
  // Finds the steepest axis. Plunges 80, 5, 8 leave which at 0, so S1 is near vertical and S2 is
  // used; 10, 75, 12 give 1 and 5, 10, 80 give 2, and both use S1. If S1 and S2 are equally steep,
  // S1 is used.
  if (p3 > selected) which = 2;
  if (which == 0) {  // S1 is the steepest: S2 is the horizontal axis
    *az = v[10], *lo = v[11], *hi = v[12];
    return 2;
  }
  *az = v[4], *lo = v[5], *hi = v[6];
  return 1;
}

// Equal-angle projection of an axis with azimuth a and plunge pl on a net of radius 4000, the R of
// DrawStressStereonet. A plunge of 90 gives tan(0) = 0, the centre; 0 gives 4000 * tan(45 deg),
// the rim. The added pi puts the point opposite its azimuth: a = 90, pl = 0 lands at (cx - 4000,
// cy).
void QZ_GmapStress::StereonetPoint(double a, double pl, double cx, double cy, double* x,
                                   double* y) {
  const double phi = (90 - a) * kSarPi / 180 + kSarPi;
  const double rho = 4000 * std::tan((90 - pl) * kSarPi / 360);
  *x = cx + rho * std::cos(phi);
  *y = cy + rho * std::sin(phi);
}

int QZ_GmapStress::Draw(platform::DC& dc, int x0, int y0, QZ_GeoProj* p, float scale) {
  QZ_GmapTriMesh::Draw(dc, x0, y0, p, scale);
  drawOrigin.x = x0, drawOrigin.y = y0;
  if (p) proj = p;
  const int mode = int(header.rows[16].value);
  if (mode == 0) return 1;
  if (!p) return 0;
  double width = header.rows[14].value;
  if (dc.GetMapMode() == platform::MM_HIMETRIC) width *= 10;
  const platform::Pen pen(platform::PS_SOLID, int(width),
                          platform::COLORREF(std::int64_t(header.rows[13].value)));
  // Half the length of an axis: factor 1 gives a line of 1000 drawing units, centred on the
  // station and independent of the map scale.
  const double P = header.rows[18].value * 500;
  const platform::Brush oldBrush = dc.SelectBrush(platform::Brush::Hollow());
  int drawn = 0;
  for (const QZ_TriMeshPoint& s : GetPointList()) {
    if (!p->InRegion(s.x, s.y)) continue;
    double m[2];
    p->ToMapXYOffset(s.x, s.y, m);
    const int cx = int(x0 + scale * m[0]), cy = int(y0 + scale * m[1]);
    float az, lo, hi;
    HorizontalAxis(s.values, &az, &lo, &hi);
    const QZ_Vector2D u(90.0 - az);
    // The mode is read as bits. 1 and 4 both draw the axis, 3 is axis plus bounds, and 4 adds the
    // cross bar below.
    if (mode & 5) {
      const platform::Pen old = dc.SelectPen(pen);
      DrawArrow(dc, int(cx - P * u.x), int(cy - P * u.y), int(cx + P * u.x), int(cy + P * u.y));
      dc.SelectPen(old);
    }
    // The two bounds of the azimuth are drawn with the pen the DC already had, since the layer's
    // pen was put back just above; that sets them apart from the axis.
    if (mode & 2) {
      for (const float b : {lo, hi}) {
        const QZ_Vector2D w(90.0 - b);
        dc.MoveTo(int(cx - P * w.x), int(cy - P * w.y));
        dc.LineTo(int(cx + P * w.x), int(cy + P * w.y));
      }
    }
    if (mode & 4) {
      // The bar is at right angles to the axis, (-u.y, u.x), and its length shows the ratio
      // (S2-S3)/(S1-S3): with factor 1 a ratio of 0.5 reaches 250 units to each side, half as far
      // as the axis.
      const double f = P * s.values[1];
      const platform::Pen old = dc.SelectPen(pen);
      dc.MoveTo(int(cx - f * u.y), int(cy + f * u.x));
      dc.LineTo(int(cx + f * u.y), int(cy - f * u.x));
      dc.SelectPen(old);
    }
    ++drawn;
  }
  dc.SelectBrush(oldBrush);
  return drawn;
}

int QZ_GmapStress::DrawGL(QZ_GeoProj* p, float s, float bx, float by, float bz) {
  QZ_GmapTriMesh::DrawGL(p, s, bx, by, bz);
  const int mode = int(header.rows[16].value);
  if (mode == 0) return 1;
  if (!p) return 0;
  float rgb[3] = {0, 0, 0};
  switch (int(header.rows[1].value)) {
    case 1: rgb[0] = 1; break;
    case 3: rgb[0] = rgb[1] = rgb[2] = 1; break;
    case 4: rgb[0] = 1, rgb[2] = 1; break;
    case 5: rgb[0] = 0.5f, rgb[1] = 0.25f; break;
    default: break;
  }
  int count = 0;
  for (const QZ_TriMeshPoint& st : GetPointList()) {
    if (!p->InRegion(st.x, st.y)) continue;
    ++count;
    // Mode 1 alone passes both tests and gets its axes drawn; in the other modes the stations in
    // the region are merely counted.
    if (!(mode & 1) || (mode & 2)) continue;
    double m[2];
    p->ToMapXY(st.x, st.y, m);
    const double hx = bx + s * m[0], hy = by + s * m[1];
    const int az[3] = {4, 10, 16}, pl[3] = {7, 13, 19};
    // S1, S2 and S3 get falling lengths and shades so they can be told apart. In black the shades
    // are all equal and length alone distinguishes them.
    const double half[3] = {0.5, 0.3, 0.15}, shade[3] = {1, 0.5, 0.25};
    glBegin(GL_LINES);
    for (int k = 0; k < 3; ++k) {
      const QZ_Vector3D d(double(st.values[az[k]]) - 90.0, 90.0 - double(st.values[pl[k]]));
      glColor3f(float(rgb[0] * shade[k]), float(rgb[1] * shade[k]), float(rgb[2] * shade[k]));
      glVertex3d(hx - half[k] * d.x, hy - half[k] * d.y, bz - half[k] * d.z);
      glVertex3d(hx + half[k] * d.x, hy + half[k] * d.y, bz + half[k] * d.z);
    }
    glEnd();
  }
  return count;
}

int QZ_GmapStress::NearestPointF(double x, double y) const {
  float best = 1e10f;
  int found = -1;
  // GetPointList has no const form usable here, hence the cast; the list is only read. An empty
  // list yields -1.
  const auto& list = const_cast<QZ_GmapStress*>(this)->GetPointList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const float dx = float(x - list[i].x), dy = float(y - list[i].y);
    const float d = dx * dx + dy * dy;
    if (d < best) best = d, found = int(i);
  }
  return found;
}

// Finds the station whose cell contains the position; with one or two stations it takes the
// nearest instead. Null means no cell, no station or no triangulation yet. The result is the
// shared info object, so its text holds until the next query.
QZ_GeoObj* QZ_GmapStress::InfoAt(double x, double y) {
  const auto& list = GetPointList();
  int found = -1;
  if (list.size() > 2) {
    if (!IsTriangulated()) return nullptr;
    const auto& cells = GetGeometry().cells;
    for (std::size_t i = 0; i < cells.size() && found < 0; ++i) {
      const auto& c = cells[i];
      if (c.size() < 3) continue;
      bool inside = true;
      for (std::size_t k = 0; k < c.size() && inside; ++k) {
        const QZ_Vector2D& a = c[k];
        const QZ_Vector2D& b = c[(k + 1) % c.size()];
        // Cross product of the edge with the vector to the point, positive when the point lies to
        // the left. Cells must therefore run counterclockwise. For the edge (0,0) to (1,0) and the
        // point (0.5, 0.2) it is 0.2, inside; a point exactly on an edge gives 0 and counts as
        // outside.
        inside = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) > 0;
      }
      // Cell i belongs to vertex i, whose index leads back to the point list; the two orders need
      // not agree.
      if (inside) found = GetGeometry().vertices[i].index;
    }
  } else {
    found = NearestPointF(x, y);
  }
  if (found < 0 || std::size_t(found) >= list.size()) return nullptr;
  const float* v = list[std::size_t(found)].values;
  char text[256];
  std::snprintf(text, sizeof text,
                "Lo=%.4f, la=%.4f, (S2-S3)/(S1-S3)=%.2f, S1(%.0f, %.0f), S2(%.0f, %.0f), S3(%.0f, "
                "%.0f)",
                list[std::size_t(found)].x, list[std::size_t(found)].y, double(v[1]), double(v[4]),
                double(v[7]), double(v[10]), double(v[13]), double(v[16]), double(v[19]));
  info.SetPosition(float(list[std::size_t(found)].x), float(list[std::size_t(found)].y));
  info.SetText(text);
  return &info;
}

std::string QZ_GmapStress::ValueTextAt(double x, double y, QZ_GeoProj*) {
  const QZ_GeoObj* found = InfoAt(x, y);
  return found ? found->GetText() : std::string();
}

int QZ_GmapStress::SaveAs(QZ_GeoProj* p, const std::vector<QZ_Vector2D>* polygon) {
  const std::string target = AskSavePath("Save Stress data", "(*.txt)|*.txt||");
  if (target.empty()) return 0;
  return WriteFile(target, p, polygon);
}

int QZ_GmapStress::WriteFile(const std::string& target, QZ_GeoProj* p,
                             const std::vector<QZ_Vector2D>* polygon) {
  // The stations stay the text map's objects: the map is written as read.
  return QZ_Gmap::WriteFile(target, p, polygon);
}

void DrawStressStereonet(void* data, platform::DC& dc, int xm, int ym, int, int) {
  auto* g = static_cast<QZ_GmapStress*>(data);
  if (!g) return;
  // (xm, ym) is a corner of the net's bounding square, which extends 8000 units towards larger x
  // and smaller y.
  const int cx = xm + 4000, cy = ym - 4000, R = 4000;
  const platform::Pen old = dc.SelectPen(platform::Pen(platform::PS_SOLID, 20, 0));
  const platform::Brush oldBrush = dc.SelectBrush(platform::Brush(0xFFFFFF));
  // The filled disc has to come before the cross lines, which it would otherwise cover. The hollow
  // brush set afterwards keeps the S1 circles from hiding marks already drawn.
  dc.Ellipse(cx - R, cy - R, cx + R, cy + R);
  dc.MoveTo(cx - R, cy);
  dc.LineTo(cx + R, cy);
  dc.MoveTo(cx, cy - R);
  dc.LineTo(cx, cy + R);
  dc.SelectBrush(platform::Brush::Hollow());
  // Plots all stations, with no test against the map region: S1 as a red circle, S2 as a green
  // upright cross, S3 as a blue diagonal cross. The pens returned by SelectPen in the loop can be
  // dropped because old still holds the caller's pen.
  for (const QZ_TriMeshPoint& s : g->GetPointList()) {
    double x, y;
    QZ_GmapStress::StereonetPoint(s.values[4], s.values[7], cx, cy, &x, &y);
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 20, 255));
    dc.Ellipse(int(x) - 100, int(y) - 100, int(x) + 100, int(y) + 100);
    QZ_GmapStress::StereonetPoint(s.values[10], s.values[13], cx, cy, &x, &y);
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 20, 65280));
    dc.MoveTo(int(x) - 100, int(y));
    dc.LineTo(int(x) + 100, int(y));
    dc.MoveTo(int(x), int(y) - 100);
    dc.LineTo(int(x), int(y) + 100);
    QZ_GmapStress::StereonetPoint(s.values[16], s.values[19], cx, cy, &x, &y);
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 20, 0xFF0000));
    dc.MoveTo(int(x) - 100, int(y) - 100);
    dc.LineTo(int(x) + 100, int(y) + 100);
    dc.MoveTo(int(x) - 100, int(y) + 100);
    dc.LineTo(int(x) + 100, int(y) - 100);
  }
  dc.SelectBrush(oldBrush);
  dc.SelectPen(old);
}
