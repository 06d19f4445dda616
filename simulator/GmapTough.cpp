// Simulator result layer: mesh files, results files, snapshots and derived
// variables.
#include "simulator/GmapTough.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/DateTime.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "maplayers/Geometry.h"
#include "numerics/Rand.h"
#include "platform/MessageBox.h"
#include "rockphysics/StressOps.h"

namespace {

constexpr double kToughDeg = 3.14159265358979323846 / 180.0;

bool ToughContains(const std::string& s, const char* t) { return s.find(t) != std::string::npos; }

// Cell edges from sorted cell centres: midpoints inside, half a cell beyond
// each end (one centre: half a unit either side).
std::vector<float> ToughEdgesOfCentres(const std::vector<float>& c) {
  std::vector<float> e;
  if (c.empty()) return e;
  if (c.size() == 1) return {c[0] - 0.5f, c[0] + 0.5f};
  // N centres give N + 1 edges, so the cell count is later taken as size() - 1. Centres 1, 3, 7
  // give edges 0, 2, 5, 9. With uneven spacing the middle of a cell is not the centre it came
  // from: the second cell, 2 to 5, has its middle at 3.5, not 3.
  e.push_back(c[0] - 0.5f * (c[1] - c[0]));
  for (std::size_t i = 1; i < c.size(); ++i) e.push_back(0.5f * (c[i - 1] + c[i]));
  e.push_back(c.back() + 0.5f * (c.back() - c[c.size() - 2]));
  return e;
}

// The trailing separator is kept, so a file name can be appended directly. A bare file name gives
// an empty string, which then means the current directory.
std::string ToughFolderOf(const std::string& path) {
  const std::size_t s = path.find_last_of("/\\");
  return s == std::string::npos ? std::string() : path.substr(0, s + 1);
}

// The error_code overload keeps a bad path or a denied folder from throwing; such a path, like a
// directory, just counts as not there.
bool ToughExists(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

QZ_GmapTough::QZ_GmapTough(const std::string& p) : QZ_GmapMesh(p) { path = p; }

QZ_GmapTough::~QZ_GmapTough() = default;

// With size 360, L 16, n 10 and h 2 a record is 168 bytes, and (360 - 8 - 16) / 168 gives 2
// snapshots. Sizes that make no sense give 0, which the caller reports as an error.
std::int64_t QZ_GmapTough::SnapshotCount(std::int64_t size, std::int64_t L, std::int64_t n,
                                         std::int64_t h) {
  // L is compared with size - 8 rather than L + 8 with size, so a huge L cannot overflow; the test
  // of size before it keeps the difference from going negative.
  if (size < 8 || L < 0 || n < 1 || h < 1 || L > size - 8) return 0;
  // Each record is its 8-byte time and n h doubles; the division counts
  // whole records only, so a short last record is not offered.
  if (n > (std::int64_t(1) << 40) / h) return 0;
  // The limit above holds n * h to 2^40, so the record length stays near 2^43 bytes and the 64-bit
  // product cannot overflow.
  const std::int64_t record = n * h * 8 + 8;
  return (size - 8 - L) / record;
}

int QZ_GmapTough::ReadFile(int) { return ReadSimulatorFiles(path); }

// Fills the edge lists, the material of each cell and the element list. The lists are still in the
// mesh's own units here; ReadSimulatorFiles turns them into map coordinates before BuildGrid uses
// them.
int QZ_GmapTough::ReadMeshText(const std::string& file) {
  QZ_MeshAxes axes;
  std::vector<QZ_MeshIndexRecord> recs;
  if (!QZ_TPmesh::ReadMeshIndex(file, axes, recs)) {
    error_ = "cannot read the mesh " + file;
    return 0;
  }
  if (axes.Count(0) < 1 || axes.Count(1) < 1 || axes.Count(2) < 1) {
    error_ = "no element in " + file;
    return 0;
  }
  cx_ = ToughEdgesOfCentres(axes.values[0]);
  cy_ = ToughEdgesOfCentres(axes.values[1]);
  cz_ = ToughEdgesOfCentres(axes.values[2]);
  const int mx = axes.Count(0), my = axes.Count(1), mz = axes.Count(2);
  // -1 marks a cell that no element claims. BuildGrid draws such a cell as material 0 but gives it
  // reliability 0.
  material_.assign(std::size_t(mx) * std::size_t(my) * std::size_t(mz), -1);
  elements.clear();
  for (const QZ_MeshIndexRecord& r : recs) {
    // Element indices are checked against the axes.
    if (r.ix < 0 || r.iy < 0 || r.iz < 0 || r.ix >= mx || r.iy >= my || r.iz >= mz) continue;
    // The order of this list matters: ReadSaveText and LoadSnapshot use it to find the cell that
    // each result record belongs to.
    elements.push_back(r);
    // Cells are numbered with x fastest, then y, then z. With mx 4 and my 3, element (1, 2, 1)
    // lands at (1 * 3 + 2) * 4 + 1 = 21.
    material_[(std::size_t(r.iz) * std::size_t(my) + std::size_t(r.iy)) * std::size_t(mx) +
              std::size_t(r.ix)] = r.rock;
  }
  elementCount = int(elements.size());
  materials_ = std::max(1, int(axes.rocks.size()));
  return 1;
}

// Scans line by line for tag texts instead of parsing XML, so a tag has to sit whole on one line.
// The grid values are taken as cell edges, not centres. Formation lines are put aside and applied
// at the end, because they need the finished axes. lon and lat keep the caller's values unless a
// location line gives others.
int QZ_GmapTough::ReadMeshXml(const std::string& file, double* lon, double* lat) {
  QZ_TextReader reader;
  QZ_File* f = reader.Open(file);
  if (!f) {
    platform::MessageBox::Show("Connt load grid file !");
    error_ = "cannot open " + file;
    return 0;
  }
  std::string line;
  // The first line is read and dropped, so a tag on it has no effect.
  f->ReadString(line);
  std::vector<float>* axes[3] = {&cx_, &cy_, &cz_};
  for (auto* a : axes) a->clear();
  std::vector<std::string> formation;
  bool inFormation = false;
  while (f->ReadString(line)) {
    if (!inFormation) {
      if (ToughContains(line, "</FV_mesh_maker>")) break;
      if (ToughContains(line, "<formation")) {
        inFormation = true;
        continue;
      }
      if (ToughContains(line, "<title")) {
        // For "<title>Basin</title>" the match starts after the "<", six characters further the
        // text begins, and the cut at the next "<" leaves "Basin".
        const std::size_t at = line.find("title>");
        if (at != std::string::npos) {
          std::string t = line.substr(at + 6);
          t = t.substr(0, t.find('<'));
          if (!t.empty()) header.shortName = t;
        }
      } else if (ToughContains(line, "<loc")) {
        *lon = GetKeyDouble(line.c_str(), "lo_c=", *lon);
        *lat = GetKeyDouble(line.c_str(), "la_c=", *lat);
      }
      for (int a = 0; a < 3; ++a) {
        const char* tags[3][2] = {
            {"<x-grid", "<x-axis"}, {"<y-grid", "<y-axis"}, {"<z-grid", "<z-axis"}};
        const char* keys[3] = {"x=", "y=", "z="};
        if (!ToughContains(line, tags[a][0]) && !ToughContains(line, tags[a][1])) continue;
        axes[a]->clear();
        // An axis comes in one of two forms: a range on the tag line itself, or one number per
        // line up to a closing tag.
        const std::size_t k = line.find(keys[a]);
        if (k != std::string::npos) {
          std::string range = line.substr(k + 2);
          range.erase(std::remove(range.begin(), range.end(), '"'), range.end());
          range = range.substr(0, range.find('>'));
          for (double v : QZ_TPmesh::ZListFromRange(range)) axes[a]->push_back(float(v));
          // At most 101 edges, that is 100 cells, are kept from a range. A listed axis has no such
          // limit.
          if (axes[a]->size() > 101) axes[a]->resize(101);
        } else {
          // Lines that do not start with a finite number are skipped without ending the list.
          while (f->ReadString(line) && !ToughContains(line, "</")) {
            float v;
            if (std::sscanf(line.c_str(), "%f", &v) == 1 && std::isfinite(v)) axes[a]->push_back(v);
          }
        }
        // BuildGrid takes front() and back() as the lower and upper ends of the axis, so the edges
        // must ascend even if the file lists them downwards.
        std::sort(axes[a]->begin(), axes[a]->end());
      }
    } else {
      // The end of the formation also ends the reading, so the axes, title and location have to
      // stand before it.
      if (ToughContains(line, "</form")) break;
      formation.push_back(line);
    }
  }
  if (cx_.size() < 2 || cy_.size() < 2) {
    error_ = "no x or y grid in " + file;
    return 0;
  }
  // Without a usable z axis the mesh becomes a single layer from 0 to 1, so a plan-view
  // description still loads.
  if (cz_.size() < 2) cz_ = {0.0f, 1.0f};
  const int mx = int(cx_.size()) - 1, my = int(cy_.size()) - 1, mz = int(cz_.size()) - 1;
  // Cells start with rock 0, the first name, and keep it unless a line claims them. The empty
  // element list tells the result readers that records follow plain cell order.
  material_.assign(std::size_t(mx) * std::size_t(my) * std::size_t(mz), 0);
  elements.clear();
  // Rocks: each "rock=" line claims the cells of its geometry key; the rock's
  // index is its place among the names.
  // The rock names in order of their lines (at most 50), then the lines
  // applied in order.
  std::vector<std::string> rocks;
  // All names are gathered before any line is applied, so an element file can refer to a rock
  // whose own line comes after it.
  for (const std::string& l : formation) {
    if (!ToughContains(l, "rock=") || ToughContains(l, "file:")) continue;
    const std::string name = GetKeyWord(l, "rock=", "");
    if (std::find(rocks.begin(), rocks.end(), name) == rocks.end() && rocks.size() < 50)
      rocks.push_back(name);
  }
  auto cellAt = [&](int i, int j, int k) -> std::int16_t& {
    return material_[(std::size_t(k) * std::size_t(my) + std::size_t(j)) * std::size_t(mx) +
                     std::size_t(i)];
  };
  auto centre = [&](const std::vector<float>& e, int i) {
    return 0.5 * (double(e[std::size_t(i)]) + double(e[std::size_t(i) + 1]));
  };
  // Later lines overwrite the cells of earlier ones, so a background rock has to come before the
  // bodies set into it.
  for (const std::string& l : formation) {
    if (!ToughContains(l, "rock=")) continue;
    if (ToughContains(l, "file:")) {
      ApplyElementFile(ToughFolderOf(file) + GetKeyWord(l, "file:", "MatID.txt"), rocks);
      continue;
    }
    const auto it = std::find(rocks.begin(), rocks.end(), GetKeyWord(l, "rock=", ""));
    if (it == rocks.end()) continue;  // beyond the 50 names
    const int index = int(it - rocks.begin());
    // Returns -1 if the key is absent, otherwise how many numbers were read, up to want. The
    // difference matters below: a key with too few numbers makes the line invalid, while an absent
    // key moves on to the next form.
    auto numbers = [&](const char* key, double* v, int want) {
      const std::size_t k = l.find(key);
      if (k == std::string::npos) return -1;
      std::string rest = l.substr(k + std::strlen(key));
      for (char& c : rest)
        if (c == ',' || c == '"') c = ' ';
      int n = 0;
      const char* s = rest.c_str();
      char* end = nullptr;
      while (n < want) {
        const double d = std::strtod(s, &end);
        if (end == s) break;
        v[n++] = d, s = end;
      }
      return n;
    };
    // Bounds that the line does not give stay so wide that they exclude nothing. "XYZ:" with four
    // numbers therefore limits x and y and leaves z open.
    double b[6] = {-1e30, 1e30, -1e30, 1e30, -1e30, 1e30};
    int axesUsed[3] = {1, 1, 1};
    int n;
    bool ok = true, random = false;
    double vr = 50;
    // The longer keys must be tried first, since the search is for a substring: "XYZ:" also
    // contains "YZ:" and "Z:", and "XY:" also contains "Y:".
    if ((n = numbers("XYZ:", b, 6)) >= 0) {
      ok = n >= 4;
    } else if ((n = numbers("XY:", b, 4)) >= 0) {
      ok = n >= 4, axesUsed[2] = 0;
    } else if ((n = numbers("XZ:", b, 4)) >= 0) {
      // The four numbers land in the x and y slots, so the second pair is copied to the z slots
      // and the y test is switched off. "XZ:0,10,5,8" means x 0 to 10 and z 5 to 8.
      ok = n >= 4, b[4] = b[2], b[5] = b[3], axesUsed[1] = 0;
    } else if ((n = numbers("YZ:", b + 2, 4)) >= 0) {
      ok = n >= 4, axesUsed[0] = 0;
    } else if ((n = numbers("X:", b, 2)) >= 0) {
      ok = n >= 2, axesUsed[1] = axesUsed[2] = 0;
    } else if ((n = numbers("Y:", b + 2, 2)) >= 0) {
      ok = n >= 2, axesUsed[0] = axesUsed[2] = 0;
    } else if ((n = numbers("Z:", b + 4, 2)) >= 0) {
      ok = n >= 2, axesUsed[0] = axesUsed[1] = 0;
    } else if (ToughContains(l, "and:")) {
      // VR is a percentage: with 25, about a quarter of the cells take this rock. The draw
      // replaces the box test further down.
      random = true, vr = GetKeyDouble(l.c_str(), "VR=", 50);
    } else if (ToughContains(l, "ayer:")) {
      const double ax = GetKeyDouble(l.c_str(), "AX=", 0) * kToughDeg;
      const double az = GetKeyDouble(l.c_str(), "AZ=", 0) * kToughDeg;
      const double H = GetKeyDouble(l.c_str(), "H=", 2), D = GetKeyDouble(l.c_str(), "D=", 2);
      // H and D in km, the cell centres in metres: the period is 1000 (H + D).
      const double P = 1000 * (H + D);
      // Written with negations so that a NaN thickness is refused too. A zero period would
      // otherwise be divided by below.
      if (!(P > 0) || !(H > 0)) continue;
      // The layers' normal has unit length, so the projection below is a distance in metres. AX 0
      // and AZ 90 give (0, 0, 1), which makes horizontal layers.
      const double n[3] = {std::cos(az) * std::cos(ax), std::cos(az) * std::sin(ax), std::sin(az)};
      for (int k = 0; k < mz; ++k)
        for (int j = 0; j < my; ++j)
          for (int i = 0; i < mx; ++i) {
            // The distance along the normal is folded into one period, and the first 1000 H of it
            // belongs to the rock. With H and D both 2 the period is 4000: distances -2000 to 0
            // are claimed, 0 to 2000 are left, 2000 to 4000 are claimed again. floor keeps the
            // pattern regular for negative distances.
            const double t =
                n[0] * centre(cx_, i) + n[1] * centre(cy_, j) + n[2] * centre(cz_, k) + 1000 * H;
            if (std::fabs(t - std::floor(t / P) * P) < 1000 * H)
              cellAt(i, j, k) = std::int16_t(index);
          }
      continue;
    } else if ((n = numbers("P:", b, 6)) >= 0) {
      double v[14];
      const int count = numbers("P:", v, 14);
      std::vector<QZ_XY> poly;
      for (int q = 0; q < (count - 1) / 2; ++q) poly.emplace_back(v[2 * q], v[2 * q + 1]);
      if (poly.size() < 3) continue;
      // The polygon is a plan outline: each x, y column is tested once by its centre, and a hit
      // claims the column through all layers.
      for (int j = 0; j < my; ++j)
        for (int i = 0; i < mx; ++i)
          if (QZ_Geometry::InsidePolygonLoose(poly, centre(cx_, i), centre(cy_, j)) >= 0)
            for (int k = 0; k < mz; ++k) cellAt(i, j, k) = std::int16_t(index);
      continue;
    } else {
      axesUsed[0] = axesUsed[1] = axesUsed[2] = 0;  // every cell
    }
    // A line with too few numbers is dropped, and its cells keep the rock they had.
    if (!ok) continue;
    for (int k = 0; k < mz; ++k)
      for (int j = 0; j < my; ++j)
        for (int i = 0; i < mx; ++i) {
          const double c[3] = {0.5 * (cx_[std::size_t(i)] + cx_[std::size_t(i) + 1]),
                               0.5 * (cy_[std::size_t(j)] + cy_[std::size_t(j) + 1]),
                               0.5 * (cz_[std::size_t(k)] + cz_[std::size_t(k) + 1])};
          bool in = true;
          // A cell belongs to the box if its centre does, limits included. The two limits of an
          // axis may be given in either order.
          for (int a = 0; a < 3 && in; ++a)
            if (axesUsed[a])
              in = c[a] >= std::min(b[2 * a], b[2 * a + 1]) &&
                   c[a] <= std::max(b[2 * a], b[2 * a + 1]);
          if (random) in = RandomUniform(0, 100) < vr;
          if (in)
            material_[(std::size_t(k) * std::size_t(my) + std::size_t(j)) * std::size_t(mx) +
                      std::size_t(i)] = std::int16_t(index);
        }
  }
  materials_ = std::max(1, int(rocks.size()));
  return 1;
}

// Gives each cell the material of the nearest listed element. Every early return comes before the
// first write to material_, so a file that cannot be used leaves the rocks set by earlier lines.
// The caller ignores the result and goes on with the next line.
int QZ_GmapTough::ApplyElementFile(const std::string& file, const std::vector<std::string>& rocks) {
  QZ_TextReader reader;
  QZ_File* f = reader.Open(file);
  if (!f) return 0;
  std::string line;
  if (!f->ReadString(line)) return 0;
  const std::size_t eq = line.find('=');
  // The first line must carry the element count after an equals sign; without one, or without a
  // number behind it, the count is 0 and the file is not used.
  const long declared =
      eq == std::string::npos ? 0 : std::strtol(line.c_str() + eq + 1, nullptr, 10);
  if (declared <= 0) return 0;
  struct Element {
    double a, b, c;
    std::string material;
  };
  std::vector<Element> list;
  // One line per element: three numbers, then an 8-character field from the
  // first non-blank character after them (read as far as the line goes);
  // its characters 2 to 6 name the material.
  while (long(list.size()) < declared && f->ReadString(line)) {
    const char* p = line.c_str();
    char* end = nullptr;
    double v[3];
    bool ok = true;
    for (double& x : v) {
      x = std::strtod(p, &end);
      if (end == p || !std::isfinite(x)) ok = false;
      p = end;
    }
    // A malformed line is skipped and does not count towards the declared number, so reading goes
    // on until enough good lines are found or the file ends.
    if (!ok) continue;
    while (*p == ' ' || *p == '\t') ++p;
    const std::string field(p, std::min<std::size_t>(std::strlen(p), 8));
    list.push_back({v[0], v[1], v[2], field.size() > 1 ? field.substr(1, 5) : std::string()});
  }
  const int mx = int(cx_.size()) - 1, my = int(cy_.size()) - 1, mz = int(cz_.size()) - 1;
  // The search below compares each cell with each element, so the work is capped: a million cells
  // with 4000 elements still pass, with 4001 they do not. The product is formed in double because
  // it could overflow an int.
  if (list.empty() || double(list.size()) * mx * my * mz > 4e9) return 0;
  for (int k = 0; k < mz; ++k)
    for (int j = 0; j < my; ++j)
      for (int i = 0; i < mx; ++i) {
        const double x = 0.5 * (cx_[std::size_t(i)] + cx_[std::size_t(i) + 1]);
        const double y = 0.5 * (cy_[std::size_t(j)] + cy_[std::size_t(j) + 1]);
        const double z = 0.5 * (cz_[std::size_t(k)] + cz_[std::size_t(k) + 1]);
        // The element file lists y first, then x (as the mesh maker writes it).
        const Element* best = nullptr;
        double bd = 1e300;
        for (const Element& e : list) {
          const double d = (e.a - y) * (e.a - y) + (e.b - x) * (e.b - x) + (e.c - z) * (e.c - z);
          // The strict comparison lets the element listed first win a tie.
          if (d < bd) bd = d, best = &e;
        }
        if (!best || best->material.empty() || best->material[0] == ' ') continue;
        // The name from the element file has to be contained in a rock name, and the first such
        // rock wins. Without a match the cell keeps its rock.
        for (std::size_t r = 0; r < rocks.size(); ++r)
          if (rocks[r].find(best->material) != std::string::npos) {
            material_[(std::size_t(k) * std::size_t(my) + std::size_t(j)) * std::size_t(mx) +
                      std::size_t(i)] = std::int16_t(r);
            break;
          }
      }
  return 1;
}

// Expects the edge lists to be in map coordinates already. Variable 0 is filled with the materials
// here; the other vars - 1 are left to the caller.
int QZ_GmapTough::BuildGrid(int vars) {
  const int mx = int(cx_.size()) - 1, my = int(cy_.size()) - 1, mz = int(cz_.size()) - 1;
  if (mx < 1 || my < 1 || mz < 1) return 0;
  if (!CreateGrid(cx_.front(), cx_.back(), mx, cy_.front(), cy_.back(), my, cz_.front(), cz_.back(),
                  mz, vars)) {
    error_ = "the simulator grid is too large";
    return 0;
  }
  // CreateGrid is told just the ends and the cell counts, so the real edges, which may be unevenly
  // spaced, have to be put in after it.
  xEdges.assign(cx_.begin(), cx_.end());
  yEdges.assign(cy_.begin(), cy_.end());
  zEdges.assign(cz_.begin(), cz_.end());
  SetDataBox(xEdges.front(), xEdges.back(), yEdges.front(), yEdges.back(), zEdges.front(),
             zEdges.back());
  varNames[0] = "Mat. ID";
  varUnits[0] = "";
  for (std::size_t c = 0; c < material_.size() && c < reliability.size(); ++c) {
    varData[0][c] = material_[c] < 0 ? 0.0f : float(material_[c]);
    reliability[c] = material_[c] < 0 && !elements.empty() ? 0.0f : 0.5f;
  }
  // The range spans at least 0 to 1, so a mesh with one material does not get a range of zero
  // width.
  varMin[0] = 0, varMax[0] = float(std::max(materials_ - 1, 1));
  return 1;
}

// First the mesh, then the change to map coordinates, then the results: the result readers call
// BuildGrid, which copies the edges as they are at that moment.
int QZ_GmapTough::ReadSimulatorFiles(const std::string& file) {
  header.shortName = GetFileNamePart(file, false);
  const std::string folder = ToughFolderOf(file);
  // For "a/b/run" the folder is "a/b/" and the parent "a/". For "b/run" nothing is left above
  // "b/", so the parent becomes "b/../".
  std::string parent = folder.empty() ? "../" : ToughFolderOf(folder.substr(0, folder.size() - 1));
  if (parent.empty()) parent = folder + "../";
  double lon = 126, lat = 26;
  int read = 0;
  // The results' own folder goes before its parent, and Mesh.txt before mesh_grid_in.txt. A file
  // that exists but cannot be read does not stop the search.
  for (const std::string& f : {folder + "Mesh.txt", parent + "Mesh.txt"})
    if (!read && ToughExists(f)) read = ReadMeshText(f);
  if (!read)
    for (const std::string& f : {folder + "mesh_grid_in.txt", parent + "mesh_grid_in.txt"})
      if (!read && ToughExists(f)) read = ReadMeshXml(f, &lon, &lat);
  if (!read) {
    if (error_.empty()) error_ = "no Mesh.txt or mesh_grid_in.txt beside " + file;
    return 0;
  }
  // Pseudo-geographic grid: the larger horizontal extent at least 10000 map
  // units, centred, then degrees around the origin (1 degree = 100000 units).
  const double extent = std::max(cx_.back() - cx_.front(), cy_.back() - cy_.front());
  double s = 1.0;
  // The scale is a power of ten: an extent of 500 gives 100, so the grid spans 50000 map units or
  // half a degree. The test for a positive extent keeps the loop from running forever on 0.
  if (extent > 0)
    while (extent * s < 10000) s *= 10;
  const double mxc = 0.5 * (cx_.front() + cx_.back()), myc = 0.5 * (cy_.front() + cy_.back());
  for (float& x : cx_) x = float(lon + (x - mxc) * s / 100000.0);
  for (float& y : cy_) y = float(lat + (y - myc) * s / 100000.0);
  // z takes the same factor as x and y, which keeps the proportions, but it is neither centred nor
  // turned into degrees.
  for (float& z : cz_) z = float(z * s);
  coordinateScale = float(s);
  // A fixed calendar date serves as time zero; LoadSnapshot adds the simulated time to it.
  startTime = JulianDayOfDate(2010, 1, 1, 0, 0, 0, 0);
  currentTime = startTime;
  currentSnapshot = 0;
  snapshotCount = 1;
  if (!ToughExists(file)) {
    if (!BuildGrid(1)) return 0;
    platform::MessageBox::Show("Connt found \"SAVE\" file");
    InitOptions();
    return 1;
  }
  // The name alone, not the content, decides whether the file is read as binary.
  if (ToughContains(GetFileNamePart(file, false), "_bin")) {
    if (!OpenBinaryResults(file)) return 0;
    return 1;
  }
  return ReadSaveText(file);
}

// Fills variables 1 to 4 beside the material. If the file ends early, the remaining cells keep
// what BuildGrid gave them, and the read still counts as a success.
int QZ_GmapTough::ReadSaveText(const std::string& file) {
  if (!BuildGrid(5)) return 0;
  for (int v = 1; v <= 4; ++v) {
    char name[8];
    std::snprintf(name, sizeof name, "V%1d", v);
    varNames[v] = name;
    varUnits[v].clear();
    // The extremes start reversed so that the first value sets both.
    varMin[v] = 1e10f, varMax[v] = -1e10f;
  }
  QZ_TextReader reader;
  QZ_File* f = reader.Open(file);
  const std::size_t cells = reliability.size();
  std::size_t c = 0;
  if (f) {
    std::string line;
    f->ReadString(line);
    // Each cell takes two lines: the first is overwritten unread and the numbers come from the
    // second. The cell count is tested first, so text after the last cell is not touched.
    while (c < cells && f->ReadString(line) && f->ReadString(line)) {
      double v[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
      std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3],
                  &v[4], &v[5], &v[6], &v[7], &v[8]);
      // The c-th record belongs to the c-th mesh element, wherever that lies in the grid. A mesh
      // from mesh_grid_in.txt has no elements, and its records go straight into cell order.
      const std::size_t cell =
          c < elements.size()
              ? std::size_t(CellIndex(elements[c].ix, elements[c].iy, elements[c].iz))
              : c;
      for (int k = 0; k < 4; ++k) {
        const float x = float(v[k]);
        varData[std::size_t(k) + 1][cell] = x;
        varMin[k + 1] = std::min(varMin[k + 1], x), varMax[k + 1] = std::max(varMax[k + 1], x);
      }
      reliability[cell] = 0.5f;
      ++c;
    }
  }
  // If no record was read, the extremes are still 1e10 and -1e10; this turns them into 0 to 1. The
  // negated test also catches a NaN.
  for (int v = 1; v <= 4; ++v)
    if (!(varMax[v] - varMin[v] >= 1e-10f))
      varMin[v] = std::min(varMin[v], 0.0f), varMax[v] = varMin[v] + 1;
  InitOptions();
  return 1;
}

// The file holds four bytes that are not used, a 32-bit header length L, L bytes of variable names
// parted by semicolons, and then the snapshot records. The sizes are checked against the file
// before the grid is built.
int QZ_GmapTough::OpenBinaryResults(const std::string& file) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "rb"));
  if (!f) {
    error_ = "cannot open " + file;
    return 0;
  }
  std::fseek(f.get(), 0, SEEK_END);
  const std::int64_t size = std::int64_t(ftello(f.get()));
  std::fseek(f.get(), 0, SEEK_SET);
  unsigned char head[8];
  if (size < 8 || std::fread(head, 1, 8, f.get()) != 8) {
    error_ = file + " is too short for a results header";
    return 0;
  }
  std::int32_t L;
  std::memcpy(&L, head + 4, 4);
  if (L < 0 || std::int64_t(L) > size - 8) {
    error_ = file + ": the header length does not fit the file";
    return 0;
  }
  std::string text(std::size_t(L), '\0');
  if (L > 0 && std::fread(text.data(), 1, std::size_t(L), f.get()) != std::size_t(L)) {
    error_ = file + " is too short for its header";
    return 0;
  }
  std::vector<std::string> names;
  std::size_t at = 0;
  // "P;T;" gives P and T, and the empty piece after the last semicolon ends the loop. Text without
  // a final semicolon works too. Names are cut at a zero byte, so padding does not become part of
  // them.
  while (at <= text.size()) {
    std::size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(at, end - at);
    name = name.substr(0, name.find('\0'));
    if (name.empty() || name[0] == ' ') break;
    names.push_back(name);
    at = end + 1;
  }
  const int h = int(names.size());
  if (h < 1 || h + 3 > kMaxVars) {
    error_ = file + ": " + std::to_string(h) + " result variables (1 to 29 are shown)";
    return 0;
  }
  const int cellsWanted = (int(cx_.size()) - 1) * (int(cy_.size()) - 1) * (int(cz_.size()) - 1);
  const std::int64_t count = SnapshotCount(size, L, cellsWanted, h);
  if (count < 1) {
    error_ = file + " holds no whole snapshot of " + std::to_string(cellsWanted) + " cells";
    return 0;
  }
  // Slot 0 is the material, slots 1 to h are the results in file order, and the last two are kept
  // for derived variables, hence h + 3.
  if (!BuildGrid(h + 3)) return 0;
  for (int v = 0; v < h; ++v) {
    varNames[v + 1] = names[std::size_t(v)];
    varUnits[v + 1].clear();
    varMin[v + 1] = 1e10f, varMax[v + 1] = -1e10f;
  }
  varNames[h + 1] = "New-1", varNames[h + 2] = "New-2";
  varUnits[h + 1].clear(), varUnits[h + 2].clear();
  resultVars = h;
  dataStart_ = 8 + L;
  fileSize_ = size;
  elementCount = nx * ny * nz;
  header.shortName = GetFileNamePart(file, false);
  // From here the layer owns the open file and LoadSnapshot reads from it on demand. On the error
  // returns above, the local pointer closes it.
  results_ = std::move(f);
  snapshotCount = int(std::min<std::int64_t>(count, 1 << 30));
  // Needs results_, dataStart_, resultVars and snapshotCount, so it has to follow the lines that
  // set them.
  ReadSnapshotTimes();
  if (!LoadSnapshot(0)) return 0;
  // Snapshot 0 must be loaded before it is made the base, since differences and ratios are taken
  // against it.
  if (snapshotCount > 1) SetAsBaseData();
  InitOptions();
  return 1;
}

