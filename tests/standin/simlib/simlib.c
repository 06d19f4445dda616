/* Stand-in of the porous-flow simulator library.
 *
 * It reads the input deck named by tough_plus_init from the current folder:
 * ROCKS (name in columns 1-5, NAD 6-10, density 11-20, porosity 21-30,
 * permeabilities 31-60; with NAD >= 1 a second line whose columns 1-10 hold
 * the compressibility), ELEME (name 1-5, rock 16-20, volume 21-30, x, y, z
 * 51-80; a row with "I" in column 81 and every row after an "ina" line is
 * inactive), CONNE (names 1-5 and 6-10, direction 26-30, D1, D2, area, beta
 * 31-70), INCON (name 1-5, then a line of pressure and temperature in 20-wide
 * fields) and GENER (element 1-5, rate in kg/s at 41-50). A block ends at a
 * blank line or at the next keyword; "ENDCY" ends the deck.
 *
 * Flow: one liquid phase of constant viscosity (1e-3 Pa s) and density
 * (1000 kg/m^3) in a rock of total compressibility c (the rock's, 1e-9 1/Pa
 * without one); per step (V phi c / dt)(P' - P) = sum T_ij (P'_j - P'_i) + q/rho
 * solved by preconditioned conjugate gradients. Elements above 1e40 m^3 and
 * inactive ones keep their state. Temperature is carried, not solved.
 *
 * Test hooks: SIMLIB_LOG names a file that gets one line per call;
 * SIMLIB_FAIL_STEP=k makes the k-th forward call fail. Every value is passed
 * by address except text lengths; indices are 1-based. */
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#ifndef SIMLIB_NPV
/* Primary variables per element, which a build may override. With two or more, the last one is the
   temperature. */
#define SIMLIB_NPV 2
#endif
#define SIMLIB_NSV 1
#define SIMLIB_NK 1
#define SIMLIB_NFLUX 2
#define SIMLIB_M3 4

#define SL_EXPORT __attribute__((visibility("default")))

/* Callers exchange this record by address, so its byte layout is part of the interface. The rock
   number sits at offset 10, and pad0 brings volume to offset 16. */
typedef struct {
  char name[10];
  int16_t rock;
  char pad0[4];
  double volume;
  float x, y, z;
  char pad1[12];
} SlElement; /* 48 bytes */

/* Also exchanged by address. e1 and e2 are 1-based element numbers, 0 when the deck's name matched
   no element. The two names must stay adjacent, because the deck reader blanks them with a single
   16-byte memset. */
typedef struct {
  char name1[8], name2[8];
  int e1, e2;
  int dir;
  int pad;
  double d1, d2, area, beta;
} SlConnection; /* 64 bytes */

typedef struct {
  double h0, Pn_h0, dPn_h, m, P0, Kasp, K0;
  int enable;
} SlFracture;

typedef struct {
  char name[6];
  double density, poro, k[3], com;
} SlRock;

/* The whole model, shared by all entries without locking. Elements 0 to n-1 are active and n to
   nAll-1 inactive; P, T and the rock property arrays cover nAll. tough_plus_init clears it and
   notes the deck name, tough_plus_presimul fills it, tough_plus_forward advances it and
   tough_plus_close releases it. */
static struct {
  int nAll, n, nc, nRock, nSrc, srcEnabled;
  SlElement* el;
  SlConnection* co;
  SlRock* rock;
  int* srcElem;
  double* srcRate;
  /* P and T are what the solver works on; X is a copy for callers, laid out variable by variable:
     variable v of element i is at v * n + i. */
  double *P, *Pold, *T, *Told, *X;
  double *poro[3], *perm[3][3]; /* [level 0, -1, -2][direction] */
  double* primex;
  double opt[4];
  SlFracture frac;
  double time;
  /* forwardCount is raised before it is compared, so a failStep of 0 matches no call. */
  int forwardCount, failStep;
  char deck[256];
} g;

static const double kMu = 1e-3, kRho = 1000.0, kCw = 4186.0;

/* Kept outside g because SlFree zeroes g; calls made after a close can still be logged. */
static char g_logPath[512];

/* Opens and closes the file for each line, so earlier lines are on file even if the process ends
   abruptly. An empty path turns logging off. */
static void SlLog(const char* fmt, ...) {
  const char* path = g_logPath;
  if (!*path) return;
  FILE* f = fopen(path, "a");
  if (!f) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(f, fmt, ap);
  va_end(ap);
  fputc('\n', f);
  fclose(f);
}

/* Zeroing g leaves null pointers and zero counts, so a second call does nothing harmful and the
   next deck read can grow its arrays from null. */
static void SlFree(void) {
  free(g.el);
  free(g.co);
  free(g.rock);
  free(g.srcElem);
  free(g.srcRate);
  free(g.P);
  free(g.Pold);
  free(g.T);
  free(g.Told);
  free(g.X);
  free(g.primex);
  for (int l = 0; l < 3; ++l) {
    free(g.poro[l]);
    for (int d = 0; d < 3; ++d) free(g.perm[l][d]);
  }
  memset(&g, 0, sizeof g);
}

/* Fixed-column field [first, last] (1-based, inclusive) as text. */
static void SlField(const char* line, int first, int last, char* out) {
  int len = (int)strlen(line), k = 0;
  /* Columns 16 to 20 are line[15] to line[19]. A short line gives a short or empty field, and out
     needs room for last - first + 2 characters. */
  for (int c = first - 1; c < last && c < len; ++c)
    if (line[c] != '\n' && line[c] != '\r') out[k++] = line[c];
  out[k] = 0;
}

