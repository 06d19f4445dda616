/*
 * Keeps five physical values on the cells and nodes of a triangle mesh in agreement and moves them
 * to and from text files. InitValues allocates the current and reference records at the sizes of
 * the loaded mesh, and until then the editing and deriving methods return without effect. An edit
 * goes to one set, cells or nodes, and the other set is then averaged from it through the corner
 * indices of the triangles. Reading parses into copies and replaces the records only once the
 * sections have passed their checks. The reference records hold a snapshot that can be restored or
 * added to.
 */
#include "tomography/TomoMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/DataVar.h"
#include "core/Vector.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"

using platform::PrintC;
using platform::ScanC;

namespace tomo_mesh {

// One text line into buf (at most size - 1 characters kept, the rest of a
// longer line dropped); false at the end of the file.
bool ReadLine(std::FILE* f, char* buf, int size) {
  if (!std::fgets(buf, size, f)) return false;
  // No newline in buf means that the line was cut or is the last one of the file. Reading on to
  // the newline keeps the tail from being taken for the next row: with size 256, a 300-character
  // line leaves 255 characters in buf and drops the rest.
  if (!std::strchr(buf, '\n'))
    for (int c; (c = std::fgetc(f)) != EOF && c != '\n';) {
    }
  return true;
}

// Skips the first word and scans the integer behind it, so "Z_CELL_VALUES 120" gives 120. A header
// without a number gives -1, which matches no mesh count, so ReadValues refuses the section.
int HeaderCount(const char* line) {
  const char* p = line;
  while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
  int n = -1;
  if (ScanC(p, "%d", &n) != 1) return -1;
  return n;
}

// Value rows start with a blank or a digit, so the first character is enough to tell a header from
// a row.
bool IsSectionStart(const char* line) { return line[0] == '<' || line[0] == 'Z' || line[0] == 'V'; }

}  // namespace tomo_mesh

// ---------------------------------------------------------------- values

QZ_PhysValue::QZ_PhysValue(int n, float v, float dv, float dir)
    : V(std::size_t(std::max(n, 0)), double(v)),
      dV(std::size_t(std::max(n, 0)), double(dv)),
      Dir(std::size_t(std::max(n, 0)), double(dir)),
      Fuzzy(std::size_t(std::max(n, 0)), 0.0),
      dA(std::size_t(std::max(n, 0)), 0.0),
      count(std::max(n, 0)) {}

// i is not range-checked; callers keep it within 0..count - 1.
void QZ_PhysValue::Set(int i, const QZ_PhysValueSet& s) {
  V[std::size_t(i)] = s.V;
  dV[std::size_t(i)] = s.dV;
  Dir[std::size_t(i)] = s.Dir;
  Fuzzy[std::size_t(i)] = s.Fuzzy;
  dA[std::size_t(i)] = s.dA;
}

// A different count makes this a silent no-op. Only the arrays travel: kind, misfit and tracerName
// stay those of the target, so a copy does not change which set counts as primary.
void QZ_PhysValue::CopyValuesFrom(const QZ_PhysValue& o) {
  if (o.count != count) return;
  V = o.V, dV = o.dV, Dir = o.Dir, Fuzzy = o.Fuzzy, dA = o.dA;
}

// ---------------------------------------------------------------- mesh

QZ_Mesh2DSeis::QZ_Mesh2DSeis() = default;

QZ_Mesh2DSeis::~QZ_Mesh2DSeis() { DeleteValues(); }

// The mesh owns the four records. Nulling the pointers turns HasValues false and lets the
// destructor, Clear and InitValues call this in any order, since deleting a null pointer does
// nothing.
void QZ_Mesh2DSeis::DeleteValues() {
  delete cellValues;
  delete nodeValues;
  delete refCellValues;
  delete refNodeValues;
  cellValues = nodeValues = refCellValues = refNodeValues = nullptr;
}

