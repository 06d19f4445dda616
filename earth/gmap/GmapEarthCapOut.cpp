// Reading CAP result files: station lines, the best solution with its planes,
// axes and shares, the depth search over a folder of results, the CMT block
// of the best solution and bootstrap lists.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Rounding.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "core/Vector.h"
#include "earth/gmap/GmapEarth.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/StrFormat.h"

namespace fs = std::filesystem;

namespace {

// Degrees times this factor give radians; dividing radians by it gives degrees.
constexpr double kCapOutDeg = 3.14159265358979323846 / 180.0;

// The text after `key` read as a number (def when absent).
double CapOutAfter(const std::string& line, const char* key, double def) {
  // The key is matched as plain text at its first place in the line, so it may be just the tail of
  // a longer label. The default also covers a key that is found but has no number behind it.
  const size_t at = line.find(key);
  if (at == std::string::npos) return def;
  double v = def;
  return platform::ScanC(line.c_str() + at + std::strlen(key), "%lf", &v) == 1 ? v : def;
}

bool CapOutReadLine(QZ_TextReader& r, std::string& out) {
  char b[256];
  if (!r.ReadDataLine(b, sizeof b)) return false;
  out = b;
  return true;
}

}  // namespace

// Splits one station line into its name, path values, windows and polarities. `out` is reset
// first, so after a false return it holds no values of an earlier line. Callers may use false as
// the end of the station list.
bool ParseCapStationLine(const std::string& line, QZ_CapResultStation& out) {
  out = QZ_CapResultStation();
  // The run writes the station name from its 20th character on, so a
  // short name leaves none: the line then starts with its values.
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) return false;
  if (blank == 0) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    const size_t end = line.find_first_of(" \t", first);
    // A line without a name is accepted only if its first word holds a slash, as in "120.5/45";
    // other indented text is rejected.
    if (line.substr(first, end - first).find('/') == std::string::npos) return false;
  } else {
    out.name = line.substr(0, blank);
  }
  float v[28] = {};
  // The 28 values of five windows; three windows give 20.
  const char* p = line.c_str() + blank;
  int n = 0;
  // The limit keeps the values inside v. Blanks, tabs, slashes and commas all separate numbers,
  // and reading ends at "tp=", at the line end or at the first text that is not a number.
  while (n < 28) {
    while (*p == ' ' || *p == '\t' || *p == '/' || *p == ',') ++p;
    if (!*p || std::strncmp(p, "tp=", 3) == 0) break;
    char* end = nullptr;
    const double x = platform::StrToDouble(p, &end);
    if (end == p) break;
    v[n++] = float(x);
    p = end;
  }
  out.valueCount = n;
  // Seventeen is the least a three-window line needs: 5 path values and 3 windows of 4 values.
  if (n < 17) return false;
  out.distance = v[0];
  out.azimuth = v[1];
  out.pTakeoff = v[2];
  out.sTakeoff = v[3];
  out.shift = v[4];
  // Five windows need 5 + 5 * 4 = 25 values. Any count from 17 to 24 is read as three windows.
  out.windows = n >= 25 ? 5 : 3;
  for (int w = 0; w < out.windows; ++w) {
    // Window w starts at index 5 + 4 * w, so the third one (w = 2) takes v[13] to v[16].
    const float* q = v + 5 + 4 * w;
    out.on[w] = TruncToInt(q[0]);
    out.misfit[w] = q[1];
    out.correlation[w] = TruncToInt(q[2]);
    out.windowShift[w] = q[3];
  }
  // The polarities follow the last window, and are taken only when the count is exactly 20 or 28.
  // With another count they keep their reset values.
  if (n == 20) {
    out.polarity[0] = TruncToInt(v[17]);
    out.polarity[1] = TruncToInt(v[18]);
    out.polarity[2] = TruncToInt(v[19]);
  } else if (n == 28) {
    out.polarity[0] = TruncToInt(v[25]);
    out.polarity[1] = TruncToInt(v[26]);
    out.polarity[2] = TruncToInt(v[27]);
  }
  out.tp = GetKeyFloat(line.c_str(), "tp=", 0);
  return true;
}

