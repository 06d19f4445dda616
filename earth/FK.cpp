// Frequency-wavenumber Green's functions of a layered half-space: the FK input
// file, the layer stack with its source and receiver interfaces, the run and
// the wavenumber-frequency integration with Thomson-Haskell and compound
// matrices, and the output SAC files.
#include "earth/FK.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/Rounding.h"
#include "core/TextReader.h"
#include "earth/LayeredEarth.h"
#include "numerics/FftwPlans.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/JobControl.h"
#include "platform/Portable.h"
#include "waveform/SacHeader.h"

using cplx = std::complex<double>;

namespace {

constexpr double kFkPi = 3.14159265358979323846;
// The sums of one run are refused above this size (bytes).
constexpr double kMaxSumBytes = 4.0e9;

// Saturating: a damaged header's distance names a file that is not there
// instead of making the conversion undefined.
int RoundCode(float v) { return RoundFloatToInt(v); }

// Up to n doubles, blank or tab separated, in the C locale; the count read.
int ScanDoubles(const char* line, double* v, int n) {
  // Conversion stops at the first piece of text that is not a number, so "5 3.2 x 7" yields 2 and
  // leaves the rest of v as the caller set it. Callers have to use the count, not n.
  int got = 0;
  const char* p = line;
  while (got < n) {
    char* end = nullptr;
    double x = platform::StrToDouble(p, &end);
    if (end == p) break;
    v[got++] = x;
    p = end;
  }
  return got;
}

// A null log is accepted and skipped, so callers need no test of their own. The flush after each
// line keeps the text on disk even when a long run is cut off.
void LogLine(std::FILE* log, const char* text) {
  if (log) {
    std::fputs(text, log);
    std::fflush(log);
  }
}

// Local time. tm_year counts from 1900 and tm_mon from 0, hence the two corrections below.
std::string NowStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// A bare file name: no folder parts, nothing that leaves the folder.
bool IsPlainFileName(const std::string& s) {
  if (s.empty() || s == "." || s == "..") return false;
  return s.find_first_of("/\\:") == std::string::npos;
}

// Indexed by 3 * order + component, the same order in which Integrate lays out its sums. The first
// pass uses the first three names, the second pass all nine.
const char* const kComponentNames[9] = {"Z0", "R0", "T0", "Z1", "R1", "T1", "Z2", "R2", "T2"};

}  // namespace

// ---------------------------------------------------------------------------
// FK input file.

bool ReadFkInput(platform::File* file, QZ_FkInput& out, std::string* error) {
  // Stores the reason, if the caller wants one, and gives false, so that "return fail(...)" does
  // both at once.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Starts from defaults, so nothing of an earlier file survives. After a failure out may be
  // partly filled and should not be used.
  out = QZ_FkInput{};
  char line[256];
  if (!file || !ReadDataLine(line, file, 256) || !std::strstr(line, "QZ_FK"))
    return fail("not an FK input file (first data line lacks \"QZ_FK\")");
  // Blocks may come in any order, and lines that open no known block are passed over. When a block
  // occurs twice, the later one replaces the earlier.
  while (ReadDataLine(line, file, 256)) {
    if (std::strstr(line, "<Velocity")) {
      if (!ReadDataLine(line, file, 256)) return fail("the file ends inside the velocity model");
      if (std::strstr(line, "file=")) {
        std::string name = GetKeyWord(line, "ile=", "");
        if (!name.empty()) {
          // A named model file takes the place of rows in the input. Clearing the rows here and
          // the name further down keeps just one of the two in force, and Run looks at the name
          // first.
          out.modelFile = name;
          out.rows.clear();
          out.layerCount = 0;
          continue;
        }
      }
      // The text before the equals sign is not examined. A line without one gives zero layers,
      // which SetRows later refuses.
      const char* eq = std::strchr(line, '=');
      int n = eq ? GetKeyInt(eq, "=", 0) : 0;
      if (n < 0) n = 0;
      // Two rows of the table stay free because SetSourceReceiver can split a layer twice, once
      // for the source and once for the receiver, and each split adds a row.
      if (n > QZ_FK::kMaxRows - 2)
        return fail("the velocity model has " + std::to_string(n) + " layers; at most " +
                    std::to_string(QZ_FK::kMaxRows - 2) + " fit");
      out.modelFile.clear();
      out.layerCount = n;
      // Zero-filled, so a short line leaves zeros behind. A row with four numbers, for example,
      // ends up with both Q values at 0, and Run refuses it for want of a positive Q.
      out.rows.assign(static_cast<size_t>(n) * 6, 0.0);
      for (int i = 0; i < n; ++i) {
        if (!ReadDataLine(line, file, 256))
          return fail("the file ends after " + std::to_string(i) + " of " + std::to_string(n) +
                      " layer rows");
        double v[6];
        int got = ScanDoubles(line, v, 6);
        for (int j = 0; j < got; ++j) out.rows[static_cast<size_t>(i) * 6 + j] = v[j];
      }
    } else if (std::strstr(line, "<Green")) {
      // The 13 parameters are told apart by their position alone; the names in front of the equals
      // signs are not compared. A line without an equals sign keeps the default but still uses up
      // its place, so lines must not be swapped or dropped.
      QZ_FkParams& p = out.par;
      for (int i = 0; i < 13; ++i) {
        if (!ReadDataLine(line, file, 256))
          return fail("the file ends inside the Green-function parameters");
        const char* eq = std::strchr(line, '=');
        if (!eq) continue;
        switch (i) {
          case 0: p.nums = GetKeyInt(eq, "=", p.nums); break;
          case 1: p.delt = GetKeyFloat(eq, "=", static_cast<float>(p.delt)); break;
          case 2: p.sigma = GetKeyFloat(eq, "=", static_cast<float>(p.sigma)); break;
          case 3: p.taper = GetKeyFloat(eq, "=", static_cast<float>(p.taper)); break;
          case 4: p.nump = GetKeyInt(eq, "=", p.nump); break;
          case 5: p.smooth = GetKeyInt(eq, "=", p.smooth); break;
          case 6: p.fftsave = GetKeyInt(eq, "=", p.fftsave); break;
          case 7: p.f1 = GetKeyFloat(eq, "=", static_cast<float>(p.f1)); break;
          case 8: p.f2 = GetKeyFloat(eq, "=", static_cast<float>(p.f2)); break;
          case 9: p.pmin = GetKeyFloat(eq, "=", static_cast<float>(p.pmin)); break;
          case 10: p.pmax = GetKeyFloat(eq, "=", static_cast<float>(p.pmax)); break;
          case 11: p.delk = GetKeyFloat(eq, "=", static_cast<float>(p.delk)); break;
          case 12: p.kmax = GetKeyFloat(eq, "=", static_cast<float>(p.kmax)); break;
        }
      }
    } else if (std::strstr(line, "<Dist")) {
      out.hasDistances = true;
      out.distances.clear();
      // At most 1000 distances are taken. Lines beyond that fall back to the outer loop, which
      // passes over them.
      while (out.distances.size() < 1000) {
        if (!ReadDataLine(line, file, 256)) break;  // a missing closing line ends the block
        if (std::strstr(line, "</Dist")) break;
        double v;
        // One distance per line: further numbers on the line are ignored, and a line that does not
        // begin with a number is skipped.
        if (ScanDoubles(line, &v, 1) == 1) out.distances.push_back(static_cast<float>(v));
      }
    }
  }
  // No block is compulsory here. Run finds out about missing layers when SetRows gets a count of
  // 0.
  return true;
}

// Depths are coded in hundredths of a kilometre and the distance in tenths. With hs = 12.5, hr =
// 0, x = 100, tenthKm = 1 and noUnderscore = 0 the name is "grn_hs01250hr00000_x01000_". Without
// tenthKm the distance is first rounded to whole kilometres, so 100.4 gives the same code.
// WritePass builds its file names from this, so a change here changes which files belong together.
std::string QZ_FK::GreenFileName(float hs, float hr, float x, int tenthKm, int noUnderscore) {
  // Whole kilometres times ten, held within int.
  const int ix = tenthKm ? RoundCode(x * 10.0f) : RoundCode(std::clamp(x, -2e8f, 2e8f)) * 10;
  char buf[96];
  std::snprintf(buf, sizeof buf, "grn_hs%05dhr%05d_x%05d%s", RoundCode(hs * 100.0f),
                RoundCode(hr * 100.0f), ix, noUnderscore ? "" : "_");
  return buf;
}

