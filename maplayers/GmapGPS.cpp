// GPS velocity layer: the velocity file, the option rows, arrows and error
// ellipses, the data list and the profile table.
#include "maplayers/GmapGPS.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "core/Vector.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "maplayers/LayerHost.h"
#include "platform/AtomicFile.h"
#include "platform/DC.h"
#include "platform/Log.h"

namespace {

// Azimuth (clockwise from north) of a vector, in [0, 360).
double GmapGpsAzimuth(double vx, double vy) {
  const double len = std::hypot(vx, vy);
  // A zero vector has no direction, and dividing by its length would give NaN; the negated test
  // catches a NaN length too.
  if (!(len > 0)) return 0;
  // The mathematical angle runs counter-clockwise from east, so subtracting it from 90 gives the
  // azimuth: a vector due east has angle 0 and azimuth 90. The loops below bring the result into
  // range.
  double az = 90.0 - QZ_Vector2D(vx / len, vy / len).AngleDegrees();
  while (az < 0) az += 360.0;
  while (az >= 360.0) az -= 360.0;
  return az;
}

// The quality flag of a station: 100 - 100 Error / Velocity, truncated; a
// station without speed gets 0 (hidden by the default flag range, which
// starts at the "Data" choice).
std::int16_t GmapGpsFlag(float velocity, float error) {
  if (!(velocity > 0)) return 0;
  // Speed 20 with error 5 gives 75; speed 20 with error 30 gives -50, so a station whose error
  // exceeds its speed has a negative flag.
  const double f = 100.0 - 100.0 * double(error) / double(velocity);
  // A tiny speed can push the ratio far below what 16 bits hold, so the value is clamped before
  // the narrowing cast.
  return std::int16_t(std::clamp(std::trunc(f), -30000.0, 100.0));
}

}  // namespace

QZ_GmapGPS::QZ_GmapGPS(const std::string& p, const std::string& name) : QZ_GmapTriMesh(p) {
  header.shortName = name;
  helpDoc = "Lunavex_TriMesh.pdf";
}

QZ_GmapGPS::~QZ_GmapGPS() = default;

// Reads a header line (name, link, unit), then one station per line, collecting the map extent and
// the variable ranges on the way. Names, options and triangulation follow once the whole list is
// there.
int QZ_GmapGPS::ReadFile(int) {
  QZ_TextReader reader;
  QZ_File* file = reader.Open(path);
  if (!file) {
    error_ = "cannot open " + path + (reader.LastError().empty() ? "" : ": " + reader.LastError());
    return 0;
  }
  std::vector<QZ_TriMeshPoint>& list = GetPointList();
  // Cleared only after the file has opened, so a failed open keeps the old stations.
  list.clear();
  header.lineMap = 1;
  // The extent starts inside out, so the first station sets all four sides through min and max.
  header.east = -180, header.west = 180, header.north = -90, header.south = 90;
  char line[256];
  if (!file->ReadString(line, sizeof line)) {
    error_ = "no header line in " + path;
    varCount = 0;
    return 0;
  }
  // The keys are the tails of the ref= and link= entries that WriteFile puts in the header line.
  // The current name serves as the default.
  header.shortName = GetKeyWord(line, "ef=", header.shortName.c_str());
  fourth = GetKeyWord(line, "nk=", "");
  // Values are kept in mm/y: 2.5 in a cm/yr file is stored as 25. Without that unit text in the
  // header the numbers are taken as they stand.
  const float f = std::strstr(line, "cm/yr") ? 10.0f : 1.0f;
  varCount = 6;
  for (int k = 0; k < 6; ++k) varMin[k] = 1e20f, varMax[k] = -1e20f;
  int skipped = 0;
  while (ReadDataLine(line, file, sizeof line)) {
    double lo, la, ve, vn, se, sn, extra;
    // Six numbers are required. A seventh, such as the flag WriteFile adds, may follow but is not
    // used, because the flag is computed afresh below.
    if (std::sscanf(line, "%lf %lf %lf %lf %lf %lf %lf", &lo, &la, &ve, &vn, &se, &sn, &extra) <
            6 ||
        !std::isfinite(lo) || !std::isfinite(la)) {
      ++skipped;
      continue;
    }
    // Longitudes counted from 0 to 360 are folded to the western half: 190 becomes -170.
    if (lo > 180) lo -= 360;
    QZ_TriMeshPoint pt;
    pt.x = lo, pt.y = la, pt.z = 0;
    // Order of the values: speed, total error, east and north velocity, east and north error.
    // Drawing, tables and WriteFile address them by these indices, and kNames below must match.
    float* v = pt.values;
    v[2] = float(f * ve), v[3] = float(f * vn), v[4] = float(f * se), v[5] = float(f * sn);
    v[0] = float(f * std::hypot(ve, vn));
    v[1] = float(f * std::hypot(se, sn));
    // Speed and error carry the same unit factor, so the flag does not depend on the file's unit.
    pt.flag = GmapGpsFlag(v[0], v[1]);
    list.push_back(pt);
    header.west = std::min(header.west, float(lo)), header.east = std::max(header.east, float(lo));
    header.south = std::min(header.south, float(la));
    header.north = std::max(header.north, float(la));
    for (int k = 0; k < 6; ++k)
      varMin[k] = std::min(varMin[k], v[k]), varMax[k] = std::max(varMax[k], v[k]);
  }
  if (skipped)
    platform::Log(platform::LogLevel::Info, "GPS: %d unreadable lines skipped in %s", skipped,
                  path.c_str());
  static const char* const kNames[6] = {"Velocity", "Error", "V.x", "V.y", "E.x", "E.y"};
  for (int k = 0; k < 6; ++k) {
    varNames[k] = kNames[k];
    varUnits[k] = "mm/y";
  }
  currentVar = 0;
  CleanPointsAndRanges();
  InitOptions();
  Triangulate();
  // Tested last, so a file without stations still leaves the layer with variable names and option
  // rows, although the read reports failure.
  if (list.empty()) {
    error_ = "no station in " + path;
    return 0;
  }
  return 1;
}

