// The earth-tide layer.
#include "maplayers/mech/GmapTide.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombRequests.h"
#include "earth/Earth.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/LayerKinds.h"
#include "platform/AtomicFile.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/StrFormat.h"

namespace {
// Marks an option value that is not in use. Real settings are nowhere near it, so SeriesSpan tests
// for "greater than half of this" instead of comparing for equality.
constexpr double kTideUnset = -2e50;

// Fills one option row. For a row with a single setting, second is kTideUnset; flags is narrowed
// to 16 bits, so it must fit in an int16.
void TideRow(QZ_OptionRow& r, const char* label, const char* kind, const char* hint, double first,
             double second, int flags) {
  r.label = label, r.kind = kind, r.hint = hint, r.value = first, r.value2 = second;
  r.type = std::int16_t(flags);
}

// Engine strain order (xx, yy, zz, yz, xz, xy) of a tide record.
void TideStrain(const QZ_TideRecord& t, double e[6]) {
  e[0] = t.v[QZ_TideRecord::kEew];
  e[1] = t.v[QZ_TideRecord::kEns];
  e[2] = t.v[QZ_TideRecord::kEzz];
  // From here the order differs from the result tables: yz comes at 3 and xy at 5, while the event
  // table and the series columns run xy, xz, yz. Swapping them would mix up shear components
  // without any error.
  e[3] = t.v[QZ_TideRecord::kEyz];
  e[4] = t.v[QZ_TideRecord::kExz];
  e[5] = t.v[QZ_TideRecord::kExy];
}

std::unique_ptr<QZ_Gmap> MakeTideLayer(const QZ_LayerRequest&, std::string*) {
  return std::make_unique<QZ_GmapTide>();
}
// A namespace-scope object, so its constructor runs during static initialization and hands over
// the kind and its factory without a call from elsewhere in this code.
const QZ_LayerKindRegistration kTideKind(QZ_LayerKinds::kTide, MakeTideLayer);
}  // namespace

// Sets up the option rows. The rest of the class reads them by number (1 site, 3 and 4 time, 5
// span, 7 to 9 Gotic2 switches, 13 to 15 mesh), so inserting or moving a row means changing those
// indices as well as rowCount.
QZ_GmapTide::QZ_GmapTide() : QZ_Gmap("") {
  kind = 1;
  header.shortName = "Earth tides";
  helpDoc = "Lunavex_Tide.pdf";
  baseTime = TodayJulianDay() - 2 + 1.0 / 3.0;
  QZ_OptionRow* r = header.rows;
  TideRow(r[0], "Seperate", "", "Deformation and CFS caused by Earth tides", 0, kTideUnset, 0);
  // The first value is the longitude and the second the latitude, while the tide model's calls
  // take latitude first; the callers swap them.
  TideRow(r[1], "Lo, La (deg)", "####.###", "Set longitude and latitude", 104.033, 30.1901, 3);
  TideRow(r[2], "Altitude, m", "###", "Set altitude", 500, kTideUnset, 1);
  TideRow(r[3], "Time", "JD:", "Set base time in local time", baseTime, kTideUnset, 1);
  // The base time is local, so the zone is taken off before the Moon age is computed: a zone of 8
  // subtracts 8/24, a third of a day. OnOptionChanged repeats the same formula.
  TideRow(r[4], "TZ, Mage", "#", "Set time zone and calculate the Moon age", zone,
          MoonAge(baseTime - zone / 24.0), 0);
  TideRow(r[5], "Prediction", "##", "days and interval in minute for tide prediction", 10, 10, 3);
  // The second values here and in rows 11 and 20 (1, 2 and 22) are the codes that RunOption tests
  // for; the first value is the chosen menu item.
  TideRow(r[6], "Run..",
          "0: Tides strain S [type=1]\n1: Tidal strain S vs Gotic2 [type=1]\n2: Tidal stress S "
          "[type=1]\n3: Tidal stress Gotic2 [type=1]\n4: Tidal stress S vs Gotic2 [type=1]\n5: "
          "Julian day\n",
          "Calculate near surface displacements and horizontal strains by solid tides, other data "
          "are a rough estimation (but not bad)",
          0, 1, 0);
  TideRow(r[7], "3rd Mesh", "QZ_CHECK", "On/Off the 3rd mesh in Gotic2", 1, kTideUnset, 0);
  TideRow(r[8], "4th Mesh", "QZ_CHECK", "On/Off the 4th mesh in Gotic2", 0, kTideUnset, 0);
  TideRow(r[9], "Precise green function", "QZ_CHECK",
          "On/Off switch modes of green function calculation, for dCFS and tidal phase analysis "
          "Off is fine!",
          0, kTideUnset, 0);
  TideRow(r[10], "Wave",
          "0: Select tidal waves\n1: Major 8(M2,S2,K1,O1,N2,P1,K2,Q1)\n2: Short peoriod 16 "
          "waves\n3: Long peorid 5 waves\n4: All 21 waves\n5: Major 4(M2, S2, O1, K1)\n6: M2, "
          "S2\n7: O1, K1\n8: M2\n9: S2\n10: K1\n11: O1\n",
          "Select tidal waves", 1, kTideUnset, 0);
  TideRow(r[11], "Gotic2..",
          "0: Select \n1: Solid tides+Ocean load[type=1]\n2: Solid tides[type=1]\n3: Ocean "
          "load[type=1]\n",
          "Predict solid tides using Gotic2.", 1, 2, 0);
  TideRow(r[12], "Seperate", "", "Create 3D Mesh", 0, kTideUnset, 0);
  TideRow(r[13], "nGX, nGY", "###", "Number of grids along EW and NS", 101, 101, 3);
  TideRow(r[14], "Zd, Zu", "###", "m, Top and bottom elevation", -20000, 0, 3);
  TideRow(r[15], "nGz", "###", "Number of vertical grids", 50, kTideUnset, 3);
  TideRow(r[16], "3D Mesh", "BT:", "Create 3D mesh of tidal strains", 5, 2, 0);
  TideRow(r[17], "Seperate", "", "", 0, kTideUnset, 0);
  TideRow(r[18], "S. CFS", "0: None \n1: Solid tides \n2: Gotic2, solid tides and ocean load \n",
          "As source of tidal phase and CFS calculation", 0, 5, 0);
  TideRow(r[19], "Seperate", "", "SPOTL: plugins from SPOTL ()", 0, kTideUnset, 0);
  TideRow(r[20], "SPOTL..", "0: Convert ocen model frm ASC to bin \n", "Utilities of/for SPOTL", 0,
          22, 0);
  // Rows 0 to 20 are filled above, so the count is the last index plus one.
  header.rowCount = 21;
  header.varCount = 0;
}

