#include "core/DataVar.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <unistd.h>

#include "core/MathUtil.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"

static_assert(
    std::endian::native == std::endian::little,
    "binary series, grid and LEM files are little-endian; add byte swapping for this host");

namespace {

const char* DvSafe(const char* s) { return s ? s : ""; }

// A range that holds a constant value v: half to one and a half times it.
void DvConstantRange(double v, double& lo, double& hi) {
  if (v > 0.0) {
    lo = 0.5 * v;
    hi = 1.5 * v;
  } else if (v < 0.0) {
    lo = 1.5 * v;
    hi = 0.5 * v;
  } else {
    lo = 0.0;
    hi = 1.0;
  }
}

}  // namespace

// ---------------------------------------------------------------- QZ_Var0D

void QZ_Var0D::SetAttributes(const char* nm, const char* un, std::int16_t comp, double lo,
                             double hi, double sc, std::int16_t log, int tg) {
  unit = DvSafe(un);
  components = comp;
  vmin = lo;
  vmax = hi;
  scale = sc;
  logMode = log;
  tag = tg;
  const char* prefix = log == 1 ? "log, " : log == 2 ? "ln, " : "";
  name = std::string(prefix) + DvSafe(nm);
}

// ---------------------------------------------------------------- QZ_Var1D

QZ_Var1D::QZ_Var1D(const QZ_Var1D& o) : QZ_Var0D(o) {
  count = o.count;
  columns = o.columns;
  values = o.values;
  values2 = o.values2;
  display = o.display;
  display2 = o.display2;
  dx = o.dx;
  RebuildRowTables(static_cast<int>(o.rowTable.size()));
}

QZ_Var1D& QZ_Var1D::operator=(const QZ_Var1D& o) {
  if (this == &o) return *this;
  QZ_Var0D::operator=(o);
  count = o.count;
  columns = o.columns;
  values = o.values;
  values2 = o.values2;
  display = o.display;
  display2 = o.display2;
  dx = o.dx;
  RebuildRowTables(static_cast<int>(o.rowTable.size()));
  return *this;
}

int QZ_Var1D::Stride() const { return components <= 0 ? 1 : components == 1 ? 2 : 3; }

void QZ_Var1D::RebuildRowTables(int rows) {
  rowTable.clear();
  rowTable2.clear();
  if (rows > 0 && columns > 0) {
    int keep = count;
    SetGridShape(rows, columns);
    count = keep;
  }
}

double QZ_Var1D::GetMagnitude(int i) const {
  if (!values || i < 0) return 0.0;
  if (components <= 0) return values[i];
  if (components == 1) {
    double re = values[2 * i], im = values[2 * i + 1];
    return std::sqrt(re * re + im * im);
  }
  double x = values[3 * i], y = values[3 * i + 1], z = values[3 * i + 2];
  return std::sqrt(x * x + y * y + z * z);
}

void QZ_Var1D::SetValue(int i, double a, double b, double c) {
  if (!values || i < 0 || i >= count) return;
  if (components <= 0) {
    values[i] = a;
  } else if (components == 1) {
    values[2 * i] = a;
    values[2 * i + 1] = b;
  } else {
    values[3 * i] = a;
    values[3 * i + 1] = b;
    values[3 * i + 2] = c;
  }
}

void QZ_Var1D::ComputeRange() {
  if (count <= 0 || !values) return;
  vmin = 1e30;
  vmax = -1e30;
  for (int i = 0; i < count; ++i) {
    double v = GetMagnitude(i);
    vmin = std::min(vmin, v);
    vmax = std::max(vmax, v);
  }
  if (vmax - vmin < 1e-20) vmax = vmin + 1.0;
}

double QZ_Var1D::Mean() {
  if (count <= 0 || !values) return 0.0;
  double s = 0.0;
  for (int i = 0; i < count; ++i) s += GetMagnitude(i);
  return s / count;
}

void QZ_Var1D::Smooth(int passes, int) {
  if (!values || count < 3) return;
  int stride = Stride();
  std::vector<double> old(count);
  for (int p = 0; p < passes; ++p) {
    for (int c = 0; c < stride; ++c) {
      for (int j = 0; j < count; ++j) old[j] = values[j * stride + c];
      for (int j = 1; j < count - 1; ++j)
        values[j * stride + c] = (2.0 * old[j] + old[j - 1] + old[j + 1]) * 0.25;
    }
  }
}

void QZ_Var1D::Set(int n, double lo, double hi, const char* nm, const char* un, int xy) {
  count = n;
  name = DvSafe(nm);
  unit = DvSafe(un);
  if (std::fabs(hi - lo) < 1e-10) {
    ComputeRange();
  } else {
    vmin = lo;
    vmax = hi;
  }
  plotXY = xy;
}