// The base class fills its rows first; rows from 11 on are then set for GPS use. The other methods
// read rows by number, so moving a row means changing each place that uses its index.
void QZ_GmapGPS::InitOptions() {
  QZ_GmapTriMesh::InitOptions();
  // A second value of -1e300 or a type of -1 means leave what the row already holds.
  auto row = [&](int i, const char* label, const char* hint, const char* kindText, double value,
                 double second, int type) {
    QZ_OptionRow& r = header.rows[i];
    r.label = label;
    r.hint = hint;
    r.kind = kindText;
    r.value = value;
    if (second != -1e300) r.value2 = second;
    if (type >= 0) r.type = std::int16_t(type);
  };
  const double keep = -1e300;  // the triangle-mesh rows' second value stays
  row(11, "Seperate", "Displacenebt measured by GPS", "", 0, keep, -1);
  // The flag range of the cell drawing is this row's value and second.
  row(12, "Data", "Show or hide dota points", "0: None\n1: Arrow\n2: Error\n3: Arrow + Error\n",
      objects.size() < 1001 ? 3 : 0, -1, -1);
  row(13, "Seperate", "Vector", "", 0, keep, -1);
  row(14, "Line color", "0x??????, RGB for outline", "0x999999", 16711680, keep, 3);
  row(15, "Line width", "Factor for line width", "#", 1, keep, 3);
  row(16, "L. Scale", "mm/mm, Length scale factor for vector", "#.#", 1, keep, 3);
  row(17, "Cut off", "mm, cut-off for plot", "#.#", 0.01, keep, 3);
  row(18, "Seperate", "Statistics, Strain estimation by LSC method. ?=Lunavex_GPS.pdf", "", 0, keep,
      0);
  row(19, "Dist interv.", "km, distance interval for covariances calculation", "#.#", 20, -2e50, 3);
  // The second value, 7, equals the code that RunOption tests for this row; row 26 likewise holds
  // 26.
  row(20, "Do..", "Utilities", "0: Data sheet [type=1]\n1: Covariance [type=1]\n", 1, 7, 1);
  row(21, "Ctu(0), Ctv(0)", "Signal Covariance", "#.#", 0.5, 0.5, 0);
  row(22, "Cnu(0), Cnv(0)", "Noise covariance", "#.#", 0.1, 0.1, 0);
  row(23, "d0_u, d0_v", "km, correlation distance of station interval", "#.#", 20, 20, 3);
  row(24, "Do..", "Utilities", "0: Strain_Tri\n1: Strain_LS\n2: Strain_LSC\n", 1, 704, 1);
  row(25, "nX, nY", "Number of X-, and Y-grid", "#.#", 100, 100, 3);
  row(26, "Do..", "Profile and fault locking depth estimation",
      "0: Make data list [type=1]\n1: Make profile [type=1]\n2: Draw profile \n3: Fault parall "
      "velocity [type=1]\n4: Draw Fault parall velocity\n",
      0, 26, 1);
  row(27, "(A,A')Lo:", "Lo of A and A'", "#.#", 108, 110, 3);
  row(28, "(A,A')La:", "La of A and A'", "#.#", 28, 38, 3);
  row(29, "W(deg)", "deg, Projection zone width", "#.#", 1, 150, 1);
  // One more than the highest row index set above; a row added after 29 needs a higher count.
  header.rowCount = 30;
  helpDoc = "Lunavex_GPS.pdf";
}