QZ_GmapTide::~QZ_GmapTide() = default;

// Copies edited rows into the members that the engine's requests read, so an edit takes effect
// without running a command. It returns 1 when another row has to be shown again and 0 otherwise.
int QZ_GmapTide::OnOptionChanged(int row) {
  QZ_OptionRow* r = header.rows;
  switch (row) {
    case 3:
    case 4:
      baseTime = r[3].value;
      zone = float(r[4].value);
      r[4].value2 = MoonAge(baseTime - zone / 24.0);
      // Row 4 is listed for refresh because its Moon age depends on the time in row 3 as well as
      // on its own zone.
      refreshRows[0] = 4;
      return 1;
    case 10:
    case 11:
      waveSet = int(r[10].value);
      oceanMode = int(r[11].value);
      return 0;
    case 18: SourceSelection = int(r[18].value); return 0;
    default: return 0;
  }
}

std::string QZ_GmapTide::SelectionSummary() {
  std::string s;
  if (SourceSelection == 1) return "Solid tides, ";
  if (SourceSelection != 2) return "Earth tide not selected!";
  switch (oceanMode) {
    case 1: s = "Solid tides and ocean load, "; break;
    case 2: s = "Solid tides, "; break;
    case 3: s = "Ocean load, "; break;
    default: s = "Not selected.";
  }
  // The 3rd and 4th mesh and the wave set are left out for mode 2, solid tides alone.
  if (oceanMode != 2) {
    if (header.rows[7].value != 0) s += "3rd Mesh, ";
    if (header.rows[8].value != 0) s += "4th Mesh, ";
    static const char* const sets[] = {"", "Major(M2,S2,K1,O1,N2,P1,K2,Q1)",
                                       "Short peoriod 16 waves", "Long peorid 5 waves",
                                       "All 21 waves"};
    // The table has five entries, but the Wave row offers choices up to 11. The check keeps 5 to
    // 11 from reading past the end; they add no text.
    if (waveSet >= 1 && waveSet <= 4) s += sets[waveSet];
  }
  return s;
}

// Evaluates one point with the layer's shared model. Source 2 and up goes through OceanTideAt,
// which first checks the library and applies the options; source 1 goes straight to TideWith. A
// return of 0 means no tide, and callers then add nothing.
int QZ_GmapTide::TideAt(const QZ_GeoProj* p, float x, float y, float z, double time,
                        QZ_TideRecord& out) {
  if (SourceSelection >= 2 && p) return OceanTideAt(p, x, y, z, time, out);
  return TideWith(tides, p, x, y, z, time, out);
}

// Needs a non-null projection, which TideAt has checked. Time is a Julian day, and x and y are map
// coordinates that the projection turns into longitude and latitude.
int QZ_GmapTide::OceanTideAt(const QZ_GeoProj* p, float x, float y, float z, double time,
                             QZ_TideRecord& out) {
  double ll[2];
  p->ToLoLaF(x, y, ll);
  // The engine's evaluations never ask: the library comes from the setting
  // or from an earlier command of the layer.
  if (!tides.EnsureTideLibrary(false)) {
    // The counter belongs to the function, not the layer, and is atomic because evaluations may
    // run on several threads. The warning is logged three times at most, however many points are
    // evaluated.
    static std::atomic<int> told{0};
    if (told++ < 3)
      platform::Log(platform::LogLevel::Warning,
                    "earth tides: no ocean-tide library (Settings/OceanTideProgram)");
    return 0;
  }
  // The switches are read again from the rows before the prediction, so edits to rows 7 to 9 need
  // no case in OnOptionChanged.
  tides.thirdMesh = header.rows[7].value != 0, tides.fourthMesh = header.rows[8].value != 0;
  tides.preciseSite = header.rows[9].value != 0;
  QZ_DateTime dt;
  JulianDayToDateTime(time, dt, 0);
  return tides.PredictOceanTide(ll[1], ll[0], z, dt, 0, out, waveSet, oceanMode) ? 1 : 0;
}