// The values go together with the mesh because their array sizes follow its cell and node counts.
void QZ_Mesh2DSeis::Clear() {
  QZ_Mesh2D::Clear();
  DeleteValues();
}

// Needs the final triangleCount and nodeCount. Old records are dropped first, so it can be called
// again after the counts change; Fuzzy and dA start at 0.
int QZ_Mesh2DSeis::InitValues(float v, float dv, float dir) {
  DeleteValues();
  cellValues = new QZ_PhysValue(triangleCount, v, dv, dir);
  nodeValues = new QZ_PhysValue(nodeCount, v, dv, dir);
  refCellValues = new QZ_PhysValue(triangleCount, v, dv, dir);
  refNodeValues = new QZ_PhysValue(nodeCount, v, dv, dir);
  // The grid tracer works on cells: they are the primary set of a new model.
  cellValues->kind = nodeValues->kind = 1;
  refCellValues->kind = refNodeValues->kind = 1;
  StoreReference();
  return 1;
}

// The order matters: mesh text, region check, allocation by the new counts, value sections, then
// the reference snapshot. A file with both value sections returns 7, one without any returns 4.
int QZ_Mesh2DSeis::ReadModelFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    valueError_ = "Cannot open " + path;
    return 0;
  }
  Clear();
  if (!ReadText(f)) {
    valueError_ = LastError();
    std::fclose(f);
    return 0;
  }
  // Region numbers index per-region sums sized by the cell count.
  for (int t = 0; t < triangleCount; ++t) {
    // Regions are zero-based in memory and one-based in the message: with 50 cells, zone 50 is
    // refused as region 51 outside 1..50.
    const int z = triangles[std::size_t(t)].zone;
    if (z < 0 || z >= triangleCount) {
      valueError_ = "TRIANGLE_CELL " + std::to_string(t + 1) + " has region " +
                    std::to_string(z + 1) + " outside 1.." + std::to_string(triangleCount);
      std::fclose(f);
      Clear();
      return 0;
    }
  }
  // These defaults remain wherever a row leaves out its later columns. They must exist before
  // ReadValues, which refuses to run without records.
  InitValues(3.3f, 0, 0);
  const int r = ReadValues(f, false);
  std::fclose(f);
  // Clear does not touch valueError_, so the reason recorded by ReadValues outlives the emptied
  // mesh.
  if (r < 0) {
    Clear();
    return 0;
  }
  // Taken again after the read, so that the reference equals the model as loaded and not the
  // defaults InitValues stored.
  StoreReference();
  // Bit 4: the mesh was read (a model without value sections is sound too).
  return 4 | r;
}

