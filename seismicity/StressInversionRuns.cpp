// The stress inversion's runs on a mechanism data file: the file read with
// its grid and events, one inversion with its result files, and the
// bootstrap over resampled events and planes.
#include "seismicity/StressInversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/TextReader.h"
#include "core/MathUtil.h"
#include "core/Tokens.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "seismicity/StressInversionFiles.h"

namespace {
// A mechanism data file: its first line, the grid it names and its events.
struct StrInvData {
  // The text line that the result files repeat as their own first line. It ends with a newline and
  // holds at most 255 bytes of the file.
  std::string first;
  int nX = 1, nY = 1, nZ = 1, nT = 1, most = 10000;
  bool four = false, cut = false;  // cut: events after the first `most` left out
  // Entry i of these seven arrays describes one event. The indices start at 0 and lie inside the
  // grid, because StrInvReadData drops the other events, so they can address the box counts
  // unchecked.
  std::vector<int> ix, iy, iz, it;
  std::vector<float> dd, dip, rake;
};

// One more event in its box (the counts stop at the largest short).
void StrInvCountEvent(std::int16_t**** counts, const StrInvData& s, int i) {
  // The counts are indexed t, z, x, y, with x and y last, unlike the x, y, z, t order of the data
  // lines.
  std::int16_t& c = counts[s.it[std::size_t(i)]][s.iz[std::size_t(i)]][s.ix[std::size_t(i)]]
                          [s.iy[std::size_t(i)]];
  if (c < 32767) ++c;
}

// The lines of the boxes holding events ("x y c", or "x y z t c" for
// four-index boxes) in x, y, z, t order, and their number.
std::string StrInvBoxCountLines(std::int16_t**** counts, const StrInvData& s, bool four,
                                int* nBox) {
  // The number of boxes is added to *nBox, not set, so callers start it at 0.
  std::string lines;
  for (int x = 0; x < s.nX; ++x)
    for (int y = 0; y < s.nY; ++y)
      for (int z = 0; z < s.nZ; ++z)
        for (int t = 0; t < s.nT; ++t) {
          const int c = counts[t][z][x][y];
          if (c <= 0) continue;
          ++*nBox;
          // The short form leaves out z and t. It is used when nZ * nT is 1, where both are 0.
          lines += four ? platform::StrFormat("%d %d %d %d %d\n", x, y, z, t, c)
                        : platform::StrFormat("%d %d %d\n", x, y, c);
        }
  return lines;
}

// Fails only on an unreadable file or a bad grid. An event that cannot be read ends the list there
// and the events before it are kept, so true may also come with no events at all.
bool StrInvReadData(const char* path, StrInvData& s, std::string& why) {
  std::string text;
  if (!StrInvSlurp(path, text)) {
    why = std::string("cannot read ") + (path ? path : "");
    return false;
  }
  const std::size_t eol = text.find('\n');
  // Keys beyond byte 255 are not seen, but the events still start after the real end of the line.
  s.first =
      text.substr(0, std::min<std::size_t>(eol == std::string::npos ? text.size() : eol + 1, 255));
  if (s.first.empty() || s.first.back() != '\n') s.first += '\n';
  s.nX = GetKeyInt(s.first, "nX=", 1), s.nY = GetKeyInt(s.first, "nY=", 1);
  s.nZ = GetKeyInt(s.first, "nZ=", 1), s.nT = GetKeyInt(s.first, "nT=", 1);
  s.most = GetKeyInt(s.first, "numEQs=", 10000);
  // The product is taken in double because it can pass the int range: 100000 x 100000 is 1e10.
  // Past this test, int products of the four numbers stay within kMaxBoxes.
  if (s.nX < 1 || s.nY < 1 || s.nZ < 1 || s.nT < 1 ||
      double(s.nX) * s.nY * s.nZ * s.nT > QZ_StressInversion::kMaxBoxes) {
    why = platform::StrFormat("box numbers %d x %d x %d x %d outside 1..%d boxes", s.nX, s.nY, s.nZ,
                              s.nT, QZ_StressInversion::kMaxBoxes);
    return false;
  }
  // With more than one z or t box an event has seven fields (x y z t and three angles), otherwise
  // five (x y and the angles).
  s.four = s.nZ * s.nT > 1;
  const int fields = s.four ? 7 : 5;
  // Room for no more events than the file holds numbers for.
  const std::string body = eol == std::string::npos ? std::string() : text.substr(eol + 1);
  // Counts the starts of words. A first line with numEQs=1000000 over a body of 50 numbers in
  // five-field form reserves room for 10 events, not a million.
  std::size_t tokens = 0;
  for (std::size_t i = 0; i < body.size(); ++i)
    if (!std::isspace((unsigned char)body[i]) &&
        (i == 0 || std::isspace((unsigned char)body[i - 1])))
      ++tokens;
  const std::size_t room = std::min<std::size_t>(std::size_t(std::max(s.most, 0)), tokens / fields);
  s.ix.reserve(room), s.iy.reserve(room), s.dd.reserve(room), s.dip.reserve(room),
      s.rake.reserve(room);
  std::istringstream in(body);
  int read = 0;
  // Events are taken word by word, not line by line, so one event may run over several lines.
  while (read < s.most) {
    std::string tok[7];
    int got = 0;
    while (got < fields && (in >> tok[got])) ++got;
    if (got < fields) break;
    int iv[4] = {};
    double fv[3] = {};
    bool ok = true;
    // The leading words are box indices and the last three are angles. With seven fields, words 4
    // to 6 land in fv[0] to fv[2]; with five, words 2 to 4 do.
    for (int k = 0; k < fields && ok; ++k) {
      int iiv[1];
      double ffv[1];
      if (k < fields - 3)
        ok = StrInvFields(tok[k].c_str(), 1, 1, iiv, ffv) == 1, iv[k] = iiv[0];
      else
        ok = StrInvFields(tok[k].c_str(), 0, 1, iiv, ffv) == 1, fv[k - fields + 3] = ffv[0];
    }
    if (!ok) break;
    // Counted before the grid test, so events outside the grid use up numEQs= too: with numEQs=3
    // and one of the three outside, two are stored.
    ++read;
    const int x = iv[0], y = iv[1], z = s.four ? iv[2] : 0, t = s.four ? iv[3] : 0;
    if (x < 0 || y < 0 || z < 0 || t < 0 || x >= s.nX || y >= s.nY || z >= s.nZ || t >= s.nT)
      continue;
    s.ix.push_back(x), s.iy.push_back(y), s.iz.push_back(z), s.it.push_back(t);
    s.dd.push_back(float(fv[0])), s.dip.push_back(float(fv[1])), s.rake.push_back(float(fv[2]));
  }
  // Reaching the limit is not yet a cut. Only a further word in the file shows that something was
  // left out.
  if (read >= s.most) {
    std::string more;
    if (in >> more) {
      s.cut = true;
      platform::Log(platform::LogLevel::Warning,
                    "stress inversion: only the first %d events of %s are read (numEQs=)", s.most,
                    path);
    }
  }
  return true;
}

std::string StrInvCutNotice(const char* path, int most) {
  return platform::StrFormat(
      "Only the first %d events of %s were used: its first line limits them (numEQs=%d). Raise "
      "numEQs= to use more.",
      most, path ? path : "", most);
}

// The grid of the events met: the largest index plus 1 along each axis.
void StrInvShrink(StrInvData& s, bool four) {
  // max_element on an empty array gives its end, which must not be read. Without events the grid
  // of the first line stays.
  if (s.ix.empty()) return;
  s.nX = *std::max_element(s.ix.begin(), s.ix.end()) + 1;
  s.nY = *std::max_element(s.iy.begin(), s.iy.end()) + 1;
  // Indices up to 3 in a grid of 10 leave 4 boxes. nZ and nT may both drop to 1 here, so callers
  // work out afresh whether four indices are needed.
  if (four) {
    s.nZ = *std::max_element(s.iz.begin(), s.iz.end()) + 1;
    s.nT = *std::max_element(s.it.begin(), s.it.end()) + 1;
  }
}

}  // namespace

