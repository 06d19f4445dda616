// The Voronoi mesh maker of layered unstructured meshes, the call of an
// outside mesh-maker library and the deck files cut out of a project.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/TextReader.h"
#include "core/Tokens.h"
#include "platform/DynamicLibrary.h"
#include "platform/Log.h"
#include "platform/ThreadFolder.h"
#include "simulator/MeshMaker.h"
#include "simulator/MeshMakerIO.h"

using meshmaker_io::Fail;
using meshmaker_io::Folder;

namespace {

constexpr std::size_t kVoronoiMaxSites = 50000;
constexpr std::size_t kVoronoiMaxBoundary = 10000;

// A cell is a closed ring of these: vertex i starts the edge that runs to vertex i + 1, and the
// last runs back to the first. The owner describes that edge, not the point.
struct VoronoiVertex {
  double x, y;
  int owner;  // the site whose bisector made the edge starting here; -1 outer boundary
};

std::string VoronoiLower5(const std::string& l) {
  return LowerAscii(l.substr(0, std::min<std::size_t>(5, l.size())));
}

bool VoronoiKeyword(const std::string& l) {
  const std::string k = VoronoiLower5(l);
  return k == "locat" || k == "bound" || k == "toler";
}

std::size_t VoronoiFirstNonBlank(const std::string& l) {
  const std::size_t k = l.find_first_not_of(" \t");
  return k == std::string::npos ? l.size() : k;
}

// Names are padded or cut to five characters so that the numbers keep their columns. A vertical
// record gets the fixed text " 1." and ignores betax.
void VoronoiConnection(std::string& out, const char* a, const char* b, double d1, double d2,
                       double area, double betax, bool vertical) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%-5.5s%-5.5s                   1", a, b);
  out += buf;
  MeshAppendE(out, d1, 9, 3, true);
  MeshAppendE(out, d2, 9, 3, true);
  MeshAppendE(out, area, 9, 3, true);
  if (vertical) {
    out += " 1.\n";
  } else if (betax != 0) {
    MeshAppendE(out, betax, 9, 3, true);
    out += '\n';
  } else {
    out += '\n';
  }
}

// Keeps the part of the polygon nearer to a than to b; the new edge along
// the bisector belongs to b. False when nothing was cut.
bool VoronoiClip(std::vector<VoronoiVertex>& poly, const QZ_VoronoiSite& a, const QZ_VoronoiSite& b,
                 int bIndex) {
  // side() is the dot product with the direction from a to b, measured from the midpoint: negative
  // nearer a, positive nearer b. With a = (0,0) and b = (4,0) the point (1,0) gives -4 and (3,0)
  // gives 4.
  const double nx = b.x - a.x, ny = b.y - a.y;
  const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
  // The rounding error of side() grows with the spacing and with the coordinates, so the tolerance
  // scales with both.
  const double eps = 1e-12 * (std::fabs(nx) + std::fabs(ny)) *
                     (1 + std::fabs(mx) + std::fabs(my) + std::hypot(nx, ny));
  auto side = [&](const VoronoiVertex& p) { return (p.x - mx) * nx + (p.y - my) * ny; };
  bool anyOut = false;
  for (const auto& p : poly) anyOut = anyOut || side(p) > eps;
  if (!anyOut) return false;
  std::vector<VoronoiVertex> out;
  const std::size_t n = poly.size();
  for (std::size_t i = 0; i < n; ++i) {
    const VoronoiVertex& p = poly[i];
    const VoronoiVertex& q = poly[(i + 1) % n];
    const double sp = side(p), sq = side(q);
    const bool pin = sp <= eps, qin = sq <= eps;
    auto cut = [&]() {
      const double t = sp / (sp - sq);
      return VoronoiVertex{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), 0};
    };
    if (pin) out.push_back(p);
    // The ring leaves a's side: the cut point starts the new edge, which b owns. With a on the
    // left, the square from (0,0) to (4,4) cut at x = 2 becomes (0,0), (2,0), (2,4), (0,4), and
    // only (2,0) carries b.
    if (pin && !qin) {
      VoronoiVertex v = cut();
      v.owner = bIndex;
      if (sp < -eps)
        out.push_back(v);
      else
        out.back().owner = bIndex;  // p lies on the bisector
    } else if (!pin && qin) {
      // The ring comes back: the cut point starts the rest of p's edge and keeps its owner. A q on
      // the bisector is pushed in its own turn, so the cut point would double it.
      VoronoiVertex v = cut();
      v.owner = p.owner;
      if (sq < -eps) out.push_back(v);
    }
  }
  poly.swap(out);
  return true;
}

}  // namespace