int QZ_Mesh2DSeis::ReadValues(std::FILE* f, bool toReference) {
  valueError_.clear();
  if (!f || !HasValues()) {
    valueError_ = "the mesh has no value records";
    return -1;
  }
  // The scan starts at the top of the file and passes over the mesh text until a line begins with
  // Z or V, so it does not depend on where an earlier reader stopped.
  std::rewind(f);
  QZ_PhysValue cells = toReference ? *refCellValues : *cellValues;
  QZ_PhysValue nodes_ = toReference ? *refNodeValues : *nodeValues;
  char line[256];
  int result = 0;
  bool pending = false;  // line holds a header read while reading rows
  while (pending || tomo_mesh::ReadLine(f, line, sizeof line)) {
    pending = false;
    // A line starting with '<' ends the scan, so value sections behind it are not read.
    if (line[0] == '<') break;
    if (line[0] != 'Z' && line[0] != 'V') continue;
    const bool isCell = line[0] == 'Z';
    QZ_PhysValue& target = isCell ? cells : nodes_;
    const int want = isCell ? triangleCount : nodeCount;
    const char* what = isCell ? "Z_CELL_VALUES" : "V_NODE_VALUES";
    const int n = tomo_mesh::HeaderCount(line);
    // The -1 of HeaderCount fails here too, which guarantees that n equals the array size in the
    // row loop below.
    if (n != want) {
      valueError_ = std::string(what) + " counts " + std::to_string(n) + " rows, the mesh has " +
                    std::to_string(want);
      return -1;
    }
    for (int i = 0; i < n; ++i) {
      // A header found among the rows means that rows are missing. Here i rows have been read, so
      // meeting one at i = 3 of 10 reports "ends after 3 of 10 rows".
      if (!tomo_mesh::ReadLine(f, line, sizeof line) || tomo_mesh::IsSectionStart(line)) {
        valueError_ = std::string(what) + " ends after " + std::to_string(i) + " of " +
                      std::to_string(n) + " rows";
        return -1;
      }
      // k only takes up the number column: rows are assigned by position, not by the number
      // written in them.
      int k = 0;
      double fz = 0, v = 0, dv = 0, dir = 0, da = 0;
      const std::size_t s = std::size_t(i);
      // The present values are loaded first so that a short row keeps what it does not mention: "7
      // 0 4.2" sets Fuzzy to 0 and V to 4.2 and leaves dV and Dir alone.
      fz = target.Fuzzy[s], v = target.V[s], dv = target.dV[s], dir = target.Dir[s];
      const int got = ScanC(line, "%d %lf %lf %lf %lf %lf", &k, &fz, &v, &dv, &dir, &da);
      // dA is the exception: without a sixth column it becomes 0 and does not keep its earlier
      // value.
      if (got < 6) da = 0;
      target.Fuzzy[s] = fz, target.V[s] = v, target.dV[s] = dv, target.Dir[s] = dir;
      target.dA[s] = da;
    }
    result |= isCell ? 1 : 2;
  }
  // Sound sections only: now the records change.
  if (toReference) {
    refCellValues->CopyValuesFrom(cells);
    refNodeValues->CopyValuesFrom(nodes_);
  } else {
    cellValues->CopyValuesFrom(cells);
    nodeValues->CopyValuesFrom(nodes_);
    // With both sections present, the cells count as the primary set, as InitValues has it.
    if ((result & 3) == 3) cellValues->kind = nodeValues->kind = 1;
  }
  if (!(result & 2)) CellsToNodes();
  if (!(result & 1)) NodesToCells();
  return result;
}

int QZ_Mesh2DSeis::ReadValuesFile(const std::string& path, bool toReference) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    valueError_ = "Cannot open " + path;
    return -1;
  }
  const int r = ReadValues(f, toReference);
  std::fclose(f);
  // A refused section is logged with its reason; a file that cannot be opened only sets
  // valueError_.
  if (r < 0) platform::LogText(platform::LogLevel::Warning, path + ": " + valueError_);
  return r;
}

// The mesh text comes first because ReadModelFile parses the mesh before it looks for values.
// Without value records the text is still written, but the result is false.
bool QZ_Mesh2DSeis::WriteModel(std::FILE* f, int flags) const {
  WriteText(f);
  return WriteValues(f, flags);
}

bool QZ_Mesh2DSeis::WriteModelFile(const std::string& path, int flags) const {
  platform::AtomicFile file;
  std::FILE* f = file.Open(path, "w");
  if (!f) return false;
  WriteModel(f, flags);
  return file.Commit();
}

bool QZ_Mesh2DSeis::WriteValues(std::FILE* f, int flags) const {
  if (!f || !HasValues()) return false;
  // Both sections unless the caller asks for one: the file then keeps the
  // model whatever set the last step wrote.
  if (flags < 1) flags = 3;
  auto section = [&](const char* head, const QZ_PhysValue& r) {
    PrintC(f, "%s %d\n", head, r.count);
    for (int i = 0; i < r.count; ++i) {
      const std::size_t s = std::size_t(i);
      // Rows are numbered from 1. The cast rounds to single precision and %f keeps six decimals,
      // so a dA of 0.0000004 is written as 0.000000.
      PrintC(f, "%3d %f %f %f %f %f\n", i + 1, double(float(r.Fuzzy[s])), double(float(r.V[s])),
             double(float(r.dV[s])), double(float(r.Dir[s])), double(float(r.dA[s])));
    }
  };
  if (flags & 1) section("Z_CELL_VALUES", *cellValues);
  if (flags & 2) section("V_NODE_VALUES", *nodeValues);
  return true;
}

