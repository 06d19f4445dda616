// The control file of a space-time ETAS run: read with its counts checked,
// and written as a user starts from it.
#include "seismicity/EtasSpace.h"

#include <cmath>
#include <cstring>

#include "core/TextReader.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "seismicity/EtasSpaceShared.h"

namespace {

using QZ_EtasSpace::Fmt;
using QZ_EtasSpace::kLine;
using QZ_EtasSpace::kMaxNeighbours;

// Reads and writes the text control file of a run as one fixed sequence of lines: catalogue, three
// dates, threshold, event count, polygon, grid, start values with their damping, smoothing,
// iterations and option. The reader finds each line by its position, so a change of order in one
// function needs the same change in the other. Limits are tested as the lines arrive, and the
// first failure ends the read with one message.
constexpr int kMaxVertices = 10000;
// Largest rate grid (two values per node are held while it is written).
constexpr double kMaxGridNodes = 1e7;

}  // namespace

// The fields of c are set as the lines are read, so after a false return c holds a mix of new and
// earlier values.
bool ReadEtasSpaceControl(const std::string& path, EtasSpaceControl& c, std::string* error) {
  // Failures are logged even when the caller passes a null error pointer.
  auto fail = [&](const std::string& m) {
    if (error) *error = m;
    platform::LogText(platform::LogLevel::Warning, m);
    return false;
  };
  QZ_TextReader rd;
  QZ_File* f = rd.Open(path);
  if (!f) return fail("Cannot open the ETAS control file " + path);
  char line[kLine];
  // Each call overwrites line, so its values must be scanned out before the next call.
  auto next = [&]() { return ReadDataLine(line, f, kLine); };
  if (!next()) return fail("The ETAS control file names no catalogue: " + path);
  {
    const char* eq = std::strchr(line, '=');
    std::string name = eq ? GetKeyQuoted(eq, "=", "") : std::string();
    if (name.empty()) return fail("The ETAS control file names no catalogue: " + path);
    c.catalogue = name;
  }
  QZ_DateTime* dates[3] = {&c.catalogueStart, &c.modelStart, &c.modelEnd};
  for (QZ_DateTime* d : dates) {
    if (!next()) return fail("The ETAS control file ends before its three dates");
    ParseDateTime(line, *d, 1);
  }
  if (!next()) return fail("The ETAS control file ends before the magnitude threshold");
  platform::ScanC(line, "%lf", &c.mc);
  if (!next()) return fail("The ETAS control file ends before the number of events");
  platform::ScanC(line, "%d", &c.capacity);
  if (c.capacity < 1) return fail("The ETAS control file gives no positive number of events");
  // Starts at 0, outside the accepted range, and is tested before it sizes the two vertex arrays.
  int nv = 0;
  if (!next()) return fail("The ETAS control file ends before the polygon");
  platform::ScanC(line, "%d", &nv);
  if (nv < 3 || nv > kMaxVertices)
    return fail(
        Fmt("The ETAS polygon needs 3 to %d vertices, the file gives %d", kMaxVertices, nv));
  c.polyLon.assign(size_t(nv), 0.0);
  c.polyLat.assign(size_t(nv), 0.0);
  for (int k = 0; k < nv; ++k) {
    if (!next())
      return fail(Fmt("The ETAS control file ends after %d of %d polygon vertices", k, nv));
    platform::ScanC(line, "%lf %lf", &c.polyLon[k], &c.polyLat[k]);
  }
  if (!next()) return fail("The ETAS control file ends before the grid line");
  platform::ScanC(line, "%d %d %lf %lf %lf %lf", &c.NX, &c.NY, &c.W, &c.E, &c.S, &c.N);
  // The product is taken in double because it can overflow an int: 100000 x 100000 is 1e10 here
  // and is refused, while 3000 x 3000 = 9e6 passes.
  if (c.NX < 2 || c.NY < 2 || double(c.NX) * c.NY > kMaxGridNodes)
    return fail(
        Fmt("The ETAS background grid needs at least 2 x 2 and at most %.0f nodes, not "
            "%d x %d",
            kMaxGridNodes, c.NX, c.NY));
  // Two lines of eight values follow, first the start values, then the damping factors, both in
  // the order mu, A, c, alfa, p, d, q, gamma that the writer uses.
  double* rows[2] = {c.theta, c.damping};
  for (double* r : rows) {
    if (!next()) return fail("The ETAS control file ends before the parameter lines");
    platform::ScanC(line, "%lf %lf %lf %lf %lf %lf %lf %lf", &r[0], &r[1], &r[2], &r[3], &r[4],
                    &r[5], &r[6], &r[7]);
  }
  if (!next()) return fail("The ETAS control file ends before the smoothing line");
  platform::ScanC(line, "%d %lf", &c.np, &c.hmin);
  // Written as !(hmin > 0) so that a NaN is refused along with zero and negative values; the
  // second test refuses infinity.
  if (!(c.hmin > 0) || !std::isfinite(c.hmin))
    return fail("The ETAS minimum bandwidth must be a positive number");
  if (c.np < 1 || c.np > kMaxNeighbours)
    return fail(Fmt("The ETAS neighbour order n_p must be 1 to %d, not %d", kMaxNeighbours, c.np));
  if (!next()) return fail("The ETAS control file ends before the number of iterations");
  platform::ScanC(line, "%d", &c.iterations);
  // The option line may be absent, and the option is then 1. The key is the tail of the
  // "Optimization=" the writer puts out.
  c.option = next() ? GetKeyInt(line, "tion=", 1) : 1;
  const double j2 = JulianDayOfDateTime(c.modelStart, 0), j3 = JulianDayOfDateTime(c.modelEnd, 0);
  if (!(j3 > j2))
    return fail("The ETAS model window has no length: its end is not after its start");
  return true;
}

