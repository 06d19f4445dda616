// The fault text block: one fault as a run of lines from "<fault" to
// "</fault>", keys found anywhere in a line, lines read in a fixed order.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/DateTime.h"
#include "core/TextReader.h"
#include "faults/FaultCurved.h"
#include "faults/FaultPatch.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"

namespace {
// Dip and rake are written in degrees in the text and held in radians; each reader multiplies by
// this once, at the point where it takes the value in.
constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr int kLine = 256;
// Size of the line buffer in all three readers. The helpers get a bare char pointer and read
// matrix rows of up to this size into it, so a smaller buffer passed to them would be overrun.
constexpr int kMatrixLine = 1024;
constexpr int kMatrixColumns = 50;
// Sub-fault grids beyond this are refused: no block of a real fault needs
// more, and a wrong count must not allocate without bound.
constexpr int kMaxSubCount = 65536;

// A plain substring test, so the order of tests matters: a line with "/sub_fault" also has
// "sub_fault" and needs the closing test first. It does not have "/fault", so the end of a
// sub-fault part is not taken for the end of the block.
bool Has(const char* line, const char* part) { return std::strstr(line, part) != nullptr; }

bool Next(char* line, platform::File* f, int size = kLine) { return ReadDataLine(line, f, size); }

// Up to `max` blank-separated numbers of a line.
int ScanNumbers(const char* line, double* out, int max) {
  int n = 0;
  const char* p = line;
  while (n < max && *p) {
    char* end = nullptr;
    const double v = platform::StrToDouble(p, &end);
    // No number starts here, so one character is passed and the scan tries again. "1.5, 2" gives
    // 1.5 and 2: the scan stops at the comma, steps over it and goes on.
    if (end == p) {
      ++p;
      continue;
    }
    out[n++] = v;
    p = end;
  }
  return n;
}

// Counts from a sub-fault line, refused when they would make an unbounded grid.
bool SubCounts(const char* line, int& nStrike, int& nDip) {
  nStrike = GetKeyInt(line, "ike=", 0);
  nDip = GetKeyInt(line, "dip=", 0);
  // A missing key reads as 0 and is refused here as well, so callers can count on at least one
  // cell each way.
  if (nStrike < 1 || nDip < 1) return false;
  // The product is formed in 64 bits because two large counts would overflow an int. 256 x 256 =
  // 65536 still passes, 300 x 300 = 90000 does not. After this test nStrike * nDip fits an int,
  // which the loops over all cells rely on.
  if (nStrike > kMaxSubCount || nDip > kMaxSubCount ||
      static_cast<long long>(nStrike) * nDip > kMaxSubCount) {
    platform::Log(platform::LogLevel::Warning,
                  "fault block: sub-fault grid %d x %d refused (at most %d cells)", nStrike, nDip,
                  kMaxSubCount);
    return false;
  }
  return true;
}

// Asks only when the host has a slip amount. On yes, amount and opening are cleared in both slip
// and fullSlip, so the two records stay in step; the rake is kept.
void AskZeroSlip(QZ_FaultPatch& host) {
  if (host.slip.amount == 0) return;
  if (platform::MessageBox::Show("Non-zero slip is given for the host fault, set to zero!?",
                                 platform::MB_YESNO) != platform::IDYES)
    return;
  host.slip.amount = host.slip.opening = 0;
  host.fullSlip.amount = host.fullSlip.opening = 0;
}

void SkipToFaultEnd(char* line, platform::File* f) {
  // The closing line may already be in the buffer. Searching on from there would run into the
  // blocks that follow.
  if (Has(line, "/fault")) return;
  SkipToLineContaining(line, f, "/fault");
}

// Where a sub-fault form puts one value: the slip record of the addressed cell.
using SlipAt = QZ_SlipVector* (*)(void* owner, int row, int column);

// Forms shared by plane patches and curved cells: "slip_ampl", "row-col",
// "col-row", slip and rake "MATRIX". Returns 1 when `line` held one of them,
// 2 when it was "slip_ampl" (the sub-fault part then ends).
int ReadSlipForm(platform::File* f, char* line, int nStrike, int nDip, void* owner, SlipAt at) {
  if (Has(line, "slip_ampl")) {
    for (int r = 0; r < nDip; ++r) {
      // Row 0 stands on the line the caller has already read, so only later rows fetch a new one.
      // A row without "ampl>" is passed over and its cells keep their slip.
      if (r > 0 && !Next(line, f, kMatrixLine)) return 2;
      const char* p = std::strstr(line, "ampl>");
      if (!p) continue;
      p += 5;
      for (int c = 0; c < nStrike && p; ++c) {
        char* end = nullptr;
        const double v = platform::StrToDouble(p, &end);
        // An empty field ends the row: "1,,3" sets the first cell only, and the others keep what
        // they had. This form writes amounts and leaves rake and opening alone.
        if (end == p) break;
        if (QZ_SlipVector* s = at(owner, r, c)) s->amount = v;
        p = std::strchr(end, ',');
        if (p) ++p;
      }
    }
    return 2;
  }
  const bool rowCol = Has(line, "row-col"), colRow = !rowCol && Has(line, "col-row");
  if (rowCol || colRow) {
    const double scale = Has(line, "cm") ? 0.01 : 1.0;
    for (int k = 0; k < nStrike * nDip; ++k) {
      if (!Next(line, f)) return 1;
      // Reset for each line, so a line with one number or none gives zeros and not the values of
      // the line before.
      float amount = 0, rake = 0;
      platform::ScanC(line, "%f %f", &amount, &rake);
      // One running index serves both orders. With nStrike = 3 and nDip = 2, k = 4 is row 1,
      // column 1 in "row-col" order, but row 0, column 2 in "col-row" order.
      const int r = rowCol ? k / nStrike : k % nDip;
      const int c = rowCol ? k % nStrike : k / nDip;
      if (QZ_SlipVector* s = at(owner, r, c)) {
        s->amount = amount * scale;
        s->rake = rake * kDeg;
        s->opening = 0;
      }
    }
    // Steps over one line after the values. On a result of 1 the callers go straight to a fresh
    // read, so this line is not looked at.
    Next(line, f);
    return 1;
  }
  const bool matrix = Has(line, "MATRIX");
  // Tested before the rake matrix because a slip header can also carry the word "rake", as the key
  // of the one angle given to the whole grid.
  if (matrix && Has(line, "slip")) {
    const double rake = GetKeyFloat(line, "ke=", 0) * kDeg;
    // Both factors apply together: with "cm" and SC=2, an entry of 150 becomes 150 * 0.01 * 2 = 3.
    // Without the SC= key the factor is 1.
    const double scale = (Has(line, "cm") ? 0.01 : 1.0) * GetKeyFloat(line, "SC=", 1.0f);
    double v[kMatrixColumns];
    for (int r = 0; r < nDip; ++r) {
      if (!Next(line, f, kMatrixLine)) return 1;
      const int n = ScanNumbers(line, v, kMatrixColumns);
      // A short row leaves its remaining cells as they were, and numbers beyond nStrike are
      // dropped.
      for (int c = 0; c < std::min(n, nStrike); ++c)
        if (QZ_SlipVector* s = at(owner, r, c)) {
          s->rake = rake;
          s->amount = v[c] * scale;
          s->opening = 0;
        }
    }
    Next(line, f);
    return 1;
  }
  if (matrix && Has(line, "rake")) {
    double v[kMatrixColumns];
    for (int r = 0; r < nDip; ++r) {
      if (!Next(line, f, kMatrixLine)) return 1;
      const double unit = Has(line, "deg") ? kDeg : 1.0;
      const int n = ScanNumbers(line, v, kMatrixColumns);
      for (int c = 0; c < std::min(n, nStrike); ++c)
        if (QZ_SlipVector* s = at(owner, r, c)) s->rake = v[c] * unit;
    }
    Next(line, f);
    return 1;
  }
  return 0;
}

// Sub-patches are stored row by row: with nStrike = 3, row 1, column 2 is index 5. A null result
// makes ReadSlipForm drop that value and carry on with the next.
QZ_SlipVector* PatchSlipAt(void* owner, int r, int c) {
  auto* p = static_cast<QZ_FaultPatch*>(owner);
  if (r < 0 || c < 0 || r >= p->nDip || c >= p->nStrike) return nullptr;
  QZ_FaultPatch* s = p->SubPatch(r * p->nStrike + c);
  return s ? &s->slip : nullptr;
}

// Keeps the full slip of every sub-patch of a divided patch in step with its slip.
void SyncFullSlip(QZ_FaultPatch& p) {
  for (auto& s : p.subPatches) {
    s.fullSlip = s.slip;
    SyncFullSlip(s);
  }
}

// Sub-fault part of a plane patch; `line` holds its opening line.
void ReadPatchSubFaults(QZ_FaultPatch& top, platform::File* f, char* line) {
  // Cell addresses refer to this patch. An accepted nested "sub_fault" line moves it down to the
  // sub-patch just divided, and it does not move up again, so later lines address the finer grid.
  QZ_FaultPatch* host = &top;
  int nS = 0, nD = 0;
  if (!SubCounts(line, nS, nD)) {
    SkipToFaultEnd(line, f);
    return;
  }
  AskZeroSlip(*host);
  host->MakeSubPatches(nS, nD);
  // Nested divisions share one budget of sub-patches per block.
  long long budget = kMaxSubCount - static_cast<long long>(nS) * nD;
  while (Next(line, f, kMatrixLine)) {
    if (Has(line, "/fault")) break;
    const int form = ReadSlipForm(f, line, host->nStrike, host->nDip, host, PatchSlipAt);
    if (form == 2) {
      // The form ends the sub-fault part but not the block; the rest must be read past so that the
      // next block starts on its own lines.
      SkipToFaultEnd(line, f);
      break;
    }
    if (form == 1) continue;
    if (Has(line, "/sub_fault")) {
      if (Next(line, f)) SkipToFaultEnd(line, f);
      break;
    }
    // Positions in the text count from 1. A missing key gives 0 and so -1 here, which fails the
    // range test below, and the line is ignored.
    const int c = GetKeyInt(line, "il=", 0) - 1, r = GetKeyInt(line, "id=", 0) - 1;
    const bool inside =
        r >= 0 && c >= 0 && r < host->nDip && c < host->nStrike && host->nStrike * host->nDip > 1;
    if (Has(line, "slip")) {
      if (!inside) continue;
      QZ_FaultPatch& s = host->subPatches[static_cast<size_t>(r) * host->nStrike + c];
      const double opening = GetKeyFloat(line, "le=", 0);
      QZ_FaultPatch::ReadSlipLine(line, s.slip);
      s.slip.opening = opening;
    } else if (Has(line, "sub_fault")) {
      if (!inside) continue;
      QZ_FaultPatch& s = host->subPatches[static_cast<size_t>(r) * host->nStrike + c];
      int a = 0, b = 0;
      if (!SubCounts(line, a, b)) continue;
      if (static_cast<long long>(a) * b > budget) {
        platform::Log(platform::LogLevel::Warning,
                      "fault block: nested sub-fault grid %d x %d refused", a, b);
        continue;
      }
      // Charged only once the grid is accepted; a refused one costs nothing and leaves the host
      // unchanged.
      budget -= static_cast<long long>(a) * b;
      host = &s;
      AskZeroSlip(*host);
      host->MakeSubPatches(a, b);
    }
  }
  // Runs once the loop has ended, however it ended, because the slip forms and the single "slip"
  // lines write only the slip field of the sub-patches.
  SyncFullSlip(top);
}
}  // namespace

