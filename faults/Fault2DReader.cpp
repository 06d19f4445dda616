// The reader of the 2-D fault text ("F2D_V2000.1"): header, segment blocks
// with straight, curved and point-list geometry, and their value tables. The
// file is read into fresh segments; the model takes them only when the whole
// body was read, so a broken file leaves the model as it was.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/TextReader.h"
#include "faults/Fault2D.h"
#include "maplayers/GeoProj.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"

namespace {

// Caps the points of a point list and the geometry rows of one segment. The next limit is applied
// to a row, to a segment and to the running total of the model.
constexpr int kF2DMaxList = 500;
constexpr int kF2DMaxCells = 200000;

// Lines of the file with one line of push-back, so that a block opening
// read where a closing line was expected starts the next block.
struct F2DLines {
  std::FILE* f = nullptr;
  std::string pending;
  bool hasPending = false;
  bool eof = false;
  // Gives the pushed-back line first, otherwise at most max - 1 characters from the file with the
  // newline kept. The max argument must not exceed the 160 bytes of buf. At the end of the file
  // the string is emptied and the result is false.
  bool Raw(std::string* out, int max = 128) {
    if (hasPending) {
      *out = pending;
      hasPending = false;
      return true;
    }
    char buf[160];
    if (!std::fgets(buf, max, f)) {
      eof = true;
      out->clear();
      return false;
    }
    size_t len = std::strlen(buf);
    // A line longer than the buffer: the rest is dropped.
    if (len && buf[len - 1] != '\n') {
      int ch;
      while ((ch = std::fgetc(f)) != EOF && ch != '\n') {
      }
    }
    *out = buf;
    return true;
  }
  // Skips a line that contains "//" anywhere, even after numbers, and a line of two characters or
  // fewer counting its newline. So "5\n" is passed over while "10\n" is returned.
  bool Data(std::string* out) {
    while (Raw(out))
      if (out->find("//") == std::string::npos && out->size() > 2) return true;
    return false;
  }
  // There is room for one line, so a second call before the next read replaces the first.
  void Unread(const std::string& s) {
    pending = s;
    hasPending = true;
  }
};

bool F2DIsBlockStart(const std::string& s) {
  return s.find("<FAULT") != std::string::npos || s.find("<SURFACE") != std::string::npos;
}

// Blank text gives an empty string. This also removes the newline that Raw leaves on a line.
std::string F2DTrim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// The pointer goes into s and is valid only while s is unchanged. A line too short to hold the key
// gives "", so sscanf converts nothing and the caller's default stays.
const char* F2DAfter(const std::string& s, size_t k) { return s.size() > k ? s.c_str() + k : ""; }

// A table: profile commands up to a line beginning with "</". False when the
// file ends first.
bool F2DTable(F2DLines& in, float* values, const float* distance, int n) {
  std::string line;
  while (in.Raw(&line, 64)) {
    if (line.compare(0, 2, "</") == 0) return true;
    if (F2DIsBlockStart(line)) {
      in.Unread(line);
      return false;
    }
    if (F2DTrim(line).empty()) continue;
    ApplyProfileCommandF(line.c_str(), values, distance, n);
  }
  return false;
}

// These values stand for each number that the header lines fail to supply. Here h0 and hmax are in
// years; ReadFile turns them into seconds when the model takes them.
struct F2DHeader {
  int proj = 0;
  float box[4] = {-2500, 2500, -500, 500};
  float cellLen = 100;
  float G = 30000, nu = 0.25f, Vs = 3000;
  double V0 = 1e-9, mu0 = 0.6, Vc = 1e-8, eps = 1e-5, h0 = 0.01, hmax = 0.1;
  float endTime = 800;
  int steps = 5;
};

}  // namespace

// Starts at the caller's current position in f and leaves the file open.
bool QZ_Fault2D_3X::ReadTable(std::FILE* f, float* values, const float* distance, int n) {
  F2DLines in;
  in.f = f;
  return F2DTable(in, values, distance, n);
}

