// The catalogue layer's inputs for other tools: the hour-of-day histogram
// and the working folders of the space-time ETAS engine and of the outside
// ETAS program.
#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Vector.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/GmapPsText.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"

namespace {

// West, east, south, north of the projection's region, else of the layer's
// data box.
void RegionOf(const QZ_GeoProj* proj, const QZ_GmapHeader& h, double r[4]) {
  if (proj) {
    const float* f = proj->GetRegionF();
    r[0] = f[QZ_GeoProj::kWest], r[1] = f[QZ_GeoProj::kEast];
    r[2] = f[QZ_GeoProj::kSouth], r[3] = f[QZ_GeoProj::kNorth];
  } else {
    r[0] = h.west, r[1] = h.east, r[2] = h.south, r[3] = h.north;
  }
}

void PolygonBlock(std::string& out, const std::vector<QZ_Vector2D>* polygon, const double r[4]) {
  if (!polygon || polygon->size() < 4) {
    out += "4\n";
    GmapPsAppend(out, "%.4f %.4f\n", r[0], r[2]);
    GmapPsAppend(out, "%.4f %.4f\n", r[1], r[2]);
    GmapPsAppend(out, "%.4f %.4f\n", r[1], r[3]);
    GmapPsAppend(out, "%.4f %.4f\n", r[0], r[3]);
    return;
  }
  GmapPsAppend(out, "%d\n", int(polygon->size()));
  for (const QZ_Vector2D& v : *polygon) GmapPsAppend(out, "%.4f %.4f\n", v.x, v.y);
}

// The working folder with a trailing separator, created when missing; empty
// (after the message) when it cannot be made. The process's current folder
// is not changed: every file is written by its full path.
std::string WorkingFolder(const std::string& folder) {
  std::string d = folder;
  if (!d.empty() && d.back() != '/') d += '/';
  std::error_code ec;
  if (!d.empty() && std::filesystem::is_directory(d, ec)) return d;
  if (d.empty() || (!std::filesystem::create_directories(d, ec) && ec) ||
      !std::filesystem::is_directory(d, ec)) {
    platform::MessageBox::Show("Problem in creating working directory\n");
    return {};
  }
  return d;
}

constexpr double kInitial[8] = {0.5, 0.2, 0.02, 1.5, 1.1, 0.001, 1.5, 1.0};

}  // namespace