// ---------------------------------------------------------------------------
// Layer stack.

QZ_FK::QZ_FK() = default;

// Copies a layered model into the working table. The rows run from 0 to the model's layerCount
// inclusive, hence the + 1, and the vector's size caps the count so that no record past its end is
// read.
void QZ_FK::SetModel(const QZ_Earth_LayEHS& model) {
  int n = std::clamp(model.layerCount + 1, 0, kMaxRows - 2);
  n = std::min<int>(n, static_cast<int>(model.layers.size()));
  layerCount = n;
  // layerCount grows when interfaces are inserted, while modelRows keeps the unsplit count. The
  // arrays tops, slowP and slowS belong to modelRows, the table layer to layerCount.
  modelRows = n;
  topLevel = n > 0 ? static_cast<float>(model.layers[0].topDepth) : 0.0f;
  for (int i = 0; i < n; ++i) {
    const QZ_EarthLayer& L = model.layers[i];
    double* r = layer[i];
    // Kernel takes a first or last row thinner than 1e-4 for a half-space. The lower bound keeps a
    // layer given with zero thickness from being read that way.
    r[0] = std::max(L.thickness, 1e-4);
    r[1] = L.vp[0];
    r[2] = L.vs[0];
    r[3] = L.density[0];
    r[4] = L.qp[0];
    r[5] = L.qs[0];
    // r[6] is the shear modulus, density times Vs squared: 2.7 and 3.0 give 24.3. r[7] is (Vs/Vp)
    // squared, 1/3 for a Poisson solid. SourceCoefficients needs both, and Kernel uses r[6].
    r[6] = r[3] * r[2] * r[2];
    r[7] = r[1] > 0 ? (r[2] / r[1]) * (r[2] / r[1]) : 0;
    // These slownesses serve TravelTime and come from the layer value (index 2), whereas the table
    // row above holds the value at the layer top (index 0).
    slowP[i] = L.vp[2] > 0 ? 1.0 / L.vp[2] : 0;
    slowS[i] = L.vs[2] > 0 ? 1.0 / L.vs[2] : 0;
    tops[i] = L.topDepth;
  }
}

// Same table as SetModel, filled from plain numbers, six per row: thickness, Vp, Vs, density, Qp,
// Qs. The count must be between 1 and kMaxRows - 2; otherwise nothing is changed and the result is
// false.
bool QZ_FK::SetRows(const double* rows, int count) {
  if (count <= 0 || count > kMaxRows - 2) return false;
  layerCount = count;
  modelRows = count;
  topLevel = 0;
  double top = 0;
  for (int i = 0; i < count; ++i) {
    const double* v = rows + 6 * i;
    double* r = layer[i];
    r[0] = std::max(v[0], 1e-4);
    for (int j = 1; j < 6; ++j) r[j] = v[j];
    r[6] = r[3] * r[2] * r[2];
    r[7] = r[1] > 0 ? (r[2] / r[1]) * (r[2] / r[1]) : 0;
    slowP[i] = r[1] > 0 ? 1.0 / r[1] : 0;
    slowS[i] = r[2] > 0 ? 1.0 / r[2] : 0;
    tops[i] = top;
    // Tops add up the bounded thickness, so they agree with the table even where a zero thickness
    // was raised to 1e-4.
    top += r[0];
  }
  return true;
}

// Splits the row that holds the depth and records the index of the lower part, whose top then lies
// at that depth. With rows 10 and 20 km thick and depth 15, the second row becomes 5 and 15 km and
// the index is 2. A depth at or below the bottom of the last row, or a full table, gives -1, which
// Run refuses.
void QZ_FK::InsertInterface(float depth, int isReceiver) {
  float z = topLevel;
  int index = -1;
  if (layerCount < kMaxRows) {
    for (int i = 0; i < layerCount; ++i) {
      // The running bottom is kept in float like the depth, so both sides of the comparison have
      // the same precision. A depth equal to a bottom belongs to the next row.
      z = static_cast<float>(z + layer[i][0]);
      if (depth < z) {
        // Rows move down starting from the last one, since the other direction would overwrite
        // rows not yet copied. Row i stays in place as well, so both parts carry the same
        // material.
        for (int j = layerCount; j > i; --j) std::memcpy(layer[j], layer[j - 1], sizeof layer[j]);
        layer[i][0] = layer[i][0] - (z - depth);
        layer[i + 1][0] = z - depth;
        index = i + 1;
        ++layerCount;
        break;
      }
    }
  }
  if (isReceiver)
    receiverIndex = index;
  else
    sourceIndex = index;
}

// The shallower point goes in first: an insertion shifts the rows below it, so the second one
// cannot move the index already recorded. A receiver within 1e-4 of the surface gets no interface
// and keeps the index its caller preset, 0 in Run.
void QZ_FK::SetSourceReceiver(float hs, float hr) {
  if (hr > hs) {
    InsertInterface(hs, 0);
    if (hr > 1e-4f) InsertInterface(hr, 1);
  } else {
    if (hr > 1e-4f) InsertInterface(hr, 1);
    InsertInterface(hs, 0);
  }
}

// ---------------------------------------------------------------------------
// Travel times on the stack.

double QZ_FK::RayTravelTime(double p, double R) const {
  // Time of the ray with parameter p over the rows pathFirst to pathLast, as p R plus the sum of h
  // sqrt(u^2 - p^2). With R = 4, one row of h = 3 and u = 1, p = 0.8 gives 3.2 + 1.8 = 5. When p
  // is the slowness of the fastest row, the same formula gives the head-wave time; the max absorbs
  // rounding there.
  double t = p * R;
  for (int i = pathFirst; i <= pathLast; ++i)
    t += pathH[i] * std::sqrt(std::max(0.0, u2[i] - p * p));
  return t;
}

// Positive while the ray comes up short of R, negative once it overshoots, and falling as p grows.
// A row whose slowness p reaches or exceeds has no such ray, and NaN reports it.
double QZ_FK::RayDistanceMisfit(double R, double p) const {
  double s = 0;
  for (int i = pathFirst; i <= pathLast; ++i) {
    double q = u2[i] - p * p;
    if (q <= 0) return std::nan("");
    s += pathH[i] / std::sqrt(q);
  }
  return R - p * s;
}

// Bisection between 0 and p, the largest slowness allowed. If even the flattest ray falls short of
// R, the result closes in on p itself, which turns RayTravelTime into the time of a head wave.
double QZ_FK::FindRayParameter(double R, double p) const {
  double low = 0, high = p, mid = p;
  for (int it = 0; it < 2000; ++it) {
    mid = 0.5 * (low + high);
    double e = RayDistanceMisfit(R, mid);
    // The loop also ends when the midpoint equals a bound, because the interval can then no longer
    // be divided in double precision.
    if (std::abs(e) < 1e-12 || mid == low || mid == high) break;
    if (e > 0)
      low = mid;
    else
      high = mid;  // also when the misfit cannot be evaluated
  }
  return mid;
}