// Takes the model as a parameter so that a caller on its own thread can pass a private copy.
// Unlike OceanTideAt it neither checks for the library nor applies the Gotic2 switches.
int QZ_GmapTide::TideWith(QZ_SolidTides& model, const QZ_GeoProj* p, float x, float y, float z,
                          double time, QZ_TideRecord& out) const {
  if (SourceSelection == 0 || !p) return 0;
  double ll[2];
  p->ToLoLaF(x, y, ll);
  QZ_DateTime dt;
  JulianDayToDateTime(time, dt, 0);
  if (SourceSelection == 1) return model.SolidTideAt(ll[1], ll[0], z, dt, 0, out, 1);
  return model.PredictOceanTide(ll[1], ll[0], z, dt, 0, out, waveSet, oceanMode) ? 1 : 0;
}

// ---- the engine's requests: points, event windows, tables and grids ----

int QZ_GmapTide::TideAtPoint(float x, float y, float z, QZ_Vector3D* displacement, double* strain,
                             const QZ_GeoProj* proj, double time, double** table, int count) {
  if (SourceSelection == 0) return 0;
  if (table && count > 0) {
    // An event window: rows 1-9 of `count` samples at time + row 0.
    if (SourceSelection >= 2 && proj) {
      QZ_CoulombEvents r;
      r.x = x, r.y = y, r.z = z;
      r.table = table, r.count = count, r.projection = proj, r.time = time;
      return OceanTideForEvents(r);
    }
    // A model of its own: callers evaluate events on several threads.
    QZ_SolidTides model(tides);
    for (int k = 0; k < count; ++k) {
      QZ_TideRecord t;
      // Row 0 holds offsets in days from time. A sample without a tide is skipped and keeps its
      // former values.
      if (!TideWith(model, proj, x, y, z, time + table[0][k], t)) continue;
      table[1][k] += t.v[QZ_TideRecord::kEast];
      table[2][k] += t.v[QZ_TideRecord::kNorth];
      table[3][k] += t.v[QZ_TideRecord::kUp];
      table[4][k] += t.v[QZ_TideRecord::kEew];
      table[5][k] += t.v[QZ_TideRecord::kEns];
      table[6][k] += t.v[QZ_TideRecord::kEzz];
      // Rows 7 to 9 are xy, xz, yz, so the record is read directly here instead of through
      // TideStrain, which gives the engine's order.
      table[7][k] += t.v[QZ_TideRecord::kExy];
      table[8][k] += t.v[QZ_TideRecord::kExz];
      table[9][k] += t.v[QZ_TideRecord::kEyz];
    }
    return 1;
  }
  if (!displacement || !strain) return 1;
  QZ_TideRecord t;
  if (!TideAt(proj, x, y, z, time, t)) return 1;
  double e[6];
  TideStrain(t, e);
  displacement->x += t.v[QZ_TideRecord::kEast];
  displacement->y += t.v[QZ_TideRecord::kNorth];
  displacement->z += t.v[QZ_TideRecord::kUp];
  for (int k = 0; k < 6; ++k) strain[k] += e[k];
  return 1;
}

// Adds one displacement and strain to each row of a point table. Since the tide is taken at one
// row only, rows that lie far apart still get identical values. If that tide fails, the table
// stays unchanged and the result is still 1.
int QZ_GmapTide::TideOnPoints(double** table, int count, const QZ_GeoProj* proj, double time) {
  if (SourceSelection == 0) return 0;
  if (!table || count <= 0) return 1;
  // One tide at the middle point for the whole table.
  const int mid = count / 2;
  QZ_TideRecord t;
  if (!TideAt(proj, float(table[QZ_ResultColumn::X][mid]), float(table[QZ_ResultColumn::Y][mid]),
              float(table[QZ_ResultColumn::Z][mid]), time, t))
    return 1;
  double e[6];
  TideStrain(t, e);
  for (int i = 0; i < count; ++i) {
    table[QZ_ResultColumn::Ux][i] += t.v[QZ_TideRecord::kEast];
    table[QZ_ResultColumn::Uy][i] += t.v[QZ_TideRecord::kNorth];
    table[QZ_ResultColumn::Uz][i] += t.v[QZ_TideRecord::kUp];
    table[QZ_ResultColumn::Exx][i] += e[0];
    table[QZ_ResultColumn::Eyy][i] += e[1];
    table[QZ_ResultColumn::Ezz][i] += e[2];
    table[QZ_ResultColumn::Eyz][i] += e[3];
    table[QZ_ResultColumn::Exz][i] += e[4];
    table[QZ_ResultColumn::Exy][i] += e[5];
  }
  return 1;
}