// Works in three stages: the header goes into h, the segment blocks go into segs, and the members
// of the model are assigned after the last check. Any new check that can fail belongs before that
// assignment, or a refused file would leave the model half changed.
int QZ_Fault2D_3X::ReadFile(const std::string& path) {
  readError_.clear();
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) {
    readError_ = "Cannot open " + path;
    return 0;
  }
  F2DLines in;
  in.f = f;
  // Closes the file, so it may be used only while f is open. It returns 0 so that callers can
  // write "return fail(...)".
  auto fail = [&](const std::string& why) {
    std::fclose(f);
    readError_ = path + ": " + why;
    platform::LogText(platform::LogLevel::Warning, readError_);
    return 0;
  };
  std::string line;
  if (!in.Raw(&line) || line.find("F2D_V2000.1") == std::string::npos)
    return fail("the first line lacks \"F2D_V2000.1\"");
  F2DHeader h;
  std::unique_ptr<QZ_GeoProj> proj;
  // From here ok guards each read: after the first missing line the remaining reads are skipped,
  // and a single test below reports the failure.
  bool ok = in.Data(&line) && in.Data(&line);
  ok = ok && in.Raw(&line);
  if (ok) std::sscanf(F2DAfter(line, 5), "%d", &h.proj);
  ok = ok && in.Raw(&line);
  if (ok) std::sscanf(F2DAfter(line, 6), "%f %f %f %f", &h.box[0], &h.box[1], &h.box[2], &h.box[3]);
  // The first box is in longitude and latitude and its middle becomes the centre of the
  // projection. A second box then replaces it in h, followed by the cell length for the point
  // lists.
  if (ok && h.proj == 1) {
    proj = std::make_unique<QZ_GeoProj_LambertAEA>((h.box[0] + h.box[1]) / 2.0,
                                                   (h.box[2] + h.box[3]) / 2.0, "WGS 84");
    ok = in.Raw(&line);
    if (ok)
      std::sscanf(F2DAfter(line, 11), "%f %f %f %f", &h.box[0], &h.box[1], &h.box[2], &h.box[3]);
    ok = ok && in.Raw(&line);
    if (ok) std::sscanf(F2DAfter(line, 9), "%f", &h.cellLen);
  }
  ok = ok && in.Raw(&line) && in.Data(&line);
  float* el[3] = {&h.G, &h.nu, &h.Vs};
  for (int k = 0; k < 3 && ok; ++k)
    if ((ok = in.Raw(&line))) std::sscanf(line.c_str(), "%f", el[k]);
  ok = ok && in.Raw(&line) && in.Data(&line);
  double* rp[6] = {&h.V0, &h.mu0, &h.Vc, &h.eps, &h.h0, &h.hmax};
  for (int k = 0; k < 6 && ok; ++k)
    if ((ok = in.Raw(&line))) std::sscanf(line.c_str(), "%lf", rp[k]);
  if (ok && (ok = in.Raw(&line))) std::sscanf(line.c_str(), "%f", &h.endTime);
  if (ok && (ok = in.Raw(&line))) std::sscanf(line.c_str(), "%d", &h.steps);
  ok = ok && in.Data(&line);
  if (!ok) return fail("the file ends inside its header");
  // A V0 above 1e-4 is taken as a rate per year and turned into one per second (365.25 x 86400 =
  // 31557600). For example, 0.03 becomes about 9.5e-10, while 1e-9 is kept.
  if (h.V0 > 1e-4) h.V0 /= 31557600.0;
  // Written as a negation so that a NaN is refused too. The length is a divisor and a step size
  // below.
  if (h.proj == 1 && !(h.cellLen > 0))
    return fail("the cell length of the point lists is not positive");

  std::vector<std::unique_ptr<QZ_FaultSeg_2D>> segs;
  long long cells = 0;
  while (in.Data(&line)) {
    if (!F2DIsBlockStart(line)) continue;
    auto sp = std::make_unique<QZ_FaultSeg_2D>();
    QZ_FaultSeg_2D& s = *sp;
    // The surface tag is tested first and wins over DRIVING on the same line; a block with neither
    // is a fault.
    s.kind = line.find("<SURFACE") != std::string::npos  ? 2
             : line.find("DRIVING") != std::string::npos ? 1
                                                         : 0;
    s.semiInfinite = line.find("SEMI-INFINITE") != std::string::npos;
    s.rake = GetKeyFloat(line, "RAKE=", 90);
    s.Vpl = static_cast<float>(GetKeyFloat(line, "Vpl=", 0.1f) / 31557600.0);
    if (!in.Raw(&line)) return fail("a segment ends before its name");
    s.name = F2DTrim(line);
    if (!in.Raw(&line)) return fail("segment \"" + s.name + "\" ends before its start point");
    float x0 = 0, z0 = 0, len = 0;
    // x0 and z0 start the row geometry only; point lists and curves place their own nodes. The
    // length is used further down to size the deep continuation.
    std::sscanf(line.c_str(), "%f %f %f", &x0, &z0, &len);
    s.length = len;
    if (!in.Raw(&line)) return fail("segment \"" + s.name + "\" ends before its geometry");
    const bool curved = h.proj == 0 && line.find("CURVED") != std::string::npos;
    if (h.proj == 1) {
      std::vector<double> P;
      while (in.Raw(&line)) {
        if (line.find("S:") != std::string::npos) continue;
        if (line.find("</GRID") != std::string::npos) break;
        double lon, lat;
        if (std::sscanf(line.c_str(), "%lf %lf", &lon, &lat) != 2) break;
        if (static_cast<int>(P.size() / 2) >= kF2DMaxList)
          return fail(platform::StrFormat("segment \"%s\" has more than %d points", s.name.c_str(),
                                          kF2DMaxList));
        double xy[2];
        proj->Forward(lon, lat, xy);
        P.push_back(xy[0]), P.push_back(xy[1]);
      }
      const int m = static_cast<int>(P.size() / 2);
      double T = 0;
      // Length of the line through the projected points; a list of fewer than two points leaves it
      // 0 and is refused just below.
      for (int k = 0; k + 1 < m; ++k)
        T += std::hypot(P[2 * k + 2] - P[2 * k], P[2 * k + 3] - P[2 * k + 1]);
      // Half a cell is taken off before cutting to a whole number: with cells of 100, a line of
      // 1060 gives 10 cells and one of 1000 gives 9. Less than 1.5 cells gives none and is
      // refused.
      const long long nc = static_cast<long long>(T / h.cellLen - 0.5);
      if (nc < 1 || nc > kF2DMaxCells)
        return fail(platform::StrFormat("segment \"%s\" gives %lld cells", s.name.c_str(), nc));
      s.Allocate(static_cast<int>(nc));
      if (m > 0) s.nodes[0] = P[0], s.nodes[1] = P[1];
      int j = 0;
      // Each cell heads from the last node towards point k with the full cell length. When the
      // point is nearer than one cell, the next point becomes the target, so corners are cut and
      // nodes need not fall on the points. With points at 0 and 250 and cells of 100, the nodes
      // are 100 and 200, and the next cell aims at the third point.
      for (int k = 1; k < m && j < s.n; ++k) {
        while (j < s.n) {
          const double dx = P[2 * k] - s.nodes[2 * j], dy = P[2 * k + 1] - s.nodes[2 * j + 1];
          const double d = std::hypot(dx, dy);
          if (d < h.cellLen) break;
          double an = std::atan2(dy, dx);
          // Brings the angle into 0 to 2 pi. It grows counterclockwise here, hence the plus sign
          // on the sine below, unlike the dip of the row geometry.
          if (an < 0) an += 2 * M_PI;
          s.angle[j] = an;
          s.nodes[2 * j + 2] = s.nodes[2 * j] + h.cellLen * dx / d;
          s.nodes[2 * j + 3] = s.nodes[2 * j + 1] + h.cellLen * dy / d;
          s.distance[j + 1] = static_cast<float>((j + 1) * h.cellLen);
          ++j;
        }
      }
      // Points ran out: the remaining cells continue along the last direction.
      for (; j < s.n; ++j) {
        const double an = j ? s.angle[j - 1] : 0.0;
        s.angle[j] = an;
        s.nodes[2 * j + 2] = s.nodes[2 * j] + h.cellLen * std::cos(an);
        s.nodes[2 * j + 3] = s.nodes[2 * j + 1] + h.cellLen * std::sin(an);
        s.distance[j + 1] = static_cast<float>((j + 1) * h.cellLen);
      }
    } else if (curved) {
      if (!in.Raw(&line)) return fail("segment \"" + s.name + "\" ends before its curve");
      const double X0 = GetKeyFloat(line, "X0=", -10000), Zb = GetKeyFloat(line, "Zb=", -20000),
                   Zt = GetKeyFloat(line, "Zt=", 0);
      const double dip = GetKeyFloat(line, "Dip0=", 70) * M_PI / 180.0;
      double D0 = GetKeyFloat(line, "D0=", 35000);
      const double lc = GetKeyFloat(line, "LenCell=", 100);
      in.Raw(&line);
      const double H = Zt - Zb;
      // A missing width is derived from the dip, which makes the exponent kk equal to 1 and the
      // curve a straight line.
      if (D0 < 0.1) D0 = H / std::tan(dip);
      if (!(H > 0) || !(D0 > 0) || !(lc > 0))
        return fail("segment \"" + s.name + "\" has an empty curve");
      // This exponent makes the slope at x = 0 equal to tan(dip), and the curve falls from Zt
      // there to Zb at x = D0. With D0 = 35000, a dip of 70 degrees and H = 20000, kk is about
      // 4.81, so the fault flattens with depth.
      const double kk = D0 * std::tan(dip) / H;
      auto zf = [&](double x) { return Zb + H * std::pow((D0 - x) / D0, kk); };
      auto sf = [&](double x) {
        return kk * H / D0 * std::pow(std::max(0.0, (D0 - x) / D0), kk - 1);
      };
      double S = 0;
      // Sums the arc length in steps of a hundredth of D0, each with the slope at its start.
      for (double x = 0; x <= D0 - 1; x += D0 / 100) S += std::sqrt(1 + sf(x) * sf(x)) * (D0 / 100);
      const long long nc = static_cast<long long>(S / lc);
      if (nc < 1 || nc > kF2DMaxCells)
        return fail(platform::StrFormat("segment \"%s\" gives %lld cells", s.name.c_str(), nc));
      s.Allocate(static_cast<int>(nc));
      // The cell count was rounded down, so the cells are stretched to fill the curve: a length of
      // 2050 with LenCell 100 gives 20 cells of 102.5.
      const double c = S / s.n;
      double x = D0;
      // Runs from the deep end at x = D0 upwards, so node 0 is the upper end, as the distances and
      // the tables expect. Node n has no cell of its own, hence the test before the angle is
      // stored.
      for (int i = s.n; i >= 0; --i) {
        const double zi = zf(x), ai = std::atan(sf(x));
        if (i < s.n) s.angle[i] = ai;
        x -= c * std::cos(ai);
        s.nodes[2 * i] = X0 + x;
        s.nodes[2 * i + 1] = zi;
      }
      // Node distances: running sum of the cell length from the upper end.
      for (int i = 0; i <= s.n; ++i) s.distance[i] = static_cast<float>(i * c);
    } else {
      struct Row {
        float dip;
        int count;
        float len;
      };
      std::vector<Row> rows;
      int passes = 0;
      // A row holds dip in degrees, cell count and cell length. An "S:" line sets the number of
      // smoothing passes, and the first line that is neither ends the geometry.
      while (in.Raw(&line)) {
        if (line.find("S:") != std::string::npos) {
          passes = GetKeyInt(line, "S:", 0);
          continue;
        }
        Row r{};
        if (std::sscanf(line.c_str(), "%f %d %f", &r.dip, &r.count, &r.len) != 3) {
          if (F2DIsBlockStart(line)) in.Unread(line);
          break;
        }
        if (static_cast<int>(rows.size()) >= kF2DMaxList)
          return fail(platform::StrFormat("segment \"%s\" has more than %d geometry rows",
                                          s.name.c_str(), kF2DMaxList));
        if (r.count < 0 || r.count > kF2DMaxCells)
          return fail(
              platform::StrFormat("segment \"%s\" has a row of %d cells", s.name.c_str(), r.count));
        rows.push_back(r);
      }
      long long nc = 0;
      for (const Row& r : rows) nc += r.count;
      if (nc < 1 || nc > kF2DMaxCells)
        return fail(platform::StrFormat("segment \"%s\" gives %lld cells", s.name.c_str(), nc));
      s.Allocate(static_cast<int>(nc));
      s.nodes[0] = x0, s.nodes[1] = z0;
      int j = 0;
      double dist = 0;
      for (const Row& r : rows) {
        // A positive dip goes down, so z decreases. From (0, 0), the row "60 2 100" gives nodes
        // near (50, -86.6) and (100, -173.2).
        const double A = r.dip * M_PI / 180.0;
        for (int k = 0; k < r.count; ++k, ++j) {
          s.angle[j] = A;
          s.nodes[2 * j + 2] = s.nodes[2 * j] + r.len * std::cos(A);
          s.nodes[2 * j + 3] = s.nodes[2 * j + 1] - r.len * std::sin(A);
          dist += r.len;
          s.distance[j + 1] = static_cast<float>(dist);
        }
      }
      // Each pass replaces an inner angle by the mean of its two neighbours, with prev keeping the
      // left one's value from before the pass. Angles 30, 30, 60, 60 become 30, 45, 45, 60. The
      // end angles and the nodes stay as they are.
      for (int p = 0; p < passes; ++p) {
        double prev = s.angle[0];
        for (int q = 1; q + 1 < s.n; ++q) {
          const double cur = s.angle[q];
          s.angle[q] = (prev + s.angle[q + 1]) / 2;
          prev = cur;
        }
      }
    }
    cells += s.n;
    if (cells > kF2DMaxCells) return fail("the model has too many cells");
    const std::string where = "segment \"" + s.name + "\"";
    in.Raw(&line);
    // Passes over the given number of heading lines, then fills values[k]. The tables carry no
    // check of their identity here, so the order of the calls below is the file format.
    auto table = [&](int k, int heads) {
      for (int q = 0; q < heads; ++q)
        if (!in.Raw(&line)) return false;
      return F2DTable(in, s.values[k].data(), s.distance.data(), s.n);
    };
    if (s.kind == 0) {
      if (!table(kSegA, 1) || !table(kSegB, 2) || !table(kSegDc, 2) || !table(kSegAlpha, 2))
        return fail(where + ": a friction table is not closed");
      in.Raw(&line);
    }
    if (!table(kSegVpl, 1)) return fail(where + ": the Vpl table is not closed");
    // Fault and driving rates go from per year to per second; the values of a surface are kept as
    // read.
    if (s.kind != 2)
      for (float& v : s.values[kSegVpl]) v = static_cast<float>(v / 31557600.0);
    in.Raw(&line);
    if (s.kind == 0) {
      if (!table(kSegLogV, 1)) return fail(where + ": the slip-rate table is not closed");
      // Stores the logarithm of the rate per second: 0.1 per year gives about -8.5. Zero and
      // negative rates have no logarithm and become -30.
      for (float& v : s.values[kSegLogV])
        v = v > 1e-30f ? static_cast<float>(std::log10(v / 31557600.0)) : -30.0f;
      if (!in.Data(&line)) return fail(where + ": the friction table is missing");
      const bool diff = line.find("DIFF") != std::string::npos;
      if (!F2DTable(in, s.values[kSegMu].data(), s.distance.data(), s.n))
        return fail(where + ": the friction table is not closed");
      // The model keeps friction as a difference from mu0: with mu0 = 0.6, a listed 0.65 is stored
      // as 0.05. A heading with DIFF says the table already holds differences.
      if (!diff)
        for (float& v : s.values[kSegMu]) v = static_cast<float>(v - h.mu0);
      if (!in.Data(&line)) return fail(where + ": the normal-stress table is missing");
      if (line.find("Ro") != std::string::npos) {
        if (!in.Raw(&line)) return fail(where + ": the normal-stress keys are missing");
        const float s0 = static_cast<float>(GetKeyInt(line, "Sigma0=", 5));
        const float ro = static_cast<float>(GetKeyInt(line, "Ro=", 2700));
        const float row = static_cast<float>(GetKeyInt(line, "Row=", 1000));
        const float k = GetKeyFloat(line, "SH/Sv=", 2.35f);
        in.Raw(&line);
        for (int i = 0; i < s.n; ++i) {
          const float zi = static_cast<float>(s.nodes[2 * i + 1]);
          const float zj = static_cast<float>(s.nodes[2 * i + 3]);
          // Depth of the cell's middle, positive down. Overburden and water pressure follow in
          // MPa. A flat cell 1000 m deep with the default keys has 26.46 + 5 - 9.8 = 21.66 MPa.
          const float d = -(zi + zj) / 2;
          const float Pw = row * 9.8f * d * 1e-6f, Sv = ro * 9.8f * d * 1e-6f;
          const float th =
              std::atan2(zi - zj, static_cast<float>(s.nodes[2 * i + 2] - s.nodes[2 * i]));
          s.values[kSegSigma][i] = (k * std::sin(th) + std::cos(th)) * Sv + s0 - Pw;
        }
      } else if (!F2DTable(in, s.values[kSegSigma].data(), s.distance.data(), s.n)) {
        return fail(where + ": the normal-stress table is not closed");
      }
      std::fill(s.values[kSegSlip].begin(), s.values[kSegSlip].end(), 0.0f);
      // The slip and weight tables are optional but must come in this order. The line read ahead
      // is tested for each in turn.
      bool more = in.Data(&line);
      if (more && line.find("Slip") != std::string::npos) {
        if (!F2DTable(in, s.values[kSegSlip].data(), s.distance.data(), s.n))
          return fail(where + ": the slip table is not closed");
        more = in.Data(&line);
      }
      if (more && line.find("Extern loading weight") != std::string::npos) {
        if (!F2DTable(in, s.values[kSegWeight].data(), s.distance.data(), s.n))
          return fail(where + ": the weight table is not closed");
        more = in.Data(&line);
      }
      if (more && F2DIsBlockStart(line)) in.Unread(line);
      // Checked after all tables are in. The negated comparisons refuse NaN as well as zero and
      // negative values.
      for (int i = 0; i < s.n; ++i)
        if (!(s.values[kSegSigma][i] > 0) || !(s.values[kSegDc][i] > 0) ||
            !(s.values[kSegA][i] > 0))
          return fail(platform::StrFormat("%s: cell %d needs positive a, Dc and normal stress",
                                          where.c_str(), i));
    }
    // Normally takes the line that ends the block. A block opening pushed back just above comes
    // through here too and is pushed back again for the outer loop.
    if (in.Raw(&line) && F2DIsBlockStart(line)) in.Unread(line);
    // The last cell of a semi-infinite fault is replaced by a one-cell driving segment, so at
    // least two cells are needed to leave a fault. With 40 cells and a length of 20000, 39 remain
    // and a deep cell of 5000 starts at node 39.
    const bool split = s.kind == 0 && s.semiInfinite && s.n > 1;
    segs.push_back(std::move(sp));
    if (split) {
      // The reference stays valid when the deep segment is appended, because the vector holds
      // pointers and the segment itself does not move.
      QZ_FaultSeg_2D& fs = *segs.back();
      const int j = fs.n - 1;
      auto d = std::make_unique<QZ_FaultSeg_2D>();
      d->kind = 1;
      d->semiInfinite = 1;
      d->rake = fs.rake;
      d->Vpl = fs.Vpl;
      d->name = fs.name + " (deep)";
      d->Allocate(1);
      const double A = fs.angle[j];
      d->nodes[0] = fs.nodes[2 * j], d->nodes[1] = fs.nodes[2 * j + 1];
      d->nodes[2] = d->nodes[0] + 0.25 * fs.length * std::cos(A);
      d->nodes[3] = d->nodes[1] - 0.25 * fs.length * std::sin(A);
      d->angle[0] = A;
      d->distance[0] = fs.distance[j];
      d->distance[1] = static_cast<float>(fs.distance[j] + 0.25 * fs.length);
      d->values[kSegVpl][0] = fs.Vpl;
      // The split segment loses its last cell and its flag.
      QZ_FaultSeg_2D cut;
      cut.Allocate(j);
      std::copy(fs.nodes.begin(), fs.nodes.begin() + 2 * (j + 1), cut.nodes.begin());
      std::copy(fs.distance.begin(), fs.distance.begin() + j + 1, cut.distance.begin());
      std::copy(fs.angle.begin(), fs.angle.begin() + j, cut.angle.begin());
      for (int k = 0; k < 10; ++k)
        std::copy(fs.values[k].begin(), fs.values[k].begin() + j, cut.values[k].begin());
      fs.n = j;
      fs.nodes = std::move(cut.nodes);
      fs.distance = std::move(cut.distance);
      fs.angle = std::move(cut.angle);
      for (int k = 0; k < 10; ++k) fs.values[k] = std::move(cut.values[k]);
      fs.semiInfinite = 0;
      segs.push_back(std::move(d));
    }
  }
  // The file is closed from here on, so the later failures set readError_ directly instead of
  // calling fail.
  std::fclose(f);
  long long nf = 0, other = 0;
  for (auto& s : segs) (s->kind == 0 ? nf : other) += s->n;
  if (nf < 1) {
    readError_ = path + ": the file holds no fault cells";
    platform::LogText(platform::LogLevel::Warning, readError_);
    return 0;
  }
  std::string msg;
  // Gets the fault cells and the driving and surface cells separately, before anything in the
  // model is changed.
  if (!FaultDenseFits(nf, other, &msg)) {
    readError_ = path + ": " + msg;
    return 0;
  }
  // The whole body was read: the model takes it.
  W = h.box[0], E = h.box[1], S = h.box[2], N = h.box[3];
  G = h.G, nu = h.nu, Vs = h.Vs;
  run.V0 = h.V0, run.mu0 = h.mu0, run.Vc = h.Vc, run.eps = h.eps;
  // Years become seconds: the default first step of 0.01 is 315576 s.
  run.h0 = h.h0 * 31557600.0, run.hmax = h.hmax * 31557600.0;
  run.endTime = h.endTime, run.stepsPerRecord = h.steps > 0 ? h.steps : 5;
  segments = std::move(segs);
  std::string base = path;
  const size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  // Drops the last four characters, so "demo.f2d" gives "demo"; a name of four characters or fewer
  // is kept whole.
  name = base.size() > 4 ? base.substr(0, base.size() - 4) : base;
  // Both are virtual and run last, when the segments and the parameters are already in place for
  // them and for overrides.
  BuildCells();
  SetUp();
  return 1;
}