// Splits the moment into double-couple, isotropic and CLVD shares. The latter two keep the sign of
// their input, and the absolute values of all three add up to 1. For iso = -0.5 and clvd = 0.5 the
// shares are 0.5625, -0.25 and 0.1875.
void CapShares(double iso, double clvd, double& gdc, double& giso, double& gclvd) {
  gdc = (1 - iso * iso) * (1 - clvd * clvd);
  giso = iso * std::fabs(iso);
  gclvd = clvd * std::fabs(clvd) * (1 - iso * iso);
}

// In north, east, down coordinates (Aki and Richards 2002, box 4.4): the
// fault normal and the slip of strike, dip and rake; the auxiliary plane has
// them exchanged, and T and P lie halfway between them. An axis is given by
// the trend of its downward end and its plunge; an earlier form took the
// plane and the axes from the map layers' mechanism record, which keeps a
// plane of rake beyond 90 degrees as its second plane (the page then drew
// the first plane twice) and whose axis angles name the upper end.
void CapPlanesAndAxes(QZ_CapBest& b) {
  // Strike, dip and rake in radians. The local `fs` hides the namespace alias of the same name
  // inside this function.
  const double fs = b.strike * kCapOutDeg, fd = b.dip * kCapOutDeg, fr = b.rake * kCapOutDeg;
  const double n[3] = {-std::sin(fd) * std::sin(fs), std::sin(fd) * std::cos(fs), -std::cos(fd)};
  const double u[3] = {std::cos(fr) * std::cos(fs) + std::cos(fd) * std::sin(fr) * std::sin(fs),
                       std::cos(fr) * std::sin(fs) - std::cos(fd) * std::sin(fr) * std::cos(fs),
                       -std::sin(fd) * std::sin(fr)};
  // Brings an angle into 0 to below 360. The last test is needed because adding 360 to a tiny
  // negative number can round to exactly 360.
  auto wrap = [](double a) {
    a = std::fmod(a, 360.0);
    if (a < 0) a += 360;
    return a >= 360 ? a - 360 : a;
  };
  // The second plane: normal u (turned upwards), slip n.
  const double sign = u[2] > 0 ? -1.0 : 1.0;
  // Normal and slip change sign together, which leaves the mechanism the same. With the normal
  // pointing up, the dip found from it lies between 0 and 90 degrees.
  const double n2[3] = {sign * u[0], sign * u[1], sign * u[2]};
  const double u2[3] = {sign * n[0], sign * n[1], sign * n[2]};
  // Rounding can push the component slightly past 1, where acos would return NaN; the clamp
  // prevents that.
  const double d2 = std::acos(std::clamp(-n2[2], -1.0, 1.0));
  const double s2 = std::atan2(-n2[0], n2[1]);
  const double strikeVec[3] = {std::cos(s2), std::sin(s2), 0};
  const double upDip[3] = {std::cos(d2) * std::sin(s2), -std::cos(d2) * std::cos(s2),
                           -std::sin(d2)};
  // The rake is the angle of the slip within the second plane, from its up-dip part and its part
  // along strike. Strike 0, dip 45, rake 90 gives a second plane of strike 180, dip 45, rake 90.
  const double r2 = std::atan2(u2[0] * upDip[0] + u2[1] * upDip[1] + u2[2] * upDip[2],
                               u2[0] * strikeVec[0] + u2[1] * strikeVec[1]);
  b.strike2 = float(wrap(s2 / kCapOutDeg));
  b.dip2 = float(d2 / kCapOutDeg);
  b.rake2 = float(r2 / kCapOutDeg);
  // k = 1 adds normal and slip for T, and k = -1 subtracts them for P. The vector is turned to its
  // downward end, so the plunge is never negative. For strike 0, dip 45, rake 90 the T axis is
  // vertical, with plunge 90.
  auto axis = [&](double k, float& az, float& pl) {
    double v[3] = {n[0] + k * u[0], n[1] + k * u[1], n[2] + k * u[2]};
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (v[2] < 0) v[0] = -v[0], v[1] = -v[1], v[2] = -v[2];
    az = float(wrap(std::atan2(v[1], v[0]) / kCapOutDeg));
    pl = float(std::asin(std::clamp(v[2] / len, -1.0, 1.0)) / kCapOutDeg);
  };
  axis(-1, b.pAz, b.pPl);
  axis(1, b.tAz, b.tPl);
  // iso and clvd must be set in `b` before the call, as well as the three angles.
  CapShares(b.iso, b.clvd, b.gdc, b.giso, b.gclvd);
}

