/* Stand-in of the ocean-tide loading library: gotic2 and gotic2_gettide. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Turns a control file of text cards into a synthetic tide series and hands that series out by
   column. gotic2 parses the cards; without a usable PREDICT card it writes one station line to the
   output file, and with one it sums the wave table into g_series and sets g_count. gotic2_gettide
   then copies from that static state, so a prediction has to come first, and a later prediction
   replaces the earlier one. The state is shared by the whole process and has no locking. */
#define GOTIC2_MAX 540000

/* Indexed by column, then sample. A caller's column number is used directly as the first index, so
   columns 0 and 1 exist but stay zero. At about 35 MB the array has to be static rather than on
   the stack. */
static double g_series[8][GOTIC2_MAX];
static int g_count;

struct Gotic2Wave {
  const char* name;
  double hours;
  double amplitude; /* mm of vertical load at the equator */
  int longPeriod;
};
static const struct Gotic2Wave kGotic2Waves[] = {
    {"M2", 12.4206012, 10.0, 0}, {"S2", 12.0, 4.6, 0},       {"N2", 12.6583482, 1.9, 0},
    {"K2", 11.9672348, 1.3, 0},  {"K1", 23.9344696, 5.8, 0}, {"O1", 25.8193417, 4.1, 0},
    {"P1", 24.0658902, 1.9, 0},  {"Q1", 26.8683567, 0.8, 0}, {"Mf", 327.85898, 0.4, 1},
    {"Mm", 661.30920, 0.2, 1},   {"Ssa", 4382.9052, 0.1, 1}};

/* January and February count as months 13 and 14 of the year before, which puts the leap day at
   the end of the counted year. 2000-01-01 12:00 becomes y=1999, m=13, b=-13, so 2452653 + 428 + 1
   - 13 - 1524.5 + 0.5 = 2451545.0. */
static double Gotic2Jd(int y, int m, int d, int h, int mi) {
  if (m <= 2) y -= 1, m += 12;
  const int a = y / 100, b = 2 - a + a / 4;
  return floor(365.25 * (y + 4716)) + floor(30.6001 * (m + 1)) + d + b - 1524.5 +
         (h + mi / 60.0) / 24.0;
}

static int Gotic2Stamp(const char* s, double* jd) {
  int y, m, d, h, mi;
  /* The field widths split an unbroken run of digits: 200001011200 reads as 2000, 1, 1, 12, 0. A
     shorter stamp fails and leaves *jd unset. */
  if (sscanf(s, "%4d%2d%2d%2d%2d", &y, &m, &d, &h, &mi) != 5) return 0;
  *jd = Gotic2Jd(y, m, d, h, mi);
  return 1;
}

static int Gotic2InWave(const struct Gotic2Wave* w, const char* card) {
  char list[256];
  /* An empty card, as when the control file has no WAVE line, selects all waves. */
  if (!*card || strcmp(card, "ALL") == 0) return 1;
  if (strcmp(card, "LONGP") == 0) return w->longPeriod;
  if (strcmp(card, "SHORTP") == 0) return !w->longPeriod;
  /* Commas around both the list and the name make strstr match whole entries: ",N2," is found in
     ",M2,N2,". */
  snprintf(list, sizeof list, ",%s,", card);
  char name[16];
  snprintf(name, sizeof name, ",%s,", w->name);
  return strstr(list, name) != NULL;
}

static void Gotic2Log(const char* what, const char* a, const char* b, int n) {
  FILE* log = fopen("gotic2_standin.log", "a");
  if (!log) return;
  fprintf(log, "%s %s %s %d\n", what, a, b, n);
  fclose(log);
}