// ---------------------------------------------------------------- derivations

void QZ_Mesh2DSeis::CellsToNodes() {
  if (!HasValues()) return;
  QZ_PhysValue& nv = *nodeValues;
  const QZ_PhysValue& cv = *cellValues;
  nv.kind = 1;
  // A node takes the plain mean of the cells that touch it, not weighted by area: cells with V 3
  // and 5 give 4. hits counts the contributing cells per node.
  std::vector<int> hits(std::size_t(nodeCount), 0);
  QZ_PhysValueSet zero;
  // The sums build up in the node record itself, so it has to be zeroed before the cells are
  // added.
  for (int i = 0; i < nodeCount; ++i) nv.Set(i, zero);
  for (int t = 0; t < triangleCount; ++t) {
    const std::size_t c = std::size_t(t);
    // Counting a missing cell would wreck the mean: 4 and -9999 would give -4997.5.
    if (cv.V[c] <= noData) continue;  // no data: missing
    for (int k = 0; k < 3; ++k) {
      const std::size_t n = std::size_t(triangles[c].nodes[k]);
      nv.V[n] += cv.V[c], nv.dV[n] += cv.dV[c], nv.Dir[n] += cv.Dir[c];
      nv.Fuzzy[n] += cv.Fuzzy[c], nv.dA[n] += cv.dA[c];
      ++hits[n];
    }
  }
  for (int i = 0; i < nodeCount; ++i) {
    const std::size_t n = std::size_t(i);
    // No cell with data touches this node. It is marked missing, its other values stay 0, and the
    // division by zero is avoided.
    if (hits[n] == 0) {
      nv.V[n] = noData;
      continue;
    }
    const double h = hits[n];
    nv.V[n] /= h, nv.dV[n] /= h, nv.Dir[n] /= h, nv.Fuzzy[n] /= h, nv.dA[n] /= h;
  }
}

// A cell takes the mean of those of its corners that have data, so V of 3, 4 and -9999 gives 3.5.
// Only a cell with all three corners missing becomes missing itself.
void QZ_Mesh2DSeis::NodesToCells() {
  if (!HasValues()) return;
  QZ_PhysValue& cv = *cellValues;
  const QZ_PhysValue& nv = *nodeValues;
  cv.kind = 2;
  for (int t = 0; t < triangleCount; ++t) {
    const std::size_t c = std::size_t(t);
    QZ_PhysValueSet s;
    int hits = 0;
    for (int k = 0; k < 3; ++k) {
      const std::size_t n = std::size_t(triangles[c].nodes[k]);
      if (nv.V[n] <= noData) continue;  // no data: missing
      s.V += nv.V[n], s.dV += nv.dV[n], s.Dir += nv.Dir[n], s.Fuzzy += nv.Fuzzy[n];
      s.dA += nv.dA[n];
      ++hits;
    }
    if (hits == 0) {
      s = QZ_PhysValueSet();
      s.V = noData;
    } else {
      s.V /= hits, s.dV /= hits, s.Dir /= hits, s.Fuzzy /= hits, s.dA /= hits;
    }
    cv.Set(t, s);
  }
}

// Taking the node values through the cells and back spreads a peak at one node over its
// neighbours, and the old cell values are lost. Both derivations overwrite kind, hence the saved
// copies.
void QZ_Mesh2DSeis::RederiveBoth() {
  if (!HasValues()) return;
  const int kc = cellValues->kind, kn = nodeValues->kind;
  NodesToCells();
  CellsToNodes();
  cellValues->kind = kc, nodeValues->kind = kn;
}