// The grid counterpart of TideOnPoints: the tide at the middle node, such as [50][25] for 101 by
// 51, is added to the whole grid. The tide is evaluated in double and narrowed to float when
// added.
int QZ_GmapTide::TideOnGrid(float*** grid, int rows, int cols, const QZ_GeoProj* proj,
                            double time) {
  if (SourceSelection == 0) return 0;
  if (!grid || rows <= 0 || cols <= 0) return 1;
  namespace R = QZ_ResultColumn;
  const int i = rows / 2, j = cols / 2;
  QZ_TideRecord t;
  if (!TideAt(proj, grid[R::X][i][j], grid[R::Y][i][j], grid[R::Z][i][j], time, t)) return 1;
  double e[6];
  TideStrain(t, e);
  for (int a = 0; a < rows; ++a)
    for (int b = 0; b < cols; ++b) {
      grid[R::Ux][a][b] += float(t.v[QZ_TideRecord::kEast]);
      grid[R::Uy][a][b] += float(t.v[QZ_TideRecord::kNorth]);
      grid[R::Uz][a][b] += float(t.v[QZ_TideRecord::kUp]);
      grid[R::Exx][a][b] += float(e[0]);
      grid[R::Eyy][a][b] += float(e[1]);
      grid[R::Ezz][a][b] += float(e[2]);
      grid[R::Eyz][a][b] += float(e[3]);
      grid[R::Exz][a][b] += float(e[4]);
      grid[R::Exy][a][b] += float(e[5]);
    }
  return 1;
}

// The request has two separate targets: a table of points, and the single point with its own
// displacement and strain. Passing a null table to TideAtPoint keeps the point table from being
// read as an event window.
int QZ_GmapTide::ComputeAtPoint(QZ_CoulombPoint& r) {
  if (SourceSelection == 0) return 0;
  if (r.table && r.count > 0) TideOnPoints(r.table, r.count, r.projection, r.time);
  return TideAtPoint(r.x, r.y, r.z, r.displacement, r.strain, r.projection, r.time, nullptr, 0);
}

int QZ_GmapTide::ComputeOnMesh(QZ_CoulombMesh& r) {
  // One receiver of a mesh: the tide at its point.
  return TideAtPoint(r.x, r.y, r.z, r.displacement, r.strain, r.projection, r.time, nullptr, 0);
}

int QZ_GmapTide::ComputeOnSection(QZ_CoulombSection& r) {
  return TideOnGrid(r.table, r.rows, r.cols, r.projection, r.time);
}

// Here the request's table is a time window, with offsets in row 0 and results in rows 1 to 9, so
// the displacement and strain targets are left null.
int QZ_GmapTide::ComputeForEvents(QZ_CoulombEvents& r) {
  return TideAtPoint(r.x, r.y, r.z, nullptr, nullptr, r.projection, r.time, r.table, r.count);
}

// Needs a projection, a table and a count above 0, which TideAtPoint has checked. Results are
// added to rows 1 to 9.
int QZ_GmapTide::OceanTideForEvents(QZ_CoulombEvents& r) {
  // Evenly spaced samples of whole minutes (the tidal-phase window) take one
  // prediction; any other times one prediction a sample.
  const double step = r.count > 1 ? (r.table[0][r.count - 1] - r.table[0][0]) / (r.count - 1) : 0;
  const double minutes = std::round(step * 1440.0);
  bool even = r.count == 1 || (minutes >= 1 && std::fabs(step * 1440.0 - minutes) < 1e-6);
  // The mean alone can hide gaps: samples at 0, 10 and 60 minutes average 30, but the second one
  // is not at 30. Each sample is therefore compared with its ideal time, to within 1e-7 day, about
  // 0.009 s.
  for (int k = 0; even && k < r.count; ++k)
    even = std::fabs(r.table[0][k] - (r.table[0][0] + k * minutes / 1440.0)) < 1e-7;
  double ll[2];
  r.projection->ToLoLaF(r.x, r.y, ll);
  auto run = [&](int from, int samples) {
    std::vector<OceanSample> got;
    if (!OceanSeries(ll[0], ll[1], r.z, r.time + r.table[0][from], samples,
                     samples > 1 ? int(minutes) : 1, got, false))
      return false;
    for (int k = 0; k < samples; ++k) {
      const OceanSample& g = got[std::size_t(k)];
      // OceanSeries delivers millimetres and units of 1e-9, while the engine's table uses metres
      // and plain strain, so both scalings are undone here.
      for (int c = 0; c < 3; ++c) r.table[1 + c][from + k] += g.u[c] / 1000;
      for (int c = 0; c < 6; ++c) r.table[4 + c][from + k] += g.e[c] * 1e-9;
    }
    return true;
  };
  if (even) {
    run(0, r.count);
  } else {
    // Stops at the first failed prediction. Samples already done keep their added tide, and the
    // rest stay without one.
    for (int k = 0; k < r.count; ++k)
      if (!run(k, 1)) break;
  }
  return 1;
}

namespace {
// Strains (1e-9: Eew, Ens, Ezz, Exy, Exz, Eyz) to the six stresses (Sew,
// Sns, Szz, Sxy, Sxz, Syz, Pa) and shear, normal and Coulomb stress on the
// model's receiver.
void TideStresses(QZ_Coulomb& model, double alt, const double e9[6], double s6[6], double res[3]) {
  const double e[6] = {e9[0] * 1e-9, e9[1] * 1e-9, e9[2] * 1e-9,
                       e9[5] * 1e-9, e9[4] * 1e-9, e9[3] * 1e-9};
  double s[6];
  model.StrainToStress(e, s, alt);
  s6[0] = s[0], s6[1] = s[1], s6[2] = s[2], s6[3] = s[5], s6[4] = s[4], s6[5] = s[3];
  double strain[6] = {e[0], e[1], e[2], e[3], e[4], e[5]}, stress[6], result[4] = {0, 0, 0, 0};
  model.CoulombAtPoint(&model.receiver, 0, 0, alt, strain, stress, result);
  res[0] = result[0], res[1] = result[1], res[2] = result[2];
}
}  // namespace

