// Vector layer: its file, option rows, direction lines and data sheet.
#include "mapapp/GmapVect.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "core/Vector.h"
#include "maplayers/GeoProj.h"
#include "platform/AtomicFile.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"

namespace {
constexpr int kGmapVectVars = 5;
constexpr double kGmapVectNone = -2e50;  // a row without second value
constexpr double kGmapVectDegree = 0.017453292519943295;
// The value after a key of the meta line, cut at the first quote, "<",
// blank, comma, semicolon or tab (so "V2=Dir V2_U=deg" gives "Dir").
std::string GmapVectKey(const char* line, const char* key, const char* def) {
  // A default goes back uncut. That matters for the unit, whose default is a single blank: the cut
  // below would shorten it to nothing.
  if (!std::strstr(line, key)) return def;
  std::string word = GetKeyWord(line, key, def);
  const std::size_t cut = word.find_first_of(" ,;\t\"<");
  if (cut != std::string::npos) word.resize(cut);
  return word;
}
}  // namespace

QZ_GmapVect::QZ_GmapVect(const std::string& p, const std::string& name) : QZ_GmapTriMesh(p) {
  header.shortName = name;
  helpDoc = "Lunavex_TriMesh.pdf";
}

QZ_GmapVect::~QZ_GmapVect() = default;

// The bounds and ranges start inverted so that the first accepted line sets them. Cleaning,
// InitOptions and Triangulate run in that order on the finished list. Once the file is open, a
// failure leaves the list empty and varCount 0; a file with a meta line but no readable data line
// still returns 1.
int QZ_GmapVect::ReadFile(int) {
  QZ_TextReader reader;
  QZ_File* file = reader.Open(path);
  if (!file) {
    error_ = "cannot open " + path + (reader.LastError().empty() ? "" : ": " + reader.LastError());
    return 0;
  }
  std::vector<QZ_TriMeshPoint>& list = GetPointList();
  list.clear();
  varCount = 0;
  header.west = 180, header.east = -180, header.south = 90, header.north = -90;
  char line[1024];
  if (!file->ReadString(line, sizeof line)) {
    error_ = "no title line in " + path;
    return 0;
  }
  // A name given to the constructor wins; the title line serves only when there is none.
  if (header.shortName.empty()) {
    std::string title = line;
    while (!title.empty() && std::isspace(static_cast<unsigned char>(title.back())))
      title.pop_back();
    header.shortName = title;
  }
  bool meta = false;
  while (file->ReadString(line, sizeof line))
    if (std::strstr(line, "<meta>")) {
      meta = true;
      break;
    }
  if (!meta) {
    error_ = "no <meta> line in " + path;
    return 0;
  }
  const std::string name = GmapVectKey(line, "V2=", "Amp");
  const std::string unit = GmapVectKey(line, "V2_U=", " ");
  // The order is that of the values stored in the data loop. With "V2=Slip" the names become Slip,
  // Slip.x, Slip.y, Slip_E.x and Slip_E.y, all with one unit.
  static const char* const kSuffix[kGmapVectVars] = {"", ".x", ".y", "_E.x", "_E.y"};
  for (int k = 0; k < kGmapVectVars; ++k) {
    varNames[k] = name + kSuffix[k];
    varUnits[k] = unit;
    varMin[k] = 1e20f, varMax[k] = -1e20f;
  }
  varCount = kGmapVectVars;
  int skipped = 0;
  while (ReadDataLine(line, file, sizeof line)) {
    double lo, la, az, amp, u1, u2, u3;
    // sscanf accepts "nan" and "inf" as numbers, hence the finite tests. Amplitudes beyond 1e30
    // are dropped while still doubles, before the cast to float.
    if (std::sscanf(line, "%lf %lf %lf %lf %lf %lf %lf", &lo, &la, &az, &amp, &u1, &u2, &u3) < 4 ||
        !std::isfinite(lo) || !std::isfinite(la) || !std::isfinite(az) || !std::isfinite(amp) ||
        std::fabs(amp) > 1e30) {
      ++skipped;
      continue;
    }
    QZ_TriMeshPoint pt;
    pt.x = lo, pt.y = la, pt.z = 0;
    pt.flag = 50;
    // Azimuth runs clockwise from north, h counterclockwise from east. Azimuth 120 gives h = -30
    // degrees, so v[1] = 0.866 (east) and v[2] = -0.5 (north), a unit vector whatever the
    // amplitude.
    const double h = (90.0 - az) * kGmapVectDegree;
    float* v = pt.values;
    v[0] = float(amp), v[1] = float(std::cos(h)), v[2] = float(std::sin(h)), v[3] = 0, v[4] = 0;
    list.push_back(pt);
    header.west = std::min(header.west, float(lo)), header.east = std::max(header.east, float(lo));
    header.south = std::min(header.south, float(la));
    header.north = std::max(header.north, float(la));
    for (int k = 0; k < kGmapVectVars; ++k)
      varMin[k] = std::min(varMin[k], v[k]), varMax[k] = std::max(varMax[k], v[k]);
  }
  if (skipped)
    platform::Log(platform::LogLevel::Info, "vector layer: %d unreadable lines skipped in %s",
                  skipped, path.c_str());
  currentVar = 0;
  // Ranges recomputed and rounded outward to one digit, near-duplicate
  // points removed.
  CleanPointsAndRanges();
  InitOptions();
  Triangulate();
  return 1;
}