// Reads the data, writes the headings and box counts, lets one of three solvers append its
// results, then commits the files. Returns 1 on success, also for a file without events, which
// gets headings only. The two outputs may be null here and are zeroed first, so an early failure
// leaves 0.
int QZ_StressInversion::Run(const char* dataPath, double dampf, double* misfit, double* modelNorm,
                            double dampfT) {
  error_.clear();
  notice_.clear();
  if (misfit) *misfit = 0;
  if (modelNorm) *modelNorm = 0;
  StrInvData s;
  std::string why;
  if (!StrInvReadData(dataPath, s, why)) return Fail(why);
  if (s.cut) notice_ = StrInvCutNotice(dataPath, s.most);
  const std::string path = dataPath, base = StrInvBase(path), folder = GetFolderPart(path);
  west = GetKeyFloat(s.first, "w=", 100), east = GetKeyFloat(s.first, "e=", 160);
  south = GetKeyFloat(s.first, "s=", 0), north = GetKeyFloat(s.first, "n=", 90);
  // Taken from the first line's grid before any shrinking, and from x and y alone: a 1 x 1 grid
  // with five time boxes gets no map files.
  const bool grid = s.nX * s.nY > 1;
  platform::AtomicFile inv(folder + base + "_inversion.txt", "w");
  platform::AtomicFile map, fault;
  if (!inv.IsOpen()) return Fail("cannot write " + folder + base + "_inversion.txt");
  if (grid) {
    map.Open(folder + base + "_inversion_tri_mesh.txt", "w");
    fault.Open(folder + base + "_inversion_optfault_CSV.cmt", "w");
    if (!map.IsOpen() || !fault.IsOpen()) return Fail("cannot write the map files of " + base);
    std::string h = StrInvMapHeader(base, west, south, east, north);
    h += "TAGS=14\n00 P. Coord\n01 Ns Fai(S2-S3)/(S1-S3)\n02 N. S1_Az\n03 N. S1_Tr\n04 N. S2_Az\n"
         "05 N. S2_Tr\n06 N. S3_Az\n07 N. S3_Tr\n08 N. Sopt_Az\n09 N. Dopt\n10 N. Ropt\n"
         "11 N. Ftype\n12 N. Nevt\n13 S. Quality\n";
    h += kStrInvSymbols;
    h += "Lo\tLa\tFai\tS1_Az(deg)\tS1_Pl\tS2_Az(deg)\tS2_Pl\tS3_Az(deg)\tS3_Pl\tSopt\tDopt\tRopt\t"
         "Ftype\tnEvt\tnote\n";
    map.Write(h);
    fault.Write(StrInvFaultHeader(base, false));
  }
  inv.Write(s.first);
  // Only four-index data shrinks here. Two-index data keeps the grid of its first line, while
  // RunBootstrap shrinks both.
  if (s.four) StrInvShrink(s, true);
  // Asked again after shrinking: nZ=3, nT=1 with every event at z=0 becomes a two-index run, in
  // the count lines as well as in the solver.
  const bool four = s.nZ * s.nT > 1;
  // The failure returns stand either before this call or after FreeCounts, and a new return in
  // between would have to free the counts itself.
  AllocCounts(s.nT, s.nZ, s.nX + 4, s.nY + 4);
  const int n = int(s.ix.size());
  for (int i = 0; i < n; ++i) {
    StrInvCountEvent(boxCounts, s, i);
  }
  int nBox = 0;
  const std::string counts = StrInvBoxCountLines(boxCounts, s, four, &nBox);
  if (four)
    inv.Printf("nX=%d, nY=%d, nZ=%d, nT=%d, dampf=%.2f, dampf_t=%.2f, numEQs=%d, nBox=%d\n", s.nX,
               s.nY, s.nZ, s.nT, dampf, dampfT, n, nBox);
  else
    inv.Printf("nX=%d, nY=%d, dampf=%.2f, numEQs=%d, nBox=%d\n", s.nX, s.nY, dampf, n, nBox);
  inv.Write("Number of earthquakes in each box\n");
  inv.Write(counts);
  inv.Write("Best results: iX iY (iZ iT) See Sen Seu Snn Snu Suu \n");
  // The solvers get these two handles through members, not arguments, so they must be set before
  // the solving starts.
  mapRowFile = map.Get(), faultFile = fault.Get();
  if (n > 0) {
    // The grid after shrinking picks the solver. All three take dip before dd, the reverse of the
    // order in the file.
    if (s.nX * s.nY * s.nZ * s.nT == 1)
      SolveSingle(s.dip.data(), s.dd.data(), s.rake.data(), n, float(dampf), misfit, modelNorm,
                  inv.Get(), 1);
    else if (!four)
      SolveGrid2D(s.nX, s.nY, nBox, s.ix.data(), s.iy.data(), s.dip.data(), s.dd.data(),
                  s.rake.data(), n, float(dampf), misfit, modelNorm, inv.Get(), 1);
    else
      SolveGrid4D(s.nX, s.nY, s.nZ, s.nT, nBox, s.ix.data(), s.iy.data(), s.iz.data(), s.it.data(),
                  s.dip.data(), s.dd.data(), s.rake.data(), n, float(dampf), float(dampfT), misfit,
                  modelNorm, inv.Get(), 1);
  }
  // The handles belong to local files, so the members must not outlive this call.
  mapRowFile = faultFile = nullptr;
  FreeCounts();
  // The map files are committed only for a grid, since they are not opened otherwise.
  if (!inv.Commit() || (grid && (!map.Commit() || !fault.Commit())))
    return Fail("cannot write the inversion files of " + base);
  return 1;
}

