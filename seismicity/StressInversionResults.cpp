// The readers of the stress inversion's result files: a bootstrap file into
// the uncertainty of each box's tensor and axes, the best results of a
// bootstrap as a map and fault file, and an inversion's box table.
#include "seismicity/StressInversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/TextReader.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Tokens.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "seismicity/StressInversionFiles.h"

namespace {
// The head of a bootstrap file and its result lines.
struct StrInvBoot {
  std::vector<std::string> lines;
  std::string first, params;
  // nZ and nT start at 1 so that a two-dimensional file counts as one layer at one time, and Cell
  // works with z = t = 0.
  int nX = 0, nY = 0, nZ = 1, nT = 1, nBoot = 0;
  // Set when nZ * nT > 1; the lines then carry four indices (x y z t) instead of two.
  bool four = false;
  std::vector<int> counts;  // [it][iz][ix][iy]
  std::size_t results = 0;  // line after the "results" line
  // y runs fastest, then x, z and t. With nX=3, nY=4, nZ=2, the box x=2, y=1, z=1, t=0 is
  // ((0*2+1)*3+2)*4+1 = 21. Indices are not checked here, so callers test them against the grid
  // first.
  int Cell(int x, int y, int z, int t) const { return ((t * nZ + z) * nX + x) * nY + y; }
};

// defaultN stands in for a missing nX= or nY=: WriteUncertainty passes 0, which gives an empty
// grid and no rows, and ReadResults passes 1, a single box.
bool StrInvReadBoot(const char* path, StrInvBoot& b, int defaultN, std::string& why) {
  std::string text;
  if (!StrInvSlurp(path, text)) {
    why = std::string("cannot read ") + (path ? path : "");
    return false;
  }
  b.lines = StrInvLines(text);
  if (b.lines.size() < 2) {
    why = "no parameter line";
    return false;
  }
  b.first = b.lines[0], b.params = b.lines[1];
  b.nX = GetKeyInt(b.params, "nX=", defaultN), b.nY = GetKeyInt(b.params, "nY=", defaultN);
  b.nZ = GetKeyInt(b.params, "nZ=", 1), b.nT = GetKeyInt(b.params, "nT=", 1);
  b.nBoot = GetKeyInt(b.params, "oot=", 0);
  // The product is taken in double so that large factors reach the comparison without integer
  // overflow: 100000 x 100000 becomes 1e10 and is refused.
  if (b.nX < 0 || b.nY < 0 || b.nZ < 1 || b.nT < 1 ||
      double(b.nX) * b.nY * b.nZ * b.nT > QZ_StressInversion::kMaxBoxes) {
    why = "box numbers of the parameter line outside the grids a run writes";
    return false;
  }
  b.four = b.nZ * b.nT > 1;
  b.counts.assign(std::size_t(b.nX) * b.nY * b.nZ * b.nT, 0);
  // Two head lines and one more line come before the counts, so these start at index 3.
  std::size_t i = 3;
  for (; i < b.lines.size(); ++i) {
    if (b.lines[i].find("results") != std::string::npos) break;
    int iv[5];
    double fv[1];
    // A count line is "x y count" or "x y z t count", all whole numbers, so the count is the last
    // field either way. Lines that do not fit are skipped.
    const int want = b.four ? 5 : 3;
    if (StrInvFields(b.lines[i].c_str(), want, want, iv, fv) < want) continue;
    const int x = iv[0], y = iv[1], z = b.four ? iv[2] : 0, t = b.four ? iv[3] : 0;
    // Tested before Cell, since an index beyond the grid could land in another box or outside the
    // vector.
    if (x < 0 || y < 0 || z < 0 || t < 0 || x >= b.nX || y >= b.nY || z >= b.nZ || t >= b.nT)
      continue;
    b.counts[std::size_t(b.Cell(x, y, z, t))] = iv[want - 1];
  }
  // Without a "results" line, or in a file of two lines, i + 1 would lie past the end; the limit
  // makes the result loops stop at once.
  b.results = std::min(i + 1, b.lines.size());
  return true;
}

// A result line of one box: indices, six components, ratio, three axes.
struct StrInvResult {
  int x = 0, y = 0, z = 0, t = 0;
  // The components are in the order see, sen, seu, snn, snu, suu, which StrInvTensorOf relies on.
  float c[6] = {}, phi = 0, tr[3] = {}, pl[3] = {};
};

// Parses a result line; `full` asks for every field, else the tensor only.
bool StrInvParseResult(const std::string& line, bool four, bool full, StrInvResult& r) {
  int iv[4];
  double fv[13];
  // A full line has 13 values after the indices: six components, the ratio and three trend and
  // plunge pairs. That makes 15 fields, or 17 with four indices. Shorter lines and headings are
  // refused before r is touched.
  const int ni = four ? 4 : 2, nf = full ? 13 : 6;
  if (StrInvFields(line.c_str(), ni, ni + nf, iv, fv) < ni + nf) return false;
  r.x = iv[0], r.y = iv[1], r.z = four ? iv[2] : 0, r.t = four ? iv[3] : 0;
  for (int k = 0; k < 6; ++k) r.c[k] = float(fv[k]);
  if (full) {
    r.phi = float(fv[6]);
    // Trend and plunge alternate: values 7 and 8 are S1, 9 and 10 are S2, 11 and 12 are S3.
    for (int k = 0; k < 3; ++k) r.tr[k] = float(fv[7 + 2 * k]), r.pl[k] = float(fv[8 + 2 * k]);
  }
  return true;
}

void StrInvTensorOf(const StrInvResult& r, float t[3][3]) {
  t[0][0] = r.c[0], t[0][1] = t[1][0] = r.c[1], t[0][2] = t[2][0] = r.c[2];
  t[1][1] = r.c[3], t[1][2] = t[2][1] = r.c[4], t[2][2] = r.c[5];
}
}  // namespace