// Reads the first lines of a result and derives planes, axes and shares from them. Two lines are
// enough if the second has "FM"; the third and fourth only add variance reduction, AIC, moment and
// tensor. On failure neither `b` nor `lines` is changed.
bool ReadCapResultHead(const std::string& path, QZ_CapBest& b, std::vector<std::string>* lines) {
  QZ_TextReader r;
  if (path.empty() || !r.Open(path, QZ_TextReader::kReadText)) return false;
  std::string l[4];
  int n = 0;
  while (n < 4 && CapOutReadLine(r, l[n])) ++n;
  if (n < 2 || l[1].find("FM") == std::string::npos) return false;
  b = QZ_CapBest();
  // The event name: after "t: " up to the first comma.
  const size_t e = l[0].find("t: ");
  if (e != std::string::npos) {
    // The three added to e skip the key itself. Without a comma the name runs to the end of the
    // line.
    const size_t c = l[0].find(',', e + 3);
    b.eventName = l[0].substr(e + 3, c == std::string::npos ? std::string::npos : c - e - 3);
  }
  b.lon = float(CapOutAfter(l[0], "lo=", 0));
  b.lat = float(CapOutAfter(l[0], "la=", 0));
  b.eventDepth = float(CapOutAfter(l[0], "ep=", 0));
  b.depth = float(CapOutAfter(l[0], "th:", 0));
  const size_t fm = l[1].find("FM");
  platform::ScanC(l[1].c_str() + fm + 2, "%f %f %f", &b.strike, &b.dip, &b.rake);
  b.mw = float(CapOutAfter(l[1], "Mw", 0));
  b.iso = float(CapOutAfter(l[1], "ISO", 0));
  b.clvd = float(CapOutAfter(l[1], "CLVD", 0));
  const size_t rms = l[1].find("rms");
  if (rms != std::string::npos)
    platform::ScanC(l[1].c_str() + rms + 3, "%lf %d", &b.misfit, &b.dataCount);
  if (n >= 3) {
    // The bare "=" picks the number behind the first equals sign of the line, whatever label
    // stands before it.
    b.varianceReduction = CapOutAfter(l[2], "=", 0);
    b.aic = CapOutAfter(l[2], "IC=", 0);
  }
  if (n >= 4) {
    b.m0 = CapOutAfter(l[3], "=", 0);
    const size_t cm = l[3].find("cm)");
    if (cm != std::string::npos)
      platform::ScanC(l[3].c_str() + cm + 3, "%lf %lf %lf %lf %lf %lf", &b.tensor[0], &b.tensor[1],
                      &b.tensor[2], &b.tensor[3], &b.tensor[4], &b.tensor[5]);
  }
  // This comes last because it needs the angles and the iso and clvd values read above.
  CapPlanesAndAxes(b);
  if (lines) lines->assign(l, l + n);
  return true;
}