// Takes the first section of each kind, in whatever order they come, then builds every cell by
// clipping the outer polygon against the other sites. Output is written only after the last cell,
// so a rejected input writes nothing.
int QZ_TPmesh::MakeVoronoiMesh(const std::string& path) {
  ClearError();
  std::string bytes;
  if (!meshmaker_io::ReadText(path, bytes)) return Fail("cannot open " + path);
  std::vector<std::string> lines;
  meshmaker_io::ForEachLine(bytes, [&](const std::string& l) {
    lines.push_back(l.substr(0, std::min<std::size_t>(l.size(), 1023)));
    return true;
  });
  sites.clear();
  boundary.clear();
  tolerance2 = 0;
  bool gotSites = false, gotBound = false, gotTol = false;
  // The loop has no step of its own: a list section stops with i on the line that ended it, so a
  // keyword there is seen in the next round.
  for (std::size_t i = 0; i < lines.size() && !(gotSites && gotBound && gotTol);) {
    const std::string key = VoronoiLower5(lines[i]);
    ++i;
    if (key == "locat" && !gotSites) {
      gotSites = true;
      for (; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.empty() || VoronoiFirstNonBlank(l) >= 5 || VoronoiKeyword(l)) break;
        if (sites.size() >= kVoronoiMaxSites) return Fail(path + " holds more than 50000 sites");
        QZ_VoronoiSite s;
        std::snprintf(s.name, sizeof s.name, "%-5.5s", l.c_str());
        if (l.size() <= 5 || std::sscanf(l.c_str() + 5, "%d %lf %lf %lf %lf", &s.material, &s.x,
                                         &s.y, &s.z, &s.thickness) != 5)
          continue;
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z) ||
            !std::isfinite(s.thickness))
          continue;
        sites.push_back(s);
      }
    } else if (key == "bound" && !gotBound) {
      gotBound = true;
      for (; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.empty() || VoronoiFirstNonBlank(l) >= 10 || VoronoiKeyword(l)) break;
        double x, y;
        if (std::sscanf(l.c_str(), "%lf %lf", &x, &y) != 2 || !std::isfinite(x) ||
            !std::isfinite(y))
          continue;
        if (boundary.size() >= 2 * kVoronoiMaxBoundary)
          return Fail(path + " holds more than 10000 boundary vertices");
        boundary.push_back(x);
        boundary.push_back(y);
      }
    } else if (key == "toler" && !gotTol) {
      // The value stands on the line after the keyword. It is kept squared to be compared with
      // squared edge lengths: 0.1 becomes 0.01.
      gotTol = true;
      double t = 0;
      if (i < lines.size() && std::sscanf(lines[i].c_str(), "%lf", &t) == 1 && std::isfinite(t))
        tolerance2 = t * t;
      ++i;
    }
  }
  if (sites.empty()) return Fail(path + " holds no sites");
  std::vector<VoronoiVertex> outer;
  // Fewer than three vertices enclose no area, so the box around the sites is used instead.
  // Boundary vertices must go round in order, in either direction; the last is joined to the
  // first.
  if (boundary.size() >= 6) {
    for (std::size_t k = 0; k + 1 < boundary.size(); k += 2)
      outer.push_back({boundary[k], boundary[k + 1], -1});
  } else {
    double x0 = sites[0].x, x1 = x0, y0 = sites[0].y, y1 = y0;
    for (const auto& s : sites) {
      x0 = std::min(x0, s.x), x1 = std::max(x1, s.x);
      y0 = std::min(y0, s.y), y1 = std::max(y1, s.y);
    }
    outer = {{x0, y0, -1}, {x1, y0, -1}, {x1, y1, -1}, {x0, y1, -1}};
  }
  const int n = static_cast<int>(sites.size());
  // Sites sorted by x, so the clipping of a cell visits nearby sites first
  // and stops once no farther site can cut it.
  std::vector<int> byX(n);
  for (int i = 0; i < n; ++i) byX[i] = i;
  std::sort(byX.begin(), byX.end(), [&](int a, int b) { return sites[a].x < sites[b].x; });
  std::string eleme = "ELEME\n", conne = "CONNE\n", segmt;
  int boundaryCount = 0;
  char buf[256];
  std::vector<std::pair<double, int>> order;
  for (int ia = 0; ia < n; ++ia) {
    const QZ_VoronoiSite& a = sites[ia];
    std::vector<VoronoiVertex> poly = outer;
    // The nearest site straight above, with exactly the same x and y: over a site at z = 0, sites
    // at 10 and 5 leave the one at 5.
    int above = -1;
    order.clear();
    for (int ib = 0; ib < n; ++ib) {
      if (ib == ia) continue;
      const QZ_VoronoiSite& b = sites[ib];
      if (b.x == a.x && b.y == a.y) {
        if (b.z > a.z && (above < 0 || b.z < sites[above].z)) above = ib;
        continue;
      }
      order.push_back({(b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y), ib});
    }
    // Nearest first, so that the first site too far away to cut proves that the rest are too.
    std::sort(order.begin(), order.end());
    for (const auto& [d2, ib] : order) {
      // A bisector lies half way to its site, so it misses a polygon of radius r when the site is
      // farther than 2r: with r2 = 25, clipping stops at d2 above 100. Each cut may shrink the
      // radius, so it is taken anew.
      double r2 = 0;
      for (const auto& p : poly)
        r2 = std::max(r2, (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
      if (d2 > 4 * r2 * (1 + 1e-9)) break;
      const QZ_VoronoiSite& b = sites[ib];
      // Stacked layers repeat the same x and y, so only the first of them cuts and the others
      // return false. Side connections need equal materials, so without the change of owner the
      // cell would be closed toward its own layer.
      if (!VoronoiClip(poly, a, b, ib)) {
        // An edge made by a site at b's place goes to b when b is of a's material.
        if (b.material == a.material)
          for (auto& v : poly)
            if (v.owner >= 0 && v.owner != ib && sites[v.owner].x == b.x &&
                sites[v.owner].y == b.y && sites[v.owner].material != a.material)
              v.owner = ib;
      }
      if (poly.size() < 3) break;
    }
    double volume = 0, area = 0;
    const std::size_t m = poly.size();
    for (std::size_t k = 0; k < m && m >= 3; ++k) {
      const VoronoiVertex& p = poly[k];
      const VoronoiVertex& q = poly[(k + 1) % m];
      const double ex = q.x - p.x, ey = q.y - p.y;
      const double L2 = ex * ex + ey * ey;
      if (L2 == 0) continue;
      // An edge shorter than the tolerance adds no volume and no connection but still gets its
      // segmt line.
      const double L = L2 < tolerance2 ? 0 : std::sqrt(L2);
      const double d = L > 0 ? std::fabs((a.x - p.x) * ey - (a.y - p.y) * ex) / L : 0;
      std::string other;
      int written = 0;
      if (p.owner >= 0 && sites[p.owner].material == a.material && d > 0) {
        const QZ_VoronoiSite& b = sites[p.owner];
        // The thickness runs from a's at the site to the mean of both at the edge; the volume is
        // the triangle's area times the mean of its three corner heights. With L = 2, d = 3 and
        // thicknesses 4 and 8, A is 12 and the volume 12 + 4 = 16.
        const double A = L * (a.thickness + b.thickness) / 2;
        volume += d * A / 3 + L * d * a.thickness / 6;
        other = b.name;
        // Both cells add their own volume, but only the one with the lower index writes the
        // connection, or it would appear twice.
        if (ia < p.owner && L > 0) {
          // The sites are 2d apart in plan, so the last value is the rise over their true
          // distance: d = 2 and dz = 3 give 3 / 5 = 0.6, positive when b is higher.
          const double dz = b.z - a.z;
          VoronoiConnection(conne, a.name, b.name, d, d, A, dz / std::sqrt(4 * d * d + dz * dz),
                            false);
          written = 1;
        }
      } else if (p.owner >= 0) {
        // Toward another material the thickness falls to zero at the edge, which leaves a third of
        // the full prism, and the connection gets no area.
        volume += L * d * a.thickness / 6;
        other = "*   0";
        if (L > 0) VoronoiConnection(conne, a.name, "*   0", d, 0, 0, 0, false), written = 1;
      } else {
        // Here a's thickness holds up to the edge, so the triangle is a full prism. Four digits at
        // most keep the name at five characters.
        const double A = L * a.thickness;
        volume += d * A / 2;
        std::snprintf(buf, sizeof buf, "*%4d", ++boundaryCount % 10000);
        other = buf;
        if (L > 0) VoronoiConnection(conne, a.name, buf, d, 0, A, 0, false), written = 1;
      }
      area += L * d / 2;
      std::snprintf(buf, sizeof buf, "%15.9g%15.9g%15.9g%15.9g  %d  %-5.5s%-5.5s\n", p.x, p.y, q.x,
                    q.y, written, a.name, other.c_str());
      segmt += buf;
    }
    // Only the lower site of a pair writes this record, from middle to middle, over the whole area
    // of its own cell.
    if (above >= 0)
      VoronoiConnection(conne, a.name, sites[above].name, a.thickness / 2,
                        sites[above].thickness / 2, area, 1, true);
    std::snprintf(buf, sizeof buf, "%-5.5s          rock1", a.name);
    eleme += buf;
    MeshAppendE(eleme, volume, 9, 3, true);
    eleme += "                    ";
    MeshAppendE(eleme, a.x, 9, 3, true);
    MeshAppendE(eleme, a.y, 9, 3, true);
    MeshAppendE(eleme, a.z, 9, 3, true);
    eleme += '\n';
  }
  eleme += '\n';
  conne += '\n';
  const std::string folder = Folder(path);
  // A file that cannot be written fails the whole run.
  if (!meshmaker_io::WriteText(folder + "eleme", eleme) ||
      !meshmaker_io::WriteText(folder + "conne", conne) ||
      !meshmaker_io::WriteText(folder + "segmt", segmt))
    return 0;
  return 1;
}

// ---------------------------------------------------------------------------
// The outside mesh maker.

namespace {

// The name is joined to a folder path and must not lead out of it, so slashes and double dots are
// refused, as is an empty name.
bool VoronoiSafeName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos &&
         name.find("..") == std::string::npos;
}

}  // namespace

