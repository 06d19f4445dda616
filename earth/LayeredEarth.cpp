// The layered model itself: built-in velocity models, the velocity-model text
// file, the layer lookup and the two model plots.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/DataVar.h"
#include "core/Interpolation.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "earth/LayeredEarth.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"

namespace {

// The position in this list is the component index k, shared with greenTables: 0 to 9 for ss, 10
// to 19 for ds, 20 to 26 for cl, 27 to 33 for op. The cl and op runs have no ut, ert or etz entry,
// so the same quantity sits at a different offset there: duz/dr is 9, 19, 26 and 33.
const char* const kNames[QZ_Earth_LayEHS::kComponentCount] = {
    "ss_uz",  "ss_ur",  "ss_ut",     "ss_ezz", "ss_err", "ss_ett",    "ss_ezr",
    "ss_ert", "ss_etz", "ss_duz/dr", "ds_uz",  "ds_ur",  "ds_ut",     "ds_ezz",
    "ds_err", "ds_ett", "ds_ezr",    "ds_ert", "ds_etz", "ds_duz/dr", "cl_uz",
    "cl_ur",  "cl_ezz", "cl_err",    "cl_ett", "cl_ezr", "cl_duz/dr", "op_uz",
    "op_ur",  "op_ezz", "op_err",    "op_ett", "op_ezr", "op_duz/dr"};

// Selects the uz, ur and ut entries by their position in kNames, so a change in that order must be
// repeated here. The constructor gives these the unit m and leaves the other components without a
// unit.
bool IsDisplacement(int k) {
  return k == 0 || k == 1 || k == 2 || k == 10 || k == 11 || k == 12 || k == 20 || k == 21 ||
         k == 27 || k == 28;
}

// The file name after the last separator, less its last four characters.
std::string ModelNameFromPath(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
  // "dir/crust.mod" gives "crust". A base name of four characters or fewer gives an empty name,
  // and the size test also keeps the unsigned subtraction from wrapping round.
  return base.size() > 4 ? base.substr(0, base.size() - 4) : std::string();
}

// Built-in models, one row per record: top, Vp, Vs, density, Qp, Qs, Eta_k, Eta_m
// (single-value models) or top, Vp top, Vp bottom, Vs top, Vs bottom, density
// top, density bottom (gradient model).
const double kFourLayer[] = {
    0,  5.68, 3.28, 2.68, 800,  500, 0, 0,    13, 6.41, 3.65, 2.68, 900,  550, 0, 0,
    20, 6.25, 3.40, 2.75, 1000, 600, 0, 1e19, 40, 7.08, 4.06, 2.90, 1600, 800, 0, 5e19,
    60, 7.90, 4.56, 3.27, 1600, 800, 0, 5e19, 80, 8.30, 4.64, 3.27, 1600, 800, 0, 1e18};

// top, Vp, density, Qp, Qs (Vs = Vp / 1.73)
const double kScMean[] = {0,  5.80, 2.36, 800,  500, 3,  5.82, 2.46, 850,  600,
                          7,  5.88, 2.56, 900,  700, 16, 5.95, 2.66, 950,  800,
                          18, 6.35, 2.76, 1000, 900, 20, 6.43, 2.86, 1000, 900,
                          30, 6.60, 3.26, 1000, 900, 40, 7.14, 3.56, 1000, 900};
// Seven rows of five numbers, so SetModelDxMean passes 6, the index of the last row, not the
// number of rows.
const double kDxMean[] = {0,    4.88, 2.36, 800,  500,  3,    5.56, 2.66, 850,  600,  6,    6.25,
                          2.76, 900,  700,  16,   6.56, 2.86, 950,  800,  20,   6.05, 2.96, 1000,
                          900,  25,   6.92, 3.06, 1000, 900,  40,   7.78, 3.26, 1000, 900};
// Pairs of Vp and Vs without a depth: SetModelCtSc places pair i at 2 * i km, so inserting a pair
// shifts the ones below it.
const double kCtScV[26][2] = {{5.22, 3.02}, {5.41, 3.13}, {5.55, 3.21}, {5.68, 3.29}, {5.71, 3.30},
                              {5.88, 3.40}, {5.90, 3.41}, {5.98, 3.46}, {6.15, 3.55}, {6.27, 3.62},
                              {6.30, 3.64}, {6.29, 3.63}, {6.30, 3.64}, {6.28, 3.63}, {6.30, 3.64},
                              {6.33, 3.66}, {6.35, 3.67}, {6.53, 3.77}, {6.78, 3.92}, {7.05, 4.07},
                              {7.22, 4.18}, {7.28, 4.21}, {7.30, 4.22}, {7.36, 4.26}, {7.46, 4.31},
                              {7.68, 4.44}};
const double kIasp91[] = {
    0,      5.8,    5.8,    3.36,    3.36,    2.72,   2.72,   20,     6.5,     6.5,    3.75,
    3.75,   2.92,   2.92,   35,      8.04,    8.045,  4.47,   4.485,  3.3198,  3.3455, 77,
    8.045,  8.05,   4.485,  4.5,     3.3455,  3.3713, 120,    8.05,   8.175,   4.5,    4.509,
    3.3713, 3.3985, 165,    8.175,   8.3,     4.509,  4.518,  3.3985, 3.4258,  210,    8.3,
    8.4825, 4.522,  4.609,  3.4258,  3.4561,  260,    8.4825, 8.665,  4.609,   4.696,  3.4561,
    3.4864, 310,    8.665,  8.8475,  4.696,   4.783,  3.4864, 3.5167, 360,     8.8475, 9.03,
    4.783,  4.87,   3.5167, 3.547,   410,     9.36,   9.528,  5.07,   5.176,   3.7557, 3.8175,
    460,    9.528,  9.696,  5.176,   5.282,   3.8175, 3.8793, 510,    9.696,   9.864,  5.282,
    5.388,  3.8793, 3.941,  560,     9.864,   10.032, 5.388,  5.494,  3.941,   4.0028, 610,
    10.032, 10.2,   5.494,  5.6,     4.0028,  4.0646, 660,    10.2,   10.9229, 5.6,    6.0797,
    4.0646, 4.401,  710,    10.9229, 11.0558, 6.0797, 6.2095, 4.401,  4.4305,  760,    11.0558,
    11.144, 6.2095, 6.2474, 4.4305,  4.4596,  809.5,  11.144, 11.23,  6.2474,  6.2841, 4.4596,
    4.4885, 859,    11.23,  11.314,  6.2841,  6.3199, 4.4885, 4.5173, 908.5,   11.314, 11.396,
    6.3199, 6.3546, 4.5173, 4.5459,  958,     11.396, 11.396, 6.3546, 6.3546,  4.5459, 4.5459};

// Makes a layer uniform by spreading its single value to both ends. The plots read the end values,
// not the layer value, so a loader that fills just kLayer has to call this for each property.
void CopyLayerValueToEnds(double* triple) {
  triple[QZ_EarthLayer::kTop] = triple[QZ_EarthLayer::kLayer];
  triple[QZ_EarthLayer::kBottom] = triple[QZ_EarthLayer::kLayer];
}

}  // namespace