void QZ_GmapVect::InitOptions() {
  QZ_GmapTriMesh::InitOptions();
  auto row = [&](int i, const char* label, const char* hint, const char* kindText, double value,
                 double second,
                 int type) { SetOptionRow(i, label, hint, kindText, value, second, type); };
  // Draw tests this value as two bits: 1 the line, 2 the ellipse, so 3 shows both. With more than
  // 1000 objects the row starts at 0 and only the base class's field is drawn.
  row(kRowData, "Data", "Show or hide dota points", "0: None\n1: Line\n2: Error\n3: Line + Error\n",
      objects.size() <= 1000 ? 3 : 0, kGmapVectNone, 3);
  // The triangle mesh's flag range is this row's pair: every point (quality
  // 50) passes.
  row(12, "Seperate", "Vector", "", 0, -1, 0);
  row(kRowLine, "Line", "Line color", "0:None\n1:Red\n2:Black\n3:White\n4:Pink\n5:Brown\n6:Orig.\n",
      1, kGmapVectNone, 3);
  row(kRowWidth, "Line width", "Factor for line width", "#", 2, kGmapVectNone, 3);
  row(kRowScale, "L. Scale", "U/mm, Length scale factor for vector", "#.#", 1, kGmapVectNone, 3);
  row(kRowCut, "Cut off", "U, cut-off for plot", "#.#", 0.01, kGmapVectNone, 3);
  row(17, "Seperate", "Statistics", "", 0, kGmapVectNone, 0);
  row(kRowDo, "Do..", "Utilities", "0: Data sheet [type=1]\n", 0, 7, 1);
  // Rows count from 0, so 19 makes kRowDo (18) the last one; a row added after it needs a higher
  // count.
  header.rowCount = 19;
  helpDoc = "Lunavex_GPS.pdf";
}

int QZ_GmapVect::OnOptionChanged(int r) {
  // Rows 11 to 18 are this layer's: a new value only redraws.
  if (r >= kRowData && r <= kRowDo) return kQZ_RedrawView;
  return QZ_GmapTriMesh::OnOptionChanged(r);
}

// Colours are COLORREF values with red in the lowest byte: 0x00407D is red 125, green 64, blue 0.
unsigned QZ_GmapVect::LineColour(int code) {
  switch (code) {
    case 1: return 0x0000FF;
    case 3: return 0xFFFFFF;
    case 4: return 0xFF00FF;
    case 5: return 0x00407D;
    default: return 0;  // 2 black, and every other code
  }
}