// Collects the results of one folder within a depth range, finds the depth of least misfit (or
// least AIC) and refines it with a parabola through the neighbouring depths. It returns false,
// with no records, when two or fewer results are in range.
bool RunCapDepthSearch(const std::string& folder, float from, float to, bool aic,
                       QZ_CapDepthSearch& out) {
  out = QZ_CapDepthSearch();
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.empty() || n[0] == '.' || it->is_directory(ec)) continue;
    if (n.rfind("CAP_out", 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0)
      names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  // The cut to 50 follows the name order and comes before the depth range is applied, so files
  // past the fiftieth are not looked at even if their depth would fit.
  if (names.size() > 50) names.resize(50);
  const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  float lon = 0, lat = 0, dep = 0;
  for (const std::string& n : names) {
    QZ_CapBest b;
    if (!ReadCapResultHead(dir + n, b, nullptr)) continue;
    // Location and event depth are kept from the last readable file, even one outside the depth
    // range, and go into the best record at the end.
    lon = b.lon, lat = b.lat, dep = b.eventDepth;
    if (b.depth < from || b.depth > to) continue;
    if (out.eventName.empty()) out.eventName = b.eventName;
    out.smallestGdc = std::min(out.smallestGdc, b.gdc);
    out.records.push_back(b);
  }
  if (out.records.size() <= 2) {
    out.records.clear();
    return false;
  }
  // The name order need not be the depth order, and the fit below needs neighbours in depth. Equal
  // depths stay in name order.
  std::stable_sort(out.records.begin(), out.records.end(),
                   [](const QZ_CapBest& a, const QZ_CapBest& b) { return a.depth < b.depth; });
  const int n = int(out.records.size());
  out.curve.resize(size_t(n));
  for (int i = 0; i < n; ++i)
    out.curve[size_t(i)] = aic ? out.records[size_t(i)].aic : out.records[size_t(i)].misfit;
  int k = 0;
  // The strict comparison keeps the shallowest of several equal minima.
  for (int i = 1; i < n; ++i)
    if (out.curve[size_t(i)] < out.curve[size_t(k)]) k = i;
  double vmin = out.curve[size_t(k)];
  double vmax = *std::max_element(out.curve.begin(), out.curve.end());
  // AIC values matter only by their differences, so the curve is shifted to put its least value at
  // zero.
  if (aic) {
    for (double& v : out.curve) v -= vmin;
    vmax -= vmin;
    vmin = 0;
  }
  const QZ_CapBest& best = out.records[size_t(k)];
  out.bestDepth = best.depth;
  // This negative value stands until an error is worked out; errorKnown tells the two cases apart.
  out.depthError = -0.0001;
  out.errorKnown = false;
  // A minimum at either end of the range has a neighbour on one side only, so its depth is kept
  // unrefined.
  if (k > 0 && k < n - 1) {
    const double h0 = out.records[size_t(k - 1)].depth, h1 = best.depth,
                 h2 = out.records[size_t(k + 1)].depth;
    // Fits a parabola to the three points around the minimum; U is the inverse of its curvature
    // term. Depths 8, 10 and 12 with misfits 5, 3 and 4 give den = 6, U = 2.667 and Y = -0.333, so
    // the best depth becomes 10.33 and the refined misfit 2.958.
    const double d1 = h1 - h0, d2 = h2 - h1;
    const double Q = out.curve[size_t(k - 1)], R = out.curve[size_t(k)],
                 S = out.curve[size_t(k + 1)];
    const double den = d2 * (Q - R) + d1 * (S - R);
    // R is the least value and the depths are sorted, so den cannot be negative. It is zero when
    // the three values are equal or depths coincide, and the division must then be skipped.
    if (den > 0) {
      const double U = d1 * d2 * (d1 + d2) / den;
      const double Y = (S - Q) / 2 * U / (d1 + d2);
      out.bestDepth = h1 - Y;
      const double refined = R - Y * Y / (U + 1e-6);
      // The depth error is the root of U * refined / dataCount. With the numbers above and 100
      // data it is about 0.28 km. A count of zero gives -1, meaning no error is known.
      const double e2 = best.dataCount > 0 ? U * refined / best.dataCount : -1;
      // In AIC mode the refined minimum lies at or below zero: no real error.
      if (e2 >= 0 && std::isfinite(e2)) {
        out.depthError = std::sqrt(e2);
        out.errorKnown = true;
      }
      vmin = refined;
    }
  }
  out.minimum = vmin;
  const double span = vmax - vmin;
  // Scales the curve to percent, with 0 at the refined minimum and 100 at the largest value. The
  // best computed depth can therefore lie slightly above 0. A flat curve becomes all zeros.
  for (double& v : out.curve) v = span > 0 ? (v - vmin) * 100 / span : 0;
  out.best = k;
  out.records[size_t(k)].lon = lon;
  out.records[size_t(k)].lat = lat;
  out.records[size_t(k)].eventDepth = dep;
  const QZ_CapBest& b = out.records[size_t(k)];
  // The inner StrFormat result is a temporary that lives until the end of this statement, so its
  // c_str() stays valid for the outer call. The bracket shows the error, "none" for an inner
  // minimum without one, or "-0.00" for a minimum at an end.
  out.summary = platform::StrFormat(
      "Best: F1 %3.0f/%2.0f/%.0f F2 %3.0f/%2.0f/%.0f, P(%3.0f, %2.0f), T(%3.0f, %2.0f), Mw = "
      "%.2f, H(CMT) = %.2f(%s), Gdc = %.2f, Giso = %.2f, Gvlcd = %.2f\n",
      b.strike, b.dip, b.rake, b.strike2, b.dip2, b.rake2, b.pAz, b.pPl, b.tAz, b.tPl, b.mw,
      out.bestDepth,
      out.errorKnown       ? platform::StrFormat("%.2f", out.depthError).c_str()
      : k > 0 && k < n - 1 ? "none"
                           : "-0.00",
      b.gdc, b.giso, b.gclvd);
  return true;
}