// Reads just the eight bytes at the head of each record and seeks over the values. The times stay
// in the file's seconds; one that cannot be read or is not finite stays 0.
void QZ_GmapTough::ReadSnapshotTimes() {
  snapshotTimes.assign(std::size_t(snapshotCount), 0.0);
  if (!results_) return;
  const std::int64_t record = std::int64_t(nx) * ny * nz * resultVars * 8 + 8;
  for (int s = 0; s < snapshotCount; ++s) {
    double t = 0;
    if (fseeko(results_.get(), off_t(dataStart_ + s * record), SEEK_SET) == 0 &&
        std::fread(&t, 8, 1, results_.get()) == 1 && std::isfinite(t))
      snapshotTimes[std::size_t(s)] = t;
  }
}

int QZ_GmapTough::LoadSnapshot(int s) {
  if (!results_ || s < 0 || s >= snapshotCount) return 0;
  const std::int64_t n = std::int64_t(nx) * ny * nz, h = resultVars;
  const std::int64_t record = n * h * 8 + 8;
  if (fseeko(results_.get(), off_t(dataStart_ + s * record), SEEK_SET) != 0) return 0;
  double t = 0;
  // The whole record is read into this buffer first, so a failed read leaves the displayed
  // snapshot and its time as they were.
  std::vector<double> values(std::size_t(n * h));
  if (std::fread(&t, 8, 1, results_.get()) != 1 ||
      std::fread(values.data(), 8, values.size(), results_.get()) != values.size())
    return 0;
  currentSnapshot = s;
  // The file's seconds become days: 43200 moves the date on by half a day.
  currentTime = startTime + t / 86400.0;
  // Element order is used just when there is one element per cell; otherwise the records are taken
  // in cell order.
  const bool byElement = elements.size() == std::size_t(n);
  for (std::int64_t c = 0; c < n; ++c) {
    const std::size_t cell =
        byElement ? std::size_t(CellIndex(elements[std::size_t(c)].ix, elements[std::size_t(c)].iy,
                                          elements[std::size_t(c)].iz))
                  : std::size_t(c);
    // The values of one cell lie together: with h = 3, the first variable of cell 2 is value 2 * 3
    // + 1 - 1 = 6. The ranges are widened and not reset, so they come to cover all the snapshots
    // loaded so far. A value that is not finite is stored but does not affect them.
    for (int v = 1; v <= h; ++v) {
      const float x = float(values[std::size_t(c * h + v - 1)]);
      varData[std::size_t(v)][cell] = x;
      if (std::isfinite(x)) varMin[v] = std::min(varMin[v], x), varMax[v] = std::max(varMax[v], x);
    }
    // The derived variables belong to the snapshot shown before, so they are cleared here and
    // rebuilt by the last call below.
    varData[std::size_t(h) + 1][cell] = 0;
    varData[std::size_t(h) + 2][cell] = 0;
    reliability[cell] = 0.5f;
  }
  for (int v = 1; v <= h; ++v)
    if (!(varMax[v] - varMin[v] >= 1e-10f)) varMax[v] = varMin[v] + 1;
  varMin[h + 1] = varMin[h + 2] = -1, varMax[h + 1] = varMax[h + 2] = 1;
  if (header.shortName.empty()) {
    char name[16];
    std::snprintf(name, sizeof name, "sol%03d", currentSnapshot);
    header.shortName = name;
  }
  // Repeats the last successful command for the new snapshot. Without such a command or a base it
  // returns 0, which is no error here.
  MakeDerivedVariable(-1, 0, 0);
  return 1;
}