// The built-in maker steps in when no library is named or found; one that is found but cannot be
// loaded, or lacks the entry, is an error. The entry returns nothing, so 1 means only that it was
// called.
int QZ_TPmesh::RunExternalMeshMaker(const std::string& path, const std::string& library) {
  ClearError();
  if (library.empty()) return MakeVoronoiMesh(path);
  std::string base = library;
  // A header word may carry its tag's closing bracket ("lib=T2_MESH>").
  while (!base.empty() && (base.back() == '>' || base.back() == ' ')) base.pop_back();
  // A project names the library as built for its first platform ("T2_MESH.dll").
  if (base.size() > 4 && ::strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0)
    base.resize(base.size() - 4);
  if (!VoronoiSafeName(base))
    return Fail("the mesh-maker library \"" + library +
                "\" must be a plain name in the plug-in folder");
  const std::string folder = PluginFolder();
  std::string file;
  if (!folder.empty())
    for (const std::string& c : platform::DynamicLibrary::CandidateNames(base)) {
      std::error_code ec;
      const std::filesystem::path p = std::filesystem::path(folder) / c;
      if (std::filesystem::is_regular_file(p, ec)) {
        file = p.string();
        break;
      }
    }
  if (file.empty()) {
    platform::LogText(platform::LogLevel::Info, "mesh maker: no library " + library +
                                                    " in the plug-in folder \"" + folder +
                                                    "\"; the Voronoi maker meshes " + path);
    return MakeVoronoiMesh(path);
  }
  platform::DynamicLibrary lib;
  if (!lib.Load(file)) return Fail("cannot load " + file + ": " + lib.Error());
  using Entry = void (*)(const char*, int);
  Entry entry = lib.Function<Entry>("tough_meshmaker");
  if (!entry) return Fail(file + " has no entry tough_meshmaker");
  const std::string name = meshmaker_io::FileNamePart(path);
  const std::string inputFolder = Folder(path);
  // The library writes into the current folder: the input's, for this
  // thread and this call only (the process's current folder stays).
  const platform::ThreadFolderScope inInputFolder(inputFolder);
  if (!inInputFolder.Ok()) return Fail("cannot enter the folder " + inputFolder);
  entry(name.c_str(), static_cast<int>(name.size()));
  return 1;
}