// Reads the time out of an event name, either with underscores between the parts or in the compact
// form with one underscore after the day. It returns true once year to minute are read; the second
// then stays 0 if no further field follows.
bool CapEventTime(const std::string& name, int& year, int& month, int& day, int& hour, int& minute,
                  double& second) {
  int ms = 0, from = -1, to = -1;
  year = month = day = hour = minute = 0;
  second = 0;
  int got = 0;
  if ((name.size() > 1 && name[1] == '_') || (name.size() > 4 && name[4] == '_'))
    got = std::sscanf(name.c_str(), "%4d_%2d_%2d_%2d_%2d_%n%d%n", &year, &month, &day, &hour,
                      &minute, &from, &ms, &to);
  else
    got = std::sscanf(name.c_str(), "%4d%2d%2d_%2d%2d%n%d%n", &year, &month, &day, &hour, &minute,
                      &from, &ms, &to);
  if (got < 5) return false;
  // The field after the minutes is the set stamp's milliseconds of the
  // minute (five digits); an event name cut to 19 characters keeps its first
  // two, the whole seconds, and other cuts keep more or fewer.
  if (got >= 6 && from >= 0 && to > from && ms >= 0) {
    int digits = 0;
    for (int i = from; i < to; ++i)
      digits += std::isdigit(static_cast<unsigned char>(name[size_t(i)])) ? 1 : 0;
    // The first two digits are whole seconds and the rest are decimals, so the digit count,
    // leading zeros included, sets the divisor. "07500" gives 7500 / 1000 = 7.5, "075" gives 75 /
    // 10 = 7.5 and "07" gives 7.
    second = digits <= 2 ? double(ms) : ms / std::pow(10.0, digits - 2);
  }
  return true;
}