void gotic2(const char* control, const char* output, int lcontrol, int loutput) {
  char cname[1024], oname[1024], line[2048];
  /* The length arguments bound the text, so the caller's strings need no terminator; the copies
     are cut at 1023 characters. */
  snprintf(cname, sizeof cname, "%.*s", lcontrol, control);
  snprintf(oname, sizeof oname, "%.*s", loutput, output);
  FILE* f = fopen(cname, "r");
  if (!f) return;
  char site[64] = "", wave[128] = "", kind[64] = "", a[64] = "", b[64] = "", cache[512] = "";
  double lon = 0, lat = 0, height = 0, az = 0, start = 0, end = 0, step = 0;
  int predict = 0, pkind = 1;
  while (fgets(line, sizeof line, f)) {
    if (sscanf(line, "STAPOSD %63[^,], %lf, %lf, %lf, %lf", site, &lon, &lat, &height, &az) == 5)
      continue;
    if (sscanf(line, "WAVE %127s", wave) == 1) continue;
    if (sscanf(line, "KIND %63s", kind) == 1) continue;
    /* The step is in minutes. A bad stamp, a step of zero or less, or an end before the start
       leaves predict at 0 and leads to the station line below. */
    if (sscanf(line, "PREDICT %d, %63[0-9], %63[0-9], %lf", &pkind, a, b, &step) == 4)
      predict = Gotic2Stamp(a, &start) && Gotic2Stamp(b, &end) && step > 0 && end >= start;
    if (sscanf(line, "PREXFL %511s", cache) == 1) continue;
  }
  fclose(f);
  if (!predict) {
    FILE* o = fopen(oname, "w");
    if (!o) return;
    fprintf(o, "gotic2 stand-in station %s %.6f %.6f %.1f %s\n", site, lon, lat, height, wave);
    fclose(o);
    Gotic2Log("base", cname, oname, 0);
    return;
  }
  /* The cache file is opened just to see that it exists. Without it g_count drops to 0, so
     gotic2_gettide cannot return a series of an earlier run. */
  FILE* c = fopen(cache, "r");
  if (!c) {
    g_count = 0;
    Gotic2Log("nocache", cname, cache, 0);
    return;
  }
  fclose(c);
  /* Kind 2 leaves out the load part and kind 3 the body part, giving factors of 10 and 1; other
     kinds give 11. */
  const double load = pkind == 2 ? 0 : 1, body = pkind == 3 ? 0 : 10;
  const double cl = cos(lat * M_PI / 180), phase0 = lon * M_PI / 180;
  /* Rounding absorbs the error of subtracting Julian dates, and the added 1 counts both ends: one
     day at 60 minutes gives 25 samples. */
  long n = (long)floor((end - start) * 1440.0 / step + 0.5) + 1;
  if (n > GOTIC2_MAX) n = GOTIC2_MAX;
  int inWave[sizeof kGotic2Waves / sizeof kGotic2Waves[0]];
  for (size_t k = 0; k < sizeof kGotic2Waves / sizeof kGotic2Waves[0]; ++k)
    inWave[k] = Gotic2InWave(&kGotic2Waves[k], wave);
  for (long i = 0; i < n; ++i) {
    const double jd = start + i * step / 1440.0;
    double up = 0, east = 0, north = 0;
    for (size_t k = 0; k < sizeof kGotic2Waves / sizeof kGotic2Waves[0]; ++k) {
      const struct Gotic2Wave* w = &kGotic2Waves[k];
      if (!inWave[k]) continue;
      /* Phases count from a fixed epoch, not from the start, so runs with different starts agree
         at a common instant. */
      const double arg = 2 * M_PI * (jd - 2451545.0) * 24.0 / w->hours + phase0;
      const double amp = w->amplitude * (load + body) * cl * 1e-3; /* metres */
      up += amp * cos(arg);
      east += 0.3 * amp * sin(arg);
      north += 0.2 * amp * cos(arg + 0.5);
    }
    /* Columns 2.. of the kind, SI units. */
    double* s[8];
    for (int k = 0; k < 8; ++k) s[k] = &g_series[k][i];
    /* Clearing first removes values of an earlier run and leaves zeros for a kind not matched
       below. */
    for (int k = 0; k < 8; ++k) *s[k] = 0;
    if (strcmp(kind, "RD") == 0) {
      *s[2] = up;
    } else if (strcmp(kind, "HD") == 0) {
      *s[2] = north, *s[3] = east, *s[4] = north;
    } else if (strcmp(kind, "GV") == 0) {
      *s[2] = -3e-6 * up; /* -0.3 microgal per mm */
    } else if (strcmp(kind, "TL") == 0) {
      *s[2] = 2e-7 * up, *s[3] = 3e-7 * up, *s[4] = 2e-7 * up;
    } else if (strcmp(kind, "ST") == 0) {
      *s[2] = 4e-7 * up, *s[3] = 5e-7 * up, *s[4] = 1e-7 * east, *s[5] = 4e-7 * up;
      *s[6] = 9e-7 * up, *s[7] = 0.6122 * 9e-7 * up;
    } else if (strcmp(kind, "DV") == 0) {
      *s[2] = 5e-8 * north, *s[3] = 5e-8 * east;
    }
  }
  g_count = (int)n;
  Gotic2Log("predict", cname, kind, (int)n);
}

void gotic2_gettide(double* values, int* count, int* column) {
  const int c = *column;
  /* The caller's count is also an output: it shrinks to the samples available. Columns outside 2
     to 7 yield zeros. */
  if (*count > g_count) *count = g_count;
  for (int i = 0; i < *count; ++i)
    values[i] = c >= 2 && c < 8 && i < g_count ? g_series[c][i] : 0.0;
}