// ---------------------------------------------------------------------------
// Deck files.

namespace {

const char kVoronoiRuler[] =
    "----1----*----2----*----3----*----4----*----5----*----6----*----7----*----8";

}  // namespace

// Only the first section is used. Nothing is written until the section has been found and its file
// name checked.
int QZ_TPmesh::WriteMeshMakerInput(const std::string& projectPath, const std::string& library) {
  ClearError();
  std::string bytes;
  if (!meshmaker_io::ReadText(projectPath, bytes)) return Fail("cannot open " + projectPath);
  std::string out, target;
  bool inside = false, found = false;
  meshmaker_io::ForEachLine(bytes, [&](const std::string& l) {
    if (l.find("</toughp_input") != std::string::npos) return false;
    if (inside) {
      out += l.substr(0, std::min<std::size_t>(l.size(), 255));
      out += '\n';
    } else if (l.find("<toughp_input") != std::string::npos) {
      inside = found = true;
      target = GetKeyWord(l, "file=", "MM_Input.txt");
      while (!target.empty() && target.back() == '>') target.pop_back();
      out = "***** MeshMaker input file\n\n";
    }
    return true;
  });
  if (!found) return Fail(projectPath + " has no <toughp_input section");
  if (!VoronoiSafeName(target))
    return Fail("the section's file=\"" + target + "\" must be a plain file name");
  out += "ENDCY";
  out += kVoronoiRuler;
  out += '\n';
  const std::string input = Folder(projectPath) + target;
  if (!meshmaker_io::WriteText(input, out)) return 0;
  return RunExternalMeshMaker(input, library) ? 1 : 0;
}