static double BootstrapSeedState(unsigned seed) {
  // The generator's state is a fraction; seeds spread over (0, 1) by the
  // golden ratio (seed 0 would be a fixed point of no use).
  const double v = (double(seed) + 1) * 0.6180339887498949;
  // Seed 0 gives 0.618, and seed 1 gives 1.236 and so 0.236.
  return v - std::floor(v);
}

// Solves the events as read, then nBoot resamples of the same size, all into one file. A resample
// draws events with replacement and gives each its auxiliary plane with probability frac_plane.
int QZ_StressInversion::RunBootstrap(const char* dataPath, int nBoot, double frac_plane,
                                     double dampf, double dampfT) {
  error_.clear();
  notice_.clear();
  StrInvData s;
  std::string why;
  if (!StrInvReadData(dataPath, s, why)) return Fail(why);
  // The resampling is reproducible: its seed is the data file's "seed="
  // (1 without one) and is written with the results.
  const int seedKey = GetKeyInt(s.first, "seed=", 1);
  // The sign is dropped, so seed=-5 and seed=5 give the same run.
  lastSeed_ = unsigned(seedKey < 0 ? -seedKey : seedKey);
  double state = BootstrapSeedState(lastSeed_);
  if (s.cut) notice_ = StrInvCutNotice(dataPath, s.most);
  const std::string path = dataPath, base = StrInvBase(path), folder = GetFolderPart(path);
  west = GetKeyFloat(s.first, "w=", 100), east = GetKeyFloat(s.first, "e=", 160);
  south = GetKeyFloat(s.first, "s=", 0), north = GetKeyFloat(s.first, "n=", 90);
  platform::AtomicFile out(folder + base + "_bootstrape.txt", "w");
  if (!out.IsOpen()) return Fail("cannot write " + folder + base + "_bootstrape.txt");
  out.Write(s.first);
  const bool fourHeader = s.four;
  // The grid shrinks for two-index data too, so the box numbers written below can be smaller than
  // those of the first line.
  StrInvShrink(s, fourHeader);
  const bool four = s.nZ * s.nT > 1;
  const int n = int(s.ix.size());
  std::vector<float> ad(static_cast<std::size_t>(n)), ap(static_cast<std::size_t>(n)),
      ar(static_cast<std::size_t>(n));
  AllocCounts(s.nT, s.nZ, s.nX, s.nY);
  for (int i = 0; i < n; ++i) {
    // Each event's second plane is worked out once here, and the draws below only look it up.
    AuxiliaryPlane(s.dd[std::size_t(i)], s.dip[std::size_t(i)], s.rake[std::size_t(i)],
                   &ad[std::size_t(i)], &ap[std::size_t(i)], &ar[std::size_t(i)]);
    StrInvCountEvent(boxCounts, s, i);
  }
  int nBox = 0;
  const std::string counts = StrInvBoxCountLines(boxCounts, s, four, &nBox);
  if (four)
    out.Printf(
        "nX=%d, nY=%d, nZ=%d, nT=%d, dampf=%.2f, dampf_t=%.2f, nBoot=%d, frac_plane=%.2f, "
        "numEQs=%d, seed=%u\n",
        s.nX, s.nY, s.nZ, s.nT, dampf, dampfT, nBoot, frac_plane, n, lastSeed_);
  else
    out.Printf("nX=%d, nY=%d, dampf=%.2f, nBoot=%d, frac_plane=%.2f, numEQs=%d, seed=%u\n", s.nX,
               s.nY, dampf, nBoot, frac_plane, n, lastSeed_);
  out.Write("Number of earthquakes in each box\n");
  out.Write(counts);
  out.Write("Best results\n");
  mapRowFile = faultFile = nullptr;
  // Makes the same choice of solver as Run. Misfit and norm go to locals and are dropped; what
  // counts is what the solver writes to the file.
  auto solve = [&](int* x, int* y, int* z, int* t, float* dp, float* dd, float* rk) {
    double mf = 0, mn = 0;
    if (s.nX * s.nY * s.nZ * s.nT == 1)
      SolveSingle(dp, dd, rk, n, float(dampf), &mf, &mn, out.Get(), 0);
    else if (!four)
      SolveGrid2D(s.nX, s.nY, nBox, x, y, dp, dd, rk, n, float(dampf), &mf, &mn, out.Get(), 0);
    else
      SolveGrid4D(s.nX, s.nY, s.nZ, s.nT, nBox, x, y, z, t, dp, dd, rk, n, float(dampf),
                  float(dampfT), &mf, &mn, out.Get(), 0);
  };
  if (n > 0) {
    // The unresampled solution comes first, before the line of bootstrape#:1.
    solve(s.ix.data(), s.iy.data(), s.iz.data(), s.it.data(), s.dip.data(), s.dd.data(),
          s.rake.data());
    std::vector<int> rx(static_cast<std::size_t>(n)), ry(static_cast<std::size_t>(n)),
        rz(static_cast<std::size_t>(n)), rt(static_cast<std::size_t>(n));
    std::vector<float> rd(static_cast<std::size_t>(n)), rp(static_cast<std::size_t>(n)),
        rr(static_cast<std::size_t>(n));
    for (int k = 1; k <= nBoot; ++k) {
      for (int j = 0; j < n; ++j) {
        // With n = 10 a draw of 0.37 picks event 3. The clamp below covers a product that reaches
        // n.
        int i = int(n * NextRandom(&state));
        if (i >= n) i = n - 1;
        // Each event takes two draws, index first and plane second. Changing their number or order
        // changes the results of every seed.
        const bool aux = NextRandom(&state) < frac_plane;
        float dd = aux ? ad[std::size_t(i)] : s.dd[std::size_t(i)];
        float dp = aux ? ap[std::size_t(i)] : s.dip[std::size_t(i)];
        float rk = aux ? ar[std::size_t(i)] : s.rake[std::size_t(i)];
        // A dip outside 0..90 is the same plane seen from its other side: dip 100, dd 350, rake 90
        // becomes dip 80, dd 530, rake -90. The wraps must follow these flips, and turn those into
        // dd 170 and rake 270.
        if (dp < 0) dp = -dp, dd += 180, rk = -rk;
        if (dp > 90) dp = 180 - dp, dd += 180, rk = -rk;
        if (dd > 360)
          dd -= 360;
        else if (dd < 0)
          dd += 360;
        if (rk > 360)
          rk -= 360;
        else if (rk < 0)
          rk += 360;
        rd[std::size_t(j)] = dd, rp[std::size_t(j)] = dp, rr[std::size_t(j)] = rk;
        // The box comes from the same event i as the angles, so a mechanism stays in its place.
        rx[std::size_t(j)] = s.ix[std::size_t(i)], ry[std::size_t(j)] = s.iy[std::size_t(i)];
        rz[std::size_t(j)] = s.iz[std::size_t(i)], rt[std::size_t(j)] = s.it[std::size_t(i)];
      }
      out.Printf("bootstrape#:%d\n", k);
      solve(rx.data(), ry.data(), rz.data(), rt.data(), rp.data(), rd.data(), rr.data());
    }
  }
  FreeCounts();
  if (!out.Commit()) return Fail("cannot write " + folder + base + "_bootstrape.txt");
  return 1;
}
