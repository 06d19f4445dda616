// The earthquake catalogue a space-time ETAS run reads (EQT text or the
// column list): the events above the threshold, in time order.
#include "seismicity/EtasSpace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/TextReader.h"
#include "core/Tokens.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "seismicity/EtasSpaceShared.h"

namespace {

using QZ_EtasSpace::kLine;

// Reads one raw line of at most 255 characters; the rest of a longer line is
// dropped so that its tail is never taken as a row of its own.
bool RawLine(std::FILE* f, char* buf) {
  if (!std::fgets(buf, kLine, f)) return false;
  size_t n = std::strlen(buf);
  if (n && buf[n - 1] != '\n' && !std::feof(f)) {
    int ch;
    while ((ch = std::fgetc(f)) != EOF && ch != '\n') {
    }
  }
  return true;
}

}  // namespace

bool ReadEtasSpaceCatalogue(const std::string& path, double jdStart, double mc, double tEnd,
                            int maxEvents, EtasCatalogueRead& out, std::string* error) {
  out = EtasCatalogueRead{};
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) {
    if (error) *error = "Cannot open the ETAS catalogue " + path;
    platform::Log(platform::LogLevel::Warning, "Cannot open the ETAS catalogue %s", path.c_str());
    return false;
  }
  const bool eqt = EndsWithNoCase(path, "eqt");
  char line[kLine];
  std::vector<EtasSpaceEvent> rows;
  if (eqt && RawLine(f, line)) out.zone = GetKeyFloat(line, "zone:", 0.0f);
  while (RawLine(f, line)) {
    EtasSpaceEvent e;
    if (eqt) {
      int k = platform::ScanC(line, "%d %d %d %d %d %f %f %f %f %f", &e.year, &e.month, &e.day,
                              &e.hour, &e.minute, &e.second, &e.lat, &e.lon, &e.depth, &e.mag);
      if (k < 10) continue;
      if (!(e.mag > mc - 1e-6)) continue;
      e.t = JulianDayOfDate(e.year, e.month, e.day, e.hour, e.minute, e.second, 0) - jdStart;
    } else {
      int idx = 0;
      int k = platform::ScanC(line, "%d %f %f %f %lf %f %d %d %d %d %d %f", &idx, &e.lon, &e.lat,
                              &e.mag, &e.t, &e.depth, &e.year, &e.month, &e.day, &e.hour, &e.minute,
                              &e.second);
      if (k < 9) continue;
      // A row without its full clock (fewer than 12 numbers) keeps only the
      // date: hour, minute and second are all 0.
      if (k < 12) {
        e.hour = e.minute = 0;
        e.second = 0;
      }
      e.depth = -e.depth;
      if (!(e.mag >= mc)) continue;
    }
    ++out.rowsRead;
    if (!(e.t >= 0) || !std::isfinite(e.t)) continue;
    rows.push_back(e);
  }
  std::fclose(f);
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i].t < rows[i - 1].t) ++out.outOfOrder;
  std::stable_sort(rows.begin(), rows.end(),
                   [](const EtasSpaceEvent& a, const EtasSpaceEvent& b) { return a.t < b.t; });
  double last = -1e30;
  for (const EtasSpaceEvent& e : rows) {
    if (e.t > tEnd) break;
    if (!(e.t > last)) {
      ++out.duplicates;
      continue;
    }
    if (int(out.events.size()) >= maxEvents) break;
    out.events.push_back(e);
    last = e.t;
  }
  if (out.outOfOrder)
    platform::Log(platform::LogLevel::Warning,
                  "ETAS catalogue %s: %d rows out of time order sorted", path.c_str(),
                  out.outOfOrder);
  if (out.duplicates)
    platform::Log(platform::LogLevel::Warning,
                  "ETAS catalogue %s: %d rows dropped for repeating the time of the one before",
                  path.c_str(), out.duplicates);
  return true;
}
