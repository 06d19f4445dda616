// The result files of one CAP inversion: the misfit volume (log and LM3
// volume), the text result (of one event or of the doublet) with the moment
// tensors, and the observed and synthetic windows of every station.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/Lm3Header.h"
#include "earth/CAP.h"
#include "earth/CapInversionSteps.h"
#include "earth/CapRunSetup.h"
#include "earth/PointSource.h"
#include "platform/AtomicFile.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"

namespace {
// Turns a finished search into its files, working on the solution, grid and stations that the
// inversion object holds. The steps lean on one another: WriteMisfitVolume sets the best misfit
// that WriteResult measures other minima against, and BuildMomentTensors sets the moment and
// tensors that the text writers and WriteWindows use. Both text writers turn the solution's lag
// indices into signed shifts in place, and WriteWindows relies on that, so one text writer has to
// run exactly once per solution and before the windows. A step that cannot write its file reports
// through cap.Fail and returns false.
const char* const kCompNames[5] = {"SH", "SVr", "SVz", "Pnlr", "Pnlz"};
}  // namespace

// The misfit volume: in the log, and (but for the doublet) as a LM3 volume
// of the misfit above the minimum in thousandths of it.
bool QZ_CapInversion::WriteMisfitVolume() {
  best = sol->misfit;
  const int nx = grid.count[0], ny = grid.count[1], nz = grid.count[2];
  std::vector<int16_t> volume(misfitGrid.size());
  // The doublet keeps no misfit volume.
  for (int k = 0; k < (doublet ? 0 : nz); ++k) {
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        // Strike runs fastest, then dip, then rake, the same order in which InnerSearch numbers
        // its grid points.
        const size_t p = i + static_cast<size_t>(nx) * (j + static_cast<size_t>(ny) * k);
        // With a best misfit of 2.0, a grid value of 2.5 is stored as 250. A best misfit of 0 or
        // less would make the ratio meaningless, so the volume is then all zeros.
        double v = best > 0 ? (misfitGrid[p] - best) * 1000 / best : 0.0;
        // The negated test also catches NaN. Mechanisms rejected by the first motions hold DBL_MAX
        // in the grid and end up at this cap, which keeps the cast to 16 bits defined.
        if (!(v <= 30000)) v = 30000;
        if (v < -32768) v = -32768;
        volume[p] = static_cast<int16_t>(v);
        cap.Logf("%05d ", volume[p]);
      }
      cap.Logf("\n");
    }
    cap.Logf("\n");
  }
  if (!doublet) {
    platform::AtomicFile lm3;
    // The full-wave run writes its misfit volume into the caller's working folder.
    const std::string name =
        (fullWave && !cap.workingFolder.empty() ? cap.workingFolder : base) +
        platform::StrFormat("CAP_out_%s%04d.lm3", id.c_str(),
                            waveSet    ? d100
                            : fullWave ? static_cast<int>(std::floor(sourceDepth * 100))
                                       : CapRoundF(sourceDepth * 100));
    QZ_Mat3DHeader h;
    h.tag1 = kLm3Tag1;
    h.tag2 = kLm3Tag2;
    h.version = 3;
    h.nx = static_cast<int16_t>(nx);
    h.ny = static_cast<int16_t>(ny);
    h.nz = static_cast<int16_t>(nz);
    h.dx = h.dy = h.dz = 1000;
    unsigned char head[kLm3HeaderBytes];
    EncodeLm3Header(h, head);
    // The chain stops at the first failure, so Commit is reached only after the header and the
    // whole volume have been written.
    bool ok = lm3.Open(name, "wb") && lm3.Write(head, sizeof head) &&
              lm3.Write(volume.data(), volume.size() * sizeof(int16_t)) && lm3.Commit();
    if (!ok) {
      cap.Fail("fail to write %s\n", Shown(name).c_str());
      return false;
    }
  }
  return true;
}

// The moment of Mw and the moment tensors of the solution (and of the
// doublet's second event).
void QZ_CapInversion::BuildMomentTensors() {
  // The moment is kept in units of 1e20 dyne*cm, as in the search: Mw 5 gives 10^3.6, about 3981,
  // and the writers multiply by 1e20 to print 3.981e+23. Mw, iso and clvd must be final before
  // this runs.
  M0 = std::pow(10.0, 1.5 * mw + 16.1 - 20);
  BuildMomentTensor(iso, clvd, sol->strike, sol->dip, sol->rake, M);
  BuildMomentTensor(iso, clvd, sol->strike2, sol->dip2, sol->rake2, M2);
}

