/* The C interface of map-symbol plug-ins. A plug-in is a shared library in
 * the program's plug-in folder (or the folder set in the settings) that
 * exports one or both of
 *
 *   int DrawSymb(const QZ_SymbolDC* dc, int x, int y, const float* values,
 *                const QZ_SymbolRow* rows, const char* linkPath);
 *   int LoadInfo(const char* path, double* lon, double* lat, float* values);
 *
 * DrawSymb draws one object at the device point (x, y) through the drawing
 * functions of `dc`; `values` holds one float per variable of the layer,
 * `rows` the layer's option rows from row 1 on. LoadInfo fills the position
 * and up to 32 values of a data file and returns nonzero to accept it.
 * Plain C, so that a plug-in needs no header of this program but this one. */
#ifndef QZ_SYMBOL_PLUGIN_H
#define QZ_SYMBOL_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QZ_SymbolRow {
  const char* first;
  const char* label;
  const char* kind;
  const char* hint;
  double value;
  double value2;
  int16_t type;
  char padding[6];
} QZ_SymbolRow;

typedef struct QZ_SymbolDC {
  void* context; /* passed back to every function */
  /* colour values: red in the low byte */
  void (*SetPen)(void* context, int style, int width, uint32_t colour);
  void (*SetBrush)(void* context, uint32_t colour, int hollow);
  void (*Line)(void* context, int x0, int y0, int x1, int y1);
  void (*Rectangle)(void* context, int left, int top, int right, int bottom);
  void (*Ellipse)(void* context, int left, int top, int right, int bottom);
  /* xy holds n points as x0, y0, x1, y1, ... */
  void (*Polygon)(void* context, const int* xy, int n);
  void (*Polyline)(void* context, const int* xy, int n);
  void (*Text)(void* context, int x, int y, const char* text);
} QZ_SymbolDC;

typedef int (*QZ_DrawSymbFn)(const QZ_SymbolDC*, int, int, const float*, const QZ_SymbolRow*,
                             const char*);
typedef int (*QZ_LoadInfoFn)(const char*, double*, double*, float*);

#ifdef __cplusplus
}
#endif

#endif