// First arrival between the source and receiver interfaces, with phase 1 for P and other values
// for S. fOut receives the first time, the direct time, the ray parameter of each, and the
// take-off angle in degrees from straight down. The points come from sourceIndex and
// receiverIndex; the two depths just tell which is the upper one, so SetSourceReceiver must have
// run.
int QZ_FK::Do_TravTime(float fHs, float fHr, float fR, int phase, float fOut[5]) {
  for (int r = 0; r < layerCount; ++r) {
    double v = phase == 1 ? layer[r][1] : layer[r][2];
    u2[r] = v > 0 ? 1.0 / (v * v) : 1e20;
  }
  // U is the upper and B the lower point, so rows U to B - 1 lie between them. dir = -1 notes that
  // the source is the upper one.
  int U = receiverIndex, B = sourceIndex, dir = 1;
  if (fHr > fHs) {
    std::swap(U, B);
    dir = -1;
  }
  std::fill(fOut, fOut + 5, 0.0f);
  // fOut is already zero here, so missing interfaces leave five zeros; the return value is 0
  // either way.
  if (U < 0 || B < 0 || B >= layerCount || U >= layerCount) return 0;
  const double R = fR;
  enum { kDirect, kBelow, kAbove } kind = kDirect;
  double td, pd;
  if (U == B) {  // both points at one depth: along the row below them
    pd = std::sqrt(u2[B]);
    td = pd * R;
  } else {
    pathFirst = U;
    pathLast = B - 1;
    double m = 1e20;
    for (int i = U; i < B; ++i) {
      pathH[i] = layer[i][0];
      m = std::min(m, u2[i]);
    }
    // The smallest slowness among the crossed rows bounds the ray parameter, since a larger one
    // could not pass the fastest row.
    pd = FindRayParameter(R, std::sqrt(m));
    td = RayTravelTime(pd, R);
  }
  double t0 = td, p0 = pd;
  // Reflections and head waves below the lower point.
  double m = 1e20;
  for (int L = B; L <= layerCount - 2; ++L) {
    pathFirst = U;
    pathLast = L;
    // Rows between the two points are crossed once, those below the lower point twice, down and up
    // again.
    for (int i = U; i <= L; ++i) pathH[i] = i < B ? layer[i][0] : 2 * layer[i][0];
    // Row L + 1 counts too, though the ray does not enter it. If it is faster, the limit drops to
    // its slowness, and past the critical distance the search yields the head wave along its top
    // instead of a reflection.
    m = std::min({m, u2[L], u2[L + 1]});
    double p = FindRayParameter(R, std::sqrt(m));
    double t = RayTravelTime(p, R);
    // The strict comparison keeps the direct wave on a tie, and a time that is not finite is
    // passed over.
    if (std::isfinite(t) && t < t0) {
      t0 = t;
      p0 = p;
      kind = kBelow;
    }
  }
  // Reflections and head waves above the upper point.
  m = 1e20;
  // Mirror image of the loop above: rows over the upper point count twice. At F = 0 there is
  // nothing higher, so the limit comes from the rows themselves and the wave turns at the surface.
  for (int F = U - 1; F >= 0; --F) {
    pathFirst = F;
    pathLast = B - 1;
    for (int i = F; i <= B - 1; ++i) pathH[i] = i < U ? 2 * layer[i][0] : layer[i][0];
    m = std::min(m, u2[F]);
    if (F > 0) m = std::min(m, u2[F - 1]);
    double p = FindRayParameter(R, std::sqrt(m));
    double t = RayTravelTime(p, R);
    if (std::isfinite(t) && t < t0) {
      t0 = t;
      p0 = p;
      kind = kAbove;
    }
  }
  const double deg = 180.0 / kFkPi;
  double v = 1.0 / std::sqrt(u2[B]);
  double s, sign;
  // s is the sine of the angle at the lower point. The positive sign means a ray leaving downward,
  // the negative one a ray leaving upward: s = 0.5 gives 30 degrees for a reflection from below
  // and 150 for a direct ray going up.
  if (t0 < td && p0 < 1.0 / v) {
    s = v * p0;
    sign = 1;
  } else {
    s = v * pd;
    sign = -1;
  }
  if (kind == kAbove) sign = -sign;
  double angle = std::atan2(s, sign * std::sqrt(std::abs(1 - s * s))) * deg;
  if (dir == -1) {
    // With the source on top, the sine is rescaled from the velocity at B to that at U, as the ray
    // parameter is the same in both rows. A direct ray now leaves downward, so 150 becomes 30.
    s = s * std::sqrt(u2[B] / u2[U]);
    angle = std::atan2(s, sign * std::sqrt(std::abs(1 - s * s))) * deg;
    if (kind == kDirect) angle = 180 - angle;
  }
  fOut[0] = static_cast<float>(t0);
  fOut[1] = static_cast<float>(td);
  fOut[2] = static_cast<float>(p0);
  fOut[3] = static_cast<float>(pd);
  fOut[4] = static_cast<float>(angle);
  return 0;
}

// First arrival on the model as it was before any split, using tops and the layer slownesses. It
// works on copies because First_Arrival takes plain writable arrays.
double QZ_FK::TravelTime(float hs, float hr, float R, int phase, double* takeoff,
                         double* rayParameter, double* dtdz) {
  std::vector<double> t(tops, tops + modelRows);
  double sp[kMaxRows], ss[kMaxRows];
  std::copy(slowP, slowP + modelRows, sp);
  std::copy(slowS, slowS + modelRows, ss);
  double h = hs;
  for (double& v : t) v += topLevel;
  // A source within 1e-4 of a layer top is moved 0.001 below it, so that it lies clearly inside
  // one row: 20.00005 becomes 20.001.
  for (double v : t)
    if (std::abs(v - h) < 1e-4) h = v + 0.001;
  int error = 0, row = 0;
  return QZ_Vmodel::First_Arrival(R, h, hr, phase, t.data(), sp, ss, modelRows, &error, &row,
                                  takeoff, rayParameter, dtdz, nullptr);
}

// ---------------------------------------------------------------------------
// Travel times on plain arrays.