// The doublet's text result: both events, the moment tensors and every
// station's windows.
bool QZ_CapInversion::WriteDoubletResult() {
  // No curvature is estimated over strike, dip and rake: the error
  // ellipsoid is written as zeros.
  platform::AtomicFile out;
  const std::string name =
      At(platform::StrFormat("CAP_out_%s%04d.txt", id.c_str(), CapRoundF(sourceDepth * 100)));
  if (!out.Open(name, "w")) {
    cap.Fail("fail to create %s\n", Shown(name).c_str());
    return false;
  }
  std::FILE* f = out.Get();
  std::fprintf(f, "Event: %.18s, lo=%.4f, la=%.4f, dep=%.2f, Model: %s, Depth:%.2f\n",
               stations[0].name.c_str(), eventLon, eventLat, eventDepth, cap.modelId.c_str(),
               sourceDepth);
  // The variances come from the curvature of the misfit along each range, so they need the factor
  // sigma2 to become errors: a variance of 0.04 with sigma2 0.25 gives 0.1. A range that was held
  // fixed has variance 0 and prints an error of 0.
  const double isoE = std::sqrt(ranges[1].variance * sigma2),
               clvdE = std::sqrt(ranges[2].variance * sigma2);
  const float sdr[2][3] = {{sol->strike, sol->dip, sol->rake},
                           {sol->strike2, sol->dip2, sol->rake2}};
  for (int e = 0; e < 2; ++e)
    std::fprintf(f,
                 "Event-%d: FM %3d %2d %3d, Mw %4.2f, rms %.6e %d, ERR ellipsoid %.0f %.0f %.0f, "
                 "ISO %3.2f %3.2f, CLVD %3.2f %3.2f\n",
                 e + 1, CapRoundF(sdr[e][0]), CapRoundF(sdr[e][1]), CapRoundF(sdr[e][2]), mw,
                 sol->misfit, N, 0.0, 0.0, 0.0, iso, isoE, clvd, clvdE);
  std::fprintf(f, " Var. reduc.=%.2f, AIC=%.0f\n", sol->varianceReduction, aic);
  const double(*T[2])[3] = {M, M2};
  // The same shares split the moment in InnerDoublet, so each event's printed moment is the one
  // its synthetics were fitted with.
  const double share[2] = {cap.firstShare, cap.secondShare};
  for (int e = 0; e < 2; ++e)
    std::fprintf(f,
                 " Event-%d: MomentTensor = %8.3e(dyne*cm) %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f\n",
                 e + 1, share[e] * M0 * 1e20, T[e][0][0], T[e][0][1], T[e][0][2], T[e][1][1],
                 T[e][1][2], T[e][2][2]);
  if (in.vpVs > 0) {
    // Converts the isotropic part of the moment tensor to that of the potency tensor. For vpVs
    // squared equal to 3, c is 2.5 squared, 6.25, and iso 0.5 becomes 0.5 / sqrt(6.25 - 5.25 *
    // 0.25), about 0.225; iso 0 and 1 stay as they are.
    const double c = std::pow(1.5 * in.vpVs * in.vpVs - 2, 2);
    const double isoP = iso / std::sqrt(c + (1 - c) * iso * iso);
    std::fprintf(f, " PotencyTensor: ISO= %5.2f, ", isoP);
    if (in.mu > 0)
      std::fprintf(f, " P0= %8.3e m^3. ", M0 * 1e13 / in.mu / std::sqrt(1 - (1 - c) * isoP * isoP));
  }
  // Both ranges are rounded up to a multiple of 5. The 1e-6 keeps an exact multiple from being
  // pushed up by rounding error: 100 stays 100, while 101 becomes 105.
  std::fprintf(f, "Rmx=%d, Tmx=%d\n", 5 * static_cast<int>(std::ceil(0.2 * largestDistance - 1e-6)),
               5 * static_cast<int>(std::ceil(0.2 * largestSH - 1e-6)));
  for (int si = 0; si < ns; ++si) {
    QZ_CapStation& s = stations[si];
    std::fprintf(f, "%s%s", CapStationTail(s.name).c_str(), s.name.size() == 24 ? "  " : " ");
    std::fprintf(f, "%5.1f/%03.0f/%03.0f/%03.0f/%-5.2f", s.distance, s.azimuth, s.pTakeoff,
                 s.sTakeoff, s.stationShift);
    for (int k = nc - 1; k >= 0; --k) {
      // The search counts lags from 0 to maxShift, with no shift in the middle. Subtracting half
      // the range gives the signed shift: lag 13 of 20 becomes 3 samples, or 0.3 s at dt 0.1. The
      // solution itself is changed, so a second pass would move it again.
      sol->shift[si][k] -= maxShift[k] / 2;
      std::fprintf(f, " %1d %8.2e %2d %5.2f", s.components[k].on, sol->error[si][k],
                   std::max(0, sol->correlationPercent[si][k]),
                   sol->shift[si][k] * dt + s.extraShift[k]);
    }
    std::fprintf(f, " %-2d %-2d %-2d\n", s.polarity[0], s.polarity[1], s.polarity[2]);
  }
  if (!out.Commit()) {
    cap.Fail("fail to write %s\n", Shown(name).c_str());
    return false;
  }
  cap.resultPath = std::filesystem::absolute(name).string();
  return true;
}