// The zone width in row 29 serves two kinds of profile. Choices 3 and 4 of row 26 work in km from
// the fault, choices 0 to 2 in degrees. Only label, type and hint change; the number stays, so 1
// degree becomes 1 km.
int QZ_GmapGPS::OnOptionChanged(int r) {
  if (r != 26) return 0;
  QZ_OptionRow& w = header.rows[29];
  if (header.rows[26].value > 2) {
    w.label = "W(km)";
    w.type = 2;
    w.hint = "km, maximum distance from fault";
  } else {
    w.label = "W(deg)";
    w.type = 1;
    w.hint = "deg, Projection zone width";
  }
  refreshRows[0] = 29;
  return 1;
}

int QZ_GmapGPS::RunOption(QZ_GeoProj* p, int code, QZ_MultiVarObj* table) {
  // The base class runs for every code, but its answer is returned only for codes not handled
  // below.
  const int base = QZ_GmapTriMesh::RunOption(p, code, table);
  if (code == 7) {
    if (int(header.rows[20].value) == 0) return MakeDataList(p, table);
    EstimateCovariance(p, table);
    // The covariance estimate puts its results in these rows, so they are listed for refreshing.
    refreshRows[0] = 21, refreshRows[1] = 22, refreshRows[2] = 23;
    return 5;
  }
  if (code == 26) {
    switch (int(header.rows[26].value)) {
      case 0: MakeDataList(p, table); return 2;
      case 1: MakeProfile(p, table); return 2;
      case 2:
        // The drawing gets this layer as its untyped data pointer, so the layer has to outlive the
        // drawing's use of it.
        if (host) host->ShowLayerDrawing(&DrawVelocityProfile, this);
        return 1;
      case 3: MakeFaultParallelTable(p, table); return 2;
      case 4:
        if (host) host->ShowLayerDrawing(&DrawFaultParallelProfile, this);
        return 1;
      default: return 0;
    }
  }
  return base;
}

// Draws the mesh cells first, so that arrows and ellipses lie on top. Returns the number of
// stations drawn, 1 when the symbols are switched off, or 0 without a projection.
int QZ_GmapGPS::Draw(platform::DC& dc, int x0, int y0, QZ_GeoProj* p, float scale) {
  QZ_GmapTriMesh::Draw(dc, x0, y0, p, scale);
  drawOrigin.x = x0, drawOrigin.y = y0;
  if (p) proj = p;
  const int mode = int(header.rows[12].value);
  if (mode == 0 || !p) return mode == 0 ? 1 : 0;
  const bool him = dc.GetMapMode() == platform::MM_HIMETRIC;
  // HIMETRIC units are 0.01 mm, so a width factor of 1 becomes 10 units, or 0.1 mm. The thin
  // setting of 0.2 becomes 2 units there and truncates to 0 in other modes.
  double width = p->thinLines ? 0.2 : header.rows[15].value;
  if (him) width *= 10;
  const platform::Pen oldPen = dc.SelectPen(platform::Pen(
      platform::PS_SOLID, int(width), platform::COLORREF(std::int64_t(header.rows[14].value))));
  // The hollow brush keeps an ellipse from covering the cells and arrows beneath it.
  const platform::Brush oldBrush = dc.SelectBrush(platform::Brush::Hollow());
  // Device units per mm/y: with a scale of 1, a speed of 10 gives an arrow of 1000 units, 10 mm in
  // HIMETRIC. The map scale moves the stations but does not stretch the arrows.
  const double L = header.rows[16].value * 100, cut = header.rows[17].value;
  int drawn = 0;
  for (const QZ_TriMeshPoint& s : GetPointList()) {
    if (!p->InRegion(s.x, s.y)) continue;
    const double vx = s.values[2], vy = s.values[3], ex = s.values[4], ey = s.values[5];
    // Stations slower than the cut-off get neither arrow nor ellipse, even in the mode that shows
    // errors only.
    if (std::hypot(vx, vy) < cut) continue;
    double m[2];
    p->ToMapXYOffset(s.x, s.y, m);
    const int x1 = int(x0 + scale * m[0]), y1 = int(y0 + scale * m[1]);
    const int x2 = int(x1 + vx * L), y2 = int(y1 + vy * L);
    if (mode == 1 || mode == 3) DrawArrow(dc, x1, y1, x2, y2);
    if (mode == 2 || mode == 3) {
      // With arrows on, the ellipse sits at the arrow's tip; alone, it is centred on the station.
      // Its half-axes are the east and north errors at the arrow's scale.
      const int cx = mode == 3 ? x2 : x1, cy = mode == 3 ? y2 : y1;
      const int ax = int(ex * L), ay = int(ey * L);
      dc.Ellipse(cx - ax, cy - ay, cx + ax, cy + ay);
    }
    ++drawn;
  }
  // The old brush and pen go back before the local ones are out of use.
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
  return drawn;
}