void QZ_Mesh2DSeis::StoreReference() {
  if (!HasValues()) return;
  refCellValues->CopyValuesFrom(*cellValues);
  refNodeValues->CopyValuesFrom(*nodeValues);
}

// Unlike StoreReference this does not copy dA: the current increments restart at 0, while those in
// the reference stay.
void QZ_Mesh2DSeis::RestoreReference() {
  if (!HasValues()) return;
  for (auto [cur, ref] :
       {std::pair{cellValues, refCellValues}, std::pair{nodeValues, refNodeValues}}) {
    cur->V = ref->V, cur->dV = ref->dV, cur->Dir = ref->Dir, cur->Fuzzy = ref->Fuzzy;
    std::fill(cur->dA.begin(), cur->dA.end(), 0.0);
  }
}

// Sums element by element and leaves the current values alone, so calling it twice adds them
// twice.
void QZ_Mesh2DSeis::AddCurrentToReference() {
  if (!HasValues()) return;
  for (auto [cur, ref] :
       {std::pair{cellValues, refCellValues}, std::pair{nodeValues, refNodeValues}})
    for (std::size_t i = 0; i < std::size_t(cur->count); ++i) {
      ref->V[i] += cur->V[i], ref->dV[i] += cur->dV[i], ref->Dir[i] += cur->Dir[i];
      ref->Fuzzy[i] += cur->Fuzzy[i], ref->dA[i] += cur->dA[i];
    }
}

// Both sets get the same constant, so no derivation is needed and kind stays as it was. Entries
// marked as missing are overwritten too.
void QZ_Mesh2DSeis::SetAllVelocity(double v) {
  if (!HasValues()) return;
  std::fill(cellValues->V.begin(), cellValues->V.end(), v);
  std::fill(nodeValues->V.begin(), nodeValues->V.end(), v);
}

void QZ_Mesh2DSeis::SetAllDv(double dv) {
  if (!HasValues()) return;
  std::fill(cellValues->dV.begin(), cellValues->dV.end(), dv);
  std::fill(nodeValues->dV.begin(), nodeValues->dV.end(), dv);
}

void QZ_Mesh2DSeis::SetAllDirection(double degrees) {
  if (!HasValues()) return;
  // Degrees become radians, the unit of Dir: 90 gives about 1.5708.
  const double r = degrees * 0.017453292519943295;
  std::fill(cellValues->Dir.begin(), cellValues->Dir.end(), r);
  std::fill(nodeValues->Dir.begin(), nodeValues->Dir.end(), r);
}

void QZ_Mesh2DSeis::SetDvAndDa(double dv, double da) {
  if (!HasValues()) return;
  for (QZ_PhysValue* r : {cellValues, nodeValues}) {
    std::fill(r->dV.begin(), r->dV.end(), dv);
    std::fill(r->dA.begin(), r->dA.end(), da);
  }
}

// which 2 edits a node and any other number a cell; an index out of range is ignored. The
// derivation recomputes the whole other set, not just the neighbours of the edited entry.
void QZ_Mesh2DSeis::SetOneVelocity(int which, int index, double v) {
  if (!HasValues()) return;
  if (which == 2) {
    if (index < 0 || index >= nodeCount) return;
    nodeValues->V[std::size_t(index)] = v;
    NodesToCells();
  } else {
    if (index < 0 || index >= triangleCount) return;
    cellValues->V[std::size_t(index)] = v;
    CellsToNodes();
  }
}