void QZ_Var1D::SetRounded(int n, const char* nm, const char* un, int xy) {
  count = n;
  name = DvSafe(nm);
  unit = DvSafe(un);
  plotXY = xy;
  ComputeRange();
  vmin = QZ_Math::FloorOneDigit(vmin);
  vmax = QZ_Math::CeilOneDigit(vmax);
}

void QZ_Var1D::Attach(const char* nm, const char* un, double* v, double* v2, int n,
                      std::int16_t comp, double lo, double hi, double sc, std::int16_t log,
                      int tg) {
  SetAttributes(nm, un, comp, lo, hi, sc, log, tg);
  count = n;
  values = v;
  values2 = v2;
  display.assign(std::max(n, 0), 0.0);
  if (v2)
    display2.assign(std::max(n, 0), 0.0);
  else
    display2.clear();
  rowTable.clear();
  rowTable2.clear();
  if (lo >= hi) ComputeRange();
  UpdateDisplay(false, false);
}

void QZ_Var1D::SetSeries(const char* nm, const char* un, double* v, double* v2, int n,
                         std::int16_t comp, std::int16_t log, int tg) {
  Attach(nm, un, v, v2, n, comp, 1.0, -1.0, 1.0, log, tg);
}

void QZ_Var1D::UpdateDisplay(bool recomputeRange, bool normalise) {
  if (recomputeRange) ComputeRange();
  displayMin = vmin * scale;
  displayMax = vmax * scale;
  displayFloor = -std::fabs(vmax - vmin);
  if (!values) return;
  int n = std::max(count, 0);
  if (static_cast<int>(display.size()) < n) display.resize(n, 0.0);
  for (int i = 0; i < n; ++i) display[i] = GetMagnitude(i) * scale;
  bool second = values2 != nullptr;
  if (second) {
    if (static_cast<int>(display2.size()) < n) display2.resize(n, 0.0);
    double* keep = values;
    values = values2;
    for (int i = 0; i < n; ++i) display2[i] = GetMagnitude(i) * scale;
    values = keep;
  }
  if (normalise) {
    double f = 1.0 / displayMax;
    for (int i = 0; i < n; ++i) display[i] *= f;
    if (second)
      for (int i = 0; i < n; ++i) display2[i] *= f;
    displayMin *= f;
    displayMax = 1.0;
  }
  if (logMode != 0) {
    double lo = std::log10(std::fabs(displayMin));
    if (!(lo > -30.0)) lo = -30.0;
    double hi = std::log10(std::fabs(displayMax));
    if (!(hi > -28.0)) hi = -28.0;
    displayFloor = -30.0;
    displayMin = lo > 0 ? std::floor(lo) : std::ceil(lo);
    displayMax = hi > 0 ? std::ceil(hi) : std::floor(hi);
    for (int i = 0; i < n; ++i) display[i] = std::log10(std::fabs(display[i]));
    if (second)
      for (int i = 0; i < n; ++i) display2[i] = std::log10(std::fabs(display2[i]));
  }
}

void QZ_Var1D::ToLog10() {
  if (!values) return;
  if (components <= 0) {
    for (int i = 0; i < count; ++i) values[i] = values[i] > 0.0 ? std::log10(values[i]) : -30.0;
    return;
  }
  for (int i = 0; i < count; ++i) {
    double& re = values[2 * i];
    double& im = values[2 * i + 1];
    double r = std::sqrt(re * re + im * im) + 1e-30;
    double l = std::log10(r);
    re = re / r * l;
    im = im / r * l;
  }
}

void QZ_Var1D::SetGridShape(int rows, int cols) {
  count = rows;
  columns = cols;
  rowTable.clear();
  rowTable2.clear();
  if (rows <= 0 || cols <= 0) return;
  std::size_t need = static_cast<std::size_t>(rows) * cols;
  if (!display.empty() && display.size() >= need)
    for (int i = 0; i < rows; ++i)
      rowTable.push_back(display.data() + static_cast<std::size_t>(i) * cols);
  if (!display2.empty() && display2.size() >= need)
    for (int i = 0; i < rows; ++i)
      rowTable2.push_back(display2.data() + static_cast<std::size_t>(i) * cols);
}