// The text result: the solution with its errors, the moment and potency
// tensors, the other minima within reach and every station's windows.
bool QZ_CapInversion::WriteResult() {
  const int nx = grid.count[0], ny = grid.count[1];
  platform::AtomicFile out;
  const std::string name = At(platform::StrFormat("CAP_out_%s%04d.txt", id.c_str(), d100));
  if (!out.Open(name, "w")) {
    cap.Fail("fail to create %s\n", Shown(name).c_str());
    return false;
  }
  std::FILE* f = out.Get();
  // The event line takes its name from the first station, so at least one station must have been
  // kept.
  std::fprintf(f, "Event: %.19s, lo=%.4f, la=%.4f, dep=%.2f, Model: %s, Depth:%.2f\n",
               stations[0].name.c_str(), eventLon, eventLat, eventDepth, cap.modelId.c_str(),
               sourceDepth);
  std::fprintf(
      f,
      fullWave ? "FM %3d %2d %3d, Mw %4.2f, rms %.6e %d, ERR ellipsoid %.0f %.0f %.0f, ISO %3.2f "
                 "%3.2f, CLVD %3.2f %3.2f\n"
               : "FM %3d %2d %3d, Mw %4.2f, rms %.6e %d, ERR ellipsoid %.4f %.4f %.4f, ISO %3.2f "
                 "%3.2f, CLVD %3.2f %3.2f\n",
      CapRoundF(sol->strike), CapRoundF(sol->dip), CapRoundF(sol->rake), mw, sol->misfit, N, err[0],
      err[1], err[2], iso, std::sqrt(ranges[1].variance * sigma2), clvd,
      std::sqrt(ranges[2].variance * sigma2));
  std::fprintf(f, " Var. reduc.=%.2f, AIC=%.0f\n", sol->varianceReduction, aic);
  std::fprintf(f,
               fullWave && !waveSet
                   ? " MomentTensor= %8.3e(dyne*cm) %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f\n"
                   : " MomentTensor = %8.3e(dyne*cm) %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f\n",
               M0 * 1e20, M[0][0], M[0][1], M[0][2], M[1][1], M[1][2], M[2][2]);
  if (in.vpVs > 0) {
    const double c = std::pow(1.5 * in.vpVs * in.vpVs - 2, 2);
    const double isoP = iso / std::sqrt(c + (1 - c) * iso * iso);
    // M0 * 1e13 is the moment in N*m, so mu has to be in pascals for a result in cubic metres. The
    // value is formed before mu is tested but printed only when mu is above 0.
    const double p0 = M0 * 1e13 / in.mu / std::sqrt(1 - (1 - c) * isoP * isoP);
    if (fullWave) {
      std::fprintf(f, " PotencyTensor: ISO= %5.2f", isoP);
      if (in.mu > 0)
        std::fprintf(f, ", P0= %8.3e m^3. ", p0);
      else
        std::fprintf(f, ". ");
    } else {
      std::fprintf(f, " PotencyTensor: ISO= %5.2f, ", isoP);
      if (in.mu > 0) std::fprintf(f, " P0= %8.3e m^3. ", p0);
    }
  }
  std::fprintf(f, "Rmx=%d, Tmx=%d\n", 5 * static_cast<int>(std::ceil(0.2 * largestDistance - 1e-6)),
               5 * static_cast<int>(std::ceil(0.2 * largestSH - 1e-6)));
  // Entry 0 is the best minimum, already reported above, so the list starts with the second one.
  for (int m = 1; m < sol->minimaCount; ++m) {
    const int p = sol->minima[m];
    if (p < 0 || static_cast<size_t>(p) >= misfitGrid.size()) continue;
    const double mm = misfitGrid[p];
    // Only minima less than otherMinima sigmas above the best are listed: with best 1.0, sigma2
    // 0.1 and a limit of 3, those under 1.3. The negated form also drops a NaN.
    if (!(mm - best < in.otherMinima * sigma2)) continue;
    // Undoes the grid numbering: with nx 10 and ny 5, point 127 is i 7, j 2, k 2, since 7 + 10 *
    // (2 + 5 * 2) is 127.
    const int i = p % nx, j = (p / nx) % ny, k = p / (nx * ny);
    std::fprintf(
        f, " %3d %2d %3d %4.2f %9.3e %3.1f\n", CapRoundF(grid.origin[0] + i * grid.step[0]),
        CapRoundF(grid.origin[1] + j * grid.step[1]), CapRoundF(grid.origin[2] + k * grid.step[2]),
        mw, mm, sigma2 > 0 ? (mm - best) / sigma2 : 0.0);
  }
  for (int si = 0; si < ns; ++si) {
    QZ_CapStation& s = stations[si];
    // A loaded set's stations go by their codes.
    if (waveSet)
      std::fprintf(f, "%s  ", s.name.c_str());
    else
      std::fprintf(f, "%s%s", CapStationTail(s.name).c_str(), s.name.size() == 24 ? "  " : " ");
    std::fprintf(
        f, fullWave ? "%5.1f/%03.0f/%03.0f/%03.0f/%-5.2f" : "%.2f/%03.0f/%03.0f/%03.0f/%-5.2f",
        s.distance, s.azimuth, s.pTakeoff, s.sTakeoff, s.stationShift);
    // Windows are printed from the last to the first, so a five-window line runs Pnlz, Pnlr, SVz,
    // SVr, SH.
    for (int k = nc - 1; k >= 0; --k) {
      sol->shift[si][k] -= maxShift[k] / 2;
      std::fprintf(f, " %1d %8.2e %2d %5.2f", s.components[k].on, sol->error[si][k],
                   std::max(0, sol->correlationPercent[si][k]),
                   sol->shift[si][k] * dt + s.extraShift[k]);
    }
    if (fullWave)
      std::fprintf(f, " %-2d %-2d %-2d\n", s.polarity[0], 0, 0);
    else
      std::fprintf(f, " %-2d %-2d %-2d, tp=%.2f\n", s.polarity[0], s.polarity[1], s.polarity[2],
                   s.tp);
  }
  if (!out.Commit()) {
    cap.Fail("fail to write %s\n", Shown(name).c_str());
    return false;
  }
  cap.resultPath = std::filesystem::absolute(name).string();
  return true;
}