// Only the mesh is drawn in 3-D, without arrows. The answer is 1 whatever the base returns, so
// this layer adds 1 to the scene's lastDrawn.
int QZ_GmapGPS::DrawGL(QZ_GeoProj* p, float s, float dx, float dy, float dz) {
  QZ_GmapTriMesh::DrawGL(p, s, dx, dy, dz);
  return 1;
}

int QZ_GmapGPS::DrawLegend(platform::DC& dc, int x, int y, int h, int w) {
  QZ_GmapTriMesh::DrawLegend(dc, x, y, h, w);
  const platform::Pen old = dc.SelectPen(platform::Pen(platform::PS_SOLID, 25, 255));
  // The sample arrow stands for the palette's maximum at the map's arrow scale: scale 1 and a
  // maximum of 20 give 2000 units.
  const int g = int(int(header.rows[16].value * 100) * palette->vmax);
  DrawArrow(dc, x, y + h + 500, x + g, y + h + 500);
  dc.SelectPen(old);
  return 1;
}

// Fills one row per station that passes the region, polygon and cut-off tests. Returns the column
// count, not the row count, even if no station passes.
int QZ_GmapGPS::MakeDataList(QZ_GeoProj* p, QZ_MultiVarObj* table) {
  if (!table || !p) return 0;
  const std::vector<QZ_TriMeshPoint>& list = GetPointList();
  const int vc = 6, cols = vc + 2;
  // Room is made for every station, and for one row when there are none; dataRowCount later gives
  // the rows really filled.
  if (!table->Allocate(cols, std::max<int>(int(list.size()), 1))) return 0;
  const std::vector<QZ_Vector2D>& polygon = p->GetPolygon();
  const double cut = header.rows[17].value;
  double** col = table->GetColumns();
  int r = 0;
  for (const QZ_TriMeshPoint& s : list) {
    if (!p->InRegion(s.x, s.y)) continue;
    // The polygon filters only when it has at least 3 corners; just a negative answer rejects a
    // station, so an answer of 0 keeps it.
    if (polygon.size() >= 3 && QZ_InsidePolygon(polygon, s.x, s.y) < 0) continue;
    if (std::hypot(s.values[2], s.values[3]) < cut) continue;
    col[0][r] = r;
    col[1][r] = GmapGpsAzimuth(s.values[2], s.values[3]);
    for (int k = 0; k < vc; ++k) col[2 + k][r] = s.values[k];
    // Advances only for accepted stations, so the rows stay packed and the first column numbers
    // them from 0 without gaps.
    ++r;
  }
  table->columnCount = cols;
  table->dataRowCount = r;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(r, 0, r, "#", "", 0);
  v[1].Set(r, 0, 360, "Az", "deg", 1);
  // Speed and error share the range of row 8 and so can be compared on one scale; the components
  // below use the ranges found while reading.
  const double lo = header.rows[8].value, hi = header.rows[8].value2;
  v[2].Set(r, lo, hi, "Velocity", "mm/y", 2);
  v[2].plotStyle = 1;
  v[3].Set(r, lo, hi, "Error", "mm/y", 2);
  v[3].plotStyle = 8;
  for (int k = 2; k < vc; ++k) {
    v[2 + k].Set(r, varMin[k], varMax[k], varNames[k].c_str(), varUnits[k].c_str(), 0);
    v[2 + k].plotStyle = 1;
  }
  char title[512];
  std::snprintf(title, sizeof title, "File: %s)", header.shortName.c_str());
  table->header[0] = title;
  table->headerCount = 1;
  return cols;
}