int QZ_Var1D::LoadGridOrdered(double** dst, int nx, int ny, const char* order) const {
  if (!dst || nx <= 0 || ny <= 0 || !order) return 1;
  std::size_t k = 0, avail = display.size();
  auto next = [&]() { return k < avail ? display[k++] : 0.0; };
  std::string o(order);
  if (o == "YXZ") {
    for (int iy = 0; iy < ny; ++iy)
      for (int ix = 0; ix < nx; ++ix) dst[ix][iy] = next();
  } else if (o == "Y-XZ") {
    for (int iy = 0; iy < ny; ++iy)
      for (int ix = nx - 1; ix >= 0; --ix) dst[ix][iy] = next();
  } else if (o == "XYZ") {
    for (int ix = 0; ix < nx; ++ix)
      for (int iy = 0; iy < ny; ++iy) dst[ix][iy] = next();
  } else if (o == "XY-Z") {
    for (int ix = 0; ix < nx; ++ix)
      for (int iy = 0; iy < ny; ++iy) dst[nx - 1 - ix][iy] = next();
  }
  return 1;
}

int QZ_Var1D::Write(std::FILE* f, char mode, int valueBytes, double header) {
  if (!values || !f) return 0;
  bool pair = components > 0;
  if (mode == 'b') {
    std::fwrite(&header, sizeof(double), 1, f);
    int per = pair ? 2 : 1;
    for (int i = 0; i < count; ++i) {
      for (int c = 0; c < per; ++c) {
        double v = values[i * per + c];
        if (valueBytes == 8) {
          std::fwrite(&v, sizeof(double), 1, f);
        } else {
          float fv = static_cast<float>(v);
          std::fwrite(&fv, sizeof(float), 1, f);
        }
      }
    }
  } else {
    platform::PrintC(f, "%e\n", header);
    for (int i = 0; i < count; ++i) {
      if (pair)
        platform::PrintC(f, "%e %e\n", values[2 * i], values[2 * i + 1]);
      else
        platform::PrintC(f, "%d %e\n", i, values[i]);
    }
  }
  return 1;
}

int QZ_Var1D::Save(const char* path, char mode, int valueBytes, double header) {
  if (!values || !path) return 0;
  platform::AtomicFile out;
  std::FILE* f = out.Open(path, mode == 'b' ? "wb" : "w");
  if (!f) return 0;
  Write(f, mode, valueBytes, header);
  return out.Commit() ? 1 : 0;
}

int QZ_Var1D::Load(const char* path, double* header, char mode, int valueBytes) {
  if (!values || !path) return 0;
  std::FILE* f = std::fopen(path, mode == 'b' ? "rb" : "r");
  if (!f) return 0;
  bool pair = components > 0;
  int per = pair ? 2 : 1;
  if (mode == 'b') {
    double h = 0.0;
    if (std::fread(&h, sizeof(double), 1, f) == 1 && header) *header = h;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
      for (int c = 0; c < per && ok; ++c) {
        if (valueBytes == 8) {
          double v;
          ok = std::fread(&v, sizeof(double), 1, f) == 1;
          if (ok) values[i * per + c] = v;
        } else {
          float v;
          ok = std::fread(&v, sizeof(float), 1, f) == 1;
          if (ok) values[i * per + c] = v;
        }
      }
    }
  } else {
    platform::CNumericScope cLocale;
    double h = 0.0;
    if (std::fscanf(f, "%lf", &h) == 1 && header) *header = h;
    for (int i = 0; i < count; ++i) {
      if (pair) {
        double re, im;
        if (std::fscanf(f, "%lf %lf", &re, &im) != 2) break;
        values[2 * i] = re;
        values[2 * i + 1] = im;
      } else {
        int idx;
        double v;
        if (std::fscanf(f, "%d %lf", &idx, &v) != 2) break;
        values[i] = v;
      }
    }
  }
  std::fclose(f);
  return 1;
}

double QZ_Var1D::RemoveMean() {
  if (!values || components > 0) return 0.0;
  double m = Mean();
  for (int i = 0; i < count; ++i) values[i] -= m;
  return m;
}

// ---------------------------------------------------------------- tables

void QZ_OwnedTable2D::Make(int rows, int cols) {
  rows = std::max(rows, 0);
  cols = std::max(cols, 0);
  block_.assign(static_cast<std::size_t>(rows) * cols, 0.0);
  rows_.resize(rows);
  for (int i = 0; i < rows; ++i) rows_[i] = block_.data() + static_cast<std::size_t>(i) * cols;
  if (rows == 0) rows_.clear();
}

void QZ_OwnedTable2D::Clear() {
  block_.clear();
  rows_.clear();
}

// ---------------------------------------------------------------- QZ_Var2D

double QZ_Var2D::NodeMagnitude(int i, int j) const {
  if (components > 0) {
    double re = grid[i][2 * j], im = grid[i][2 * j + 1];
    return std::sqrt(re * re + im * im);
  }
  return grid[i][j];
}

void QZ_Var2D::ComputeRange() {
  if (!grid || nx <= 0 || ny <= 0) return;
  double lo = 1e30, hi = -1e30, sum = 0.0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      double v = NodeMagnitude(i, j);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      sum += v;
    }
  mean = sum / (static_cast<double>(nx) * ny);
  vmin = lo;
  vmax = hi;
  // A flat grid still needs a range that contains its value.
  if (vmin >= vmax) DvConstantRange(vmin, vmin, vmax);
}