double QZ_Vmodel::Travel_Time(double R, double hs, double hr, int phase, double* topsIn,
                              double* slowPIn, double* slowSIn, int n, int* error, int* rowOut,
                              double* takeoff, double* rayParameter, double* dtdz, std::FILE* log) {
  // 999999 stands for no result here and for a grazing ray below. error is set on failure but not
  // cleared on success, so the caller must start it at 0.
  if (n <= 0 || !topsIn || !slowPIn || !slowSIn) {
    if (error) *error = 1;
    return 999999.0;
  }
  // Finds the row of the shallower point, k - 1. Comparing in float keeps rounding noise in the
  // depths from picking the neighbouring row.
  int k = n;
  for (int i = 1; i < n; ++i) {
    if (static_cast<float>(topsIn[i]) >= static_cast<float>(hr) ||
        static_cast<float>(topsIn[i]) >= static_cast<float>(hs)) {
      k = i;
      break;
    }
  }
  // The local arrays count from 1 and begin at the row of the shallower point: local row i is row
  // k - 2 + i of the input. With n = 5 and k = 2 there are four local rows, taken from rows 1 to
  // 4.
  const int np = n - k + 1;
  std::vector<double> top(np + 2), u(np + 2), h(np + 2), len(np + 2), cs(np + 2);
  const double* us = phase == 2 ? slowSIn : slowPIn;
  for (int i = 1; i <= np; ++i) {
    top[i] = topsIn[k - 2 + i];
    u[i] = us[k - 2 + i];
  }
  int dir = 1;
  // From here on hs is the deeper point, whichever end it was. dir = -1 remembers the exchange for
  // the angle and the derivative.
  if (hs < hr) {
    std::swap(hs, hr);
    dir = -1;
  }
  // Cuts the first row at the shallower point, so that the path begins exactly at its top.
  top[1] = hr;
  // l is the row holding the deeper point, and h the height the direct ray crosses in each row.
  // Tops 0, 10 and 30 with points at 0 and 15 give l = 2 and heights 10 and 5.
  int l = 1;
  for (int i = 1; i <= np; ++i)
    if (static_cast<float>(top[i]) < static_cast<float>(hs)) l = i;
  for (int i = 1; i < l; ++i) h[i] = top[i + 1] - top[i];
  h[l] = std::abs(hs - top[l]);

  double tmin = 1e10, pHead = 0;
  int mHead = 0;
  if (l < np) {
    double umin = *std::min_element(u.begin() + 1, u.begin() + l + 1);
    for (int m = l + 1; m <= np; ++m) {
      // Only a row faster than all rows above it can carry a head wave, so umin follows the
      // smallest slowness met so far.
      if (!(u[m] < umin)) continue;
      umin = u[m];
      double p = u[m];
      for (int i = 1; i < m; ++i) {
        cs[i] = std::sqrt((1 - p / u[i]) * (1 + p / u[i]));
        // Down and up make two crossings; subtracting h removes the stretch above the deeper
        // point, which is travelled once. For a row from 10 to 30 with that point at 15 this
        // leaves 40 - 5 = 35: 15 down and 20 up.
        len[i] = 2 * (top[i + 1] - top[i]) / cs[i];
        if (i <= l) len[i] -= h[i] / cs[i];
      }
      double X = 0;
      for (int i = 1; i < m; ++i) X += len[i] * p / u[i];
      // The slanted legs cover X. If that exceeds R, this head wave does not exist at the
      // distance; otherwise the remainder runs along the top of row m.
      if (X <= R) {
        len[m] = R - X;
        double t = 0;
        for (int i = 1; i <= m; ++i) t += len[i] * u[i];
        if (t < tmin) {
          tmin = t;
          pHead = p;
          mHead = m;
        }
      }
    }
  }
  double p = 0, td = 0;
  if (l == 1) {
    // Both points in one row: a straight ray. The test of L1 covers coincident points, where the
    // sine would be 0/0.
    double L1 = std::sqrt(R * R + h[1] * h[1]);
    p = L1 > 0 ? u[1] * R / L1 : 0;
    td = L1 * u[1];
  } else {
    double umin = *std::min_element(u.begin() + 1, u.begin() + l + 1);
    // For the ray parameter c this gives the offset X and, on request, its derivative, the sum of
    // h / (cos^3 u). It also leaves len filled, which the time sum below relies on. The cosine is
    // formed as (1 - s)(1 + s) to keep digits when s is near 1; a cosine that rounds to 0 in float
    // means a horizontal ray and returns false.
    auto sweep = [&](double c, double& X, double* dX) {
      X = 0;
      if (dX) *dX = 0;
      for (int i = 1; i <= l; ++i) {
        double s = c / u[i];
        cs[i] = std::sqrt((1 - s) * (1 + s));
        if (static_cast<float>(cs[i]) == 0.0f) return false;
        len[i] = h[i] / cs[i];
        X += len[i] * s;
        if (dX) *dX += h[i] / (cs[i] * cs[i] * cs[i] * u[i]);
      }
      return true;
    };
    auto grazing = [&]() {
      if (log) std::fprintf(log, " Error in Travel_Time: fHs=%f, lhpz=%d\n", hs, l);
      platform::Log(platform::LogLevel::Warning, "Travel time: grazing ray at depth %g km", hs);
      if (error) *error = 1;
      return 999999.0;
    };
    // Each step halves the gap to umin, first 0.75 umin, then 0.875 umin and so on, until the ray
    // reaches or passes R, or the gap is used up.
    double c = umin / 2, X = 0;
    do {
      c = (c + umin) / 2;
      if (!sweep(c, X, nullptr)) return grazing();
    } while (!(R - X <= 0 || umin - c < 1e-16));
    // Newton steps start from the overshooting side. The offset grows ever faster with c, so from
    // there they approach the root without jumping past umin.
    if (R - X < 0) {
      for (int it = 0; it < 20; ++it) {
        double dX;
        if (!sweep(c, X, &dX)) return grazing();
        if (std::abs(R - X) < 1e-4) break;
        c += (R - X) / dX;
      }
      // The last Newton step may have changed c after len was computed, so the path is built once
      // more before the times are summed.
      if (!sweep(c, X, nullptr)) return grazing();
    }
    p = c;
    for (int i = 1; i <= l; ++i) td += len[i] * u[i];
  }
  double time, pr, dz;
  int row;
  bool head = tmin < td;
  if (head) {
    time = tmin;
    pr = pHead;
    double s = pr / u[l];
    // Change of time with the depth of the deeper point. A head wave leaves it downward, so going
    // deeper shortens the path: slowness 0.2 and ray parameter 0.12 give -0.16. For a direct ray
    // going up the value is +0.16.
    dz = -std::sqrt(std::max(0.0, 1 - s * s)) * u[l];
    row = mHead;
  } else {
    time = td;
    pr = p;
    double s = p / u[l];
    if (s > 1) {
      if (log) std::fprintf(log, " >>>>>>>>>>>>>> T1:%f", s);
      s = 1;
    }
    dz = std::sqrt((1 - s) * (1 + s)) * u[l];
    row = l;
    if (dir == -1) dz = -dz;
  }
  const double deg = 180.0 / kFkPi;
  // Same angle rule as in Do_TravTime, measured from straight down: head waves leave below 90
  // degrees, a direct ray to a shallower receiver above 90. When the source is the upper point,
  // the sine is rescaled to row 1 and the direct angle turned over.
  double s = std::abs(pr / u[l]), sign = head ? 1 : -1, angle;
  if (dir == 1) {
    angle = std::atan2(s, sign * std::sqrt(std::abs(1 - s * s))) * deg;
  } else {
    s = s * u[l] / u[1];
    angle = std::atan2(s, sign * std::sqrt(std::abs(1 - s * s))) * deg;
    if (!head) angle = 180 - angle;
  }
  // Back from the local count starting at 1 to the row number of the input arrays.
  if (rowOut) *rowOut = row + k - 2;
  if (takeoff) *takeoff = angle;
  if (rayParameter) *rayParameter = pr;
  if (dtdz) *dtdz = dz;
  return time;
}

// Travel_Time looks for head waves below the deeper point. This adds those running along faster
// rows above, by turning the stack upside down and calling it again. The smaller time wins, with
// its own angle and ray parameter. The early returns hand back the plain result where the turned
// stack is not tried.
double QZ_Vmodel::First_Arrival(double R, double hs, double hr, int phase, double* top, double* sp,
                                double* ss, int n, int* error, int* row, double* takeoff,
                                double* rayParameter, double* dtdz, std::FILE* log) {
  double t =
      Travel_Time(R, hs, hr, phase, top, sp, ss, n, error, row, takeoff, rayParameter, dtdz, log);
  if (n <= 1) return t;
  int first = n;
  for (int i = 0; i < n; ++i) {
    if (static_cast<float>(top[i]) >= static_cast<float>(hr) ||
        static_cast<float>(top[i]) >= static_cast<float>(hs)) {
      first = i;
      break;
    }
  }
  int K = first - 1;
  if (K == 0) K = 1;
  if (K < 1) return t;
  const double zmax = std::max(hs, hr);
  int E = -1;
  // E is the deepest row whose top lies above the deeper point, and becomes the first row of the
  // turned stack.
  for (int i = n - 1; i >= std::max(0, K - 1); --i) {
    if (top[i] < zmax) {
      E = i;
      break;
    }
  }
  if (E < 1) return t;
  const double* u = phase == 2 ? ss : sp;
  if (!(E > 1 || sp[1] >= sp[0])) return t;
  // Looks for the first row faster than the one above it. The second call is made just when the
  // top of that row lies no deeper than either point.
  int fast = -1;
  for (int i = 1; i <= E; ++i)
    if (u[i] < u[i - 1]) {
      fast = i;
      break;
    }
  if (fast < 0 || top[fast] > hr || top[fast] > hs) return t;
  // Row j of the turned stack is row E - j, with depth counted upward from the deeper point. Tops
  // 0, 10, 30 and a deeper point at 35 become 0, 5, 25.
  std::vector<double> t2(E + 1), p2(E + 1), s2(E + 1);
  for (int j = 0; j <= E; ++j) {
    t2[j] = j == 0 ? 0.0 : std::max(0.0, zmax - top[E + 1 - j]);
    p2[j] = sp[E - j];
    s2[j] = ss[E - j];
  }
  int e2 = 0, r2 = 0;
  double to2 = 0, rp2 = 0, dz2 = 0;
  double tt = Travel_Time(R, zmax - hs, zmax - hr, phase, t2.data(), p2.data(), s2.data(), E + 1,
                          &e2, &r2, &to2, &rp2, &dz2, log);
  if (tt < t) {
    if (error && e2) *error = e2;
    if (row) *row = r2;
    // Down in the turned stack is up in the real one, so 30 degrees there is 150 here.
    if (takeoff) *takeoff = 180 - to2;
    if (rayParameter) *rayParameter = rp2;
    if (dtdz) *dtdz = dz2;
    return tt;
  }
  return t;
}

// ---------------------------------------------------------------------------
// Wavenumber-frequency integration.

struct QZ_FK::KernelWork {
  // Squared complex wavenumbers per row, filled once per frequency by FillWaveNumbers and read by
  // Kernel for every wavenumber. The other members are overwritten row by row, which is why each
  // thread keeps its own work area.
  cplx ka2[kMaxRows], kb2[kMaxRows];
  // Per-row quantities of the current row.
  double kd = 0, mu2 = 0;
  // Vertical wavenumbers of P and S divided by k, x = 2 k^2 / kb^2 and r1 = 1 - 1/x.
  cplx ra, rb, x, r1;
  cplx ca, ya, xa, cb, yb, xb;
  double exa = 0, exb = 0;
};

