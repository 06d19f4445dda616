// Stand-in of the ocean-tide loading program: oceantide <deck>.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// The year is counted from March, so January and February move to the end of the previous one.
// 2000-03-01 00:00 gives 2453019 + 122 + 1 - 13 - 1524.5 = 2451604.5.
double CivilToJd(int y, int m, int d, int h, int mi) {
  if (m <= 2) y -= 1, m += 12;
  const int a = y / 100, b = 2 - a + a / 4;
  return std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + d + b - 1524.5 +
         (h + mi / 60.0) / 24.0;
}

void JdToCivil(double jd, int& y, int& m, int& d, int& h, int& mi) {
  // Julian days begin at noon; the half day moves the boundary to midnight so that the fraction
  // becomes the time of day.
  const double z0 = jd + 0.5;
  const long z = long(std::floor(z0));
  long minutes = long(std::floor((z0 - z) * 1440.0 + 0.5));
  long zz = z;
  // Rounding to the nearest minute can reach 1440, as for 23:59:40. The carry must come before the
  // date is worked out, or the hour would print as 24.
  if (minutes >= 1440) minutes -= 1440, ++zz;
  const long alpha = long((zz - 1867216.25) / 36524.25);
  const long a = zz + 1 + alpha - alpha / 4, b = a + 1524;
  const long c = long((b - 122.1) / 365.25), dd = long(365.25 * c), e = long((b - dd) / 30.6001);
  d = int(b - dd - long(30.6001 * e));
  // Undoes the March-based year: for 2451545.0, e is 14 and c is 6715, which give month 1 and year
  // 6715 - 4715 = 2000.
  m = int(e < 14 ? e - 1 : e - 13);
  y = int(m > 2 ? c - 4716 : c - 4715);
  h = int(minutes / 60), mi = int(minutes % 60);
}

// Leaves jd untouched unless all five fields were read.
bool Stamp(const char* s, double& jd) {
  int y, m, d, h, mi;
  if (std::sscanf(s, "%4d%2d%2d%2d%2d", &y, &m, &d, &h, &mi) != 5) return false;
  jd = CivilToJd(y, m, d, h, mi);
  return true;
}

struct Wave {
  const char* name;
  double hours;
  double amplitude;  // mm of vertical load at the equator
  int set;           // 1 major, 2 short period, 3 long period
};
const Wave kWaves[] = {
    {"M2", 12.4206012, 10.0, 1}, {"S2", 12.0, 4.6, 1},       {"N2", 12.6583482, 1.9, 1},
    {"K2", 11.9672348, 1.3, 1},  {"K1", 23.9344696, 5.8, 1}, {"O1", 25.8193417, 4.1, 1},
    {"P1", 24.0658902, 1.9, 1},  {"Q1", 26.8683567, 0.8, 1}, {"Mf", 327.85898, 0.4, 3},
    {"Mm", 661.30920, 0.2, 3},   {"Ssa", 4382.9052, 0.1, 3}};

bool InSet(const Wave& w, const std::string& set) {
  if (set == "ALL") return true;
  if (set == "LONG") return w.set == 3;
  // Names other than ALL and LONG end up here, so an unknown set gives the major waves.
  return w.set == 1;  // MAJOR and SHORT
}
}  // namespace

// Reads the deck completely, checks it, then writes one row per time step and logs the run at the
// end. The exit codes are 2 for wrong usage, 3 for an unreadable deck, 4 for an incomplete one and
// 5 for an output that cannot be opened.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: oceantide <control deck>\n");
    return 2;
  }
  std::FILE* deck = std::fopen(argv[1], "r");
  if (!deck) {
    std::fprintf(stderr, "oceantide: cannot open %s\n", argv[1]);
    return 3;
  }
  double lon = 0, lat = 0, height = 0, start = 0, end = 0, step = 0;
  // These defaults hold when the deck has no WAVE or KIND line; an empty output name marks a
  // missing OUTPUT line.
  char wave[32] = "MAJOR", kind[32] = "TOTAL", output[1024] = "";
  bool site = false, predict = false;
  char line[2048];
  while (std::fgets(line, sizeof line, deck)) {
    char a[64] = "", b[64] = "";
    if (std::sscanf(line, "STAPOSD SITE, %lf, %lf, %lf", &lon, &lat, &height) == 3) site = true;
    if (std::sscanf(line, "WAVE %31s", wave) == 1) continue;
    if (std::sscanf(line, "KIND %31s", kind) == 1) continue;
    if (std::sscanf(line, "PREDICT 1, %63[0-9], %63[0-9], %lf", a, b, &step) == 3)
      predict = Stamp(a, start) && Stamp(b, end) && step > 0;
    if (std::strncmp(line, "OUTPUT ", 7) == 0) {
      // Takes the rest of the line rather than one word, so a path may contain spaces; the line
      // ending is cut off next.
      std::snprintf(output, sizeof output, "%s", line + 7);
      output[std::strcspn(output, "\r\n")] = 0;
    }
  }
  std::fclose(deck);
  if (!site || !predict || !*output || end < start) {
    std::fprintf(stderr, "oceantide: incomplete deck %s\n", argv[1]);
    return 4;
  }
  std::FILE* out = std::fopen(output, "w");
  if (!out) return 5;
  const std::string set = wave, k = kind;
  // SOLID keeps the body part (10), OCEAN the load part (1), and other kinds add both (11).
  const double load = k == "SOLID" ? 0 : 1, body = k == "OCEAN" ? 0 : 10;
  const double c = std::cos(lat * M_PI / 180), phase0 = lon * M_PI / 180;
  std::fprintf(out, "# oceantide stand-in: %s %s at %.4f %.4f\n", wave, kind, lon, lat);
  // Both ends are included: 24 hours at a step of 60 minutes gives 25 rows.
  const long n = long(std::floor((end - start) * 1440.0 / step + 0.5)) + 1;
  for (long i = 0; i < n; ++i) {
    // Computed from the index instead of adding up steps, so rounding errors do not accumulate
    // over a long series.
    const double jd = start + i * step / 1440.0;
    double up = 0, east = 0, north = 0;
    for (const Wave& w : kWaves) {
      if (!InSet(w, set)) continue;
      const double arg = 2 * M_PI * (jd - 2451545.0) * 24.0 / w.hours + phase0;
      // Stays in millimetres: M2 at the equator with kind TOTAL has an amplitude of 10 * 11 = 110.
      const double amp = w.amplitude * (load + body) * c;
      up += amp * std::cos(arg);
      east += 0.3 * amp * std::sin(arg);
      north += 0.2 * amp * std::cos(arg + 0.5);
    }
    int y, m, d, h, mi;
    JdToCivil(jd, y, m, d, h, mi);
    // Gravity and strains follow the vertical displacement.
    std::fprintf(out, "%04d%02d%02d%02d%02d %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", y,
                 m, d, h, mi, -0.3 * up, east, north, up, 0.5 * up, 0.4 * up, -0.3 * up, 0.1 * east,
                 0.05 * north, 0.05 * east);
  }
  std::fclose(out);
  if (std::FILE* log = std::fopen("oceantide_standin.log", "a")) {
    std::fprintf(log, "%s %s %s %ld\n", argv[1], wave, kind, n);
    std::fclose(log);
  }
  return 0;
}