// Tabulates stations near the line from A to B, with velocity and error split along and across it.
// Distances are in plain degrees. Unlike the data list it applies no region, polygon or cut-off
// test, and it returns the row count.
int QZ_GmapGPS::MakeProfile(QZ_GeoProj* p, QZ_MultiVarObj* table) {
  if (int(header.rows[12].value) == 0 || !table) return 0;
  const double ax = header.rows[27].value, ay = header.rows[28].value;
  const double bx = header.rows[27].value2, by = header.rows[28].value2;
  const double W = header.rows[29].value;
  const double L = std::hypot(bx - ax, by - ay);
  const double ux = L > 0 ? (bx - ax) / L : 1, uy = L > 0 ? (by - ay) / L : 0;
  // The normal points to the right of the way from A to B. For A (108, 28) and B (110, 38) the
  // direction is about (0.196, 0.981) and the normal (0.981, -0.196).
  const double nx = uy, ny = -ux;
  constexpr int kRows = 10000;
  if (!table->Allocate(12, kRows)) return 0;
  double** col = table->GetColumns();
  int r = 0;
  for (const QZ_TriMeshPoint& s : GetPointList()) {
    // The table has a fixed number of rows; stations beyond it are left out rather than written
    // past the end.
    if (r >= kRows) break;
    const double dx = s.x - ax, dy = s.y - ay;
    const double along = dx * ux + dy * uy;
    // W applies to each side, so the band is 2 W wide; stations before A or past B are dropped.
    if (std::fabs(dx * nx + dy * ny) > W || along < 0 || along > L) continue;
    const double vx = s.values[2], vy = s.values[3], ex = s.values[4], ey = s.values[5];
    col[0][r] = r, col[1][r] = s.x, col[2][r] = s.y;
    col[3][r] = std::hypot(vx, vy), col[4][r] = std::hypot(ex, ey);
    col[5][r] = vx * ux + vy * uy, col[6][r] = ex * ux + ey * uy;
    col[7][r] = vx * nx + vy * ny, col[8][r] = ex * nx + ey * ny;
    ++r;
  }
  // Marks the coordinate with the larger span, so exactly one of Lo and La gets 1. With the
  // default line, 2 by 10 degrees, it is La, which also wins a tie.
  const int e = std::fabs(ay - by) < std::fabs(ax - bx) ? 1 : 0;
  table->columnCount = 9;
  table->dataRowCount = r;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(r, 0, r, "i", " ", 0);
  v[1].Set(r, ax, bx, "Lo", "deg", e);
  v[2].Set(r, ay, by, "La", "deg", 1 - e);
  const double lo = header.rows[8].value, hi = header.rows[8].value2;
  static const char* const kNames[6] = {"V", "Err", "V_R", "Err_R", "V_N", "Err_N"};
  for (int k = 0; k < 6; ++k) {
    v[3 + k].Set(r, lo, hi, kNames[k], "mm/yr", 2);
    v[3 + k].plotStyle = (k % 2) ? 8 : 1;
  }
  char title[64];
  std::snprintf(title, sizeof title, "W=%f", W);
  table->header[0] = title;
  table->headerCount = 1;
  if (host) host->AddSection(p, ax, ay, bx, by, 5000, -50000, 90, 0);
  return r;
}

int QZ_GmapGPS::SaveAs(QZ_GeoProj* p, const std::vector<QZ_Vector2D>* polygon) {
  const std::string target = AskSavePath("Save GPS data", "(*.txt)|*.txt||");
  // An empty path ends the save with nothing written.
  if (target.empty()) return 0;
  return WriteFile(target, p, polygon);
}

// The projection and polygon are ignored: every station in the list is written, whatever the map
// shows.
int QZ_GmapGPS::WriteFile(const std::string& target, QZ_GeoProj*, const std::vector<QZ_Vector2D>*) {
  platform::AtomicFile out;
  if (!out.Open(target, "w")) {
    error_ = "cannot write " + target;
    return 0;
  }
  // The name and link as the reader takes them (cut at a blank or quote).
  std::string name = header.shortName.empty() ? "GPS" : header.shortName;
  for (char& c : name)
    if (c == ' ' || c == '"' || c == '<' || c == ',' || c == ';' || c == '\t') c = '_';
  // The unit text matters to ReadFile: mm/yr does not contain cm/yr, so the values come back with
  // factor 1.
  out.Printf("GPS velocities, mm/yr: ref=\"%s\"", name.c_str());
  if (!fourth.empty()) out.Printf(" link=\"%s\"", fourth.c_str());
  // The column line starts with a sign that cannot parse as a number, so ReadFile cannot take it
  // for a station.
  out.Printf("\n# Lo La Ve Vn Se Sn flag\n");
  for (const QZ_TriMeshPoint& s : GetPointList())
    out.Printf("%.6f %.6f %.4f %.4f %.4f %.4f %d\n", s.x, s.y, double(s.values[2]),
               double(s.values[3]), double(s.values[4]), double(s.values[5]), int(s.flag));
  // The write counts as done only once Commit succeeds; until then the target keeps its old
  // content.
  if (!out.Commit()) {
    error_ = "cannot write " + target;
    return 0;
  }
  return 1;
}