void QZ_GmapPs_EQ::HourOfDayHistogram(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon,
                                      QZ_MultiVarObj* table, int n) {
  if (!table || n < 1 || n > 100000) return;
  const double w = 24.0 / n;
  std::vector<long> count(std::size_t(n), 0);
  long counted = 0;
  for (const QZ_EqEvent& e : quakes) {
    const int r = WriterTest(e, 0, proj, polygon);
    if (r == kStop) break;
    if (r != kPass) continue;
    const double h = e.hour + e.minute / 60.0 + e.second / 3600.0;
    const double k = std::floor(h / w);
    // A clock time of 24 hours or more (the import does not check the
    // fields) lies beyond the last bin and is not counted.
    if (!(k >= 0 && k < n)) continue;
    ++count[std::size_t(k)];
    ++counted;
  }
  long most = 0;
  for (long c : count) most = std::max(most, c);
  if (!table->Allocate(2, n)) return;
  double** col = table->GetColumns();
  for (int i = 0; i < n; ++i) {
    col[0][i] = (i + 0.5) * 24.0 / n;
    col[1][i] = most > 0 ? double(count[std::size_t(i)]) / double(most) : 0.0;
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(n, 0, 24, "Houre", "#", 1);
  v[1].Set(n, 0, 1, "N. H-Freq", " ", 2);
  v[1].plotStyle = 4;
  table->columnCount = 2;
  table->dataRowCount = n;
  std::string title;
  GmapPsAppend(title, "N=%ld)", counted);
  table->header[0] = title;
  table->headerCount = 1;
}

int QZ_GmapPs_EQ::WriteEtasControlFile(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon,
                                       const std::string& folder) {
  const std::string d = WorkingFolder(folder);
  if (d.empty()) return 0;
  windowStart = header.lower[2] - refTime;
  windowEnd = header.upper[2] - refTime;
  const int n = WriteFile(d + "Etas.eqt", proj, polygon);
  if (n < 10) {
    platform::Log(platform::LogLevel::Warning,
                  "Only %d events were selected for the ETAS working folder %s (10 needed)", n,
                  d.c_str());
    return 0;
  }
  double r[4];
  RegionOf(proj, header, r);
  platform::CNumericScope c;
  std::string out = "! input filr for the space-time ETAS model and stochastic declustering\n";
  out += "! catalogue file\n";
  out += "file=\"Etas.eqt\"\n";
  out += "\n! start, model start and model end point of time\n";
  const std::string from = FormatJulianDay(header.lower[2], 0);
  GmapPsAppend(out, "%s\n", from.c_str());
  GmapPsAppend(out, "%s\n", from.c_str());
  GmapPsAppend(out, "%s\n", FormatJulianDay(header.upper[2], 0).c_str());
  out += "\n! the magnitude threshold\n";
  GmapPsAppend(out, "%.2f\n", header.lower[1]);
  out += "\n! number of events\n";
  GmapPsAppend(out, "%d \n", n);
  out += "\n! number of points for the polygon, longitude latitude of each vertex\n";
  PolygonBlock(out, polygon, r);
  out += "\n! grid number and range along longitufr and latitude for background\n";
  GmapPsAppend(out, "%d %d %.4f %.4f %.4f %.4f\n", 401, 401, r[0], r[1], r[2], r[3]);
  out += "\n!initial & dampping valuve of mu, a, c, alfa, p, d, q, gamma\n";
  GmapPsAppend(out, "%.5f %.5f %.5f %.5f %.5f %.5f %.5f %.5f\n", kInitial[0], kInitial[1],
               kInitial[2], kInitial[3], kInitial[4], kInitial[5], kInitial[6], kInitial[7]);
  out += "1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0\n";
  out += "\n! n_p and minimum bandwidth\n";
  out += "5 0.05\n";
  out += "\n! num of iteration\n";
  out += "11\n";
  out += "\n!Options\n";
  out += "Optimization= 1 [0:None, 1/2:Davidn(fun15/fun16), 3/4:Powell(fun15/fun16)]\n";
  if (!platform::WriteFileAtomically(d + "ETAS_in.txt", out)) {
    platform::Log(platform::LogLevel::Error, "The ETAS control file could not be written in %s",
                  d.c_str());
    return 0;
  }
  lastControlFile = d + "ETAS_in.txt";
  return 1;
}

int QZ_GmapPs_EQ::WriteEtasProgramInput(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon,
                                        const std::string& folder) {
  const std::string d = WorkingFolder(folder);
  if (d.empty()) return 0;
  windowStart = header.lower[2] - refTime;
  windowEnd = header.upper[2] - refTime;
  const int n = WriteFile(d + "Etas.etas", proj, polygon);
  if (n < 10) {
    platform::Log(platform::LogLevel::Warning,
                  "Only %d events were selected for the ETAS program folder %s (10 needed)", n,
                  d.c_str());
    return 0;
  }
  double r[4];
  RegionOf(proj, header, r);
  platform::CNumericScope c;
  std::string out = "'Etas.etas'\n*\n";
  GmapPsAppend(out, "%.0f\n", header.upper[2] - header.lower[2]);
  GmapPsAppend(out, "%d\n", n);
  out += "0.0\n";
  GmapPsAppend(out, "%.2f %d\n", header.lower[1], n / 2);
  PolygonBlock(out, polygon, r);
  out += "\n\n";
  GmapPsAppend(out, "%d %d %.4f %.4f %.4f %.4f\n", 401, 401, r[0], r[1], r[2], r[3]);
  out += "\n";
  GmapPsAppend(out, "%.5f %.5f %.5f %.5f %.5f %.5f %.5f %.5f\n", kInitial[0], kInitial[1],
               kInitial[2], kInitial[3], kInitial[4], kInitial[5], kInitial[6], kInitial[7]);
  out += "\n\n5 0.05\n\n\n1\n";
  if (!platform::WriteFileAtomically(d + "Etas.in", out)) {
    platform::Log(platform::LogLevel::Error, "The ETAS program input could not be written in %s",
                  d.c_str());
    return 0;
  }
  return 1;
}