// For each box the first complete result line is the best result, and the box's lines after the
// next "bootstrape" heading are its resamples. Resamples are ranked by the similarity of their
// tensor to the best one, the least similar share is dropped, and the extremes of the rest become
// the limits of the ratio and axes.
int QZ_StressInversion::WriteUncertainty(const char* bootstrapPath, float confidence,
                                         int minEvents) {
  error_.clear();
  StrInvBoot b;
  std::string why;
  if (!StrInvReadBoot(bootstrapPath, b, 0, why)) return Fail(why);
  // The map bounds come from the file's first line and replace the object's own, which the box
  // centres below are computed from.
  west = GetKeyFloat(b.first, "w=", 100), east = GetKeyFloat(b.first, "e=", 160);
  south = GetKeyFloat(b.first, "s=", 0), north = GetKeyFloat(b.first, "n=", 90);
  zUp = GetKeyFloat(b.first, "u=", 0), zDown = GetKeyFloat(b.first, "d=", -20);
  const std::string path = bootstrapPath, base = StrInvBase(path), folder = GetFolderPart(path);
  platform::AtomicFile out(folder + base + "_uncert_STRINV.txt", "w");
  platform::AtomicFile fault(folder + base + "_inversion_optfault_CSV.cmt", "w");
  if (!out.IsOpen() || !fault.IsOpen())
    return Fail("cannot write the uncertainty files of " + base);
  std::string h = StrInvMapHeader(base, west, south, east, north);
  h += "TAGS=29\n00 P. Coord\n01 N. Depth(km)\n02 Ns Fai(S2-S3)/(S1-S3)\n03 N  Fai_mi\n"
       "04 N  Fai_mx\n05 N. S1_Az\n06 N. S1_Az_mi\n07 N. S1_Az_mx\n08 N. S1_Pl\n09 N. S1_Pl_mi\n"
       "10 N. S1_Pl_mx\n11 N. S2_Az\n12 N. S2_Az_mi\n13 N. S2_Az_mx\n14 N. S2_Pl\n15 N. S2_Pl_mi\n"
       "16 N. S2_Pl_mx\n17 N. S3_Az\n18 N. S3_Az_mi\n19 N. S3_Az_mx\n20 N. S3_Pl\n21 N. S3_Pl_mi\n"
       "22 N. S3_Pl_mx\n23 N. Sopt_Az\n24 N. Dopt\n25 N. Ropt\n26 Nc fType\n27 N. Nevt\n"
       "28 S. Notes\n";
  h += kStrInvSymbols;
  h += "Lo\tLaDep,km\tFai\tFai_mi\tFai_mx\tS1_Az(deg)\tS1_Az_mi\tS1_Az_mx\tS1_Pl\tS1_Pl_mi\t"
       "S1_Pl_mx\tS2_Az(deg)\tS2_Az_mi\tS2_Az_mx\tS2_Pl\tS2_Pl_mi\tS2_Pl_mx\tS3_Az(deg)\tS3_Az_mi\t"
       "S3_Az_mx\tS3_Pl\tS3_Pl_mi\tS3_Pl_mx\tFtype\tnEvt\tnote\n";
  out.Write(h);
  fault.Write(StrInvFaultHeader(base, true));
  // Lent only while fault is open; fault keeps ownership, so the member is cleared before this
  // method's normal return.
  faultFile = fault.Get();
  // Result lines grouped by box, in file order.
  std::unordered_map<int, std::vector<std::size_t>> byBox;
  for (std::size_t i = b.results; i < b.lines.size(); ++i) {
    StrInvResult r;
    // The tensor alone is enough to group a line; whether the axes are there is tested when they
    // are needed.
    if (!StrInvParseResult(b.lines[i], b.four, false, r)) continue;
    if (r.x < 0 || r.y < 0 || r.z < 0 || r.t < 0 || r.x >= b.nX || r.y >= b.nY || r.z >= b.nZ ||
        r.t >= b.nT)
      continue;
    byBox[b.Cell(r.x, r.y, r.z, r.t)].push_back(i);
  }
  // Fault rows need a date but boxes have none, so an artificial clock starts here and moves on
  // one hour before each row, which gives every row its own time.
  double jd = JulianDayOfDate(2100, 1, 1, 0, 0, 1.0f, 0.0f);
  int written = 0;
  for (int t = 0; t < b.nT; ++t)
    for (int z = 0; z < b.nZ; ++z)
      for (int x = 0; x < b.nX; ++x)
        for (int y = 0; y < b.nY; ++y) {
          const int cell = b.Cell(x, y, z, t);
          const int count = b.counts[std::size_t(cell)];
          // A box without events is left out even when minEvents is 0 or less.
          if (count < minEvents || count <= 0) continue;
          auto found = byBox.find(cell);
          if (found == byBox.end()) continue;
          const std::vector<std::size_t>& ln = found->second;
          StrInvResult best;
          std::size_t k0 = 0;
          for (; k0 < ln.size(); ++k0)
            if (StrInvParseResult(b.lines[ln[k0]], b.four, true, best)) break;
          if (k0 == ln.size()) continue;
          // Resamples are taken only from beyond this heading, so the best line is never compared
          // with itself.
          std::size_t start = ln[k0] + 1;
          while (start < b.lines.size() && b.lines[start].find("bootstrape") == std::string::npos)
            ++start;
          float tb[3][3], nb = 0;
          StrInvTensorOf(best, tb);
          TensorNorm(tb, &nb);
          double ref[3][3];
          // Directions of the best axes, used below to decide which end of a resampled axis to
          // compare.
          for (int a = 0; a < 3; ++a) AxisUnitVector(best.tr[a], best.pl[a], ref[a]);
          std::vector<float> sim;
          std::vector<std::size_t> later;
          for (std::size_t li : ln)
            if (li > start && later.size() < 5000) later.push_back(li);
          for (std::size_t li : later) {
            StrInvResult r;
            if (!StrInvParseResult(b.lines[li], b.four, false, r)) continue;
            float tk[3][3], nk = 0, c = 0;
            StrInvTensorOf(r, tk);
            TensorNorm(tk, &nk);
            TensorSimilarity(tb, tk, nb, nk, &c);
            sim.push_back(c);
          }
          const int K = int(sim.size());
          SortFloatsAscending(sim.data(), K);
          float threshold = -1e30f;
          if (K > 0) {
            // With K = 1000 and confidence 95 the index is floor(1000 * 5 / 100) = 50, so the 50
            // least similar resamples fall below the threshold, ties aside. Confidence 0 would
            // give index K, hence the clamp to the last element.
            int at = int(std::floor(K * (100.0 - confidence) / 100.0));
            at = std::clamp(at, 0, K - 1);
            threshold = sim[std::size_t(at)];
          }
          double dmin[3][2], dmax[3][2];
          // Inverted starting limits, so that the first accepted resample replaces both.
          for (auto& v : dmin) v[0] = v[1] = 1e10;
          for (auto& v : dmax) v[0] = v[1] = -1e10;
          double phiMin = 1e10, phiMax = -1e10;
          int passed = 0;
          for (std::size_t li : later) {
            StrInvResult r;
            if (passed >= 5000 || !StrInvParseResult(b.lines[li], b.four, true, r)) continue;
            float tk[3][3], nk = 0, c = 0;
            StrInvTensorOf(r, tk);
            TensorNorm(tk, &nk);
            TensorSimilarity(tb, tk, nb, nk, &c);
            // Written as a negation so that a NaN similarity is dropped too.
            if (!(c >= threshold)) continue;
            ++passed;
            for (int a = 0; a < 3; ++a) {
              double v[3];
              AxisUnitVector(r.tr[a], r.pl[a], v);
              double tr = r.tr[a], pl = r.pl[a];
              // An axis has no sense of direction, so a resample pointing away from the best axis
              // is turned round before comparing. Best 350/5 against 175/3: the dot product is
              // negative, giving -5/-3, and the loops below bring the trend to 355. The
              // differences are then 5 and -8 instead of -175 and -2.
              if (v[0] * ref[a][0] + v[1] * ref[a][1] + v[2] * ref[a][2] < 0) tr -= 180, pl = -pl;
              while (tr - best.tr[a] > 180) tr -= 360;
              while (tr - best.tr[a] < -180) tr += 360;
              // Limits are kept as differences from the best axis, so a range across north stays
              // in one piece; a printed limit may therefore pass 360 or fall below 0.
              const double dt = tr - best.tr[a], dp = pl - best.pl[a];
              dmin[a][0] = std::min(dmin[a][0], dt), dmax[a][0] = std::max(dmax[a][0], dt);
              dmin[a][1] = std::min(dmin[a][1], dp), dmax[a][1] = std::max(dmax[a][1], dp);
            }
            phiMin = std::min(phiMin, double(r.phi)), phiMax = std::max(phiMax, double(r.phi));
          }
          // Box centre: west=100, east=160, nX=6 puts x=0 at 105.
          const double lon = west + (east - west) * (x + 0.5) / std::max(b.nX, 1);
          const double lat = south + (north - south) * (y + 0.5) / std::max(b.nY, 1);
          // Layers count from zDown towards zUp: -20 to 0 in four layers puts z=0 at -17.5. A grid
          // of one layer is written with depth 0.
          const double dep = b.nZ > 1 ? zDown + (zUp - zDown) * (z + 0.5) / b.nZ : 0;
          double strike = 0, fdip = 0, frake = 0, ftype = 0;
          if (optimalFault) {
            const double trr[3] = {best.tr[0] * kStrInvDeg, best.tr[1] * kStrInvDeg,
                                   best.tr[2] * kStrInvDeg};
            const double plr[3] = {best.pl[0] * kStrInvDeg, best.pl[1] * kStrInvDeg,
                                   best.pl[2] * kStrInvDeg};
            // Fixed relative magnitudes with S1 largest; the fault thus depends on the axis
            // directions and the friction, not on the box's fitted ratio.
            const double mag[3] = {3, 2, 1};
            optimalFault(trr, plr, mag, 0.6, &strike, &fdip, &frake, &ftype);
          }
          // Writes best value, lower limit and upper limit of axis a; w is 0 for the trend and 1
          // for the plunge, matching the second index of dmin and dmax.
          auto lim = [&](int a, int w, const float* v) {
            return platform::StrFormat(w == 0 ? "%7.2f %7.2f %7.2f " : "%6.2f %6.2f %6.2f ",
                                       double(v[a]), v[a] + dmin[a][w], v[a] + dmax[a][w]);
          };
          std::string row = platform::StrFormat("%.4f %.4f %.2f %4.2f %4.2f %4.2f ", lon, lat, dep,
                                                double(best.phi), phiMin, phiMax);
          row += lim(0, 0, best.tr) + lim(0, 1, best.pl) + lim(1, 0, best.tr);
          row += lim(1, 1, best.pl) + lim(2, 0, best.tr) + lim(2, 1, best.pl);
          row += platform::StrFormat("%.0f %.0f %.0f %.2f %d ", strike / kStrInvDeg,
                                     fdip / kStrInvDeg, frake / kStrInvDeg, ftype, count);
          // The note column names the time step only when the grid has several.
          row += b.nT > 1 ? platform::StrFormat("iT=%d\n", t) : std::string("\n");
          out.Write(row);
          jd += 1.0 / 24.0;
          QZ_DateTime dt;
          JulianDayToDateTime(jd, dt, 0.0f);
          fault.Printf("%04d/%02d/%02d %02d:%02d:%04.2f %.4f %.4f %.2f 5.0 %.0f %.0f %.0f %.2f\n",
                       dt.year, dt.month, dt.day, dt.hour, dt.minute, double(dt.second), lat, lon,
                       dep, strike / kStrInvDeg, fdip / kStrInvDeg, frake / kStrInvDeg, ftype);
          ++written;
        }
  out.Write(
      "! where \"1 1\", etc, are the indices that show which grid element this result is for.\n"
      "! phi is the shape of the stress ellipsoid = (S2-S3)/(S1-S3) where S1, S2, and S3 are the "
      "principal stress magnitudes from most to least compressive.\n"
      "! tr1, pl1 are the trend and plunge of the most compressive stress axis\n"
      "! tr2, pl2 are the trend and plunge of the intermediate stress axis\n"
      "! tr3, pl3 are the trend and plunge of the most extensional stress axis\n"
      "! each parameter is followed by three values: the best result, and the limits of the 95% "
      "confidence range\n");
  faultFile = nullptr;
  // The fault file is committed only after the uncertainty file has succeeded, so a failure of the
  // second leaves the first already committed.
  if (!out.Commit() || !fault.Commit())
    return Fail("cannot write the uncertainty files of " + base);
  (void)written;
  return 1;
}