// The base class paints its field first so that the lines lie on top of it.
int QZ_GmapVect::Draw(platform::DC& dc, int x0, int y0, QZ_GeoProj* p, float scale) {
  QZ_GmapTriMesh::Draw(dc, x0, y0, p, scale);
  drawOrigin.x = x0, drawOrigin.y = y0;
  const int mode = int(header.rows[kRowData].value);
  if (mode == 0) return 1;
  if (!p) return 0;
  proj = p;
  // The thin width 0.2 becomes 0 in the cast to int below, or 2 in HIMETRIC mode, where a unit is
  // only 0.01 mm and widths are taken ten times.
  double width = p->thinLines ? 0.2 : header.rows[kRowWidth].value;
  if (dc.GetMapMode() == platform::MM_HIMETRIC) width *= 10;
  // The colour is the vector part's own "Line" row, the one the sheet shows
  // under "Vector".
  const platform::Pen oldPen =
      dc.SelectPen(platform::Pen(platform::PS_SOLID, int(width),
                                 platform::COLORREF(LineColour(int(header.rows[kRowLine].value)))));
  const platform::Brush oldBrush = dc.SelectBrush(platform::Brush::Hollow());
  // The line length leaves out the map scale, so zooming does not change it. A scale row of 1
  // gives s = 100: azimuth 90 then draws 100 units along x, which is 1 mm in HIMETRIC mode.
  const double s = header.rows[kRowScale].value * 100, cut = header.rows[kRowCut].value;
  int drawn = 0;
  for (const QZ_TriMeshPoint& pt : GetPointList()) {
    if (!p->InRegion(pt.x, pt.y)) continue;
    if (pt.values[0] < cut) continue;
    double m[2];
    p->ToMapXYOffset(pt.x, pt.y, m);
    const int x1 = int(x0 + scale * m[0]), y1 = int(y0 + scale * m[1]);
    const int x2 = int(x1 + pt.values[1] * s), y2 = int(y1 + pt.values[2] * s);
    if (mode & 1) {
      dc.MoveTo(x1, y1);
      dc.LineTo(x2, y2);
    }
    if (mode & 2) {
      // With the line shown, the ellipse sits on its far end, otherwise on the point itself.
      const int cx = (mode & 1) ? x2 : x1, cy = (mode & 1) ? y2 : y1;
      const int ax = int(pt.values[3] * s), ay = int(pt.values[4] * s);
      dc.Ellipse(cx - ax, cy - ay, cx + ax, cy + ay);
    }
    ++drawn;
  }
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
  return drawn;
}

// The base class sees every code first, 7 included. For the data sheet its result is dropped, and
// MakeProfile fills the table last.
int QZ_GmapVect::RunOption(QZ_GeoProj* p, int code, QZ_MultiVarObj* table) {
  const int base = QZ_GmapTriMesh::RunOption(p, code, table);
  if (code == 7 && int(header.rows[kRowDo].value) == 0) return MakeProfile(p, table);
  return base;
}

int QZ_GmapVect::MakeProfile(QZ_GeoProj* p, QZ_MultiVarObj* table) {
  if (!table || !p) return 0;
  const std::vector<QZ_TriMeshPoint>& list = GetPointList();
  const int cols = kGmapVectVars + 2;
  // Space is taken for all points, and for at least one row when the layer is empty; dataRowCount
  // is later set to the rows that passed both tests.
  if (!table->Allocate(cols, std::max<int>(int(list.size()), 1))) return 0;
  const double cut = header.rows[kRowCut].value;
  double** col = table->GetColumns();
  int r = 0;
  for (const QZ_TriMeshPoint& pt : list) {
    if (!p->InRegion(pt.x, pt.y)) continue;
    // The sheet's vector: the direction scaled by the amplitude. The points
    // are those the map draws (amplitude at the cut-off or above); the
    // azimuth is the point's direction.
    if (pt.values[0] < cut) continue;
    const double vx = pt.values[1], vy = pt.values[2];
    // This turns the angle back into an azimuth: -30 degrees gives 120, while 180 gives -90, which
    // is folded to 270. A zero vector has no direction and gets 0. The second fold also catches a
    // tiny negative value that rounds to 360 when 360 is added.
    double az = std::hypot(vx, vy) > 0 ? 90.0 - QZ_Vector2D(vx, vy).AngleDegrees() : 0.0;
    if (az < 0) az += 360;
    if (az >= 360) az -= 360;
    col[0][r] = r;
    col[1][r] = az;
    for (int k = 0; k < kGmapVectVars; ++k) col[2 + k][r] = pt.values[k];
    ++r;
  }
  table->columnCount = cols;
  table->dataRowCount = r;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(r, 0, r, "#", " ", 1);
  v[1].Set(r, 0, 360, "Az", "D", 2);
  for (int k = 0; k < kGmapVectVars; ++k) {
    // A minimum above the maximum means that no value was recorded; the column then gets the range
    // 0 to 1. The ranges are the layer's, not those of the rows in the sheet.
    const bool any = varMin[k] <= varMax[k];
    v[2 + k].Set(r, any ? QZ_Math::FloorOneDigit(varMin[k]) : 0,
                 any ? QZ_Math::CeilOneDigit(varMax[k]) : 1, varNames[k].c_str(),
                 varUnits[k].c_str(), k == 0 ? 2 : 0);
  }
  char title[512];
  std::snprintf(title, sizeof title, "File: %s)", header.shortName.c_str());
  table->header[0] = title;
  table->headerCount = 1;
  return cols;
}

