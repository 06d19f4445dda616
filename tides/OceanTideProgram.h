#pragma once
// The deck and the answer of the outside ocean-tide loading program. The
// program is started with the path of a control deck (our layout below) in
// a working folder of its own and writes the predicted series to the file
// the deck names:
//   STAPOSD SITE, <longitude>, <latitude>, <height m>, 0.0
//   WAVE <MAJOR|SHORT|LONG|ALL>        (wave sets 1 to 4)
//   KIND <TOTAL|SOLID|OCEAN>           (ocean-tide modes 1 to 3)
//   MESH3 <ON|OFF>
//   MESH4 <ON|OFF>
//   PREDICT 1, <yyyymmddhhmm>, <yyyymmddhhmm>, <minutes>   (UT)
//   OUTPUT <file name>
//   END
// The answer: lines beginning with '#' are comments; every other line is
// "yyyymmddhhmm Gv Uew Uns Uud Eew Ens Ezz Exy Exz Eyz" (microgal, mm,
// 1e-9 with extension positive), one per predicted instant.
#include <string>
#include <vector>

struct QZ_OceanTideRequest {
  double longitude = 0, latitude = 0, height = 0;
  double startJulianDay = 0;  // UT
  int samples = 1;
  double stepMinutes = 10;
  int waveSet = 1;    // 1 major, 2 short period, 3 long period, 4 all
  int oceanMode = 1;  // 1 solid and ocean, 2 solid, 3 ocean load
  bool mesh3 = false, mesh4 = false;
};

// One predicted instant: gravity (microgal), displacements east, north, up
// (mm), strains Eew, Ens, Ezz, Exy, Exz, Eyz (1e-9).
struct QZ_OceanTideSample {
  double gravity = 0;
  double u[3] = {};
  double e[6] = {};
};

// The deck text of a request, output file name `output`.
std::string QZ_OceanTideDeck(const QZ_OceanTideRequest& request, const std::string& output);
// Reads the answer for a request of n samples: true with exactly n samples;
// false with the reason (a line that is not ten numbers, more or fewer
// samples than asked, an unreadable file); nothing beyond n is kept.
bool QZ_ReadOceanTideAnswer(const std::string& path, int samples,
                            std::vector<QZ_OceanTideSample>& out, std::string& why);