int QZ_StressInversion::ReadResults(const char* bootstrapPath, float confidence, int minEvents,
                                    int iX, int iY, int iZ, int iT, QZ_MultiVarObj* table) {
  (void)confidence;
  error_.clear();
  StrInvBoot b;
  std::string why;
  if (!table) return 0;
  if (!StrInvReadBoot(bootstrapPath, b, 1, why)) {
    // The reason goes into the table's header as well as LastError, so whoever shows the table can
    // show it.
    table->header[1] = why;
    return Fail(why);
  }
  table->header[0] = b.params;
  if (iX < 0 || iY < 0 || iZ < 0 || iT < 0 || iX >= b.nX || iY >= b.nY || iZ >= b.nZ ||
      iT >= b.nT) {
    table->header[1] =
        platform::StrFormat("box %d %d %d %d outside the grid of the file", iX, iY, iZ, iT);
    return Fail(table->header[1]);
  }
  const int count = b.counts[std::size_t(b.Cell(iX, iY, iZ, iT))];
  if (count < minEvents) {
    table->header[1] =
        platform::StrFormat("box %d %d holds %d events, fewer than %d", iX, iY, count, minEvents);
    return Fail(table->header[1]);
  }
  // Rows: never more than the file has lines.
  const int rows =
      int(std::min<std::size_t>(std::size_t(std::max(b.nBoot, 0)) + 8, b.lines.size() + 8));
  if (!table->Allocate(8, rows)) return Fail("no memory for the result table");
  table->columnCount = 8;
  double** c = table->GetColumns();
  // Sums for the mean file: 0 to 5 the tensor, 6 the ratio, 7 to 12 trend and plunge of S1, S2 and
  // S3 in turn.
  double sum[13] = {};
  int M = 0;
  // The best result and the resamples go into the same columns in file order, and all of them
  // enter the means. The test on M keeps writes inside the allocated rows.
  for (std::size_t i = b.results; i < b.lines.size() && M < rows; ++i) {
    if (b.lines[i].find("bootstrape") != std::string::npos) continue;
    StrInvResult r;
    if (!StrInvParseResult(b.lines[i], b.four, true, r)) continue;
    if (r.x != iX || r.y != iY || r.z != iZ || r.t != iT) continue;
    // Trends in the file may be negative; the plot axis runs from 0 to 360, so -30 becomes 330.
    for (float& v : r.tr)
      while (v < 0) v += 360;
    c[0][M] = M, c[1][M] = r.phi;
    for (int a = 0; a < 3; ++a) c[2 + 2 * a][M] = r.tr[a], c[3 + 2 * a][M] = r.pl[a];
    for (int k = 0; k < 6; ++k) sum[k] += r.c[k];
    sum[6] += r.phi;
    for (int a = 0; a < 3; ++a) sum[7 + 2 * a] += r.tr[a], sum[8 + 2 * a] += r.pl[a];
    ++M;
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(M, 0, M, "bs#", "", 1);
  v[1].Set(M, 0, 1, "(S2-S3)/(S1-S3)", "", 2);
  const char* names[6] = {"S1(Az)", "S1d", "S2(Az)", "S2d", "S3(Az)", "S3d"};
  // Even k is a trend, with a range up to 360, and odd k a plunge, up to 90.
  for (int k = 0; k < 6; ++k) v[2 + k].Set(M, 0, k % 2 ? 90 : 360, names[k], "deg", 0);
  for (int k = 1; k < 8; ++k) v[k].plotStyle = 1;
  table->dataRowCount = M;
  table->header[0] = "File: " + StrInvBase(bootstrapPath);
  table->header[1] = platform::StrFormat("Box (%d, %d): %d events", iX, iY, count);
  table->headerCount = 2;
  if (M > 0) {
    for (double& s : sum) s /= M;
    const std::string p = bootstrapPath;
    // Drops the last four characters of the whole path, which keeps the folder: "a/box.txt"
    // becomes "a/box_mean.txt".
    const std::string mean = p.substr(0, p.size() > 4 ? p.size() - 4 : 0) + "_mean.txt";
    std::string text = kStrInvSection;
    text +=
        platform::StrFormat("%d %d %g %g %g %g %g %g %6.4f %5.1f %5.1f %5.1f %5.1f %5.1f %5.1f\n",
                            iX, iY, sum[0], sum[1], sum[2], sum[3], sum[4], sum[5], sum[6], sum[7],
                            sum[8], sum[9], sum[10], sum[11], sum[12]);
    // The table is complete by now, so a mean file that cannot be written is reported through Fail
    // but the method still returns 1.
    if (!platform::WriteFileAtomically(mean, text)) Fail("cannot write " + mean);
  }
  return 1;
}

// Grid and bounds come from the first line, nBox= from the second, and the rows follow the
// "Normalized" heading. Null means failure; a file without rows gives a non-null array and a count
// of 0, which the caller still has to delete[].
StressBoxRecord* QZ_StressInversion::ReadBoxTable(const char* inversionPath, int* count) {
  if (count) *count = 0;
  error_.clear();
  std::string text;
  if (!StrInvSlurp(inversionPath, text)) {
    Fail(std::string("cannot read ") + (inversionPath ? inversionPath : ""));
    return nullptr;
  }
  const std::vector<std::string> lines = StrInvLines(text);
  if (lines.size() < 2) {
    Fail("no parameter line");
    return nullptr;
  }
  const std::string& l1 = lines[0];
  // Raised to at least 1 because the box sizes below divide by these numbers.
  const int nX = std::max(GetKeyInt(l1, "nX=", 1), 1), nY = std::max(GetKeyInt(l1, "nY=", 1), 1);
  const int nZ = std::max(GetKeyInt(l1, "nZ=", 1), 1), nT = std::max(GetKeyInt(l1, "nT=", 1), 1);
  const double w = GetKeyDouble(l1, "w=", 150), e = GetKeyDouble(l1, "e=", 151);
  const double s = GetKeyDouble(l1, "s=", 20), n = GetKeyDouble(l1, "n=", 21);
  const double zd = GetKeyDouble(l1, "zd=", 0), zu = GetKeyDouble(l1, "zu=", 0);
  const double dx = (e - w) / nX, dy = (n - s) / nY, dz = (zu - zd) / nZ;
  const bool four = nZ * nT > 1;
  std::size_t i = 2;
  while (i < lines.size() && lines[i].find("Normalized") == std::string::npos) ++i;
  ++i;
  // Room for no more records than lines follow.
  const long long asked = GetKeyInt(lines[1], "nBox=", 1);
  // nBox= is only a request: 50 boxes with 20 lines left gives room for 20, and a negative number
  // gives none. Without the heading i is past the end and room is 0.
  const std::size_t room = std::size_t(
      std::clamp<long long>(asked, 0, (long long)(lines.size() > i ? lines.size() - i : 0)));
  auto* out = new StressBoxRecord[std::max<std::size_t>(room, 1)];
  int k = 0;
  for (; i < lines.size() && std::size_t(k) < room; ++i) {
    int iv[4];
    double fv[6];
    const int ni = four ? 4 : 2;
    // The first line that does not fit ends the table, unlike in the bootstrap readers, which skip
    // such lines.
    if (StrInvFields(lines[i].c_str(), ni, ni + 6, iv, fv) < ni + 6) break;
    StressBoxRecord& r = out[k++];
    r.see = fv[0], r.sen = fv[1], r.seu = fv[2], r.snn = fv[3], r.snu = fv[4], r.suu = fv[5];
    // Indices count from 0 and the half step gives the centre: w=150, e=151, nX=2 puts index 1 at
    // 150.75.
    r.x = w + (iv[0] + 0.5) * dx, r.y = s + (iv[1] + 0.5) * dy;
    // Lines with two indices have no layer, so their depth is midway between zd and zu.
    r.z = zd + ((four ? iv[2] : 0) + 0.5) * dz;
  }
  if (count) *count = k;
  return out;
}