QZ_Earth_LayEHS::QZ_Earth_LayEHS(double lambda_, double mu_) : QZ_Earth_EHS(lambda_, mu_, 3000.0) {
  for (int k = 0; k < kComponentCount; ++k) {
    componentName[k] = kNames[k];
    componentUnit[k] = IsDisplacement(k) ? "m" : "";
  }
  name = "LEHS";
}

// Virtual dispatch stops at this class while its destructor runs, and the qualified call spells
// that out.
QZ_Earth_LayEHS::~QZ_Earth_LayEHS() { QZ_Earth_LayEHS::ClearLayers(); }

// Drops the table data and asks the vectors to give their memory back, since clear() alone keeps
// the capacity. The zero sourceDepthCount makes HasTables() false, and the empty obsDepthMedia
// sends GetLayerAtDepth to the base class.
void QZ_Earth_LayEHS::ResetTables() {
  for (auto& t : greenTables) {
    t.clear();
    t.shrink_to_fit();
  }
  obsDepthMedia.clear();
  obsDepthMedia.shrink_to_fit();
  distances.clear();
  distances.shrink_to_fit();
  sourceDepthCount = 0;
}

// The loaders call this before they store a name, because it puts the name back to "LEHS". It also
// discards the Green tables, which belong to the model being replaced.
void QZ_Earth_LayEHS::ClearLayers() {
  QZ_Earth_EHS::ClearLayers();
  name = "LEHS";
  ResetTables();
}