// Predicts n samples, step minutes apart, from the Julian day start. On failure out is left empty
// and the result is false. Pass ask as true only for a user's command, because PrepareOcean may
// then show a message.
bool QZ_GmapTide::OceanSeries(double lon, double lat, double alt, double start, int n, int step,
                              std::vector<OceanSample>& out, bool ask) {
  out.clear();
  // Rejected before n is used as a vector size, where a negative value would turn into a huge one.
  if (n < 1 || step < 1) return false;
  if (!PrepareOcean(ask)) {
    static std::atomic<int> told{0};
    if (told++ < 3)
      platform::Log(platform::LogLevel::Warning,
                    "earth tides: no ocean-tide library (Settings/OceanTideProgram)");
    return false;
  }
  std::vector<std::vector<double>> cols(21, std::vector<double>(std::size_t(n), 0.0));
  std::vector<double*> table;
  // The prediction writes through these raw pointers, so cols must not be resized until the
  // results have been read.
  for (auto& c : cols) table.push_back(c.data());
  // Column 0 is filled beforehand with offsets in days: sample 3 at a step of 10 minutes is
  // 30/1440, about 0.0208.
  for (int i = 0; i < n; ++i) cols[0][std::size_t(i)] = i * step / 1440.0;
  QZ_DateTime dt;
  JulianDayToDateTime(start, dt, 0);
  QZ_TideRecord rec;
  // The samples are taken from the table; rec is passed because the call requires a record, and it
  // is not read afterwards.
  if (!tides.PredictOceanTide(lat, lon, alt, dt, 0, rec, waveSet, oceanMode, table.data(), n, step))
    return false;
  out.resize(std::size_t(n));
  static const int kStrain[6] = {4, 5, 6, 7, 8, 9};
  for (int i = 0; i < n; ++i) {
    OceanSample& g = out[std::size_t(i)];
    const std::size_t k = std::size_t(i);
    // Turns m/s2 into microgal: 1e-6 becomes 100. Displacements go from metres to millimetres and
    // strains to units of 1e-9.
    g.gravity = cols[12][k] * 1e8;
    for (int c = 0; c < 3; ++c) g.u[c] = cols[std::size_t(1 + c)][k] * 1000;
    for (int c = 0; c < 6; ++c) g.e[c] = cols[std::size_t(kStrain[c])][k] * 1e9;
  }
  return true;
}

// An attached Coulomb model takes precedence. Otherwise the layer makes its own on first use and
// keeps it, so the stresses and the receiver text in the header come from the same model.
QZ_Coulomb& QZ_GmapTide::StressModel() {
  if (coulomb) return *coulomb;
  if (!ownModel_) ownModel_ = std::make_unique<QZ_Coulomb>();
  return *ownModel_;
}

namespace {
// Copies a table's columns, descriptors and header lines into a wider one.
bool TideWiden(QZ_MultiVarObj& from, QZ_MultiVarObj* to, int columns) {
  const int n = from.dataRowCount;
  if (!to->Allocate(columns, n)) return false;
  double** src = from.GetColumns();
  double** dst = to->GetColumns();
  QZ_Var1D* sv = from.GetVariables();
  QZ_Var1D* dv = to->GetVariables();
  for (int c = 0; c < from.columnCount && c < columns; ++c) {
    std::copy(src[c], src[c] + n, dst[c]);
    dv[c].Set(n, sv[c].vmin, sv[c].vmax, sv[c].name.c_str(), sv[c].unit.c_str(), sv[c].plotXY);
  }
  to->header = from.header;
  to->headerCount = from.headerCount;
  to->dataRowCount = n;
  to->columnCount = std::min(from.columnCount, columns);
  return true;
}
}  // namespace