// The observed and synthetic windows of every station as SAC files and
// one ".sacs" set a station.
bool QZ_CapInversion::WriteWindows() {
  const std::string folder = At(platform::StrFormat("%s%03d", id.c_str(), d10));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (int si = 0; si < ns; ++si) {
    QZ_CapStation& s = stations[si];
    double coef[12];
    MomentTensorAzimuthCoefs(s.azimuth, M, coef);
    // The order StationCoefs uses in the search: the first four go with the SV and Pnl Green's
    // functions, the last two with SH. They are not multiplied by the moment here.
    const double c[6] = {coef[9], coef[6], coef[3], coef[0], coef[8], coef[5]};
    MomentTensorAzimuthCoefs(s.azimuth, M2, coef);
    const double c2[6] = {coef[9], coef[6], coef[3], coef[0], coef[8], coef[5]};
    const std::string tail = CapFileToken(waveSet ? s.name : CapStationTail(s.name));
    QZ_WaveDataSAC_Ex set;
    // Two records a component: the observed window at 2k and its synthetic at 2k + 1.
    set.AllocSacSet(2 * nc);
    static const char* const kFullNames[3] = {"T", "R", "Z"};
    for (int k = 0; k < nc; ++k) {
      // There are only three full-wave names, so nc must not exceed 3 in such a run.
      const char* compName = fullWave ? kFullNames[k] : kCompNames[k];
      const QZ_CapComponent& q = s.components[k];
      QZ_SacHeader h;
      SacNewHeader(&h, static_cast<float>(dt), q.npts, static_cast<float>(q.start));
      h.dist = s.distance;
      h.az = s.azimuth;
      h.xminimum = s.pTakeoff;
      h.xmaximum = s.sTakeoff;
      h.b = h.a = static_cast<float>(q.start - s.stationShift);
      h.e = h.b + dt * (q.npts - 1);
      h.idep = in.velocityCode == 2 ? 6 : 7;
      std::vector<double> obsW(q.npts), synW(q.npts, 0.0);
      // The observed window is divided by the moment because the synthetic below is built from
      // coefficients without it; both then carry the same factor of 1e7 and can be compared
      // directly.
      for (int i = 0; i < q.npts; ++i) obsW[i] = q.data[i] * 1e7 / M0;
      const int ng = kGreenCount[k];
      for (int j = 0; j < ng; ++j) {
        const double cj = k == 0 ? c[4 + j] : c[j];
        if (!doublet) {
          for (int i = 0; i < q.npts; ++i) synW[i] += cj * q.green[j][i];
          continue;
        }
        // The doublet's synthetic is the sum of both events.
        const double dj = k == 0 ? c2[4 + j] : c2[j];
        for (int i = 0; i < q.npts; ++i)
          synW[i] += cap.firstShare * cj * q.green[j][i] + cap.secondShare * dj * q.green2[j][i];
      }
      for (double& x : synW) x *= sol->scale[si][k] * 1e7;
      QZ_SacHeader hs = h;
      // Uses the signed shift left by the text writer. The samples stay in place and only the
      // synthetic's times move: an observed window starting at 10 s with a shift of 0.3 s gets a
      // synthetic starting at 9.7 s.
      const double shiftT = sol->shift[si][k] * dt + s.extraShift[k];
      hs.b = h.b - static_cast<float>(shiftT);
      hs.a = h.a - static_cast<float>(shiftT);
      hs.e = hs.b + dt * (q.npts - 1);
      SacSetText(h.kcmpnm, 8, compName);
      SacSetText(hs.kcmpnm, 8, compName);
      SacSetText(h.kstnm, 8, tail.c_str());
      SacSetText(hs.kstnm, 8, tail.c_str());
      const std::vector<double>* w[2] = {&obsW, &synW};
      const QZ_SacHeader* hh[2] = {&h, &hs};
      for (int r = 0; r < 2; ++r) {
        const int rec = 2 * k + r;
        set.sacHeaders[rec] = *hh[r];
        // At least one element is requested, because malloc of zero bytes may return null and an
        // empty window would then pass for a failed allocation.
        float* d = static_cast<float*>(std::malloc(std::max(1, q.npts) * sizeof(float)));
        if (!d) {
          cap.Fail("fail to allocate memory for output\n");
          return false;
        }
        for (int i = 0; i < q.npts; ++i) d[i] = static_cast<float>((*w[r])[i]);
        // The record's earlier buffer is released before the set takes over the new one, so d must
        // not be freed here afterwards.
        std::free(set.sacData[rec]);
        set.sacData[rec] = d;
        if (cap.writeSac == 1 || waveSet) {
          const std::string p =
              folder + "/" + tail + "_" + compName + (r ? "_syn.sac" : "_obs.sac");
          SacWriteFileFromDouble(p.c_str(), hh[r], w[r]->data(), 1.0f);
        }
      }
    }
    set.recordCount = 2 * nc;
    if (waveSet) continue;  // the windows of a loaded set go as SAC files only
    const std::string p = folder + "/" + tail + ".sacs";
    if (set.WriteSacsFile(p) != 0) {
      cap.Fail("fail to write %s\n", Shown(p).c_str());
      return false;
    }
  }
  return true;
}