std::string QZ_Earth_LayEHS::Describe(int /*option*/) {
  return platform::StrFormat("LEHS: %s\n", greenFilePath.c_str());
}

// Truncates to the sample at or above z and clamps to the table. With minimum 0, step 5 and 4
// samples, z = 12 gives 2.4 and so index 2, while z = 100 gives the last index, 3.
int QZ_Earth_LayEHS::ObsDepthIndex(double z) const {
  if (obsDepthCount < 1 || obsDepthStep == 0.0) return 0;
  const double f = (z - obsDepthMin) / obsDepthStep;
  // Written as a negation so that a NaN position also ends at index 0. The upper bound is compared
  // in double before the cast, because a huge value would not fit an int.
  if (!(f > 0.0)) return 0;
  const double top = obsDepthCount - 1;
  return f >= top ? obsDepthCount - 1 : static_cast<int>(f);
}

// Follows the rule of ObsDepthIndex on the source-depth axis; keep the two alike, since a table
// run is addressed by both indices.
int QZ_Earth_LayEHS::SourceDepthIndex(double z) const {
  if (sourceDepthCount < 1 || sourceDepthStep == 0.0) return 0;
  const double f = (z - sourceDepthMin) / sourceDepthStep;
  if (!(f > 0.0)) return 0;
  const double top = sourceDepthCount - 1;
  return f >= top ? sourceDepthCount - 1 : static_cast<int>(f);
}

// With two samples, a positive time selects the second one whatever timeSpan is. Otherwise the
// span is divided into timeCount parts: 10 samples over a span of 5 put t = 1.2 at 2.4, index 2,
// and t = 5 at the last index, 9.
int QZ_Earth_LayEHS::TimeIndex(double t) const {
  if (timeCount < 2 || t <= 0.0) return 0;
  if (timeCount == 2) return 1;
  const double f = timeCount * t / timeSpan;
  if (!(f > 0.0)) return 0;
  return f >= timeCount - 1 ? timeCount - 1 : static_cast<int>(f);
}

// Returns the first tabulated distance strictly greater than r, which relies on ascending order.
// For distances 1, 2, 4 a distance of 2 gives index 2, and so does anything from 4 upwards, as the
// last index is the fallback.
int QZ_Earth_LayEHS::DistanceIndex(double r) const {
  for (int i = 0; i < distanceCount; ++i)
    if (distances[i] > r) return i;
  return distanceCount > 0 ? distanceCount - 1 : 0;
}

int QZ_Earth_LayEHS::GetLayerAtDepth(double z, QZ_EarthLayer& out) {
  if (obsDepthMedia.empty())
    return QZ_Earth_EHS::GetLayerAtDepth(z, out);  // no tables: the model constants
  out = obsDepthMedia[ObsDepthIndex(z)];
  return 0;
}

// ---- built-in models ------------------------------------------------------------