namespace {

// cosh(A), sinh(A)/a and sinh(A) a for A = kd a, each multiplied by E = exp(-Re A). Unscaled,
// thick rows at high wavenumber would overflow; scaled, cosh stays near 0.5 in size. The factor E
// goes back to the caller, which must give it to every term lacking a hyperbolic function.
void CoshSinh(cplx* c, cplx* y, cplx* x, double* ex, cplx a, double kd) {
  cplx A = kd * a;
  double E = std::exp(-A.real());
  cplx y0 = 0.5 * cplx(std::cos(A.imag()), std::sin(A.imag()));
  cplx x0 = E * E * std::conj(y0);
  *c = y0 + x0;
  cplx s = y0 - x0;
  *y = s / a;
  *x = s * a;
  *ex = E;
}

}  // namespace

// Gives each row complex velocities, so that Q damps the waves and also shifts their speed with
// frequency. The logarithm is zero at 1 Hz, where the model velocities hold; at 10 Hz and Q = 100
// the speed is about 0.7 percent higher. With a positive sigma, the imaginary part of omega keeps
// the logarithm finite at zero frequency.
void QZ_FK::FillWaveNumbers(KernelWork& w, cplx omega) const {
  cplx att = std::log(omega / (2 * kFkPi)) / kFkPi + cplx(0, 0.5);
  for (int r = 0; r < layerCount; ++r) {
    cplx a = omega / (layer[r][1] * (1.0 + att / layer[r][4]));
    cplx b = omega / (layer[r][2] * (1.0 + att / layer[r][5]));
    w.ka2[r] = a * a;
    w.kb2[r] = b * b;
  }
}

// Response u[order][component] at the receiver for one wavenumber. The rows are worked from the
// bottom up: g carries the lower boundary condition, z holds the source terms once the source is
// reached, and b collects the rows above the receiver. Indices 0 to 4 are the P-SV part and 5 to 6
// the separate SH part. FillWaveNumbers must have run for this frequency, and k must not be 0.
void QZ_FK::Kernel(KernelWork& w, double k, cplx u[3][3]) const {
  cplx b[7][7] = {}, c[7][7] = {}, a[5][5] = {};
  // e is the condition at the top and holds as it stands unless row 0 is a half-space; g is the
  // starting condition at the bottom, replaced when the last row is one.
  cplx e[7] = {1, 0, 0, 0, 0, 1, 0}, g[7] = {0, 0, 0, 0, 1, 0, 1};
  cplx z[3][5] = {};
  for (int i = 0; i < 7; ++i) b[i][i] = 1;
  const double k2 = k * k;
  const int last = layerCount - 1;
  for (int r = last; r >= 0; --r) {
    // Layer parameters.
    cplx ka2 = w.ka2[r] / k2, kb2 = w.kb2[r] / k2;
    w.x = 2.0 / kb2;
    w.kd = k * layer[r][0];
    w.mu2 = 2 * layer[r][6];
    w.ra = std::sqrt(1.0 - ka2);
    w.rb = std::sqrt(1.0 - kb2);
    w.r1 = 1.0 - 1.0 / w.x;
    const cplx x = w.x, r1 = w.r1, ra = w.ra, rb = w.rb;
    const double m = w.mu2;
    // A half-space has no lower boundary to propagate from, so its own solution becomes the
    // starting vector g.
    if (r == last && layer[r][0] < 1e-4) {
      cplx X = x * (1.0 - ra * rb) - 1.0;
      g[0] = m * (X - r1);
      g[1] = ra;
      g[2] = X;
      g[3] = -rb;
      g[4] = (1.0 + X) / m;
      g[5] = -1;
      g[6] = 2.0 / (m * rb);
    } else {
      // A half-space on top replaces e by its own condition. There is no thickness left to
      // propagate through, so the loop ends here.
      if (r == 0 && layer[r][0] < 1e-4) {
        cplx q = r1 * r1;
        e[0] = ra * rb - 1.0;
        e[1] = m * rb * (1.0 - r1);
        e[2] = m * (r1 - ra * rb);
        e[3] = m * ra * (r1 - 1.0);
        e[4] = m * m * (ra * rb - q);
        e[5] = -1;
        e[6] = m * rb / 2.0;
        break;
      }
      // Compound matrix of the row.
      CoshSinh(&w.ca, &w.ya, &w.xa, &w.exa, ra, w.kd);
      CoshSinh(&w.cb, &w.yb, &w.xb, &w.exb, rb, w.kd);
      const cplx CC = w.ca * w.cb, CY = w.ca * w.yb, CX = w.ca * w.xb, XC = w.xa * w.cb,
                 XX = w.xa * w.xb, YC = w.ya * w.cb, YY = w.ya * w.yb;
      // The products above carry the factor exa * exb, so terms free of hyperbolic functions must
      // carry it too; ex is that factor, and 1 in the unscaled matrix.
      const double ex = w.exa * w.exb;
      const cplx x2 = x * x, q = r1 * r1;
      c[0][0] = x2 * ((1.0 + q) * CC - XX - q * YY - 2.0 * r1 * ex);
      c[0][1] = (XC - CY) * x / m;
      c[0][2] = x2 * ((1.0 + r1) * (CC - ex) - XX - r1 * YY) / m;
      c[0][3] = (YC - CX) * x / m;
      c[0][4] = x2 * (2.0 * (CC - ex) - XX - YY) / (m * m);
      c[1][0] = (q * YC - CX) * x * m;
      c[1][1] = CC;
      c[1][2] = (r1 * YC - CX) * x;
      c[1][3] = -w.ya * w.xb;
      // Many entries repeat others up to a factor, so the order of these assignments matters:
      // c[2][2] reads c[0][0], c[2][3] reads c[1][2] and c[2][4] reads c[0][2].
      c[1][4] = c[0][3];
      c[2][0] = 2.0 * m * x2 * (r1 * q * YY - (CC - ex) * (q + r1) + XX);
      c[2][1] = 2.0 * x * (r1 * CY - XC);
      c[2][2] = 2.0 * (CC - c[0][0]) + ex;
      c[2][3] = -2.0 * c[1][2];
      c[2][4] = -2.0 * c[0][2];
      c[3][0] = m * x * (XC - q * CY);
      c[3][1] = -w.xa * w.yb;
      c[3][2] = -c[2][1] / 2.0;
      c[3][3] = c[1][1];
      c[3][4] = c[0][1];
      c[4][0] = m * m * x2 * (2.0 * (CC - ex) * q - XX - q * q * YY);
      c[4][1] = c[3][0];
      c[4][2] = -c[2][0] / 2.0;
      c[4][3] = c[1][0];
      c[4][4] = c[0][0];
      c[5][5] = c[6][6] = w.cb;
      c[5][6] = -2.0 * w.yb / m;
      c[6][5] = -m * w.xb / 2.0;
      // g is both input and result of the product, so the new values are gathered in t first.
      cplx t[7];
      for (int j = 0; j < 5; ++j) {
        t[j] = 0;
        for (int l = 0; l < 5; ++l) t[j] += g[l] * c[l][j];
      }
      t[5] = g[5] * c[5][5] + g[6] * c[6][5];
      t[6] = g[5] * c[5][6] + g[6] * c[6][6];
      std::copy(t, t + 7, g);
    }
    // g has just been carried to the top of this row, which is where InsertInterface put the
    // source. The test therefore has to follow the product above.
    if (r == sourceIndex) {
      cplx ss[3][6] = {};
      // Orders beyond sourceType stay zero, and so do their responses.
      for (int n = 0; n <= sourceType && n < 3; ++n)
        for (int j = 0; j < 6; ++j) ss[n][j] = src[n][j];
      for (int n = 0; n < 3; ++n) {
        z[n][0] = -ss[n][1] * g[0] - ss[n][2] * g[1] + ss[n][3] * g[2];
        z[n][1] = ss[n][0] * g[0] - ss[n][2] * g[2] - ss[n][3] * g[3];
        z[n][2] = ss[n][0] * g[1] + ss[n][1] * g[2] - ss[n][3] * g[4];
        z[n][3] = -ss[n][0] * g[2] + ss[n][1] * g[3] + ss[n][2] * g[4];
        z[n][4] = ss[n][4] * g[5] + ss[n][5] * g[6];
      }
    }
    if (r < sourceIndex) {
      if (r < receiverIndex) {
        // Appends the row to b on the right, so b ends as the product from the row above the
        // receiver up to the surface. The P-SV and SH blocks do not mix and are multiplied
        // separately.
        for (int i = 0; i < 7; ++i) {
          cplx t[7];
          if (i < 5) {
            for (int j = 0; j < 5; ++j) {
              t[j] = 0;
              for (int l = 0; l < 5; ++l) t[j] += b[i][l] * c[l][j];
            }
            for (int j = 0; j < 5; ++j) b[i][j] = t[j];
          } else {
            t[5] = b[i][5] * c[5][5] + b[i][6] * c[6][5];
            t[6] = b[i][5] * c[5][6] + b[i][6] * c[6][6];
            b[i][5] = t[5];
            b[i][6] = t[6];
          }
        }
      } else {
        // Haskell matrix of the row between receiver and source.
        cplx ca = w.ca * w.exb, xa = w.xa * w.exb, ya = w.ya * w.exb;
        // Multiplying by the other wave's factor gives this matrix the same exa * exb scale as the
        // compound matrix. Every row then scales numerator and denominator alike, and the factors
        // cancel in the final division.
        cplx cb = w.cb * w.exa, yb = w.yb * w.exa, xb = w.xb * w.exa;
        const cplx q = r1 * r1;
        a[0][0] = x * (ca - r1 * cb);
        a[0][1] = x * (r1 * ya - xb);
        a[0][2] = (cb - ca) * x / m;
        a[0][3] = (xb - ya) * x / m;
        a[1][0] = x * (r1 * yb - xa);
        a[1][1] = x * (cb - r1 * ca);
        a[1][2] = (xa - yb) * x / m;
        a[1][3] = -a[0][2];
        a[2][0] = m * x * r1 * (ca - cb);
        a[2][1] = m * x * (q * ya - xb);
        a[2][2] = a[1][1];
        a[2][3] = -a[0][1];
        a[3][0] = m * x * (q * yb - xa);
        a[3][1] = -a[2][0];
        a[3][2] = -a[1][0];
        a[3][3] = a[0][0];
        a[4][4] = w.exb;
        for (int n = 0; n < 3; ++n) {
          cplx t[4];
          for (int j = 0; j < 4; ++j) {
            t[j] = 0;
            for (int l = 0; l < 4; ++l) t[j] += z[n][l] * a[l][j];
          }
          for (int j = 0; j < 4; ++j) z[n][j] = t[j];
          z[n][4] = z[n][4] * a[4][4];
        }
      }
    }
  }
  // The third element counts twice in the products with e. The halving of g[2] further down undoes
  // this for the receiver vector; the two lines belong together.
  e[2] = 2.0 * e[2];
  cplx Rd = 0;
  // Rd and Ld are the denominators for P-SV and SH. They need g as it arrived at the top, so they
  // must be formed before g is reused for the product of b and e.
  for (int i = 0; i < 5; ++i) Rd += g[i] * e[i];
  cplx Ld = g[5] * e[5] + g[6] * e[6];
  for (int i = 0; i < 4; ++i) {
    g[i] = 0;
    for (int j = 0; j < 5; ++j) g[i] += b[i][j] * e[j];
  }
  g[2] = g[2] / 2.0;
  g[5] = b[5][5] * e[5] + b[5][6] * e[6];
  for (int n = 0; n < 3; ++n) {
    // Held in v because the next line still reads the old z[n][0].
    cplx v = z[n][1] * g[0] + z[n][2] * g[1] - z[n][3] * g[2];
    z[n][1] = -z[n][0] * g[0] + z[n][2] * g[2] + z[n][3] * g[3];
    z[n][0] = v;
    z[n][4] = z[n][4] * g[5];
    u[n][0] = k * z[n][1] / Rd;
    u[n][1] = k * z[n][0] / Rd;
    u[n][2] = k * z[n][4] / Ld;
  }
}

