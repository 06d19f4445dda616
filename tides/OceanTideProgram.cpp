// The control deck and the answer file of the ocean-tide loading program.
#include "tides/OceanTideProgram.h"

#include <charconv>
#include <cmath>
#include <fstream>

#include "core/DateTime.h"
#include "platform/StrFormat.h"

namespace {
// Half a minute is a wide margin: a double near 2.4 million days resolves about 40 microseconds,
// so rounding in the conversion cannot reach the neighbouring minute.
std::string OceanDeckStamp(double jd) {
  QZ_DateTime d;
  // Rounded to the minute the deck carries; the date is taken half a minute
  // into that minute, so that a day fraction just below it (05:29:59.99 for
  // 05:30) cannot print the minute before.
  JulianDayToDateTime((std::floor(jd * 1440.0 + 0.5) + 0.5) / 1440.0, d, 0);
  return platform::StrFormat("%04d%02d%02d%02d%02d", int(d.year), int(d.month), int(d.day),
                             int(d.hour), int(d.minute));
}
}  // namespace

std::string QZ_OceanTideDeck(const QZ_OceanTideRequest& r, const std::string& output) {
  static const char* const kWaves[] = {"MAJOR", "SHORT", "LONG", "ALL"};
  static const char* const kKinds[] = {"TOTAL", "SOLID", "OCEAN"};
  // A wave set or mode outside its range falls back to the first entry, MAJOR or TOTAL, so the
  // table index stays valid.
  const int w = r.waveSet >= 1 && r.waveSet <= 4 ? r.waveSet - 1 : 0;
  const int k = r.oceanMode >= 1 && r.oceanMode <= 3 ? r.oceanMode - 1 : 0;
  // The end is the instant of the last sample, not one step past it: 145 samples at 10 minutes
  // span 144 steps, exactly one day, and a single sample ends where it starts.
  const double end = r.startJulianDay + (r.samples - 1) * r.stepMinutes / 1440.0;
  std::string s = platform::StrFormat("STAPOSD SITE, %.6f, %.6f, %.1f, 0.0\n", r.longitude,
                                      r.latitude, r.height);
  s += platform::StrFormat("WAVE %s\nKIND %s\nMESH3 %s\nMESH4 %s\n", kWaves[w], kKinds[k],
                           r.mesh3 ? "ON" : "OFF", r.mesh4 ? "ON" : "OFF");
  s += platform::StrFormat("PREDICT 1, %s, %s, %.0f\n", OceanDeckStamp(r.startJulianDay).c_str(),
                           OceanDeckStamp(end).c_str(), r.stepMinutes);
  s += "OUTPUT " + output + "\nEND\n";
  return s;
}

// The reason is set only on failure. Use the samples only after true: a malformed line returns at
// once with the earlier samples still in the list, while a wrong count empties it.
bool QZ_ReadOceanTideAnswer(const std::string& path, int samples,
                            std::vector<QZ_OceanTideSample>& out, std::string& why) {
  out.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "the ocean-tide program wrote no answer (" + path + ")";
    return false;
  }
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // Comments and blank lines are counted too, so the number in a message is the line's place in
    // the file.
    ++lineNo;
    if (line.size() > 4096) {
      why = platform::StrFormat("line %d of the ocean-tide answer is too long", lineNo);
      return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    double v[11];
    int n = 0;
    const char* p = line.data() + first;
    const char* end = line.data() + line.size();
    // The loop goes on after eleven values so that a twelfth is noticed and rejected, while
    // trailing blanks leave n at 11.
    while (p < end && n < 12) {
      while (p < end && (*p == ' ' || *p == '\t')) ++p;
      if (p >= end) break;
      double x = 0;
      auto [next, ec] = std::from_chars(p, end, x);
      // from_chars accepts "nan" and "inf", hence the separate test for finite values. Text stuck
      // to a number, as in "1.5x", fails on the next pass at the x.
      if (ec != std::errc() || !std::isfinite(x) || n >= 11) {
        n = -1;
        break;
      }
      v[n++] = x;
      p = next;
    }
    if (n != 11) {
      why = platform::StrFormat("line %d of the ocean-tide answer is not eleven numbers", lineNo);
      return false;
    }
    // Tested before the append, so the list never grows past the request, however long the answer
    // is.
    if (int(out.size()) >= samples) {
      why = platform::StrFormat("the ocean-tide program gave more than the %d samples asked",
                                samples);
      out.clear();
      return false;
    }
    QZ_OceanTideSample s;
    // The time stamp in v[0] has to parse as a number but is not compared with the request;
    // samples are matched by order alone.
    s.gravity = v[1];
    for (int k = 0; k < 3; ++k) s.u[k] = v[2 + k];
    for (int k = 0; k < 6; ++k) s.e[k] = v[5 + k];
    out.push_back(s);
  }
  if (int(out.size()) != samples) {
    why = platform::StrFormat("the ocean-tide program gave %d of the %d samples asked",
                              int(out.size()), samples);
    out.clear();
    return false;
  }
  return true;
}