void QZ_Var2D::Attach(const char* nm, const char* un, double** g, double** g2, int nxIn, int nyIn,
                      std::int16_t comp, double lo, double hi, double sc, std::int16_t log,
                      int tg) {
  SetAttributes(nm, un, comp, lo, hi, sc, log, tg);
  nx = nxIn;
  ny = nyIn;
  grid = g;
  grid2 = g2;
  displayStore.Make(nx, ny);
  displayGrid = displayStore.Rows();
  if (g2) {
    displayStore2.Make(nx, ny);
    displayGrid2 = displayStore2.Rows();
  } else {
    displayStore2.Clear();
    displayGrid2 = nullptr;
  }
  if (lo >= hi) {
    double mn = 1e30, mx = -1e30;
    if (grid)
      for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
          double v = NodeMagnitude(i, j);
          mn = std::min(mn, v);
          mx = std::max(mx, v);
        }
    if (!grid || nx <= 0 || ny <= 0) {
      vmin = 0.0;
      vmax = 1.0;
    } else {
      if (mn >= mx) DvConstantRange(mn, mn, mx);
      if (scale < 0) {
        vmin = std::log10(mn + 1e-30);
        vmax = std::log10(mx + 1e-30);
      } else {
        vmin = mn;
        vmax = mx;
      }
    }
  }
  UpdateDisplay(false);
}

void QZ_Var2D::UpdateDisplay(bool recomputeRange, int) {
  if (recomputeRange) ComputeRange();
  gridDisplayMin = vmin * scale;
  gridDisplayMax = vmax * scale;
  gridDisplayFloor = vmin - vmax;
  if (logMode != 0) {
    double lo = gridDisplayMin > 1e-30 ? std::log10(gridDisplayMin) : -30.0;
    double hi = gridDisplayMax > 1e-28 ? std::log10(gridDisplayMax) : -28.0;
    gridDisplayFloor = -30.0;
    gridDisplayMin = std::trunc(lo - 0.5);
    gridDisplayMax = std::trunc(hi + 0.5);
  }
  auto fill = [&](double** src, double** dst) {
    if (!src || !dst) return;
    double** keep = grid;
    grid = src;
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        double v = NodeMagnitude(i, j) * scale;
        if (logMode != 0) v = v > 1e-30 ? std::log10(v) : -30.0;
        dst[i][j] = v;
      }
    grid = keep;
  };
  fill(grid, displayGrid);
  fill(grid2, displayGrid2);
}

void QZ_Var2D::Smooth(int passes, int) {
  if (!grid || nx < 3 || ny < 3) return;
  int per = components > 0 ? 2 : 1;
  std::vector<double> old(static_cast<std::size_t>(nx) * ny);
  do {
    for (int c = 0; c < per; ++c) {
      for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
          old[static_cast<std::size_t>(i) * ny + j] = grid[i][j * per + c];
      auto at = [&](int i, int j) { return old[static_cast<std::size_t>(i) * ny + j]; };
      for (int i = 1; i < nx - 1; ++i)
        for (int j = 1; j < ny - 1; ++j)
          grid[i][j * per + c] =
              0.2 * (at(i, j) + at(i - 1, j) + at(i + 1, j) + at(i, j - 1) + at(i, j + 1));
    }
    --passes;
  } while (passes > 0);
}

int QZ_Var2D::Write(std::FILE* f, char mode, int valueBytes) {
  if (!grid || !f) return 0;
  bool pair = components > 0;
  int per = pair ? 2 : 1;
  if (mode == 'b' && (valueBytes == 4 || valueBytes == 8)) {
    for (int c = 0; c < per; ++c)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          double v = grid[i][j * per + c];
          if (valueBytes == 8) {
            std::fwrite(&v, sizeof(double), 1, f);
          } else {
            float fv = static_cast<float>(v);
            std::fwrite(&fv, sizeof(float), 1, f);
          }
        }
    return 1;
  }
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      if (pair)
        platform::PrintC(f, "%f %f ", grid[i][2 * j], grid[i][2 * j + 1]);
      else
        platform::PrintC(f, "%f ", grid[i][j]);
    }
    platform::PrintC(f, "\n");
  }
  return 1;
}

int QZ_Var2D::Save(const char* path, char mode, int valueBytes) {
  if (!grid || !path) return 0;
  platform::AtomicFile out;
  std::FILE* f = out.Open(path, mode == 'b' ? "wb" : "w");
  if (!f) return 0;
  Write(f, mode, valueBytes);
  return out.Commit() ? 1 : 0;
}