// Jumps at the source for each order n, in the row's (Vs/Vp)^2 and shear modulus. Type 0 fills
// order 0 alone, type 2 orders 0 to 2. With xi = 1/3 the entry s[0][3] is 0.667 for type 0 and
// -1.667 for type 2. F multiplies the entries of order 1.
void QZ_FK::SourceCoefficients(int type, double xi, double mu, double s[3][6], int F) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 6; ++j) s[i][j] = 0;
  if (type == 0) {
    s[0][1] = xi / mu;
    s[0][3] = 2 * xi;
  } else if (type == 2) {
    s[0][1] = 2 * xi / mu;
    s[0][3] = 4 * xi - 3;
    s[1][0] = F / mu;
    s[1][4] = -F / mu;
    s[2][3] = 1;
    s[2][5] = -1;
  }
}

// Turns the input parameters into grid steps and limits. It reads the S velocity of the source
// row, so SetSourceReceiver has to come first.
void QZ_FK::Derive(float hs, const std::vector<float>& dist) {
  if (par.nums == 1) {
    N = N2 = 1;
    taperOn = false;
  } else {
    // Doubles from 256 up to the requested number of samples, so 1000 becomes 1024. N2 counts the
    // frequencies below Nyquist.
    N = 256;
    while (N < par.nums && N < (1 << 24)) N *= 2;
    N2 = N / 2;
    taperOn = true;
  }
  dt = static_cast<float>(par.delt);
  // A frequency in hertz becomes an index by multiplying with N dt: 0.05 Hz with N = 1024 and dt =
  // 0.1 gives 5.
  w2 = static_cast<int>(N * par.f2 * dt);
  w1 = static_cast<int>(N * par.f1 * dt);
  dw = 2 * kFkPi / (N * dt);
  // Small imaginary frequency that damps the trace by exp(-sigma) over one window, so that late
  // energy wrapping round is weak. WritePass multiplies the growth back in.
  sigmaI = par.sigma / (N * dt);
  // The high-frequency taper starts above nCos: taper 0.3 with N2 = 512 gives 358, and tau spreads
  // half a cosine over the rest.
  nCos = std::max(0, static_cast<int>(N2 * (1 - par.taper)));
  tau = kFkPi / (N2 - nCos + 1);
  // w2 is bounded before w1, which guarantees w1 <= w2 <= nCos. Integrate divides by w2 - w1 only
  // for frequencies from w1 to below w2, so that difference cannot be 0 there.
  w2 = std::clamp(w2, 0, nCos);
  w1 = std::clamp(w1, 0, w2);
  M = std::max(1, par.smooth) * N;
  // Wavenumber limit at zero frequency. It shrinks with source depth, and a depth below 1 counts
  // as 1.
  kc = par.kmax / std::max(static_cast<double>(hs), 1.0);
  double vs = sourceIndex >= 0 && sourceIndex < layerCount ? layer[sourceIndex][2] : 1.0;
  pminS = par.pmin / vs;
  pmaxS = par.pmax / vs;
  xmax = 300;
  for (float x : dist) xmax = std::max(xmax, static_cast<double>(x));
  // The step follows the farthest distance, taken as at least 300, because the Bessel functions
  // oscillate fastest in k there.
  dk = par.delk * kFkPi / xmax;
}