// "Amp.x" gives Amp_x and "2D" gives V2D. The name is cut to 28 characters before the index is
// added, so the index itself is never cut away.
std::string QZ_GmapVect::MifColumnName(const std::string& name, int k) {
  std::string out;
  for (char c : name)
    out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0]))) out = "V" + out;
  return out.substr(0, 28) + (k > 0 ? "_" + std::to_string(k) : "");
}

int QZ_GmapVect::WriteMif(const std::string& file, std::string* why) {
  // MIF/MID: one point per vector at its longitude and latitude, with the
  // azimuth (degrees clockwise from north) and the layer's values.
  const std::vector<QZ_TriMeshPoint>& list = GetPointList();
  std::string stem = file;
  const std::size_t dot = stem.find_last_of('.');
  const std::size_t slash = stem.find_last_of('/');
  // Only a dot after the last slash starts an extension: "/a/out.mif" gives /a/out, while
  // "/maps.v2/out" stays whole.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.resize(dot);
  std::string mif = "Version 300\nCharset \"Neutral\"\nDelimiter \",\"\n";
  mif += "CoordSys Earth Projection 1, 104\n";
  // The count must equal the Float lines that follow, and each .mid line must carry its values in
  // the same order.
  mif += "Columns " + std::to_string(1 + kGmapVectVars) + "\n";
  mif += "  Azimuth Float\n";
  for (int k = 0; k < kGmapVectVars; ++k) {
    const std::string n = MifColumnName(varNames[k].empty() ? "Value" : varNames[k], 0);
    // Names are unique: a repeat gets its index.
    bool repeat = false;
    // Cleaned names are compared because long ones can collide: with a base name of 30 letters all
    // five are cut to the same 28, and the later four get _1 to _4.
    for (int j = 0; j < k; ++j) repeat = repeat || MifColumnName(varNames[j], 0) == n;
    mif += "  " + (repeat ? MifColumnName(varNames[k], k) : n) + " Float\n";
  }
  mif += "Data\n\n";
  std::string mid;
  char line[128];
  // Each point adds one line to both texts in the same pass, since line order is what ties a .mid
  // row to its Point.
  for (const QZ_TriMeshPoint& pt : list) {
    std::snprintf(line, sizeof line, "Point %.8f %.8f\n", pt.x, pt.y);
    mif += line;
    // With the east part first, atan2 gives the azimuth directly, from -180 to 180. Azimuth 200
    // has the parts (-0.342, -0.940), comes out as -160 and is lifted to 200.
    double az = std::atan2(double(pt.values[1]), double(pt.values[2])) / kGmapVectDegree;
    if (az < 0) az += 360;
    std::snprintf(line, sizeof line, "%.6g", az);
    mid += line;
    for (int k = 0; k < kGmapVectVars; ++k) {
      // Nine significant digits are enough to give back the same float when the text is read.
      std::snprintf(line, sizeof line, ",%.9g", double(pt.values[k]));
      mid += line;
    }
    mid += "\n";
  }
  if (!platform::WriteFileAtomically(stem + ".mid", mid) ||
      !platform::WriteFileAtomically(stem + ".mif", mif)) {
    if (why) *why = "cannot write " + stem + ".mif and .mid";
    return 0;
  }
  return int(list.size());
}

int QZ_GmapVect::SaveAs(QZ_GeoProj*, const std::vector<QZ_Vector2D>*) {
  const std::string file = platform::FileDialog::AskSave("Save MIF data", "(*.mif)|*.mif||");
  // An empty name means that no file was chosen, so nothing is written or said.
  if (file.empty()) return 0;
  std::string why;
  if (!WriteMif(file, &why)) {
    platform::MessageBox::Show("The vector layer was not saved: " + why,
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  return 0;
}