// ---------------------------------------------------------------------------
// Pieces shared by the three readers.

void QZ_FaultPatch::ReadTitleLine(const char* line, bool withDate) {
  name = GetTagText(line, "<title>", "\r\n");
  if (!withDate) return;
  index = GetKeyInt(name.c_str(), "dex=", 0);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  float s = 0;
  // Year, month and day are the least that counts as a date. With fewer fields everything is
  // zeroed, so a half-read date cannot leak through; a date without a time keeps 0:00:00.
  if (platform::ScanC(name.c_str(), "%d/%d/%d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) < 3)
    y = mo = d = h = mi = 0, s = 0;
  originTime = JulianDayOfDate(y, mo, d, h, mi, s, 0.0f);
}

void QZ_FaultPatch::ReadCornerLine(const char* line, int end, const QZ_LonLatMapper* projection,
                                   float lf) {
  const char* kx = end == 1 ? "xl=" : "xr=";
  const char* ky = end == 1 ? "yl=" : "yr=";
  double& lon = end == 1 ? lon1 : lon2;
  double& lat = end == 1 ? lat1 : lat2;
  QZ_Vector2D& xy = end == 1 ? xy1 : xy2;
  // The line gives either degrees or map coordinates, and the other pair is derived from it. The
  // length factor lf applies to map coordinates only. Without a projection just the given pair is
  // set.
  if (Has(line, "deg")) {
    const bool lo = Has(line, "lo=");
    lon = GetKeyDouble(line, lo ? "lo=" : kx, 0);
    lat = GetKeyDouble(line, lo ? "la=" : ky, 0);
    if (projection) projection->ToMapXY(lon, lat, xy.x, xy.y);
  } else {
    xy.x = GetKeyDouble(line, kx, 0) * lf;
    xy.y = GetKeyDouble(line, ky, 0) * lf;
    if (projection) projection->ToLonLat(xy.x, xy.y, lon, lat);
  }
}

void QZ_FaultPatch::ReadSlipLine(const char* line, QZ_SlipVector& s) {
  // Slip comes either as rake and amount or as two components. Components 3 and 4 give an amount
  // of sqrt(9 + 16) = 5, with the rake taken from their ratio and signs by RakeFromComponents. All
  // three fields of the record are overwritten, and a missing key counts as 0.
  if (Has(line, "rake")) {
    s.rake = GetKeyFloat(line, "ke=", 0) * kDeg;
    s.amount = GetKeyFloat(line, "ip=", 0);
  } else {
    const float st = GetKeyFloat(line, "ke=", 0), rv = GetKeyFloat(line, "se=", 0);
    s.rake = RakeFromComponents(st, rv);
    s.amount = std::sqrt(double(st) * st + double(rv) * rv);
  }
  s.opening = GetKeyFloat(line, "le=", 0);
}

void QZ_FaultPatch::ReadDamageLine(const char* line) {
  damageCMax = GetKeyFloat(line, "c_max=", 0);
  damageWidth = GetKeyFloat(line, "w=", 0);
  damageGrad = GetKeyFloat(line, "grad=", 0);
}

void QZ_FaultPatch::ReadRolesLines(const char* typeLine, const char* visibleLine) {
  // A null pointer leaves that group of flags untouched. The two lines are read one after the
  // other into the same buffer, so callers pass them in separate calls.
  if (typeLine) {
    isSource = Has(typeLine, "sou") ? 1 : 0;
    isReceiver = Has(typeLine, "rec") ? 1 : 0;
  }
  if (visibleLine) isVisible = Has(visibleLine, "yes") ? 1 : 0;
}

// On true, `line` holds the first line after the water list, ready for the sub-fault test; false
// means the file ended. waterCount matches the three lists in both cases.
bool QZ_FaultPatch::ReadTopWater(platform::File* f, char* line, const QZ_LonLatMapper* projection) {
  const float level = GetKeyFloat(line, "evel=", 0);
  waterDistance.clear();
  waterBase.clear();
  waterDepth.clear();
  bool closed = false;
  for (int k = 0; k < 20; ++k) {
    if (!Next(line, f)) {
      waterCount = static_cast<int>(waterDistance.size());
      return false;
    }
    if (Has(line, "</")) {
      closed = true;
      break;
    }
    const double lo = GetKeyDouble(line, "lo=", 0), la = GetKeyDouble(line, "la=", 0);
    double x = 0, y = 0;
    if (projection) projection->ToMapXY(lo, la, x, y);
    const float zb = GetKeyFloat(line, "Zb=", 0);
    // Measured from the first corner, so that corner must have been read before this list.
    waterDistance.push_back(static_cast<float>(std::hypot(x - xy1.x, y - xy1.y)));
    waterBase.push_back(zb);
    // Water cannot have negative depth: with level 0, a base of -120 gives 120 and a base of 30
    // gives 0.
    waterDepth.push_back(std::max(level - zb, 0.0f));
  }
  waterCount = static_cast<int>(waterDistance.size());
  if (!Next(line, f)) return false;
  // A full list of twenty is followed by its own closing line: step over it so
  // the block's closing line is not taken for the next element.
  if (!closed && Has(line, "</") && !Has(line, "/fault")) return Next(line, f);
  return true;
}

// ---------------------------------------------------------------------------
// Plane patch.

int QZ_FaultPatch::ReadText(platform::File* f, const QZ_LonLatMapper* projection, float lf,
                            QZ_FaultReadContext*) {
  char line[kMatrixLine];
  // A file that ends early is not an error: the fault is updated from the fields read so far and
  // the result is still 1.
  auto done = [&]() {
    UpdateFault(1);
    return 1;
  };
  if (!Next(line, f)) return done();
  ReadTitleLine(line, true);
  if (!Next(line, f) || !Next(line, f)) return done();
  ReadCornerLine(line, 1, projection, lf);
  if (!Next(line, f)) return done();
  ReadCornerLine(line, 2, projection, lf);
  if (!Next(line, f)) return done();
  bottomZ = GetKeyFloat(line, "hb=", 0) * lf;
  topZ = GetKeyFloat(line, "ht=", 0) * lf;
  if (!Next(line, f)) return done();
  dip = static_cast<float>(GetKeyFloat(line, "dip=", 0) * kDeg);
  if (!Next(line, f) || !Next(line, f)) return done();
  // The damage line is optional. When present, one more line is read so that the slip line is in
  // the buffer either way.
  if (Has(line, "damage")) {
    ReadDamageLine(line);
    if (!Next(line, f)) return done();
  }
  ReadSlipLine(line, slip);
  if (!Next(line, f)) return done();
  ReadRolesLines(line, nullptr);
  if (!Next(line, f)) return done();
  ReadRolesLines(nullptr, line);
  // From here on the geometry is up to date, so the exits below return directly instead of going
  // through done().
  UpdateFault(1);
  if (!Next(line, f)) return 1;
  if (Has(line, "<top_water>") && !ReadTopWater(f, line, projection)) return 1;
  if (Has(line, "sub_fault")) ReadPatchSubFaults(*this, f, line);
  return 1;
}

// ---------------------------------------------------------------------------
// Curved faults.

QZ_FaultCell* QZ_FaultCurved::CellFromTop(int r, int c) {
  if (r < 0 || c < 0 || r >= cellsDown || c >= cellsAlong) return nullptr;
  // A cell lies between two node rows, and its stored row is the lower of their indices, whichever
  // way rows run. For the top cell of four, node rows 4 and 3 give cell row 3, while 0 and 1 give
  // 0.
  const int row = std::min(RowFromTop(r), RowFromTop(r + 1));
  if (row < 0 || row >= cellsDown) return nullptr;
  return &cells[static_cast<size_t>(row) * cellsAlong + c];
}

namespace {
QZ_SlipVector* CellSlipAt(void* owner, int r, int c) {
  QZ_FaultCell* cell = static_cast<QZ_FaultCurved*>(owner)->CellFromTop(r, c);
  return cell ? &cell->slip : nullptr;
}
}  // namespace

// Leaves the reader at the end of the block on every path. Single-cell "slip" lines are honoured
// only when singleCells is set; the slip forms are read in both cases.
void QZ_FaultCurved::ReadCellSlips(platform::File* f, char* line, bool singleCells) {
  int nS = 0, nD = 0;
  if (!SubCounts(line, nS, nD)) {
    SkipToFaultEnd(line, f);
    return;
  }
  // The grid is given in nodes, one more than cells each way: 4 x 3 cells need 5 x 4 nodes. It
  // must exist before any slip is read, since values go straight into its cells.
  MakeNodeGrid(nS + 1, nD + 1);
  while (Next(line, f, kMatrixLine)) {
    if (Has(line, "/fault")) return;
    const int form = ReadSlipForm(f, line, cellsAlong, cellsDown, this, CellSlipAt);
    if (form == 2) break;
    if (form == 1) continue;
    if (Has(line, "/sub_fault")) {
      // The line after the closing tag may be the end of the block; SkipToFaultEnd below checks
      // the buffer first and then stays there.
      Next(line, f);
      break;
    }
    if (singleCells && Has(line, "slip")) {
      QZ_FaultCell* cell =
          CellFromTop(GetKeyInt(line, "id=", 0) - 1, GetKeyInt(line, "il=", 0) - 1);
      if (!cell) continue;
      const double opening = GetKeyFloat(line, "le=", 0);
      ReadSlipLine(line, cell->slip);
      cell->slip.opening = opening;
    }
  }
  SkipToFaultEnd(line, f);
}

int QZ_FaultCurved::ReadText(platform::File* f, const QZ_LonLatMapper* projection, float lf,
                             QZ_FaultReadContext* context) {
  char line[kMatrixLine];
  auto done = [&]() {
    UpdateFault(1);
    if (context) context->lastCurved = this;
    return 1;
  };
  if (!Next(line, f)) return done();
  ReadTitleLine(line, false);
  // The number follows a two-character prefix: "ab12" gives 12. Shorter names give 0.
  index = name.size() > 2 ? std::atoi(name.c_str() + 2) : 0;
  if (!Next(line, f) || !Next(line, f)) return done();
  ReadCornerLine(line, 1, projection, lf);
  if (!Next(line, f)) return done();
  ReadCornerLine(line, 2, projection, lf);
  if (!Next(line, f)) return done();
  bottomZ = GetKeyFloat(line, "hb=", 0) * lf;
  topZ = GetKeyFloat(line, "ht=", 0) * lf;
  dip = static_cast<float>(GetKeyFloat(line, "dip=", 0) * kDeg);
  d0 = GetKeyFloat(line, "d0=", 0) * lf;
  d1 = GetKeyFloat(line, "d1=", 0) * lf;
  slip.rake = GetKeyFloat(line, "ke=", 0) * kDeg;
  // Dip and slip share this line, so the key is "lip=" here; the "ip=" used in ReadSlipLine would
  // also match inside "dip=".
  slip.amount = GetKeyFloat(line, "lip=", 0);
  slip.opening = GetKeyFloat(line, "le=", 0);
  if (!Next(line, f) || !Next(line, f)) return done();
  if (Has(line, "damage")) {
    ReadDamageLine(line);
    if (!Next(line, f)) return done();
  }
  if (Has(line, "con")) {
    // Links this fault and the last one read in both directions. The context keeps the address of
    // the object, so faults must not move in memory while a file is being read. The test against
    // `this` prevents a fault from being linked to itself.
    if (Has(line, "prov") && context && context->lastCurved && context->lastCurved != this) {
      prevCurved = context->lastCurved;
      context->lastCurved->nextCurved = this;
    }
    if (!Next(line, f)) return done();
  }
  ReadRolesLines(line, nullptr);
  if (!Next(line, f)) return done();
  ReadRolesLines(nullptr, line);
  UpdateFault(1);
  // Set only after the link above has been made, since until then lastCurved must still name the
  // preceding fault.
  if (context) context->lastCurved = this;
  if (!Next(line, f)) return 1;
  if (Has(line, "<top_water>") && !ReadTopWater(f, line, projection)) return 1;
  if (Has(line, "sub_fault"))
    ReadCellSlips(f, line, false);
  else
    SkipToFaultEnd(line, f);
  return 1;
}

int QZ_FaultCurved_2Dip::ReadText(platform::File* f, const QZ_LonLatMapper* projection, float lf,
                                  QZ_FaultReadContext* context) {
  char line[kMatrixLine];
  auto done = [&]() {
    UpdateFault(1);
    // These faults keep their own "last" entry in the context, so a chain never joins them to a
    // fault read by QZ_FaultCurved::ReadText.
    if (context) context->lastTwoDip = this;
    return 1;
  };
  if (!Next(line, f)) return done();
  ReadTitleLine(line, false);
  index = name.size() > 2 ? std::atoi(name.c_str() + 2) : 0;
  if (!Next(line, f) || !Next(line, f)) return done();
  ReadCornerLine(line, 1, projection, lf);
  if (!Next(line, f)) return done();
  ReadCornerLine(line, 2, projection, lf);
  if (!Next(line, f)) return done();
  bottomZ = GetKeyFloat(line, "hb=", 0) * lf;
  topZ = GetKeyFloat(line, "ht=", 0) * lf;
  if (!Next(line, f)) return done();
  dip = static_cast<float>(GetKeyFloat(line, "dip=", 0) * kDeg);
  dipLower = static_cast<float>(GetKeyFloat(line, "dipL=", 0) * kDeg);
  // An absent exponent means 1, not 0 as for the other keys.
  dipExponent = GetKeyFloat(line, "m=", 1.0f);
  d0 = GetKeyFloat(line, "d0=", 0) * lf;
  d1 = GetKeyFloat(line, "d1=", 0) * lf;
  slip.rake = GetKeyFloat(line, "ke=", 0) * kDeg;
  slip.amount = GetKeyFloat(line, "lip=", 0);
  slip.opening = GetKeyFloat(line, "le=", 0);
  if (!Next(line, f) || !Next(line, f)) return done();
  if (Has(line, "damage")) {
    ReadDamageLine(line);
    if (!Next(line, f)) return done();
  }
  if (Has(line, "con")) {
    if (Has(line, "prov") && context && context->lastTwoDip && context->lastTwoDip != this) {
      prevCurved = context->lastTwoDip;
      context->lastTwoDip->nextCurved = this;
    }
    if (!Next(line, f)) return done();
  }
  // Overwrites the rake, amount and opening taken from the dip line above, so this line has the
  // last word on slip.
  ReadSlipLine(line, slip);
  if (!Next(line, f)) return done();
  ReadRolesLines(line, nullptr);
  if (!Next(line, f)) return done();
  ReadRolesLines(nullptr, line);
  UpdateFault(1);
  if (context) context->lastTwoDip = this;
  if (!Next(line, f)) return 1;
  if (Has(line, "<top_water>") && !ReadTopWater(f, line, projection)) return 1;
  if (Has(line, "sub_fault"))
    ReadCellSlips(f, line, true);
  else
    SkipToFaultEnd(line, f);
  return 1;
}