// Sums Kernel over wavenumber for each frequency and distance. Element (d * 9 + c) * N2 + f holds
// distance d, component c and frequency f; type 0 fills three components, type 2 nine. After a
// stop request the sums are incomplete and must not be written.
void QZ_FK::Integrate(int type, const std::vector<float>& dist, std::vector<cplx>& sums,
                      int threads) {
  const int nd = static_cast<int>(dist.size());
  sourceType = type;
  const int si = std::clamp(sourceIndex, 0, std::max(0, layerCount - 1));
  SourceCoefficients(type, layer[si][7], layer[si][6], src, flip);
  const int nc = 3 * type + 3;
  sums.assign(static_cast<size_t>(nd) * 9 * N2, cplx(0, 0));
  const double F = flip;
  const int nth = threads > 0 ? threads : omp_get_max_threads();
  platform::JobControl* const watch = job;
  long long integrated = 0;
#pragma omp parallel num_threads(nth)
  {
    KernelWork work;
    std::vector<double> J0(nd), J1(nd), J2(nd);
    // Frequencies are independent; higher ones hold more wavenumbers, so
    // they are handed out one by one from the top down.
#pragma omp for schedule(dynamic, 1)
    for (int fi = N2 - 1; fi >= w1; --fi) {
      // A stopped run hands out the frequencies left without working them.
      if (watch && watch->StopRequested()) continue;
      const int f = fi;
      const double omega = f * dw;
      FillWaveNumbers(work, cplx(omega, -sigmaI));
      // Starts half a step above the lower limit, so each k stands for the middle of its interval
      // and k = 0, where Kernel would divide by zero, is not met.
      double k = omega * pminS + 0.5 * dk;
      // The upper limit grows with frequency but does not fall below kc, so that the near field
      // converges at low frequencies. A count of 0 or less just leaves the sums at zero.
      const long nk =
          static_cast<long>((std::sqrt(pmaxS * omega * pmaxS * omega + kc * kc) - k) / dk);
      cplx u[3][3];
      for (long ik = 0; ik < nk; ++ik, k += dk) {
        Kernel(work, k, u);
        for (int d = 0; d < nd; ++d) {
          const double zz = k * dist[d];
          const double j0 = ::j0(zz), j1 = ::j1(zz);
          // The quotients use their limits for small arguments, J1/z to 1/2 and J2/z to z/8. There
          // 2 J1/z - J0 would subtract two nearly equal numbers.
          const double j1z = zz > 1e-10 ? j1 / zz : 0.5;
          const double j2 = zz > 1e-3 ? 2 * j1z - j0 : zz * zz / 8;
          const double j2z = zz > 1e-3 ? j2 / zz : zz / 8;
          // Each frequency index is worked by one thread, so no two threads add to the same
          // element and no lock is needed.
          cplx* S = &sums[(static_cast<size_t>(d) * 9) * N2 + f];
          const size_t st = N2;
          S[0] += u[0][0] * j0 * F;
          S[1 * st] -= u[0][1] * j1;
          S[2 * st] -= u[0][2] * j1;
          if (nc > 3) {
            // Near-field terms n (ur + ut) Jn(z)/z, for orders 1 and 2. They turn J0 and J1 below
            // into the derivatives of J1 and J2.
            const cplx s1 = (u[1][1] + u[1][2]) * j1z, s2 = 2.0 * (u[2][1] + u[2][2]) * j2z;
            S[3 * st] += u[1][0] * j1 * F;
            S[4 * st] += u[1][1] * j0 - s1;
            S[5 * st] += u[1][2] * j0 - s1;
            S[6 * st] += u[2][0] * j2 * F;
            S[7 * st] += u[2][1] * j1 - s2;
            S[8 * st] += u[2][2] * j1 - s2;
          }
        }
      }
      double filter = dk / (2 * kFkPi);
      // The first taper lowers the frequencies above nCos towards Nyquist, the second raises them
      // from 0 at w1 to full weight at w2.
      if (taperOn && f > nCos) filter *= 0.5 * (1 + std::cos((f - nCos) * tau));
      if (taperOn && f < w2) filter *= 0.5 * (1 + std::cos((w2 - f) * kFkPi / (w2 - w1)));
      for (int d = 0; d < nd; ++d)
        for (int c = 0; c < nc; ++c) sums[(static_cast<size_t>(d) * 9 + c) * N2 + f] *= filter;
      if (watch) {
        long long now;
#pragma omp atomic capture
        // Captures the count this thread produced in the same atomic step. Reading it separately
        // could report another thread's number.
        now = ++integrated;
        watch->SetProgress(progressBase_ + now, progressTotal_);
      }
    }
  }
  // Lets the progress of the next pass continue where this one ended, against the total set in
  // Run.
  progressBase_ += std::max(0, N2 - w1);
}

// Turns the spectra of one pass into SAC traces and returns how many files failed. The time shift
// is applied to sums in place, so the same sums cannot be written twice.
int QZ_FK::WritePass(int type, const std::string& folder, float hs, float hr,
                     const std::vector<float>& dist, const std::vector<float>& t0,
                     const std::vector<float>& tt, std::vector<cplx>& sums) {
  const int nd = static_cast<int>(dist.size());
  const int nc = 3 * type + 3;
  const double Dt = dt / std::max(1, par.smooth);
  const double q = std::exp(sigmaI * Dt);
  std::vector<double> in(static_cast<size_t>(M / 2 + 1) * 2), out(M);
  int failures = 0;
  for (int d = 0; d < nd; ++d) {
    // Time shift to the trace start.
    for (int f = w1; f < N2; ++f) {
      // Multiplying by exp(i omega t0) moves the trace so that its first sample lies at t0.
      const double ph = f * dw * t0[d];
      const cplx shift(std::cos(ph), std::sin(ph));
      for (int c = 0; c < nc; ++c) sums[(static_cast<size_t>(d) * 9 + c) * N2 + f] *= shift;
    }
    const std::string base = folder + GreenFileName(hs, hr, dist[d], 1, 0);
    for (int c = 0; c < nc; ++c) {
      const cplx* S = &sums[(static_cast<size_t>(d) * 9 + c) * N2];
      const int comp = c;
      // The first pass ends its names with a, b, c and the second with 0 to 8, so the twelve files
      // of one distance do not overwrite each other.
      const char ch = type == 0 ? static_cast<char>('a' + c) : static_cast<char>('0' + c);
      QZ_SacHeader h;
      char kst[16];
      std::snprintf(kst, sizeof kst, "Grn_%d", comp / 3);
      if (par.fftsave) {
        std::vector<double> spectrum(static_cast<size_t>(2) * N2);
        for (int f = 0; f < N2; ++f) {
          spectrum[2 * f] = S[f].real();
          spectrum[2 * f + 1] = S[f].imag();
        }
        SacNewHeader(&h, static_cast<float>(Dt), 2 * N2, t0[d]);
        h.dist = dist[d];
        h.t1 = tt[4 * d + 0];
        h.t2 = tt[4 * d + 1];
        SacSetText(h.kt1, 8, "tp");
        SacSetText(h.kt2, 8, "ts");
        SacSetText(h.kcmpnm, 8, kComponentNames[comp]);
        std::snprintf(kst, sizeof kst, "Gfft_%d", comp / 3);
        SacSetText(h.kstnm, 8, kst);
        h.stla = h.stlo = h.stel = h.stdp = 0;
        char name[8] = {'f', 'f', 't', '_', ch, 0};
        if (SacWriteFileFromDouble((base + name + ".sac").c_str(), &h, spectrum.data(), 1.0f) != 0)
          ++failures;
        // Puts the trace label back, as the time series written next shares this buffer.
        std::snprintf(kst, sizeof kst, "Grn_%d", comp / 3);
      }
      // Packed half spectrum: zero frequency real part, Nyquist in its imaginary part.
      std::fill(in.begin(), in.end(), 0.0);
      in[0] = S[0].real();
      // The other bins between N2 and M / 2 stay zero. With smooth = 4 the trace thus gets four
      // times as many samples by interpolation, without new frequencies.
      for (int f = 1; f < N2; ++f) {
        in[2 * f] = S[f].real();
        in[2 * f + 1] = S[f].imag();
      }
      in[M] = S[0].imag();
      lv::fftw::HalfToReal(in.data(), out.data(), M);
      // Undoes the damping exp(-sigmaI t), with t counted from the origin time and hence the start
      // value at t0, and scales by the window length M Dt. Multiplying by q each sample saves an
      // exponential per sample.
      double factor = std::exp(sigmaI * t0[d]) / (M * Dt);
      for (int i = 0; i < M; ++i) {
        out[i] *= factor;
        factor *= q;
      }
      SacNewHeader(&h, static_cast<float>(Dt), M, t0[d]);
      h.idep = 5;
      h.dist = dist[d];
      h.t1 = tt[4 * d + 0];
      h.t2 = tt[4 * d + 1];
      SacSetText(h.kt1, 8, "tp");
      SacSetText(h.kt2, 8, "ts");
      // These two header fields carry the take-off angles of P and S.
      h.xminimum = tt[4 * d + 2];
      h.xmaximum = tt[4 * d + 3];
      SacSetText(h.kcmpnm, 8, kComponentNames[comp]);
      SacSetText(h.kstnm, 8, kst);
      h.stla = h.stlo = h.stel = h.stdp = 0;
      char name[4] = {ch, 0};
      if (SacWriteFileFromDouble((base + name + ".sac").c_str(), &h, out.data(), 1.0f) != 0)
        ++failures;
    }
  }
  return failures;
}

