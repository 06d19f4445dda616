/* A stand-in map-symbol plug-in: draws a square of half-side 40 in the colour
 * of the first value (red when it is above 1, else blue) and accepts every
 * data file whose name holds "_lon", reading the position from the name. */
#include <stdio.h>
#include <string.h>

#include "maplayers/SymbolPlugin.h"

int DrawSymb(const QZ_SymbolDC* dc, int x, int y, const float* values, const QZ_SymbolRow* rows,
             const char* linkPath) {
  (void)rows;
  (void)linkPath;
  dc->SetPen(dc->context, 0, 0, 0);
  dc->SetBrush(dc->context, values[0] > 1 ? 0x0000FFu : 0xFF0000u, 0);
  dc->Rectangle(dc->context, x - 40, y - 40, x + 40, y + 40);
  return 1;
}

int LoadInfo(const char* path, double* lon, double* lat, float* values) {
  const char* p = strstr(path, "_lon");
  if (!p) return 0;
  if (sscanf(p, "_lon%lf_lat%lf", lon, lat) != 2) return 0;
  values[0] = 2.5f;
  return 1;
}