void QZ_Mesh2DSeis::SetSelectedValues(int which, double v, double dv, double dir, double fuzzy,
                                      double da, bool all, int group) {
  if (!HasValues()) return;
  // All five values are replaced at once. dir is stored as given, so it must be in radians, unlike
  // the argument of SetAllDirection.
  const QZ_PhysValueSet s{v, dv, dir, fuzzy, da};
  if (which == 2) {
    for (int i = 0; i < nodeCount; ++i) {
      QZ_MeshNode& n = nodes[std::size_t(i)];
      if (!all && n.selected <= 0) continue;
      nodeValues->Set(i, s);
      // The node number is 16 bits wide, so a group of 40000 is stored as 32767; a negative group
      // leaves the numbers alone.
      if (group >= 0) n.number = std::int16_t(std::min(group, 32767));
    }
    NodesToCells();
  } else {
    for (int i = 0; i < triangleCount; ++i) {
      QZ_MeshTriangle& t = triangles[std::size_t(i)];
      if (!all && t.selected <= 0) continue;
      // The values are set even when group is out of range; only the region then stays unchanged.
      cellValues->Set(i, s);
      // Region numbers stay below the cell count (they index per-region sums).
      if (group >= 0 && group < triangleCount) t.zone = std::int16_t(group);
    }
    CellsToNodes();
  }
}

// Without records, or with an index out of range, the result is a set of zeros.
QZ_PhysValueSet QZ_Mesh2DSeis::GetValues(int which, int index) const {
  if (!HasValues()) return {};
  if (which == 2)
    return index >= 0 && index < nodeCount ? nodeValues->Get(index) : QZ_PhysValueSet();
  return index >= 0 && index < triangleCount ? cellValues->Get(index) : QZ_PhysValueSet();
}

void QZ_Mesh2DSeis::SetCheckerboard(int which, int nx, int ny, double base, double amplitude) {
  if (!HasValues() || nx < 1 || ny < 1) return;
  const float dx = float(x1 - x0) / float(nx), dy = float(y1 - y0) / float(ny);
  // Written as a negation so that a NaN width is rejected along with an empty extent, before value
  // divides by it.
  if (!(dx > 0) || !(dy > 0)) return;
  auto value = [&](float x, float y, bool clampLow) {
    int ix = int(std::floor((x - float(x0)) / dx)), iy = int(std::floor((y - float(y0)) / dy));
    // For nodes an index of -1 becomes 0, so a node just below the minimum edge joins the first
    // field and does not take the opposite sign.
    if (clampLow) ix = std::max(ix, 0), iy = std::max(iy, 0);
    double s = amplitude;
    // Adding 2 keeps the parity right for negative indices: -1 % 2 is -1, which becomes 1, odd.
    // With base 5 and amplitude 0.5, field (0,0) flips twice and gives 4.5, while field (1,0)
    // flips once and gives 5.5.
    if (((ix % 2) + 2) % 2 == 0) s = -s;
    if (((iy % 2) + 2) % 2 == 0) s = -s;
    return base - s;
  };
  // Here 1 selects the cells and any other number the nodes, whereas SetOneVelocity tests for 2.
  if (which == 1) {
    for (int t = 0; t < triangleCount; ++t) {
      const QZ_Vector2D c = TriangleCentroid(t);
      cellValues->V[std::size_t(t)] = value(float(c.x), float(c.y), false);
    }
    CellsToNodes();
  } else {
    for (int i = 0; i < nodeCount; ++i)
      nodeValues->V[std::size_t(i)] = value(nodes[std::size_t(i)].x, nodes[std::size_t(i)].y, true);
    NodesToCells();
  }
}

void QZ_Mesh2DSeis::SmoothNodeValues() {
  if (!HasValues()) return;
  QZ_PhysValue& nv = *nodeValues;
  // A node's own value starts its sum with count 1. V is read unchanged until all lines are added,
  // so their order does not matter: a node at 4 with neighbours 6 and 5 becomes 15 / 3 = 5.
  std::vector<double> sum(nv.V), cnt(std::size_t(nodeCount), 1.0);
  for (const QZ_MeshLine& l : lines) {
    const std::size_t a = std::size_t(l.a), b = std::size_t(l.b);
    // A line with a missing end adds nothing, so gaps neither spread nor get filled.
    if (nv.V[a] <= noData || nv.V[b] <= noData) continue;
    sum[a] += nv.V[b], cnt[a] += 1;
    sum[b] += nv.V[a], cnt[b] += 1;
  }
  for (std::size_t i = 0; i < std::size_t(nodeCount); ++i)
    if (nv.V[i] > noData) nv.V[i] = sum[i] / cnt[i];
  NodesToCells();
}