void QZ_GmapTough::InitOptions() {
  QZ_GmapMesh::InitOptions();
  // The added rows start at index 23 and compare snapshots, so they need the base class's 23 rows
  // and more than one snapshot.
  if (snapshotCount <= 1 || header.rowCount < 23) return;
  auto row = [&](int i, const char* label, const std::string& kindText, const char* hint,
                 double value, double second, int type) {
    QZ_OptionRow& r = header.rows[i];
    r.label = label;
    r.kind = kindText;
    r.hint = hint;
    r.value = value;
    r.value2 = second;
    r.type = std::int16_t(type);
  };
  // Three slots are not results, so this asks for at least 15 result variables before the stress
  // commands are offered.
  const bool stress = varCount > 17;
  row(23, " new: ", "1: New-1\n2: New-2\n", "selecte target to make", 1, 20, 0);
  std::string make = "0: V(t) - V(0)\n1: V(t) / V(0)\n";
  make += partner ? "2: << " + partner->GetTitle() + "\n" : std::string("2: -----\n");
  if (stress) make += "3: Dilatacy\n4: dCFS\n5: Slip tendency\n";
  row(24, "Make new..", make, "Create data and push to selected target", stress ? 4 : 0, 21, 0);
  header.rowCount = 25;
  if (stress) {
    // MakeDerivedVariable reads these rows by index: strike and dip from row 25, rake and friction
    // from row 26. It checks for a row count of 27 before it does so.
    row(25, " S,D: ", "#.#", "Deg, Strike and Dip", 180, 45, 3);
    row(26, " R, f: ", "#.#", "Deg, Rake, friction", 90, 0.6, 3);
    header.rowCount = 27;
  }
}