int QZ_TPmesh::WriteMeshFile(const std::string& target,
                             const std::vector<std::string>& sectionLines) {
  std::string out = "***** MESH file created by QZ_TPmesh\n\n";
  for (const std::string& l : sectionLines) out += l + "\n";
  out += "ENDCY";
  out += kVoronoiRuler;
  out += '\n';
  return meshmaker_io::WriteText(target, out) ? 1 : 0;
}

// Unlike WriteMeshMakerInput this goes through every section and writes those marked s=create. One
// failure does not stop the others but makes the result 0.
int QZ_TPmesh::WriteMeshFromProject(const std::string& projectPath) {
  QZ_TextReader reader;
  QZ_File* f = reader.Open(projectPath);
  if (!f) return Fail("cannot open " + projectPath);
  char line[1024];
  bool ok = true;
  while (ReadDataLine(line, f, sizeof line)) {
    if (!std::strstr(line, "<toughp_input")) continue;
    std::string name = GetKeyWord(line, "file=", "");
    while (!name.empty() && name.back() == '>') name.pop_back();
    std::string state = GetKeyWord(line, "s=", "old");
    while (!state.empty() && state.back() == '>') state.pop_back();
    const bool create = ::strcasecmp(state.c_str(), "create") == 0;
    // The lines are read even for a section that is not written, so that the search goes on behind
    // its end tag.
    std::vector<std::string> section;
    while (ReadDataLine(line, f, sizeof line) && !std::strstr(line, "</toughp_input"))
      section.push_back(line);
    if (!create) continue;
    if (!VoronoiSafeName(name)) {
      ok = Fail("the section's file=\"" + name + "\" must be a plain file name") && ok;
      continue;
    }
    // The call stands before && ok so that it still runs after an earlier failure.
    ok = WriteMeshFile(Folder(projectPath) + name, section) && ok;
  }
  return ok ? 1 : 0;
}