void QZ_Earth_LayEHS::LoadBuiltIn(const char* modelName, int n, const double* rows, int columns,
                                  bool gradient) {
  // Clearing comes first because it resets the name. Here n is the index of the last row, so n + 1
  // rows are read and rows must hold (n + 1) * columns numbers.
  ClearLayers();
  SetLayerCount(n);
  name = modelName;
  for (int i = 0; i <= n; ++i) {
    QZ_EarthLayer& l = layers[i];
    const double* r = rows + static_cast<size_t>(i) * columns;
    l.topDepth = r[0];
    if (gradient) {
      l.vp[0] = r[1], l.vp[1] = r[2];
      l.vs[0] = r[3], l.vs[1] = r[4];
      l.density[0] = r[5], l.density[1] = r[6];
    } else if (columns == 8) {  // top, Vp, Vs, density, Qp, Qs, Eta_k, Eta_m
      l.vp[2] = r[1], l.vs[2] = r[2], l.density[2] = r[3], l.qp[2] = r[4], l.qs[2] = r[5];
      l.Eta_k = r[6], l.Eta_m = r[7];
    } else {  // top, Vp, density, Qp, Qs
      // This table form has no Vs, so it is derived: Vp 5.80 gives 5.80 / 1.73, about 3.35.
      l.vp[2] = r[1], l.vs[2] = r[1] / 1.73, l.density[2] = r[2], l.qp[2] = r[3], l.qs[2] = r[4];
    }
  }
  // A second pass is needed because a thickness depends on the top of the layer below: tops 0, 13
  // and 20 give 13 and 7. The last row is the half-space and gets thickness 0.
  for (int i = 0; i <= n; ++i) {
    QZ_EarthLayer& l = layers[i];
    l.thickness = i < n ? layers[i + 1].topDepth - l.topDepth : 0.0;
    if (gradient) {
      // A gradient row supplies just the end values, so the layer value is their mean: 8.04 and
      // 8.045 give 8.0425. The rows carry no Q, hence the constants below.
      l.vp[2] = (l.vp[0] + l.vp[1]) * 0.5;
      l.vs[2] = (l.vs[0] + l.vs[1]) * 0.5;
      l.density[2] = (l.density[0] + l.density[1]) * 0.5;
      l.qp[0] = l.qp[1] = l.qp[2] = 1000.0;
      l.qs[0] = l.qs[1] = l.qs[2] = 800.0;
    } else {
      CopyLayerValueToEnds(l.vp);
      CopyLayerValueToEnds(l.vs);
      CopyLayerValueToEnds(l.density);
      CopyLayerValueToEnds(l.qp);
      CopyLayerValueToEnds(l.qs);
    }
    l.Alfa = 1.0;
  }
}

void QZ_Earth_LayEHS::SetModelFourLayer() {
  // The table has six rows, so the last index is 5.
  LoadBuiltIn("4LAYERS: A typical 4-Layer model", 5, kFourLayer, 8, false);
}
void QZ_Earth_LayEHS::SetModelScMean() {
  LoadBuiltIn("SCMEAN: Sichuan Average", 7, kScMean, 5, false);
}
void QZ_Earth_LayEHS::SetModelDxMean() {
  LoadBuiltIn("DXMEAN: Dianxi Average", 6, kDxMean, 5, false);
}
void QZ_Earth_LayEHS::SetModelIasp91() {
  LoadBuiltIn("IASPE91: IASPEI91 earth model", 21, kIasp91, 7, true);
}

// Builds the eight-column rows on the stack from the velocity pairs and linear trends with depth.
// Density runs from 2.6 in row 0 to 3.225 in row 25, the Qp column from 850 to 1100 and the Qs
// column from 600 to 850. LoadBuiltIn copies the numbers out, so the local array may go
// afterwards.
void QZ_Earth_LayEHS::SetModelCtSc() {
  double rows[26 * 8];
  for (int i = 0; i < 26; ++i) {
    double* r = rows + i * 8;
    r[0] = 2.0 * i;
    r[1] = kCtScV[i][0];
    r[2] = kCtScV[i][1];
    r[3] = 2.6 + 0.025 * i;
    r[4] = 850 + 10 * i;
    r[5] = 600 + 10 * i;
    r[6] = r[7] = 0.0;
  }
  LoadBuiltIn("ctSC: Central Sichuan Basin", 25, rows, 8, false);
}

// ---- velocity-model text file -------------------------------------------------------