// Reads the site, time and span rows for the series commands and refreshes zone. A bad site or
// step shows a message and returns false, in which case step is not set.
bool QZ_GmapTide::SeriesSpan(QZ_DateTime& start, int& days, int& step) {
  QZ_OptionRow* r = header.rows;
  zone = float(r[4].value);
  JulianDayToDateTime(r[3].value, start, 0);
  days = int(r[5].value);
  // Keeps the span between 1 and 400 days: 0 or a negative entry becomes 1, and 500 becomes 400.
  days = days < 2 ? 1 : std::min(days, 400);
  const double typed = r[5].value2 > kTideUnset / 2 ? r[5].value2 : 10.0;
  const std::string bad =
      QZ_SolidTides::SiteSpanError(r[1].value2, r[1].value, days, typed >= 1 ? 1 : 0);
  // A step such as 2.5 fails the floor test. The upper limit of 1e6 also makes the conversion to
  // int below safe from overflow.
  if (!bad.empty() || typed != std::floor(typed) || typed > 1e6) {
    platform::MessageBox::Show(
        !bad.empty() ? bad
                     : platform::StrFormat("The step of %g minutes is not a whole number of "
                                           "minutes (1 to 1000000).",
                                           typed),
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  step = int(typed);
  return true;
}

// Expects strains in units of 1e-9 in columns 4 to 9 (Eew, Ens, Ezz, Exy, Exz, Eyz) and room for
// 23 columns, so the table must first have gone through TideWiden with 23. The values of columns
// 12 and 13 must be in place already; here they only get their names.
void QZ_GmapTide::AddStresses(QZ_MultiVarObj* table) {
  // Strain to stress by Hooke's law of the model's earth, then resolved on
  // its receiver: columns 14 to 22.
  QZ_Coulomb& model = StressModel();
  const double alt = header.rows[2].value;
  const int n = table->dataRowCount;
  double** c = table->GetColumns();
  for (int i = 0; i < n; ++i) {
    const double e9[6] = {c[4][i], c[5][i], c[6][i], c[7][i], c[8][i], c[9][i]};
    double s6[6], res[3];
    TideStresses(model, alt, e9, s6, res);
    for (int k = 0; k < 6; ++k) c[14 + k][i] = s6[k];
    c[20][i] = res[0], c[21][i] = res[1], c[22][i] = res[2];
  }
  QZ_Var1D* v = table->GetVariables();
  v[12].Set(n, -50, 50, "Ea", "1e-9", 0);
  v[13].Set(n, -50, 50, "Ev", "1e-9", 0);
  const char* sn[] = {"s.Sew", "s.Sns",   "s.Szz",  "s.Sxy", "s.Sxz",
                      "s.Syz", "s.Shear", "s.Norm", "s.CFS"};
  for (int k = 14; k < 23; ++k) v[k].Set(n, -2500, 2500, sn[k - 14], "Pa", k >= 20 ? 2 : 0);
  // Raised last, once columns 14 to 22 are filled and named.
  table->columnCount = 23;
}

void QZ_GmapTide::StressNotes(QZ_MultiVarObj* table, const QZ_DateTime& start) {
  table->header[3] = StressModel().ReceiverFaultText(1);
  table->headerCount = 5;
  table->header[4] = FormatDateTime(start, 0);
}

// Makes the table for one tide source, with or without stresses, and returns 1 when it is filled.
// The span is checked before the ocean library, so a wrong entry is reported before a folder is
// asked for.
int QZ_GmapTide::SolidSeries(QZ_MultiVarObj* table, bool stresses, bool ocean) {
  if (!table) return 0;
  QZ_OptionRow* r = header.rows;
  QZ_DateTime start;
  int days = 0, step = 0;
  if (!SeriesSpan(start, days, step)) return 0;
  const double lon = r[1].value, lat = r[1].value2, alt = r[2].value;
  if (ocean) {
    if (!PrepareOcean(true)) return 0;
    // Into a table of its own first: a failed prediction leaves the shown
    // table as it was.
    QZ_MultiVarObj program;
    if (!tides.OceanTideSeries(lat, lon, alt, start, zone, days, step, &program, waveSet,
                               oceanMode) ||
        !TideWiden(program, table, stresses ? 23 : program.columnCount))
      return 0;
    table->columnCount = program.columnCount;
    if (!stresses) return 1;
    // The ocean table's areal and cubic strains take the places the stress
    // table names "Ea" and "Ev".
    double** c = table->GetColumns();
    // Must come before AddStresses, which names columns 12 and 13 without computing them.
    for (int i = 0; i < table->dataRowCount; ++i) c[12][i] = c[10][i], c[13][i] = c[11][i];
    AddStresses(table);
    StressNotes(table, start);
    return 1;
  }
  if (!stresses) {
    tides.SolidTideSeries(lat, lon, alt, start, zone, days, step, table);
    // The series call reports no status here, so the row count tells whether it produced anything.
    return table->dataRowCount > 0 ? 1 : 0;
  }
  QZ_MultiVarObj solid;
  tides.SolidTideSeries(lat, lon, alt, start, zone, days, step, &solid);
  solid.columnCount = 14;  // the rate and gravity give way to the stresses
  if (solid.dataRowCount < 1 || !TideWiden(solid, table, 23)) return 0;
  AddStresses(table);
  StressNotes(table, start);
  return 1;
}

// Puts the two predictions side by side in pairs of columns, "g." first and "s." second. The
// result is built in a table of its own, so a failed comparison does not touch the shown one.
int QZ_GmapTide::CompareSeries(QZ_MultiVarObj* table, bool stresses) {
  if (!table) return 0;
  QZ_OptionRow* r = header.rows;
  QZ_DateTime start;
  int days = 0, step = 0;
  if (!SeriesSpan(start, days, step)) return 0;
  if (!PrepareOcean(true)) return 0;
  const double lon = r[1].value, lat = r[1].value2, alt = r[2].value;
  QZ_MultiVarObj both;
  if (!tides.CompareSolidOcean(lat, lon, alt, start, zone, days, step, &both, waveSet, oceanMode))
    return 0;
  if (!stresses) {
    if (!TideWiden(both, table, both.columnCount)) return 0;
    table->columnCount = both.columnCount;
    return 1;
  }
  // Keeps columns 0 to 18, which end with the six strain pairs in 7 to 18. Three more pairs for
  // shear, normal and Coulomb stress make 25.
  both.columnCount = 19;
  if (!TideWiden(both, table, 25)) return 0;
  // Each side's strains become its stresses in the same columns; shear,
  // normal and Coulomb stress of both sides follow.
  QZ_Coulomb& model = StressModel();
  const int n = table->dataRowCount;
  double** c = table->GetColumns();
  for (int i = 0; i < n; ++i) {
    double ge[6], se[6], gs[6], ss[6], gr[3], sr[3];
    // Both sides are read into local arrays first, because the stresses overwrite these same
    // columns. For k = 2, Ezz, the pair is columns 11 and 12.
    for (int k = 0; k < 6; ++k) ge[k] = c[7 + 2 * k][i], se[k] = c[8 + 2 * k][i];
    TideStresses(model, alt, ge, gs, gr);
    TideStresses(model, alt, se, ss, sr);
    for (int k = 0; k < 6; ++k) c[7 + 2 * k][i] = gs[k], c[8 + 2 * k][i] = ss[k];
    // The resolved stresses use the same pairing: shear in 19 and 20, normal in 21 and 22, Coulomb
    // in 23 and 24.
    for (int k = 0; k < 3; ++k) c[19 + 2 * k][i] = gr[k], c[20 + 2 * k][i] = sr[k];
  }
  QZ_Var1D* v = table->GetVariables();
  const char* sn[] = {"g.Sew",   "s.Sew",   "g.Sns",  "s.Sns",  "g.Szz", "s.Szz",
                      "g.Sxy",   "s.Sxy",   "g.Sxz",  "s.Sxz",  "g.Syz", "s.Syz",
                      "g.Shear", "s.Shear", "g.Norm", "s.Norm", "g.CFS", "s.CFS"};
  for (int k = 0; k < 18; ++k) {
    const int col = 7 + k;
    const double range = col == 15 || col == 16 ? 100 : 50;
    v[col].Set(n, -range, range, sn[k], "Pa", col >= 23 ? 2 : 0);
  }
  table->columnCount = 25;
  StressNotes(table, start);
  return 1;
}

// Must succeed before an ocean prediction: it makes sure the library is there and copies the mesh
// and green function switches into the shared model. With ask false this method shows no message,
// and its caller handles the failure.
bool QZ_GmapTide::PrepareOcean(bool ask) {
  if (!tides.EnsureTideLibrary(ask)) {
    // A library that does not load has said why; with none set and no
    // folder chosen the user is told what is missing.
    if (ask && platform::Profile::GetString("Settings", "OceanTideProgram", "").empty())
      platform::MessageBox::Show(
          "No ocean-tide program: choose its folder, or name it in the settings "
          "(OceanTideProgram).",
          platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  const QZ_OptionRow* r = header.rows;
  tides.thirdMesh = r[7].value != 0, tides.fourthMesh = r[8].value != 0;
  tides.preciseSite = r[9].value != 0;
  return true;
}

// Runs the command behind an option row. It returns -1 when the table has been filled and 0 when
// there is nothing new to show, which covers failures, the Julian day message and the converter.
int QZ_GmapTide::RunOption(QZ_GeoProj*, int code, QZ_MultiVarObj* table) {
  QZ_OptionRow* r = header.rows;
  if (code == 1) {
    const int item = int(r[6].value);
    if (item == 0) return SolidSeries(table, false, false) ? -1 : 0;
    if (item == 2) return SolidSeries(table, true, false) ? -1 : 0;
    if (item == 1) return CompareSeries(table, false) ? -1 : 0;
    if (item == 3) return SolidSeries(table, true, true) ? -1 : 0;
    if (item == 4) return CompareSeries(table, true) ? -1 : 0;
    if (item >= 5) {
      QZ_DateTime d;
      JulianDayToDateTime(r[3].value, d, 0);
      platform::MessageBox::Show(
          platform::StrFormat("%s, Julian day=%.6f", FormatDateTime(d, 0).c_str(),
                              JulianDayOfDateTime(d, 0)),
          platform::MB_OK);
      return 0;
    }
  }
  if (code == 2) {
    // Taken from the row again so that the command uses the item just chosen. Item 0, "Select", is
    // not a prediction and ends here.
    oceanMode = int(r[11].value);
    if (oceanMode < 1 || oceanMode > 3) return 0;
    return SolidSeries(table, false, true) ? -1 : 0;
  }
  if (code == 22) {
    const std::string folder = platform::FileDialog::AskFolder(
        "Folder:tidmod contains ascii sunfolder of ASCII files of the ocen models of SPOTL");
    if (folder.empty()) return 0;
    // Only a converter that cannot be started gives a negative result. Files that it fails on are
    // reported in the log alone.
    if (ConvertOceanModels(folder) < 0)
      platform::MessageBox::Show("Cannot start " + ConverterProgram(),
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  return 0;
}

// The setting may hold a full path; the default is a bare name, which the system looks up on its
// search path.
std::string QZ_GmapTide::ConverterProgram() {
  return platform::Profile::GetString("Settings", "SpotlModcon", "modcon");
}

// Converts the .asc files in the folder's "ascii" subfolder one after another and returns how many
// succeeded. One failed file does not stop the rest, but a converter that does not start ends the
// run with -1, even if earlier files were converted.
int QZ_GmapTide::ConvertOceanModels(const std::string& folder) {
  QDir dir(QString::fromStdString(folder));
  const QStringList files =
      QDir(dir.filePath("ascii")).entryList({"*.asc"}, QDir::Files, QDir::Name);
  const QString program = QString::fromStdString(ConverterProgram());
  int converted = 0;
  for (const QString& name : files) {
    if (name.startsWith('.')) continue;
    const QString in = "ascii/" + name;
    // Replaces the three-letter ending: "ascii/m2.asc" becomes "ascii/m2.bin". Both paths are
    // relative, so they depend on the working directory set below.
    const QString out = in.left(in.size() - 3) + "bin";
    QProcess p;
    p.setWorkingDirectory(dir.absolutePath());
    p.setProgram(program);
    p.setArguments({"f", in, out});  // an argument list, never a shell line
    p.start();
    if (!p.waitForStarted(10000)) {
      platform::Log(platform::LogLevel::Warning, "Cannot start %s", program.toUtf8().constData());
      return -1;
    }
    // Waits without a time limit and blocks the caller meanwhile. The wait is needed because p is
    // destroyed at the end of each pass, and destroying a running QProcess kills it.
    p.waitForFinished(-1);
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
      ++converted;
    else
      platform::Log(platform::LogLevel::Warning, "%s failed on %s", program.toUtf8().constData(),
                    in.toUtf8().constData());
  }
  return converted;
}

// Ownership of the mesh passes to the caller. The result is null for another k, without a
// projection, or when the grid cannot be created.
QZ_Gmap* QZ_GmapTide::CreateLayer(QZ_GeoProj* p, int k) {
  if (k != 5 || !p) return nullptr;
  return BuildTideMesh(p).release();
}

// Samples the solid tide over the projection's region into a mesh of 11 variables. It calls the
// solid model directly, so the source chosen in row 18 has no influence.
std::unique_ptr<QZ_GmapMesh> QZ_GmapTide::BuildTideMesh(QZ_GeoProj* p) {
  QZ_OptionRow* r = header.rows;
  const float zd = float(r[14].value), zu = float(r[14].value2);
  // The limits hold the total to 2000 x 2000 x 500 = 2e9 cells, which still fits a 32-bit int, and
  // the lower limit of 1 prevents an empty grid.
  const int nx = std::clamp(int(r[13].value), 1, 2000), ny = std::clamp(int(r[13].value2), 1, 2000);
  const int nz = std::clamp(int(r[15].value), 1, 500);
  const float* g = p->GetRegionF();
  const float west = g[QZ_GeoProj::kWest], east = g[QZ_GeoProj::kEast];
  const float south = g[QZ_GeoProj::kSouth], north = g[QZ_GeoProj::kNorth];
  // Samples lie on both edges of the region, so n samples span n - 1 steps: 101 over 10 degrees
  // are 0.1 apart. A count of 1 is handled apart to avoid dividing by zero.
  const float dx = nx > 1 ? (east - west) / (nx - 1) : (east - west);
  const float dy = ny > 1 ? (north - south) / (ny - 1) : (north - south);
  const float dz = nz > 1 ? (zu - zd) / (nz - 1) : (zu - zd);
  auto mesh = std::make_unique<QZ_GmapMesh>("Beta");
  // The bounds are moved out by half a step so that samples fall at cell centres: 100 to 110
  // degrees with a step of 0.1 becomes 99.95 to 110.05. A single vertical layer keeps zd and zu as
  // they are.
  if (!mesh->CreateGrid(west - dx / 2, east + dx / 2, nx, south - dy / 2, north + dy / 2, ny,
                        nz > 1 ? zd - dz / 2 : zd, nz > 1 ? zu + dz / 2 : zu, nz, 11))
    return nullptr;
  // The order must match fields[] below, since both are indexed by the same v; Eyy at 7, for
  // example, pairs with kEns.
  static const char* const names[] = {"Gv",  "Uew", "Uns", "Uud", "Exx", "Exy",
                                      "Exz", "Eyy", "Eyz", "Ezz", "Evol"};
  for (int v = 0; v < 11; ++v)
    mesh->SetVariableInfo(v, names[v],
                          v == 0   ? "uGal"
                          : v <= 3 ? "mm"
                                   : "1e-9",
                          v <= 3 ? -200 : -50, v <= 3 ? 200 : 50);
  QZ_DateTime dt;
  // The base time is local, so the zone is subtracted here, while the title below gets the local
  // time together with the zone.
  JulianDayToDateTime(baseTime - zone / 24.0, dt, 0);
  static const int fields[] = {
      QZ_TideRecord::kGravity, QZ_TideRecord::kEast, QZ_TideRecord::kNorth,     QZ_TideRecord::kUp,
      QZ_TideRecord::kEew,     QZ_TideRecord::kExy,  QZ_TideRecord::kExz,       QZ_TideRecord::kEns,
      QZ_TideRecord::kEyz,     QZ_TideRecord::kEzz,  QZ_TideRecord::kVolumetric};
  for (int k = 0; k < nz; ++k) {
    // A single layer is sampled halfway up: -20000 and 0 give -10000.
    const double z = nz < 2 ? (zd + zu) / 2 : zd + k * dz;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        QZ_TideRecord t;
        tides.SolidTideAt(south + j * dy, west + i * dx, z, dt, 0, t, 1);
        const int c = mesh->CellIndex(i, j, k);
        for (int v = 0; v < 11; ++v) {
          double val = t.v[fields[v]];
          // The scaling follows the units set above: microgal for v = 0, millimetres for 1 to 3
          // and units of 1e-9 for the strains. A displacement of 0.12 m is stored as 120.
          if (v == 0) val *= 1e8;
          if (v >= 1 && v <= 3) val *= 1000;
          if (v >= 4) val *= 1e9;
          mesh->Var(v)[c] = float(val);
        }
        mesh->reliability[std::size_t(c)] = 0.1f;
      }
  }
  mesh->InitOptions();
  mesh->SetTitle("Tide at " + FormatJulianDay(baseTime, zone));
  return mesh;
}