// Changing a row from 20 up does nothing at once; the values are read when the command is run.
int QZ_GmapTough::OnOptionChanged(int r) {
  if (r >= 20) return 0;
  return QZ_GmapMesh::OnOptionChanged(r);
}

int QZ_GmapTough::RunOption(QZ_GeoProj* p, int code, QZ_MultiVarObj* table) {
  if (code < 20) return QZ_GmapMesh::RunOption(p, code, table);
  if (code != 21 || header.rowCount < 25) return 0;
  const int kind = int(header.rows[24].value), target = int(header.rows[23].value);
  const int source = currentVar;
  if (target == 2 || kind == 4 || source < varCount - 3) {
    // Just a command that worked is remembered, so a failed one does not replace what LoadSnapshot
    // repeats.
    if (MakeDerivedVariable(kind, target, source)) lastDerived = {kind, target, source};
  } else {
    platform::MessageBox::Show("Not valid for the selected source variable!");
  }
  return 0;
}

int QZ_GmapTough::MakeDerivedVariable(int kind, int target, int source) {
  if (!HasBase() || !HasGrid()) return 0;
  if (kind == -1) {
    if (lastDerived.kind < 0) return 0;
    kind = lastDerived.kind, target = lastDerived.target, source = lastDerived.source;
  }
  if (target < 1 || target > 2 || varCount < 3) return 0;
  // The targets are the last two slots: with varCount 8, target 1 is slot 6 and target 2 is slot
  // 7.
  const int t = varCount - 3 + target;
  const std::size_t cells = reliability.size();
  float* out = varData[std::size_t(t)].data();
  // The exact form compares the upper-cased name, so its text must be given in capitals. The other
  // form takes the first name that contains the text, with case respected.
  auto find = [&](const char* text, bool exact) {
    for (int v = 0; v < varCount; ++v) {
      const std::string& n = varNames[v];
      if (exact) {
        if (UpperAscii(n) == text) return v;
      } else if (ToughContains(n, text)) {
        return v;
      }
    }
    return -1;
  };
  char name[160];
  switch (kind) {
    case 0:
    case 1: {
      if (source < 0 || source >= varCount) return 0;
      const float* cur = varData[std::size_t(source)].data();
      const float* base = baseData[std::size_t(source)].data();
      // A base value of 0 would make the ratio undefined, so such a cell gets 0.
      for (std::size_t c = 0; c < cells; ++c)
        out[c] = kind == 0 ? cur[c] - base[c] : (base[c] != 0 ? cur[c] / base[c] : 0.0f);
      std::snprintf(name, sizeof name, "%s: V%.2f %s %.2f", varNames[source].c_str(), currentTime,
                    kind == 0 ? "-" : "/", referenceTime);
      varNames[t] = name, varUnits[t].clear();
      if (kind == 0)
        varMin[t] = varMin[source], varMax[t] = varMax[source];
      else
        varMin[t] = -10, varMax[t] = 10;
      return 1;
    }
    case 2: {
      // Values are copied cell by cell, so the partner must have the same number of cells. Just
      // the count is compared, not the shape or place of the grid.
      if (!partner || !partner->HasGrid() || partner->reliability.size() != cells ||
          partner->currentVar < 0 || partner->currentVar >= partner->varCount)
        return 0;
      const float* src = partner->varData[std::size_t(partner->currentVar)].data();
      std::copy(src, src + cells, out);
      varNames[t] = partner->varNames[partner->currentVar];
      varUnits[t] = partner->varUnits[partner->currentVar];
      varMin[t] = partner->varMin[partner->currentVar];
      varMax[t] = partner->varMax[partner->currentVar];
      return 1;
    }
    case 3: {
      const int sxx = find("Sxx", false);
      if (sxx < 0 || sxx + 6 >= varCount) return 0;
      // Adds the entries at offsets 0, 2 and 3 from the first "Sxx" name, so the result rests on
      // the order of the names in the results header. It uses the current snapshot alone, without
      // the base.
      for (std::size_t c = 0; c < cells; ++c)
        out[c] = varData[std::size_t(sxx)][c] + varData[std::size_t(sxx) + 2][c] +
                 varData[std::size_t(sxx) + 3][c];
      varNames[t] = "Dilatancy", varUnits[t].clear();
      varMin[t] = -0.001f, varMax[t] = 0.001f;
      return 1;
    }
    case 4:
    case 5: {
      const int txx = find("Txx", false);
      // The six stress components must stand one after another from "Txx" on, so the last index
      // read is txx + 5. The row count shows that the plane's angles and the friction exist.
      if (txx < 0 || txx + 6 > varCount || header.rowCount < 27) return 0;
      // The pressure needs the exact match, because a single letter would be found inside many
      // other names. Results without it are still handled, with the pressure terms left out.
      const int pv = find("P", true);
      const double strike = header.rows[25].value * kToughDeg,
                   dip = header.rows[25].value2 * kToughDeg;
      const double rake = header.rows[26].value * kToughDeg, mu = header.rows[26].value2;
      const bool change = kind == 4;
      for (std::size_t c = 0; c < cells; ++c) {
        double T[6];
        for (int k = 0; k < 6; ++k) {
          // dCFS works on the change since the base snapshot, slip tendency on the stress as it is
          // now.
          T[k] = varData[std::size_t(txx + k)][c];
          if (change) T[k] -= baseData[std::size_t(txx + k)][c];
        }
        QZ_StressOnPlane r;
        ResolveStressOnFault(T, strike, dip, rake, mu, r);
        double sigma = r.normal, C = r.coulomb;
        if (pv >= 0) {
          // The pore pressure (change) with its sign: a rise unclamps the
          // plane (normal stress tension positive), a drop clamps it.
          double P = varData[std::size_t(pv)][c];
          if (change) P -= baseData[std::size_t(pv)][c];
          // With friction 0.6, a pressure rise of 2 adds 1.2 to the Coulomb stress. dCFS uses this
          // sum, while slip tendency uses the corrected normal stress.
          C += mu * P;
          sigma += P;
        }
        out[c] = float(change ? C : (sigma != 0 ? r.shear / sigma : 0.0));
      }
      varNames[t] = change ? "dCFS" : "Slip tendency";
      varUnits[t] = change ? "MPa" : "";
      varMin[t] = change ? -1e6f : -1.0f;
      varMax[t] = change ? 1e6f : 1.0f;
      return 1;
    }
    default: return 0;
  }
}