int QZ_Earth_LayEHS::ReadModelFile(const std::string& path) {
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path, QZ_TextReader::kReadText);
  if (!f) return 0;

  // The header is read into locals: a file that is not a model leaves the
  // model as it was.
  char line[256];
  bool found = false;
  float love = vLove, rayleigh = vRayleigh, elevation = 0.0f;
  while (f->ReadString(line, 256)) {
    // The key is cut short so that "Layers=" and "layers=" both match; "ormat=" below does the
    // same for "Format=". This line ends the header, so velocities and elevation must stand on
    // earlier lines to be picked up.
    if (std::strstr(line, "yers=")) {
      found = true;
      break;
    }
    love = GetKeyFloat(line, "V_Love=", love);
    rayleigh = GetKeyFloat(line, "V_Rayl=", rayleigh);
    elevation = GetKeyFloat(line, "face_elevation=", elevation);
  }
  if (!found) {
    platform::Log(platform::LogLevel::Warning, "%s has no \"number of layers=\" line",
                  path.c_str());
    return 0;
  }
  // Layer count and format are taken from the same line, the one the loop stopped at. Without a
  // format key, the first column is read as top depth.
  const int format = GetKeyInt(line, "ormat=", 1);
  const int rows = GetKeyInt(line, "yers=", 2);
  // Rows count the half-space; a count that cannot be a model is refused
  // rather than allocated.
  if (rows < 1 || rows > 100000) {
    platform::Log(platform::LogLevel::Warning, "%s announces %d layers (1 to 100000 are read)",
                  path.c_str(), rows);
    return 0;
  }
  // From here on the old model is gone, so the checks that can refuse the file must stay above.
  // The header values and the name are stored after the clearing.
  ClearLayers();
  vLove = love;
  vRayleigh = rayleigh;
  surfaceElevation = elevation;
  SetLayerCount(rows - 1);
  name = ModelNameFromPath(path);

  int i = 0;
  for (; i <= layerCount; ++i) {
    char row[128];
    if (!::ReadDataLine(row, f, 128)) break;
    double v[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    int n = platform::ScanC(row, "%lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3],
                            &v[4], &v[5], &v[6], &v[7], &v[8]);
    // A row with nothing to convert can give a negative result (EOF); as 0 it passes through all
    // the defaults below.
    if (n < 0) n = 0;
    QZ_EarthLayer& l = layers[i];
    if (format == 1) {
      l.topDepth = v[0];
      // With top depths, a layer's thickness is known when the next row arrives: tops 0, 13, 20
      // give 13 and 7. The other format runs the opposite way, summing thicknesses 13 and 7 into
      // tops 0, 13, 20.
      if (i > 0) layers[i - 1].thickness = l.topDepth - layers[i - 1].topDepth;
    } else {
      l.thickness = v[0];
      l.topDepth = i == 0 ? 0.0 : layers[i - 1].topDepth + layers[i - 1].thickness;
    }
    l.vp[2] = v[1], l.vs[2] = v[2], l.density[2] = v[3], l.qp[2] = v[4], l.qs[2] = v[5];
    l.Eta_k = v[6], l.Eta_m = v[7], l.Alfa = v[8];
    // Short rows are completed from the right, and the tests cascade. The last three columns count
    // only when all nine numbers are present, and Qp and Qs only as a pair. A row "10 5.19" ends
    // with Vs 3.0, density 2.75, Qp 1000 and Qs 800.
    if (n < 9) {
      l.Eta_m = 0.0;
      l.Eta_k = 0.0;
      l.Alfa = 1.0;
    }
    if (n < 6) {
      l.qp[2] = 1000.0;
      l.qs[2] = 800.0;
    }
    if (n < 4) l.density[2] = 2.75;
    if (n < 3) l.vs[2] = l.vp[2] / 1.73;
    CopyLayerValueToEnds(l.vp);
    CopyLayerValueToEnds(l.vs);
    CopyLayerValueToEnds(l.density);
    CopyLayerValueToEnds(l.qp);
    CopyLayerValueToEnds(l.qs);
  }
  // The last layer has no row below it to give a thickness, so it gets a nominal 10 km.
  if (format == 1) layers[layerCount].thickness = 10.0;
  return 1;
}