bool QZ_Mesh2DSeis::RasterizeNodeValues(const QZ_Var1D* var, std::vector<double>& g, int rnx,
                                        int rny, double rh, std::vector<int>& map, double* mean,
                                        int mode) const {
  // The variable may hold more values than the mesh has nodes; only the first nodeCount are read.
  if (mode != 0 || !var || !var->values || var->name.find("Node") == std::string::npos ||
      var->count < nodeCount || nodeCount <= 0 || rnx <= 0 || rny <= 0 || !(rh > 0))
    return false;
  const double* v = var->values;
  double sum = 0;
  for (int i = 0; i < nodeCount; ++i) sum += v[i];
  const double m = sum / nodeCount;
  if (mean) *mean = m;
  const std::size_t total = std::size_t(rnx) * std::size_t(rny);
  // Samples that no cell holds keep the mean and the index -1.
  g.assign(total, m);
  map.assign(total, -1);
  // Cells in mesh order over the samples of their boxes: the first cell that
  // holds a sample decides it.
  for (int t = 0; t < triangleCount; ++t) {
    const QZ_MeshTriangle& tr = triangles[std::size_t(t)];
    const QZ_MeshNode& a = nodes[std::size_t(tr.nodes[0])];
    const QZ_MeshNode& b = nodes[std::size_t(tr.nodes[1])];
    const QZ_MeshNode& c = nodes[std::size_t(tr.nodes[2])];
    const double lx = std::min({a.x, b.x, c.x}), hx = std::max({a.x, b.x, c.x});
    const double ly = std::min({a.y, b.y, c.y}), hy = std::max({a.y, b.y, c.y});
    // Sample i has its centre at x0 + (i + 0.5) * rh, hence the -0.5. With x0 = 0 and rh = 2, a
    // triangle from x 3 to 7 gives samples 1 to 3, centred at 3, 5 and 7. The clamps keep k inside
    // the arrays.
    const int i0 = std::max(0, int(std::floor((lx - x0) / rh - 0.5)));
    const int i1 = std::min(rnx - 1, int(std::ceil((hx - x0) / rh - 0.5)));
    const int j0 = std::max(0, int(std::floor((ly - y0) / rh - 0.5)));
    const int j1 = std::min(rny - 1, int(std::ceil((hy - y0) / rh - 0.5)));
    // Plane through the corners; collinear corners take their mean.
    const double x1a = double(b.x) - a.x, y1a = double(b.y) - a.y;
    const double x2a = double(c.x) - a.x, y2a = double(c.y) - a.y;
    const double det = x1a * y2a - x2a * y1a;
    const double va = v[tr.nodes[0]], vb = v[tr.nodes[1]], vc = v[tr.nodes[2]];
    double gxv = 0, gyv = 0;
    if (det != 0) {
      // Solves the two edge equations for the slopes. Corners (0,0), (2,0) and (0,2) with values
      // 1, 3 and 5 have det 4, slope 1 along x and slope 2 along y.
      gxv = ((vb - va) * y2a - (vc - va) * y1a) / det;
      gyv = ((vc - va) * x1a - (vb - va) * x2a) / det;
    }
    const double base = det != 0 ? va : (va + vb + vc) / 3;
    for (int i = i0; i <= i1; ++i)
      for (int j = j0; j <= j1; ++j) {
        const std::size_t k = std::size_t(i) * std::size_t(rny) + std::size_t(j);
        if (map[k] >= 0) continue;
        const double px = x0 + (i + 0.5) * rh, py = y0 + (j + 0.5) * rh;
        if (!TriangleContains(float(px), float(py), t)) continue;
        map[k] = t;
        g[k] = det != 0 ? base + gxv * (px - a.x) + gyv * (py - a.y) : base;
      }
  }
  return true;
}