// Loads a file that is about to be written anew with text added. A file that does not exist counts
// as empty and succeeds. One that exists but cannot be read fails, so that callers do not replace
// it with a shortened copy.
bool CapReadForRewrite(const std::string& path, std::string& out) {
  out.clear();
  std::error_code ec;
  if (!fs::exists(path, ec) && !ec) return true;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart, and
  // it must be asked before the file is closed.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool AppendCmtBlock(const std::string& path, const QZ_CapBest& b, double cmtDepth) {
  if (path.empty()) return false;
  std::string old;
  if (!CapReadForRewrite(path, old)) return false;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0;
  // A name that cannot be read does not stop the block; the parts that were not scanned are
  // printed as zeros.
  CapEventTime(b.eventName, y, mo, d, h, mi, s);
  std::string t =
      "--------------------------------------------------------------------------------\n";
  t += platform::StrFormat("%s\n\n", b.eventName.c_str());
  t += platform::StrFormat("  Date: %4d/%02d/%02d   Centroid Time: %02d:%02d:%05.2f GMT\n", y, mo,
                           d, h, mi, s);
  t +=
      platform::StrFormat("  Located: Lat=%.4f  Lon=%.4f Depth=%.2f\n", b.lat, b.lon, b.eventDepth);
  t += platform::StrFormat("  CMT depth= %.2f   Half duration= 0.0\n", cmtDepth);
  t += "  Centroid time minus hypocenter time:  0.0\n";
  // The tensor is printed in units of 10^expo, with expo rounded up so that the scaled moment is
  // at most 1. For m0 = 3e23 expo is 24 and f is 0.3, so a component of 1 prints as 0.300. A
  // moment of zero or less gives expo 0 and f = 1.
  const double lg = b.m0 > 0 ? std::log10(b.m0) : 0;
  const int expo = int(std::ceil(lg));
  const double f = std::pow(10.0, lg - expo);
  t += platform::StrFormat("  Moment Tensor: Expo=%2d  %.3f %.3f %.3f %.3f %.3f %.3f\n", expo,
                           b.tensor[0] * f, b.tensor[1] * f, b.tensor[2] * f, b.tensor[3] * f,
                           b.tensor[4] * f, b.tensor[5] * f);
  t += platform::StrFormat("  Mw = %.2f    mb = 0.0    Ms = 0.0   Scalar Moment = %.2e (dyne*cm)\n",
                           b.mw, b.m0);
  t += platform::StrFormat("  Fault plane:  strike=%3.0f    dip=%3.0f   slip=%.0f\n", b.strike,
                           b.dip, b.rake);
  t += platform::StrFormat("  Fault plane:  strike=%3.0f    dip=%3.0f   slip=%.0f\n", b.strike2,
                           b.dip2, b.rake2);
  t += "\n";
  // The whole file is written anew: a failed write leaves the old one.
  platform::AtomicFile out;
  if (!out.Open(path, "wb")) return false;
  out.Write(old);
  out.Write(t);
  return out.Commit();
}

// Fills a seven-column table with one row for each bootstrap solution: running number, strike,
// dip, rake, magnitude, rms and variance reduction. It returns 1 once the file is open and the
// table allocated, even if no row was found.
int ReadCapBootstrapList(const std::string& path, QZ_MultiVarObj* table) {
  QZ_TextReader r;
  if (!table || !r.Open(path, QZ_TextReader::kReadText)) return 0;
  if (!table->Allocate(7, 5000)) return 0;
  double** col = table->GetColumns();
  std::string line, title;
  // The first line is used up as the table title and is not searched for values.
  CapOutReadLine(r, title);
  int n = 0;
  // The limit matches the 5000 rows allocated above; further lines are left unread.
  while (n < 5000 && CapOutReadLine(r, line)) {
    const size_t fm = line.find("FM");
    // Lines lacking one of the keys are skipped without ending the list, and n moves on only for a
    // full row, so the table has no gaps.
    if (fm == std::string::npos || line.find("Mw") == std::string::npos ||
        line.find("ms") == std::string::npos || line.find("t=") == std::string::npos)
      continue;
    double s = 0, d = 0, k = 0;
    if (platform::ScanC(line.c_str() + fm + 2, "%lf %lf %lf", &s, &d, &k) != 3) continue;
    col[0][n] = n;
    col[1][n] = s;
    col[2][n] = d;
    col[3][n] = k;
    col[4][n] = CapOutAfter(line, "Mw", 0);
    col[5][n] = CapOutAfter(line, "ms", 0);
    col[6][n] = CapOutAfter(line, "t=", 0);
    ++n;
  }
  // The counts are set to what was read, since the allocation was made for the full 5000 rows.
  table->columnCount = 7;
  table->dataRowCount = n;
  QZ_Var1D* v = table->GetVariables();
  // The ranges given here are fixed for each quantity and do not depend on the values read, except
  // for the running number, which goes up to n.
  v[0].Set(n, 0, n, "#", " ", 1);
  v[1].Set(n, 0, 360, "Strke", "D", 2);
  v[2].Set(n, 0, 90, "Dip", "D", 2);
  v[3].Set(n, -180, 180, "Rake", "D", 2);
  v[4].Set(n, 2, 6, "Mw", " ", 0);
  v[5].Set(n, 0, 1, "rms", " ", 0);
  v[6].Set(n, 0, 1, "VR", "%", 0);
  for (int i = 1; i < 7; ++i) v[i].plotStyle = 1;
  table->header[0] = title;
  table->headerCount = 1;
  return 1;
}