static double SlNumber(const char* line, int first, int last, double def) {
  char buf[96];
  SlField(line, first, last, buf);
  char* end = NULL;
  double v = strtod(buf, &end);
  /* When strtod consumed nothing, the field was blank or not a number and the default applies; a
     written 0 counts as a value. */
  return end == buf ? def : v;
}

static int SlBlank(const char* line) {
  for (const char* p = line; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return 0;
  return 1;
}

/* Returns the 1-based position in the list, or 0. SlReadDeck compares against these positions (1
   ROCKS to 5 GENER, 7 ENDCY, 12 ENDFI), so the order must not change and new words belong at the
   end. */
static int SlKeyword(const char* line) {
  static const char* keys[] = {"ROCKS", "ELEME", "CONNE", "INCON", "GENER", "PARAM", "ENDCY",
                               "START", "TIMES", "MULTI", "SOLVR", "ENDFI"};
  for (unsigned i = 0; i < sizeof keys / sizeof *keys; ++i)
    if (strncmp(line, keys[i], 5) == 0) return (int)i + 1;
  return 0;
}

/* Returns a 0-based index or -1; among equal names the first wins. While the deck is being read it
   sees active elements alone, since the inactive ones are appended later. */
static int SlFindElement(const char* name5) {
  for (int i = 0; i < g.nAll; ++i)
    if (strncmp(g.el[i].name, name5, 5) == 0) return i;
  return -1;
}

/* realloc of a null pointer allocates, so the arrays need no separate first allocation. */
static void* SlGrow(void* p, int count, size_t size) { return realloc(p, (size_t)count * size); }

/* Reads the blocks in one pass, then appends the inactive elements, allocates the state and
   resolves names to indices. It expects an empty g, as its capacities start at 0. It returns 0
   when the file cannot be opened, which leaves all counts at 0. */
static int SlReadDeck(const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  char line[512];
  int block = 0, inactive = 0;
  int capE = 0, capC = 0, capR = 0, capS = 0;
  /* The inactive rows are kept apart and appended after the active ones. */
  SlElement* tail = NULL;
  int nTail = 0, capT = 0;
  typedef struct {
    char name[6];
    double p, t;
  } Incon;
  Incon* inc = NULL;
  int nInc = 0, capI = 0;
  while (fgets(line, sizeof line, f)) {
    int key = SlKeyword(line);
    if (key == 7 || key == 12) break;
    if (key) {
      block = key;
      inactive = 0;
      continue;
    }
    /* After a blank line, text is ignored until the next keyword. Blocks without a branch below,
       such as PARAM, are skipped the same way. */
    if (SlBlank(line)) {
      block = 0;
      continue;
    }
    if (block == 1) {
      /* Capacity goes 0, 4, 12, 28 and so on, so reallocation stays rare as the list grows. */
      if (g.nRock == capR) g.rock = SlGrow(g.rock, capR = capR * 2 + 4, sizeof(SlRock));
      SlRock* r = &g.rock[g.nRock++];
      memset(r, 0, sizeof *r);
      SlField(line, 1, 5, r->name);
      int nad = (int)SlNumber(line, 6, 10, 0);
      r->density = SlNumber(line, 11, 20, 2600);
      r->poro = SlNumber(line, 21, 30, 0.1);
      for (int d = 0; d < 3; ++d) r->k[d] = SlNumber(line, 31 + 10 * d, 40 + 10 * d, 1e-13);
      r->com = 1e-9;
      /* The second line overwrites the buffer, so the fields of the first one must have been taken
         by now. */
      if (nad >= 1 && fgets(line, sizeof line, f)) r->com = SlNumber(line, 1, 10, 1e-9);
    } else if (block == 2) {
      if (strncmp(line, "ina", 3) == 0) {
        inactive = 1;
        continue;
      }
      SlElement e;
      /* Clears the padding too, so the memcmp in tough_plus_set_elem_geometry compares defined
         bytes. */
      memset(&e, 0, sizeof e);
      char nm[8], rock[8];
      SlField(line, 1, 5, nm);
      memcpy(e.name, nm, strlen(nm));
      SlField(line, 16, 20, rock);
      /* Rock 1 is the fallback. A name is found if its ROCKS row came earlier in the deck, and a
         field of digits such as "    2" then overrides it as a rock number; a blank field passes
         the strspn test but gives 0 and changes nothing. */
      e.rock = 1;
      for (int r = 0; r < g.nRock; ++r)
        if (strncmp(g.rock[r].name, rock, 5) == 0) e.rock = (int16_t)(r + 1);
      if (rock[0] && strspn(rock, " 0123456789") == strlen(rock) && atoi(rock) > 0)
        e.rock = (int16_t)atoi(rock);
      e.volume = SlNumber(line, 21, 30, 1.0);
      e.x = (float)SlNumber(line, 51, 60, 0);
      e.y = (float)SlNumber(line, 61, 70, 0);
      e.z = (float)SlNumber(line, 71, 80, 0);
      /* Column 81 is line[80]; the length check must come first, as shorter lines end before it. */
      if (inactive || (strlen(line) > 80 && line[80] == 'I')) {
        if (nTail == capT) tail = SlGrow(tail, capT = capT * 2 + 16, sizeof(SlElement));
        tail[nTail++] = e;
      } else {
        if (g.nAll == capE) g.el = SlGrow(g.el, capE = capE * 2 + 64, sizeof(SlElement));
        g.el[g.nAll++] = e;
      }
    } else if (block == 3) {
      if (g.nc == capC) g.co = SlGrow(g.co, capC = capC * 2 + 64, sizeof(SlConnection));
      SlConnection* c = &g.co[g.nc++];
      memset(c, 0, sizeof *c);
      /* Blanks both names at once, so short names are padded with spaces. */
      memset(c->name1, ' ', 16);
      char a[8], b[8];
      SlField(line, 1, 5, a);
      SlField(line, 6, 10, b);
      memcpy(c->name1, a, strlen(a));
      memcpy(c->name2, b, strlen(b));
      c->dir = (int)SlNumber(line, 26, 30, 1);
      c->d1 = SlNumber(line, 31, 40, 0.5);
      c->d2 = SlNumber(line, 41, 50, 0.5);
      c->area = SlNumber(line, 51, 60, 1.0);
      c->beta = SlNumber(line, 61, 70, 0.0);
    } else if (block == 4) {
      if (nInc == capI) inc = SlGrow(inc, capI = capI * 2 + 64, sizeof(Incon));
      Incon* in = &inc[nInc++];
      memset(in, 0, sizeof *in);
      SlField(line, 1, 5, in->name);
      /* The values stand on the line after the name; reading it here keeps it from being taken for
         another element name. */
      if (!fgets(line, sizeof line, f)) break;
      in->p = SlNumber(line, 1, 20, 1e5);
      in->t = SlNumber(line, 21, 40, 20);
    } else if (block == 5) {
      if (g.nSrc == capS) {
        /* One capacity serves both arrays, so they must grow together. */
        capS = capS * 2 + 8;
        g.srcElem = SlGrow(g.srcElem, capS, sizeof(int));
        g.srcRate = SlGrow(g.srcRate, capS, sizeof(double));
      }
      char nm[8];
      SlField(line, 1, 5, nm);
      g.srcRate[g.nSrc] = SlNumber(line, 41, 50, 0);
      /* Looked up at once, so GENER has to follow ELEME. An unknown or inactive element gives -1,
         which SlSolve skips. */
      g.srcElem[g.nSrc] = SlFindElement(nm);
      ++g.nSrc;
    }
  }
  fclose(f);
  /* Fixes the active count before the inactive rows are appended; everything that tests against n
     relies on this order. */
  g.n = g.nAll;
  if (nTail) {
    g.el = SlGrow(g.el, g.nAll + nTail, sizeof(SlElement));
    memcpy(g.el + g.nAll, tail, (size_t)nTail * sizeof(SlElement));
    g.nAll += nTail;
  }
  free(tail);
  /* Guarantees at least one rock, so the fallback to index 0 below and in SlCompress is valid. */
  if (g.nRock == 0) {
    g.rock = SlGrow(g.rock, 1, sizeof(SlRock));
    memset(g.rock, 0, sizeof(SlRock));
    strcpy(g.rock[0].name, "DEFLT");
    g.rock[0].density = 2600;
    g.rock[0].poro = 0.1;
    g.rock[0].k[0] = g.rock[0].k[1] = g.rock[0].k[2] = 1e-13;
    g.rock[0].com = 1e-9;
    g.nRock = 1;
  }
  /* At least one slot, so an empty grid does not request zero bytes. */
  int N = g.nAll > 0 ? g.nAll : 1;
  g.P = calloc((size_t)N, sizeof(double));
  g.Pold = calloc((size_t)N, sizeof(double));
  g.T = calloc((size_t)N, sizeof(double));
  g.Told = calloc((size_t)N, sizeof(double));
  g.X = calloc((size_t)N * SIMLIB_NPV, sizeof(double));
  g.primex = calloc((size_t)N * SIMLIB_NSV, sizeof(double));
  for (int l = 0; l < 3; ++l) {
    g.poro[l] = calloc((size_t)N, sizeof(double));
    for (int d = 0; d < 3; ++d) g.perm[l][d] = calloc((size_t)N, sizeof(double));
  }
  for (int i = 0; i < g.nAll; ++i) {
    int r = g.el[i].rock - 1;
    if (r < 0 || r >= g.nRock) r = 0;
    g.P[i] = 1e5;
    g.T[i] = 20;
    /* All three levels start with the rock's values, so the older levels can be read before any
       property was set. */
    for (int l = 0; l < 3; ++l) {
      g.poro[l][i] = g.rock[r].poro;
      for (int d = 0; d < 3; ++d) g.perm[l][d][i] = g.rock[r].k[d];
    }
  }
  /* Applied once all elements are in place, so inactive ones get their values too. Names without
     an element are ignored, and elements without a record keep 1e5 and 20. */
  for (int k = 0; k < nInc; ++k) {
    int i = SlFindElement(inc[k].name);
    if (i >= 0) {
      g.P[i] = inc[k].p;
      g.T[i] = inc[k].t;
    }
  }
  free(inc);
  for (int c = 0; c < g.nc; ++c) {
    /* The added 1 makes the index 1-based and turns "not found" (-1) into 0. */
    g.co[c].e1 = SlFindElement(g.co[c].name1) + 1;
    g.co[c].e2 = SlFindElement(g.co[c].name2) + 1;
  }
  /* Equal old and new states make the reported change zero before the first step. */
  memcpy(g.Pold, g.P, (size_t)N * sizeof(double));
  memcpy(g.Told, g.T, (size_t)N * sizeof(double));
  g.srcEnabled = g.nSrc;
  return 1;
}

/* Refreshes the copies that callers read. It has to run after P or T changed for those copies to
   show it; primex is the pressure above 1e5. */
static void SlFillPrimary(void) {
  for (int i = 0; i < g.n; ++i) {
    g.X[i] = g.P[i];
    if (SIMLIB_NPV >= 2) g.X[(size_t)(SIMLIB_NPV - 1) * g.n + i] = g.T[i];
    g.primex[i] = g.P[i] - 1e5;
  }
}

/* True for elements whose pressure is a boundary value. The index test comes first and covers all
   inactive elements. */
static int SlFixed(int i) { return i >= g.n || g.el[i].volume > 1e40; }

/* Gives the volume flow per unit of pressure difference. Both ends must exist, which the callers
   check. A direction outside 1 to 3 uses the first permeability, and a zero or negative
   permeability or distance closes the connection. */
static double SlTrans(const SlConnection* c) {
  int a = c->e1 - 1, b = c->e2 - 1, d = c->dir >= 1 && c->dir <= 3 ? c->dir - 1 : 0;
  double ka = g.perm[0][d][a], kb = g.perm[0][d][b];
  double D = c->d1 + c->d2;
  if (D <= 0 || ka <= 0 || kb <= 0) return 0;
  /* The distance-weighted harmonic mean lets the tighter side dominate: with d1 = d2 = 0.5 and
     permeabilities of 1e-13 and 3e-13, kh is 1.5e-13, and an area of 1 gives a result of 1.5e-10. */
  double kh = D / (c->d1 / ka + c->d2 / kb);
  return c->area * kh / (kMu * D);
}

static double SlCompress(int i) {
  int r = g.el[i].rock - 1;
  if (r < 0 || r >= g.nRock) r = 0;
  return g.rock[r].com;
}

/* One implicit step by preconditioned CG on the active, not fixed elements. */
static int SlSolve(double dt, int* iterations) {
  const int n = g.n;
  /* The extra slot keeps the sizes above zero when there are no elements or connections. */
  double *diag = calloc((size_t)n + 1, sizeof(double)), *rhs = calloc((size_t)n + 1, sizeof(double));
  double *x = calloc((size_t)n + 1, sizeof(double)), *r = calloc((size_t)n + 1, sizeof(double));
  double *z = calloc((size_t)n + 1, sizeof(double)), *p = calloc((size_t)n + 1, sizeof(double));
  double *q = calloc((size_t)n + 1, sizeof(double)), *tr = calloc((size_t)g.nc + 1, sizeof(double));
  int ok = diag && rhs && x && r && z && p && q && tr;
  if (ok) {
    for (int i = 0; i < n; ++i) {
      /* Volume taken up per pascal and second: volume 1, porosity 0.1, compressibility 1e-9 and dt
         1 give 1e-10. */
      double acc = g.el[i].volume * g.poro[0][i] * SlCompress(i) / dt;
      /* A fixed element becomes the equation 1 * x = P, which the starting value already solves,
         so its pressure stays put. */
      diag[i] = SlFixed(i) ? 1.0 : acc;
      rhs[i] = SlFixed(i) ? g.P[i] : acc * g.P[i];
      x[i] = g.P[i];
    }
    for (int s = 0; s < g.srcEnabled && s < g.nSrc; ++s) {
      int i = g.srcElem[s];
      /* Rates are in kg/s while the balance is in volume, hence the division by density. */
      if (i >= 0 && i < n && !SlFixed(i)) rhs[i] += g.srcRate[s] / kRho;
    }
    for (int c = 0; c < g.nc; ++c) {
      int a = g.co[c].e1 - 1, b = g.co[c].e2 - 1;
      if (a < 0 || b < 0 || a >= g.nAll || b >= g.nAll) continue;
      double t = SlTrans(&g.co[c]);
      /* Kept for the matrix product, which would otherwise recompute it in each iteration. Skipped
         connections keep the 0 from calloc. */
      tr[c] = t;
      if (a < n && !SlFixed(a)) {
        diag[a] += t;
        /* The fixed neighbour's pressure is known, so its term moves to the right side. This keeps
           the matrix symmetric, which conjugate gradients require. */
        if (SlFixed(b)) rhs[a] += t * g.P[b];
      }
      if (b < n && !SlFixed(b)) {
        diag[b] += t;
        if (SlFixed(a)) rhs[b] += t * g.P[a];
      }
    }
/* Multiplies by the matrix without storing it: the diagonal first, then the two off-diagonal terms
   of each connection between free elements. It uses the local n, diag and tr, and src and dst must
   be different arrays. Connections to fixed elements are left out because diag and rhs already
   hold them. */
#define SL_MATVEC(src, dst)                                                        \
  do {                                                                             \
    for (int i = 0; i < n; ++i) dst[i] = diag[i] * src[i];                         \
    for (int c = 0; c < g.nc; ++c) {                                               \
      int a = g.co[c].e1 - 1, b = g.co[c].e2 - 1;                                  \
      if (a < 0 || b < 0 || a >= n || b >= n || SlFixed(a) || SlFixed(b)) continue; \
      dst[a] -= tr[c] * src[b];                                                    \
      dst[b] -= tr[c] * src[a];                                                    \
    }                                                                              \
  } while (0)
    SL_MATVEC(x, q);
    double rr = 0, bb = 0;
    for (int i = 0; i < n; ++i) {
      /* The search starts from the current pressures, so a state already in balance needs few or
         no iterations. */
      r[i] = rhs[i] - q[i];
      /* Dividing by the diagonal is the preconditioner; it evens out elements of very different
         volume. */
      z[i] = r[i] / diag[i];
      p[i] = z[i];
      rr += r[i] * z[i];
      bb += rhs[i] * rhs[i] / (diag[i] * diag[i]);
    }
    /* The fallback to 1 keeps the threshold above zero when the right side is all zero. */
    const double tol = 1e-26 * (bb > 0 ? bb : 1);
    int it = 0;
    const int maxIt = 20 * n + 100;
    while (rr > tol && it < maxIt) {
      SL_MATVEC(p, q);
      double pq = 0;
      for (int i = 0; i < n; ++i) pq += p[i] * q[i];
      /* alpha divides by pq, so the loop must end before a zero or negative value is used. */
      if (pq <= 0) break;
      double alpha = rr / pq, rz = 0;
      for (int i = 0; i < n; ++i) {
        x[i] += alpha * p[i];
        r[i] -= alpha * q[i];
        z[i] = r[i] / diag[i];
        rz += r[i] * z[i];
      }
      /* Makes the next direction conjugate to the previous one; rr may be replaced only after this
         division. */
      double beta = rz / rr;
      rr = rz;
      for (int i = 0; i < n; ++i) p[i] = z[i] + beta * p[i];
      ++it;
    }
#undef SL_MATVEC
    *iterations = it;
    ok = rr <= tol || it < maxIt;
    /* One infinite or NaN pressure rejects the whole step. */
    for (int i = 0; ok && i < n; ++i) ok = isfinite(x[i]);
    /* The state changes only here, so a failed step leaves P as it was and can be repeated with
       another dt. Pold must be saved before P is overwritten. */
    if (ok) {
      memcpy(g.Pold, g.P, (size_t)n * sizeof(double));
      memcpy(g.Told, g.T, (size_t)g.nAll * sizeof(double));
      memcpy(g.P, x, (size_t)n * sizeof(double));
    }
  }
  free(diag);
  free(rhs);
  free(x);
  free(r);
  free(z);
  free(p);
  free(q);
  free(tr);
  return ok;
}

/* ---- entries -------------------------------------------------------------- */

SL_EXPORT void tough_plus(void) { SlLog("tough_plus"); }

/* Drops any earlier model first, then stores the deck name without reading the file. The name
   comes with a length and needs no terminator; it is cut at 255 characters. The environment is
   read here, so changes to the hooks take effect at the next init. */
SL_EXPORT void tough_plus_init(const char* file, size_t length) {
  SlFree();
  int k = length < 255 ? (int)length : 255;
  memcpy(g.deck, file, (size_t)(k > 0 ? k : 0));
  g.deck[k > 0 ? k : 0] = 0;
  const char* log = getenv("SIMLIB_LOG");
  snprintf(g_logPath, sizeof g_logPath, "%s", log ? log : "");
  const char* fail = getenv("SIMLIB_FAIL_STEP");
  g.failStep = fail ? atoi(fail) : 0;
  g.opt[0] = 1e5;
  g.opt[1] = 1e3;
  g.opt[2] = 1e7;
  g.opt[3] = 1e-5;
  SlLog("init file=%s len=%d", g.deck, length);
}

/* Call once after each init: the deck reader expects the empty arrays that init leaves. An
   unreadable deck shows as read=0 with zero counts. */
SL_EXPORT void tough_plus_presimul(void) {
  int ok = SlReadDeck(g.deck);
  SlFillPrimary();
  SlLog("presimul read=%d n=%d nAll=%d nc=%d", ok, g.n, g.nAll, g.nc);
}

/* The block is both input and output and holds at least six doubles. On entry block[3] is the
   step. On return block[1] is the model time, block[2] the processor seconds, block[4] the step
   taken or -1 on failure, and block[5] the step taken or 0. */
SL_EXPORT void tough_plus_forward(double* block) {
  /* Failed calls count too, so repeating the forced failure goes through, since the count has
     moved on. */
  ++g.forwardCount;
  double dt = block[3];
  int iterations = 0;
  clock_t c0 = clock();
  /* The tests run left to right, so a forced failure or a step of zero or less does not reach the
     solver. */
  int ok = g.forwardCount != g.failStep && dt > 0 && SlSolve(dt, &iterations);
  if (ok) {
    g.time += dt;
    SlFillPrimary();
  }
  /* Two 32-bit integers share the eight bytes of block[0]: the iterations first, then the call
     number. memcpy stores them without reading a double as an integer. */
  int32_t words[2] = {iterations, g.forwardCount};
  memcpy(&block[0], words, sizeof words);
  block[1] = g.time;
  block[2] = (double)(clock() - c0) / CLOCKS_PER_SEC;
  block[4] = ok ? dt : -1.0;
  block[5] = ok ? dt : 0.0;
  SlLog("forward dt=%g result=%g time=%g", dt, block[4], g.time);
}

SL_EXPORT void tough_plus_close(void) {
  SlLog("close");
  SlFree();
}

SL_EXPORT void tough_plus_get_basic_nums(int* n, int* nAll, int* npv, int* nsv, int* nk, int* u1,
                                         int* u2, int* m3) {
  *n = g.n;
  *nAll = g.nAll;
  *npv = SIMLIB_NPV;
  *nsv = SIMLIB_NSV;
  *nk = SIMLIB_NK;
  *u1 = 2;
  *u2 = 0;
  *m3 = SIMLIB_M3;
  if (getenv("SIMLIB_BAD_COUNTS")) *nAll = -5; /* a library that reports nonsense */
  SlLog("get_basic_nums");
}

SL_EXPORT void tough_plus_get_media_nums(int* a, int* b) {
  *a = g.nRock;
  *b = g.nRock;
  SlLog("get_media_nums");
}

SL_EXPORT void tough_plus_get_connect_nums(int* nc, int* other) {
  *nc = g.nc;
  *other = 0;
  SlLog("get_connect_nums");
}

/* The index is 1-based and 0 means not found. The search runs to the end, so the last of several
   equal names counts. At most five characters are compared. */
SL_EXPORT void tough_plus_get_media_ind(int* index, const char* name, size_t length) {
  *index = 0;
  char nm[8] = {0};
  memcpy(nm, name, length < 5 ? length : 5);
  for (int r = 0; r < g.nRock; ++r)
    if (strncmp(g.rock[r].name, nm, 5) == 0) *index = r + 1;
  SlLog("get_media_ind name=%s len=%d index=%d", nm, length, *index);
}

SL_EXPORT void tough_plus_save(void) {
  FILE* f = fopen("SAVE", "w");
  if (f) {
    fprintf(f, "INCON -- %d elements, time %.6e\n", g.n, g.time);
    /* Active elements alone are written, each as a name line and two 20-wide numbers, the columns
       that the INCON block of the deck reader expects. */
    for (int i = 0; i < g.n; ++i)
      fprintf(f, "%-5.5s\n %19.13e %19.13e\n", g.el[i].name, g.P[i], g.T[i]);
    fclose(f);
  }
  SlLog("save");
}

SL_EXPORT void tough_plus_get_primvar(double* buffer, int* count) {
  /* Copies the smaller of the caller's count and the array size. A count of n therefore returns
     just the pressures, as the variables follow one another in blocks. */
  int m = *count < g.n * SIMLIB_NPV ? *count : g.n * SIMLIB_NPV;
  if (m > 0) memcpy(buffer, g.X, (size_t)m * sizeof(double));
  SlLog("get_primvar count=%d", *count);
}

SL_EXPORT void tough_plus_set_primvar(double* buffer, int* count) {
  int m = *count < g.n * SIMLIB_NPV ? *count : g.n * SIMLIB_NPV;
  if (m > 0) memcpy(g.X, buffer, (size_t)m * sizeof(double));
  char text[512];
  int k = snprintf(text, sizeof text, "set_primvar count=%d", *count);
  /* Logs the value of the first element for each variable; the limit on k leaves room in text for
     one more entry. */
  for (int v = 0; v < SIMLIB_NPV && g.n > 0 && k < 400; ++v)
    k += snprintf(text + k, sizeof text - (size_t)k, " X%d=%g", v + 1, g.X[(size_t)v * g.n]);
  SlLog("%s", text);
  /* The solver reads P and T, not X, so the new values must be carried over to take effect. */
  for (int i = 0; i < g.n; ++i) {
    g.P[i] = g.X[i];
#if SIMLIB_NPV == 2
    g.T[i] = g.X[(size_t)g.n + i];
#endif
  }
}

/* Takes a 1-based number and ignores one outside the active elements. X is not updated, so
   tough_plus_get_primvar shows the new pressure only after the next successful forward call. */
SL_EXPORT void tough_plus_set_pres(double* p, int* i) {
  if (*i >= 1 && *i <= g.n) g.P[*i - 1] = *p;
  SlLog("set_pres i=%d", *i);
}

SL_EXPORT void tough_plus_set_temp(double* t, int* i) {
  if (*i >= 1 && *i <= g.n) g.T[*i - 1] = *t;
  SlLog("set_temp i=%d", *i);
}

SL_EXPORT void tough_plus_set_fracture_opt(SlFracture* f) {
  g.frac = *f;
  SlLog("set_fracture_opt enable=%d K0=%g Kasp=%g", f->enable, f->K0, f->Kasp);
}

/* The buffer must hold 20 bytes. Clearing it first provides the terminator, which strncpy leaves
   out for a text of 19 characters or more. */
static void SlName(char* out, const char* text) {
  memset(out, 0, 20);
  strncpy(out, text, 19);
}

SL_EXPORT void tough_plus_get_nam_primvarex(int* k, char* buffer, size_t length) {
  SlName(buffer, *k == 1 ? "dP_exc" : "none");
  SlLog("get_nam_primvarex k=%d len=%zu", *k, length);
}

SL_EXPORT void tough_plus_get_primvarex(double* buffer, int* count) {
  int m = *count < g.n * SIMLIB_NSV ? *count : g.n * SIMLIB_NSV;
  if (m > 0) memcpy(buffer, g.primex, (size_t)m * sizeof(double));
  SlLog("get_primvarex count=%d", *count);
}

SL_EXPORT void tough_plus_set_primvarex(double* buffer, int* count) {
  int m = *count < g.n * SIMLIB_NSV ? *count : g.n * SIMLIB_NSV;
  if (m > 0) memcpy(g.primex, buffer, (size_t)m * sizeof(double));
  SlLog("set_primvarex count=%d", *count);
}

SL_EXPORT void tough_plus_get_nam_flux(int* k, char* buffer, size_t length) {
  /* The names carry trailing blanks, a comma and a tab, so a caller has to trim them before
     comparing. */
  SlName(buffer, *k == 1 ? "F_Water, kg/s  " : *k == 2 ? "F_Heat, W,\t" : "none");
  SlLog("get_nam_flux k=%d len=%zu", *k, length);
}

SL_EXPORT void tough_plus_get_num_flux(int* nflux) {
  *nflux = SIMLIB_NFLUX;
  SlLog("get_num_flux");
}

SL_EXPORT void tough_plus_get_flux(double* out, int* c) {
  /* All four values are zeroed first, so a number out of range or an unresolved connection reports
     no flow. */
  out[0] = out[1] = out[2] = out[3] = 0;
  if (*c >= 1 && *c <= g.nc) {
    const SlConnection* k = &g.co[*c - 1];
    int a = k->e1 - 1, b = k->e2 - 1;
    if (a >= 0 && b >= 0) {
      /* Positive from the first element to the second. A transmissibility of 1.5e-10 and a drop of
         1e5 Pa give 1000 * 1.5e-10 * 1e5 = 0.015 kg/s. */
      double F = kRho * SlTrans(k) * (g.P[a] - g.P[b]);
      out[0] = F;
      /* Heat travels with the water, so the temperature is that of the element the flow leaves. */
      out[1] = F * kCw * (F >= 0 ? g.T[a] : g.T[b]);
      out[2] = SlTrans(k);
    }
  }
  SlLog("get_flux c=%d", *c);
}

SL_EXPORT void tough_plus_get_elem_geometry(SlElement* e, int* i) {
  if (*i >= 1 && *i <= g.nAll) *e = g.el[*i - 1];
  SlLog("get_elem_geometry i=%d", *i);
}

SL_EXPORT void tough_plus_set_elem_geometry(SlElement* e, int* i) {
  if (*i >= 1 && *i <= g.nAll) {
    SlElement old = g.el[*i - 1];
    g.el[*i - 1] = *e;
    /* Compares the first 40 of 48 bytes, leaving out the last part of the padding; same=1 means
       that the caller wrote back what was stored. */
    SlLog("set_elem_geometry i=%d same=%d", *i, memcmp(&old, e, 40) == 0);
  } else {
    SlLog("set_elem_geometry i=%d", *i);
  }
}

SL_EXPORT void tough_plus_set_elem_volume(double* v, int* i) {
  /* Crossing 1e40 in either direction fixes or frees an active element from the next step on. */
  if (*i >= 1 && *i <= g.nAll) g.el[*i - 1].volume = *v;
  SlLog("set_elem_volume i=%d v=%g", *i, *v);
}

SL_EXPORT void tough_plus_get_elem_prop(double* rec, int* i, int* level) {
  /* Levels -1 and -2 select the older values; any other level reads the current ones. */
  int l = *level == -1 ? 1 : *level == -2 ? 2 : 0;
  if (*i >= 1 && *i <= g.nAll) {
    rec[0] = g.poro[l][*i - 1];
    for (int d = 0; d < 3; ++d) rec[1 + d] = g.perm[l][d][*i - 1];
  }
  SlLog("get_elem_prop i=%d level=%d", *i, *level);
}

SL_EXPORT void tough_plus_set_elem_prop(double* rec, int* i) {
  if (*i >= 1 && *i <= g.nAll) {
    int k = *i - 1;
    /* The current value moves to level -1 before it is replaced, while level -2 keeps the deck's
       value. Setting porosity 0.1 to 0.2 and then to 0.3 leaves 0.3, 0.2 and 0.1. */
    g.poro[1][k] = g.poro[0][k];
    g.poro[0][k] = rec[0];
    for (int d = 0; d < 3; ++d) {
      g.perm[1][d][k] = g.perm[0][d][k];
      g.perm[0][d][k] = rec[1 + d];
    }
  }
  SlLog("set_elem_prop i=%d poro=%g kx=%g", *i, rec[0], rec[1]);
}

/* A and B each take three doubles: the value before the last step, the current one and the change.
   The state is 1 for a fixed element. A number out of range gives state 0 and leaves A and B
   untouched. */
SL_EXPORT void tough_plus_get_elem_state(int* state, double* A, double* B, int* i) {
  *state = 0;
  if (*i >= 1 && *i <= g.nAll) {
    int k = *i - 1;
    A[0] = g.Pold[k];
    A[1] = g.P[k];
    A[2] = g.P[k] - g.Pold[k];
    B[0] = g.Told[k];
    B[1] = g.T[k];
    B[2] = 0;
    *state = SlFixed(k) ? 1 : 0;
  }
  SlLog("get_elem_state i=%d", *i);
}

SL_EXPORT void tough_plus_set_elem_state(int* state, double* A, double* B, int* i) {
  (void)state;
  if (*i >= 1 && *i <= g.nAll) {
    /* Index 1 is the current value, matching the layout of tough_plus_get_elem_state. Inactive
       elements are accepted as well, which changes the boundary pressure their neighbours see in
       the next step. */
    g.P[*i - 1] = A[1];
    g.T[*i - 1] = B[1];
  }
  SlLog("set_elem_state i=%d", *i);
}

SL_EXPORT void tough_plus_get_connection_geometry(SlConnection* c, int* k) {
  if (*k >= 1 && *k <= g.nc) *c = g.co[*k - 1];
  SlLog("get_connection_geometry c=%d", *k);
}

SL_EXPORT void tough_plus_get_sol_opt(double* o) {
  memcpy(o, g.opt, sizeof g.opt);
  SlLog("get_sol_opt");
}

SL_EXPORT void tough_plus_set_sol_opt(double* o) {
  memcpy(g.opt, o, sizeof g.opt);
  SlLog("set_sol_opt Dt=%g Dt0=%g Dtmx=%g eps=%g", o[0], o[1], o[2], o[3]);
}

SL_EXPORT void tough_plus_get_rel_perm(double* krw, double* krg, double* pc, double* sg, int* n,
                                       double* t) {
  for (int i = 0; i < *n; ++i) {
    /* Clipping to 0 to 1 keeps the curves in range. A gas saturation of 0.5 gives krw 0.125, krg
       0.25 and pc -5e5. */
    double s = sg[i] < 0 ? 0 : sg[i] > 1 ? 1 : sg[i];
    krw[i] = (1 - s) * (1 - s) * (1 - s);
    krg[i] = s * s;
    pc[i] = -1e6 * s;
  }
  SlLog("get_rel_perm n=%d T=%g", *n, *t);
}

SL_EXPORT void tough_plus_get_prop_liquid_h2o(double* t, double* p, double* rho, double* u,
                                              double* h, int* ierr) {
  *rho = 1000.0 * (1 + 4.5e-10 * (*p - 1e5) - 2.1e-4 * (*t - 4.0));
  *u = kCw * *t;
  *h = *u + *p / *rho;
  *ierr = 0;
  SlLog("get_prop_liquid_h2o");
}

#ifndef SIMLIB_LACK_SOURCE
SL_EXPORT void tough_plus_get_source(int* n) {
  *n = g.nSrc;
  SlLog("get_source n=%d", *n);
}
#endif

SL_EXPORT void tough_plus_enable_source(int* n) {
  /* The count takes sources from the start of the deck's list; a negative one switches all off,
     and SlSolve stops at nSrc if it is too large. */
  g.srcEnabled = *n < 0 ? 0 : *n;
  SlLog("enable_source n=%d", *n);
}

#ifdef SIMLIB_HYDRATE
SL_EXPORT void th_get_hydrate_info(double* rec) {
  /* The record needs eleven doubles; at time 0 they run from 0.1 to 1.1 and then grow with the
     model time. */
  for (int k = 0; k < 11; ++k) rec[k] = 0.1 * (k + 1) * (1 + g.time);
  SlLog("th_get_hydrate_info");
}
#ifndef SIMLIB_LACK_PEHYDRATE
SL_EXPORT void th_get_pehydrate(double* a, int* n) {
  /* Stops at the smaller of the caller's count and the active elements; entries past that stay
     unset. A temperature of 20 gives 2.7e6. */
  for (int i = 0; i < *n && i < g.n; ++i) a[i] = 2.5e6 + 1e4 * g.T[i];
  SlLog("th_get_pehydrate n=%d", *n);
}
#endif
#endif

#ifdef SIMLIB_REACTIVE
SL_EXPORT void tr_get_num_spec(int* primary, int* secondary, int* minerals) {
  *primary = 2;
  *secondary = 1;
  *minerals = 1;
  SlLog("tr_get_num_spec");
}
SL_EXPORT void tr_get_nam_spec(int* i, char* b, size_t length) {
  /* Numbers other than 1 and 2 give the third name. */
  SlName(b, *i == 1 ? "h+ primary" : *i == 2 ? "ca+2 primary" : "hco3- secondary");
  SlLog("tr_get_nam_spec i=%d len=%zu", *i, length);
}
SL_EXPORT void tr_get_nam_mineral(int* i, char* b, size_t length) {
  SlName(b, "calcite mineral");
  SlLog("tr_get_nam_mineral i=%d len=%zu", *i, length);
}
SL_EXPORT void tr_get_mineral_amount(double* a, int* count) {
  /* The amount rises by 1e-3 per day of model time, from 0.01 to 0.011 after 86400 seconds. */
  for (int i = 0; i < *count; ++i) a[i] = 0.01 + 1e-3 * g.time / 86400.0;
  SlLog("tr_get_mineral_amount count=%d", *count);
}
SL_EXPORT void tr_get_concent_spec(double* a, int* count) {
  /* Repeats 1e-3, 2e-3, 3e-3, so neighbouring entries differ and a shifted index becomes visible. */
  for (int i = 0; i < *count; ++i) a[i] = 1e-3 * (1 + i % 3);
  SlLog("tr_get_concent_spec count=%d", *count);
}
SL_EXPORT void tr_get_ph(double* a, int* n) {
  for (int i = 0; i < *n; ++i) a[i] = 7.0;
  SlLog("tr_get_ph n=%d", *n);
}
#endif