// Writes thicknesses in a form ReadModelFile accepts: the second line carries both the "yers=" and
// the "ormat=" key. Just the layer values go out, so a gradient model comes back as uniform layers
// with the mean values, rounded to the printed decimals.
int QZ_Earth_LayEHS::WriteModelFile(const std::string& path) {
  platform::AtomicFile out;
  std::FILE* f = out.Open(path, "w");
  if (!f) return 0;
  platform::PrintC(f, "!%s\n", name.c_str());
  platform::PrintC(f, "number of layers=%d   format=2 (given thickness of each layer)\n",
                   layerCount + 1);
  platform::PrintC(
      f, "! Htop    Vp[km/s] Vs[km/s] Ro[g/cm^3]   Qp     Qs    Eta_k     Eta_m    Alfa\n");
  for (int i = 0; i <= layerCount && i < static_cast<int>(layers.size()); ++i) {
    const QZ_EarthLayer& l = layers[i];
    platform::PrintC(f, "%7.2f   %7.4f   %7.4f   %7.4f  %4.0f   %4.0f %.2e  %.2e  %.2f\n",
                     l.thickness, l.vp[2], l.vs[2], l.density[2], l.qp[2], l.qs[2], l.Eta_k,
                     l.Eta_m, l.Alfa);
  }
  // Commit can still fail after the rows were printed, so success is reported from its result.
  return out.Commit() ? 1 : 0;
}

// ---- model plots -------------------------------------------------------------------------

int QZ_Earth_LayEHS::PlotModel(QZ_MultiVarObj& table) {
  // Two rows per layer, for its top and its bottom, draw the model as steps: a jump between layers
  // appears as two rows at the same depth.
  const int rows = 2 * (layerCount + 1);
  if (!table.Allocate(10, std::max(rows, 2)) || table.GetColumnCapacity() < 10 ||
      table.GetRowCapacity() < rows)
    return 0;
  double** col = table.GetColumns();
  float twt = 0.0f;
  for (int j = 0; j <= layerCount; ++j) {
    const QZ_EarthLayer& l = layers[j];
    const int a = 2 * j, b = 2 * j + 1;
    col[0][a] = l.topDepth;
    // The half-space has no lower end and is drawn 10 km deep.
    col[0][b] = j < layerCount ? layers[j + 1].topDepth : l.topDepth + 10.0;
    col[1][a] = l.vp[0], col[1][b] = l.vp[1];
    col[2][a] = l.vs[0], col[2][b] = l.vs[1];
    col[3][a] = l.vs[0] != 0.0 ? l.vp[0] / l.vs[0] : 0.0;
    col[3][b] = l.vs[1] != 0.0 ? l.vp[1] / l.vs[1] : 0.0;
    col[4][a] = l.density[0], col[4][b] = l.density[1];
    col[5][a] = l.qp[0], col[5][b] = l.qp[1];
    col[6][a] = l.qs[0], col[6][b] = l.qs[1];
    col[7][a] = twt;
    // Accumulates two-way travel time with the velocity at the layer top: 13 km at 5.68 km/s adds
    // about 4.58 s. A zero velocity adds nothing instead of dividing by zero.
    if (l.vp[0] != 0.0) twt += static_cast<float>(2.0 * l.thickness / l.vp[0]);
    col[7][b] = twt;
  }
  table.columnCount = 8;
  QZ_Var1D* v = table.GetVariables();
  struct Desc {
    const char* name;
    const char* unit;
    double lo, hi;
    int axis;
  } const desc[8] = {{"Dep", "km", 0, 0, 2},   {"Vp", "km/s", 3, 8, 1},     {"Vs", "km/s", 3, 8, 1},
                     {"Vp/fVs", " ", 1, 3, 0}, {"Den", "kg/cm^3", 1, 3, 0}, {"Qp", " ", 0, 2000, 0},
                     {"Qs", " ", 0, 1000, 0},  {"TWT", " ", 0, 10, 1}};
  for (int c = 0; c < 8; ++c) {
    // The depth range starts at a value derived from the deepest row and ends at 0, the reverse of
    // the other columns.
    const double lo = c == 0 ? QZ_Math::CeilOneDigit(col[0][rows - 1]) : desc[c].lo;
    v[c].Set(rows, lo, desc[c].hi, desc[c].name, desc[c].unit, desc[c].axis);
    v[c].plotStyle = 2;
  }
  table.header[0] = platform::StrFormat("Model: %s", name.c_str());
  table.headerCount = 1;
  return 1;
}