// The fixed formats round: the threshold to 2 decimals, coordinates to 4, start values to 5 and
// damping to 1, so a file read back need not give the same doubles.
bool WriteEtasSpaceControl(const std::string& path, const EtasSpaceControl& c) {
  std::string s;
  s += "! input filr for the space-time ETAS model and stochastic declustering\n\n";
  s += "! catalogue file\n";
  s += "file=\"" + c.catalogue + "\"\n\n";
  s += "! start, model start and model end point of time\n";
  s += FormatDateTime(c.catalogueStart, 0) + "\n";
  s += FormatDateTime(c.modelStart, 0) + "\n";
  s += FormatDateTime(c.modelEnd, 0) + "\n\n";
  s += "! the magnitude threshold\n" + Fmt("%.2f\n\n", c.mc);
  s += "! number of events\n" + Fmt("%d \n\n", c.capacity);
  std::vector<double> lon = c.polyLon, lat = c.polyLat;
  if (lon.size() < 4 || lat.size() != lon.size()) {
    // The corners run around the grid's range, (W,S), (E,S), (E,N), (W,N), so that neighbours in
    // the list are joined by sides and not by diagonals.
    lon = {c.W, c.E, c.E, c.W};
    lat = {c.S, c.S, c.N, c.N};
  }
  s += "! number of points for the polygon, longitude latitude of each vertex\n";
  s += Fmt("%d\n", int(lon.size()));
  for (size_t k = 0; k < lon.size(); ++k) s += Fmt("%.4f %.4f\n", lon[k], lat[k]);
  s += "\n! grid number and range along longitufr and latitude for background\n";
  s += Fmt("%d %d %.4f %.4f %.4f %.4f\n\n", c.NX, c.NY, c.W, c.E, c.S, c.N);
  s += "!initial & dampping valuve of mu, a, c, alfa, p, d, q, gamma\n";
  const double* t = c.theta;
  s += Fmt("%.5f %.5f %.5f %.5f %.5f %.5f %.5f %.5f\n", t[0], t[1], t[2], t[3], t[4], t[5], t[6],
           t[7]);
  const double* d = c.damping;
  s += Fmt("%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n\n", d[0], d[1], d[2], d[3], d[4], d[5], d[6],
           d[7]);
  s += "! n_p and minimum bandwidth\n" + Fmt("%d %g\n\n", c.np, c.hmin);
  s += "! num of iteration\n" + Fmt("%d\n\n", c.iterations);
  s += "!Options\n" +
       Fmt("Optimization= %d [0:None, 1/2:Davidn(fun15/fun16), 3/4:Powell(fun15/fun16)]\n",
           c.option);
  // The whole text is built first and handed over in one call, whose result is the caller's only
  // sign of a failed write.
  return platform::WriteFileAtomically(path, s);
}