// Reads the input, builds the stack, integrates and writes; returns 1 on success and 0 with
// lastError set otherwise. With count > 0 the caller's distances are used and rounded in place.
// With count = 0 those of the file are used and, if distances is not null, copied into it, so that
// array then needs room for up to 1000 values.
int QZ_FK::Run(const std::string& path, float hs, float hr, float* distances, int count,
               std::FILE* log) {
  lastError.clear();
  stopped = false;
  auto refuse = [&](const std::string& why) {
    lastError = why;
    LogLine(log, (" Error: " + why + "\n").c_str());
    platform::Log(platform::LogLevel::Error, "Green functions of %s: %s", path.c_str(),
                  why.c_str());
    return 0;
  };
  if (count < 0 || (count > 0 && !distances)) return refuse("no distances given");
  // Rounded to 0.1 km because the file names hold tenths: the traces are then computed for exactly
  // the distance in their name, 12.3 for a given 12.34.
  for (int i = 0; i < count; ++i)
    distances[i] = static_cast<float>(std::floor(10.0f * distances[i] + 0.5f) * 0.1f);
  if (log) std::fprintf(log, "Started: %s\n", NowStamp().c_str());

  std::string why;
  QZ_FkInput in;
  {
    QZ_TextReader reader;
    if (!reader.Open(path)) {
      if (log) std::fprintf(log, "Failure to open %s\n", path.c_str());
      platform::Log(platform::LogLevel::Error, "Failure to open %s", path.c_str());
      lastError = "the input file " + path + " cannot be opened";
      return 0;
    }
    bool ok = ReadFkInput(reader.GetFile(), in, &why);
    if (!ok) {
      if (why.find("QZ_FK") != std::string::npos) {
        platform::Log(platform::LogLevel::Error, "%s: %s", path.c_str(), why.c_str());
        lastError = why;
        return 0;
      }
      return refuse(why);
    }
  }
  par = in.par;
  std::vector<float> dist;
  if (count > 0) {
    dist.assign(distances, distances + count);
  } else {
    dist = in.distances;
    for (float& x : dist) x = static_cast<float>(std::floor(10.0f * x + 0.5f) * 0.1f);
    if (distances) std::copy(dist.begin(), dist.end(), distances);
  }
  // Written as a negated comparison so that NaN is refused as well.
  for (float x : dist)
    if (!(x > 0) || x > 1e5f) return refuse("distances must lie above 0 and below 100000 km");

  const size_t cut = path.find_last_of("/\\");
  const std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  char sub[64];
  std::snprintf(sub, sizeof sub, "GreenFun_dt%04dms/",
                RoundFloatToInt(static_cast<float>(par.delt) * 1000.0f));
  const std::string folder = dir + sub;

  if (!in.modelFile.empty()) {
    if (!IsPlainFileName(in.modelFile))
      return refuse("the model file \"" + in.modelFile + "\" must lie in the input file's folder");
    QZ_Earth_LayEHS model(320000, 320000);
    if (!model.ReadModelFile(dir + in.modelFile))
      return refuse("cannot read the model file " + dir + in.modelFile);
    // Checked before SetModel, which would otherwise cut the model down without a word.
    if (model.layerCount + 1 > kMaxRows - 2) return refuse("the model has too many layers");
    SetModel(model);
  } else {
    if (!SetRows(in.rows.data(), in.layerCount)) return refuse("the input file holds no layers");
  }
  // These values are divisors further on, and the negated comparisons also catch NaN and the zeros
  // left by short input rows. The check precedes the splitting, which merely copies rows.
  for (int r = 0; r < layerCount; ++r)
    if (!(layer[r][1] > 0) || !(layer[r][2] > 0) || !(layer[r][3] > 0) || !(layer[r][4] > 0) ||
        !(layer[r][5] > 0) || layer[r][2] >= layer[r][1])
      return refuse("layer " + std::to_string(r) +
                    " needs Vp > Vs > 0, a positive density and positive Q");
  if (!(par.delt > 0) || !(par.delt < 1e4)) return refuse("the sampling interval must be positive");
  if (par.nums < 1 || par.nums > (1 << 22)) return refuse("the sample count is out of range");
  if (par.smooth < 1 || par.smooth > 64) return refuse("smooth must lie between 1 and 64");
  if (!(par.delk > 0) || !(par.pmax > par.pmin) || !(par.kmax >= 0))
    return refuse("delk, pmin, pmax or kmax is out of range");
  if (!(hs > 0) || hr < 0) return refuse("the source must lie below the top of the model");

  // Index 0 is the preset for a receiver at the surface, for which no interface is inserted.
  receiverIndex = sourceIndex = 0;
  topLevel = 0;
  SetSourceReceiver(hs, hr);
  if (sourceIndex < 0)
    return refuse("the source lies at or below the bottom of the half-space row");
  if (receiverIndex < 0)
    return refuse("the receiver lies at or below the bottom of the half-space row");
  CloseHalfSpace();
  if (log) {
    platform::CNumericScope cnum;
    for (int r = 0; r < layerCount; ++r) {
      std::fprintf(log, "%02d %5.2f %5.2f %4.2f %6.3f %4.0f %4.0f", r, layer[r][0], layer[r][1],
                   layer[r][2], layer[r][3], layer[r][4], layer[r][5]);
      if (r == sourceIndex) std::fputs(" -->Source.", log);
      if (r == receiverIndex) std::fputs(" -->Receiver.", log);
      std::fputs("\n", log);
    }
  }
  if (sourceIndex > 0 && std::abs(layer[sourceIndex][1] - layer[sourceIndex - 1][1]) > 1e-4) {
    LogLine(log, " Error: The source is located at a real interface\n");
    platform::Log(platform::LogLevel::Error, "%s: the source lies at a real interface",
                  path.c_str());
    lastError = "the source lies at a real interface of the model";
    return 0;
  }
  flip = 1;
  // Kernel carries the source terms upward to the receiver, so the receiver must not lie below the
  // source.
  if (receiverIndex > sourceIndex)
    return refuse("a receiver below the source is not supported; exchange the depths");

  Derive(hs, dist);
  // Nine components of N2 complex values per distance. 1000 distances with N = 1024 need about 74
  // MB; with N = 65536 it would be 4.7 GB, which is refused.
  const double bytes = static_cast<double>(dist.size()) * 9 * N2 * sizeof(cplx);
  if (bytes > kMaxSumBytes) return refuse("too many distances and samples for one run");
  if (N == 1) {  // the static case writes nothing
    if (log) std::fprintf(log, "Endded: %s\n", NowStamp().c_str());
    return 1;
  }
  // An existing folder is no error. If the folder cannot be made, the file writes fail and are
  // counted below.
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);

  // Arrival times and take-off angles for every distance.
  const int nd = static_cast<int>(dist.size());
  std::vector<float> t0(nd), tt(static_cast<size_t>(4) * nd);
  for (int d = 0; d < nd; ++d) {
    float p[5], s[5];
    Do_TravTime(hs, hr, dist[d], 1, p);
    Do_TravTime(hs, hr, dist[d], 2, s);
    tt[4 * d + 0] = p[0];
    tt[4 * d + 1] = s[0];
    tt[4 * d + 2] = p[4];
    tt[4 * d + 3] = s[4];
    // Each trace begins nump samples before the P arrival: P at 20 s, nump = 50 and dt = 0.1 give
    // a start at 15 s.
    t0[d] = static_cast<float>(p[0] - par.nump * dt);
  }
  std::vector<cplx> sums;
  int failures = 0;
  progressBase_ = 0;
  // Two passes, each over the frequencies from w1 to N2 - 1.
  progressTotal_ = 2LL * std::max(0, N2 - w1);
  if (job) job->SetProgress(0, progressTotal_);
  for (int type : {0, 2}) {
    Integrate(type, dist, sums);
    if (job && job->StopRequested()) {
      // Nothing of the stopped pass is written; the component files of an
      // earlier pass make no set (a set needs all twelve).
      stopped = true;
      lastError = "stopped by the user";
      LogLine(log, " Stopped by the user\n");
      return 0;
    }
    failures += WritePass(type, folder, hs, hr, dist, t0, tt, sums);
  }
  if (failures) {
    // Green functions that are not all on disk are no result: the caller
    // would read an incomplete or older set under these names.
    const std::string why =
        std::to_string(failures) + " Green-function files could not be written to " + folder;
    LogLine(log, (" Error: " + why + "\n").c_str());
    platform::Log(platform::LogLevel::Error, "Green functions of %s: %s", path.c_str(),
                  why.c_str());
    lastError = why;
    return 0;
  }
  if (log) std::fprintf(log, "Endded: %s\n", NowStamp().c_str());
  return 1;
}