// Cuts the layers into steps of at most 0.5 km, interpolates linearly between their end values,
// then smooths one of two copies. The arguments a and b appear in the title and do not affect the
// numbers.
int QZ_Earth_LayEHS::RefineBySpline(QZ_MultiVarObj& table, int a, int b) {
  // Rows of 0.5 km, counted in double: thicknesses come from files. At most
  // kMaxRefinedRows (100000 km of model), so that the table stays small.
  constexpr double kMaxRefinedRows = 200000;
  double need = 0;
  for (int j = 0; j <= layerCount; ++j)
    if (layers[j].thickness > 0.0) need += std::ceil(layers[j].thickness / 0.5);
  // The negated test also refuses an infinite or NaN total, and it must precede the cast to int
  // below.
  if (!(need <= kMaxRefinedRows)) {
    platform::MessageBox::Format(platform::MB_OK | platform::MB_ICONWARNING,
                                 "The model is too thick to be refined in steps of 0.5 km "
                                 "(%.3g rows; at most %.0f).",
                                 need, kMaxRefinedRows);
    return 0;
  }
  const int rowsWanted = std::max<int>(400, static_cast<int>(need));
  if (!table.Allocate(12, rowsWanted) || table.GetColumnCapacity() < 12 ||
      table.GetRowCapacity() < rowsWanted)
    return 0;
  double** col = table.GetColumns();
  int row = 0;
  for (int j = 0; j <= layerCount; ++j) {
    const QZ_EarthLayer& l = layers[j];
    if (!(l.thickness > 0.0)) continue;
    // Must round exactly as the sum above did, or the rows would not fit the table. A layer of
    // 13.2 km gives 27 rows about 0.489 km apart; its bottom depth is left to the next layer's
    // first row.
    const int n = static_cast<int>(std::ceil(l.thickness / 0.5));
    const float dz = static_cast<float>(l.thickness / n);
    const float steps[5] = {
        static_cast<float>((l.vp[1] - l.vp[0]) / n), static_cast<float>((l.vs[1] - l.vs[0]) / n),
        static_cast<float>((l.density[1] - l.density[0]) / n),
        static_cast<float>((l.qp[1] - l.qp[0]) / n), static_cast<float>((l.qs[1] - l.qs[0]) / n)};
    const double tops[5] = {l.vp[0], l.vs[0], l.density[0], l.qp[0], l.qs[0]};
    for (int k = 0; k < n; ++k, ++row) {
      col[0][row] = l.topDepth + k * dz;
      for (int c = 0; c < 5; ++c) col[1 + c][row] = col[6 + c][row] = tops[c] + k * steps[c];
    }
  }
  // Columns 1 to 5 are smoothed; columns 6 to 10, labelled with "~", keep the interpolated values
  // for comparison.
  for (int c = 1; c <= 5; ++c) QZ_Math::Smooth1D(col[c], row, 4);
  table.columnCount = 11;
  QZ_Var1D* v = table.GetVariables();
  struct Desc {
    const char* name;
    const char* unit;
    double lo, hi;
  } const desc[11] = {{"Dep", "km", 0, 0},      {"Vp", "km/s", 3, 8},  {"Vs", "km/s", 3, 8},
                      {"Den", "kg/cm^3", 1, 3}, {"Qp", " ", 0, 2000},  {"Qs", " ", 0, 1000},
                      {"Vp~", "km/s", 3, 8},    {"Vs~", "km/s", 3, 8}, {"Den~", "kg/cm^3", 1, 3},
                      {"Qp~", " ", 0, 2000},    {"Qs~", " ", 0, 1000}};
  for (int c = 0; c < 11; ++c) {
    // Without a layer of positive thickness there are no rows, and row - 1 would index before the
    // column.
    const double lo = c == 0 ? QZ_Math::CeilOneDigit(row > 0 ? col[0][row - 1] : 0.0) : desc[c].lo;
    v[c].Set(row, lo, desc[c].hi, desc[c].name, desc[c].unit, c == 0 ? 2 : 1);
    v[c].plotStyle = 2;
  }
  table.header[0] = platform::StrFormat("Refined by spline(%d, %d): %s", a, b, name.c_str());
  table.headerCount = 1;
  return 1;
}
