// Operations on a finished mesh file: the index and axis readers, the
// sample description, material list, boundary and limit markers, the
// upside-down turn, the permeability list, initial conditions and the FLAC3D
// grid. Every field is taken by its fixed columns.
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/TextReader.h"
#include "simulator/MeshMaker.h"
#include "simulator/MeshMakerIO.h"

using meshmaker_io::Fail;
using meshmaker_io::Folder;

namespace {

// The lines of a mesh file split into the part before the ELEME block, the
// element lines and the rest (the CONNE line on).
struct MeshFileParts {
  // The head keeps the ELEME line itself as its last entry and the rest starts with the CONNE
  // line, so head, elements and rest joined in that order give the file's lines back. The rest
  // stays empty unless MeshFileSplit is asked for it.
  std::vector<std::string> head, elements, rest;
};

bool MeshFileBlank(const std::string& s) {
  return s.find_first_not_of(" \t\r") == std::string::npos;
}

// A caller that rewrites the mesh sets both flags: keepBlank so that blank lines survive in their
// places, wantRest so that the connections can be written back. The plain readers leave both off.
// Lines are appended to parts, so it must come in empty. A file without a CONNE line passes, with
// its elements running to the end.
bool MeshFileSplit(const std::string& path, MeshFileParts& parts, bool keepBlank = false,
                   bool wantRest = false) {
  std::string bytes;
  // Fail returns 0, so the comparison turns its report into the false this function gives back.
  if (!meshmaker_io::ReadText(path, bytes)) return Fail("cannot open " + path) != 0;
  int stage = 0;
  meshmaker_io::ForEachLine(bytes, [&](const std::string& l) {
    if (stage == 0) {
      parts.head.push_back(l);
      if (l.find("ELEME") != std::string::npos) stage = 1;
    } else if (stage == 1 && l.find("CONNE") == std::string::npos) {
      if (keepBlank || !MeshFileBlank(l)) parts.elements.push_back(l);
    } else {
      // The stage changes at the first CONNE line and stays there: the lines after it lack the
      // word but still belong to the rest.
      stage = 2;
      if (!wantRest) return false;
      parts.rest.push_back(l);
    }
    return true;
  });
  if (stage == 0) return Fail(path + " has no ELEME block") != 0;
  return true;
}

// The number in the fixed columns first..last (0-based, inclusive); 0 when
// the field holds none.
double MeshFileColumns(const std::string& l, int first, int last) {
  if (static_cast<int>(l.size()) <= first) return 0;
  const char* p = l.data() + first;
  // The end is clipped to the field as well as to the line, so two full ten-column numbers without
  // a blank between them, as in "-1.000E+02-2.000E+02", are read apart.
  const char* e = l.data() + std::min<int>(last + 1, static_cast<int>(l.size()));
  while (p < e && (*p == ' ' || *p == '\t')) ++p;
  // std::from_chars takes no leading plus sign; without this step "+5.0" would read as 0.
  if (p < e && *p == '+') ++p;
  double v = 0;
  const auto r = std::from_chars(p, e, v);
  // Texts such as "inf" and "nan" parse without an error, hence the second test. A number out of
  // the range of a double gives 0 too.
  return r.ec == std::errc() && std::isfinite(v) ? v : 0;
}
// These fields match the layout of AppendElement: 5 name, 10 blank and 5 rock characters, then
// three numbers of ten columns each, put x at column 50 with y and z behind it.
double MeshFileX(const std::string& l) { return MeshFileColumns(l, 50, 59); }
double MeshFileY(const std::string& l) { return MeshFileColumns(l, 60, 69); }
double MeshFileZ(const std::string& l) { return MeshFileColumns(l, 70, 79); }
// Padding to five characters lets the name of a clipped line compare equal to that of a full one.
// A line that ends before the field gives five blanks.
std::string MeshFileRock(const std::string& l) {
  std::string r = l.size() > 15 ? l.substr(15, 5) : std::string();
  while (r.size() < 5) r += ' ';
  return r;
}

// Adds v to a sorted list unless a listed value lies within 1e-4; false
// when the list is full.
bool MeshFileAddValue(std::vector<float>& list, float v) {
  // In a sorted list the first entry not below v - 1e-4 is the only one to test. With {10, 20}, v
  // = 10.00005 stops at 10 and adds nothing; v = 15 stops at 20 and is inserted before it, which
  // keeps the order the search depends on.
  auto it = std::lower_bound(list.begin(), list.end(), v - 1e-4f);
  if (it != list.end() && *it <= v + 1e-4f) return true;
  // The limit is tested after the match, so a full list still accepts values it already holds.
  if (static_cast<int>(list.size()) >= QZ_TPmesh::kMaxIndexValues) return false;
  list.insert(it, v);
  return true;
}

// The tolerance is that of MeshFileAddValue, so a value that was merged into a neighbour still
// finds an entry. The result is -1 when none lies within 1e-4.
int MeshFileFind(const std::vector<float>& list, float v) {
  auto it = std::lower_bound(list.begin(), list.end(), v - 1e-4f);
  return it != list.end() && *it <= v + 1e-4f ? static_cast<int>(it - list.begin()) : -1;
}

std::string MeshFileJoin(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) {
    s += l;
    s += '\n';
  }
  return s;
}

// The element name with a '0' in column 4 made a blank (the same rewrite is
// applied to connection names, so the mesh stays consistent).
void MeshFileBlankColumn4(std::string& l, int first) {
  // The name starts at first, which is 0 for an element and 0 or 5 for the two names of a
  // connection. "AB105" becomes "AB1 5"; a line too short to reach the column is left alone.
  if (static_cast<int>(l.size()) > first + 3 && l[first + 3] == '0') l[first + 3] = ' ';
}

void MeshFileFixed(std::string& out, double v, int prec) {
  char buf[64];
  if (!std::isfinite(v)) v = 0;
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
  out.append(buf, r.ptr);
}

// Turns n sorted cell centres into n + 1 cell faces: inner faces lie midway between centres, and
// the two outer ones half a spacing beyond the ends. Centres 0, 10, 30 give faces -5, 5, 20, 40. A
// single centre has no spacing to go by and gets a cell one unit wide.
std::vector<double> MeshFileFaces(const std::vector<float>& c) {
  std::vector<double> f;
  const int n = static_cast<int>(c.size());
  if (n == 0) return f;
  if (n == 1) return {c[0] - 0.5, c[0] + 0.5};
  f.push_back(c[0] - (c[1] - c[0]) / 2.0);
  for (int i = 0; i + 1 < n; ++i) f.push_back((c[i] + c[i + 1]) / 2.0);
  f.push_back(c[n - 1] + (c[n - 1] - c[n - 2]) / 2.0);
  return f;
}

}  // namespace

// Works in two passes: the first collects the distinct values, the rock names and each element's
// coordinates, the second turns coordinates into indices. On every failure records is empty, while
// axes may hold what was read so far.
bool QZ_TPmesh::ReadMeshIndex(const std::string& path, QZ_MeshAxes& axes,
                              std::vector<QZ_MeshIndexRecord>& records) {
  axes = QZ_MeshAxes{};
  records.clear();
  std::string bytes;
  if (!meshmaker_io::ReadText(path, bytes)) return Fail("cannot open " + path) != 0;
  // The element lines are taken in place, between the ELEME line and the
  // CONNE line (or the end).
  std::size_t p = 0;
  bool eleme = false;
  while (p < bytes.size() && !eleme) {
    std::size_t q = bytes.find('\n', p);
    if (q == std::string::npos) q = bytes.size();
    eleme = std::string_view(bytes).substr(p, q - p).find("ELEME") != std::string_view::npos;
    // This may step past the end when the last line has no line break; both loops test p against
    // the size first.
    p = q + 1;
  }
  if (!eleme) return Fail(path + " has no ELEME block") != 0;
  std::vector<float> coords;
  std::vector<int16_t> rockOf;
  std::string line;
  while (p < bytes.size()) {
    std::size_t q = bytes.find('\n', p);
    if (q == std::string::npos) q = bytes.size();
    std::size_t e = q;
    if (e > p && bytes[e - 1] == '\r') --e;
    line.assign(bytes, p, e - p);
    p = q + 1;
    if (line.find("CONNE") != std::string::npos) break;
    if (MeshFileBlank(line)) continue;
    const float v[3] = {static_cast<float>(MeshFileX(line)), static_cast<float>(MeshFileY(line)),
                        static_cast<float>(MeshFileZ(line))};
    // Three entries per element, in the order of rockOf, so the second pass finds element e at 3 *
    // e.
    coords.insert(coords.end(), v, v + 3);
    for (int a = 0; a < 3; ++a) {
      axes.min[a] = std::min(axes.min[a], v[a]);
      axes.max[a] = std::max(axes.max[a], v[a]);
      if (!MeshFileAddValue(axes.values[a], v[a]))
        return Fail(path + " has more than 512 distinct " + std::string(1, "XYZ"[a]) +
                    " values; the index refuses it") != 0;
    }
    const std::string rock = MeshFileRock(line);
    auto it = std::find(axes.rocks.begin(), axes.rocks.end(), rock);
    if (it == axes.rocks.end()) {
      if (static_cast<int>(axes.rocks.size()) >= kMaxRocks)
        return Fail(path + " has more than 32 rock names; the index refuses it") != 0;
      axes.rocks.push_back(rock);
      // The push may move the list's storage, so the iterator is taken anew before its position is
      // computed.
      it = axes.rocks.end() - 1;
    }
    // Rock names are listed in order of first appearance and are not sorted, so this index is
    // final at once, unlike the axis indices.
    rockOf.push_back(static_cast<int16_t>(it - axes.rocks.begin()));
    ++axes.elementCount;
  }
  if (axes.elementCount == 0) return Fail(path + " has no element records") != 0;
  records.resize(axes.elementCount);
  for (int e = 0; e < axes.elementCount; ++e) {
    const float* c = &coords[static_cast<std::size_t>(e) * 3];
    QZ_MeshIndexRecord& r = records[e];
    // Axis indices can be looked up only after all lines are read, because an insertion shifts the
    // entries behind it. With z values -10 and then -20, the first element's index is 0 at first
    // and 1 in the end.
    r.ix = static_cast<int16_t>(MeshFileFind(axes.values[0], c[0]));
    r.iy = static_cast<int16_t>(MeshFileFind(axes.values[1], c[1]));
    r.iz = static_cast<int16_t>(MeshFileFind(axes.values[2], c[2]));
    r.rock = rockOf[e];
  }
  return true;
}

// Collects z from every element but x and y only from those level with the first element, so
// columns that shift from layer to layer do not multiply the x and y lists. The minimum and
// maximum cover all elements. Unlike ReadMeshIndex, a full list only sets truncated and the scan
// goes on.
int QZ_TPmesh::ScanMeshAxes(const std::string& path, QZ_MeshAxes& axes) {
  axes = QZ_MeshAxes{};
  MeshFileParts parts;
  if (!MeshFileSplit(path, parts)) return 0;
  bool first = true;
  float z0 = 0;
  for (const std::string& l : parts.elements) {
    const float v[3] = {static_cast<float>(MeshFileX(l)), static_cast<float>(MeshFileY(l)),
                        static_cast<float>(MeshFileZ(l))};
    if (first) z0 = v[2], first = false;
    for (int a = 0; a < 3; ++a) {
      axes.min[a] = std::min(axes.min[a], v[a]);
      axes.max[a] = std::max(axes.max[a], v[a]);
      if (a == 2 || std::fabs(v[2] - z0) <= 1e-4f)
        if (!MeshFileAddValue(axes.values[a], v[a])) axes.truncated = true;
    }
    ++axes.elementCount;
  }
  if (axes.values[0].empty() && axes.values[1].empty() && axes.values[2].empty())
    return Fail(path + " has no element records");
  return 1;
}

// Writes a description that MakeMesh can read back: the scanned centres become cell faces, one per
// line. The title and location are fixed text, and MakeMesh passes over them.
int QZ_TPmesh::WriteSampleInput(const std::string& path) {
  QZ_MeshAxes a;
  if (!ScanMeshAxes(path, a)) return 0;
  // A cut list would describe a grid with cells missing, so nothing is written.
  if (a.truncated) return Fail(path + " has more than 512 distinct values on an axis");
  std::string s = "<FV_mesh_maker, TYPE=\"XYZ\">\n";
  s += " <title>Matsushiro 2014 model</title>\n";
  s += " <location>lo_c=126, la_c=30</location>\n";
  // An upright band (90 degrees) keeps the grid as scanned.
  s += "  <x-grid>dip(deg)=90\n";
  for (double f : MeshFileFaces(a.values[0])) {
    MeshFileFixed(s, f, 6);
    // The second number of an x-grid line is read by MakeMesh as the elevation of that node.
    s += " 0\n";
  }
  s += "  </x-grid>\n  <y-grid>\n";
  for (double f : MeshFileFaces(a.values[1])) {
    MeshFileFixed(s, f, 6);
    s += '\n';
  }
  s += "  </y-grid>\n  <z-grid>\n";
  for (double f : MeshFileFaces(a.values[2])) {
    MeshFileFixed(s, f, 6);
    s += '\n';
  }
  s += "  </z-grid>\n</FV_mesh_maker>\n";
  return meshmaker_io::WriteText(Folder(path) + "Mesh_Grid_in.txt", s) ? 1 : 0;
}

// Each row holds x, y, z and the quoted rock name, the form ReadNodeRockTable expects when it
// takes five characters after the opening quote.
int QZ_TPmesh::WriteMaterialIds(const std::string& path) {
  MeshFileParts parts;
  if (!MeshFileSplit(path, parts)) return 0;
  if (parts.elements.empty()) return Fail(path + " has no element records");
  std::string s = "Source MESH file: " + path + "\n";
  for (const std::string& l : parts.elements) {
    MeshFileFixed(s, MeshFileX(l), 6);
    s += ' ';
    MeshFileFixed(s, MeshFileY(l), 6);
    s += ' ';
    MeshFileFixed(s, MeshFileZ(l), 6);
    s += " \"" + MeshFileRock(l) + "\"\n";
  }
  return meshmaker_io::WriteText(Folder(path) + "MaterialID.txt", s) ? 1 : 0;
}

namespace {

// Rewrites names only between the CONNE line and the first line shorter than ten characters, which
// ends the block; whatever follows is copied as it stands. The flag is set after the rewrite step,
// so the CONNE line that opens the block is not treated as a pair of names.
std::string MeshFileRestWithNames(const std::vector<std::string>& rest) {
  std::string s;
  bool conne = false;
  for (std::string l : rest) {
    if (conne && l.size() >= 10) {
      MeshFileBlankColumn4(l, 0);
      MeshFileBlankColumn4(l, 5);
    }
    if (l.find("CONNE") != std::string::npos) conne = true;
    if (conne && l.size() < 10 && l.find("CONNE") == std::string::npos) conne = false;
    s += l;
    s += '\n';
  }
  return s;
}

}  // namespace

int QZ_TPmesh::MarkBoundaryElements(const std::string& path, int flag) {
  MeshFileParts parts;
  if (!MeshFileSplit(path, parts, true, true)) return 0;
  std::string s = MeshFileJoin(parts.head);
  for (std::string l : parts.elements) {
    if (l.find("bnd") != std::string::npos || l.find("BND") != std::string::npos) {
      // The line is brought to exactly 80 characters first, so the mark lands in the same column
      // whatever followed. A flag of 1 or more writes two blanks there and so clears an earlier
      // mark.
      l = l.substr(0, std::min<std::size_t>(l.size(), 80));
      while (l.size() < 80) l += ' ';
      l += flag < 1 ? " I" : "  ";
    }
    // Done for every element, marked or not, since MeshFileRestWithNames changes all connection
    // names in the same way.
    MeshFileBlankColumn4(l, 0);
    s += l + "\n";
  }
  s += MeshFileRestWithNames(parts.rest);
  return meshmaker_io::WriteText(Folder(path) + "Mesh_new.txt", s) ? 1 : 0;
}

// With sides from 1 to 3 the limits come from the mesh's own extent and the limits text is not
// read; otherwise the text sets them. Elements outside get the volume V when it is above 0, or
// else the inactive mark. The result goes to Mesh_new.txt in the folder of the source.
int QZ_TPmesh::MarkElementsBeyondLimits(const std::string& path, const std::string& volume,
                                        const std::string& limits, int sides) {
  QZ_MeshAxes a;
  if (!ScanMeshAxes(path, a)) return 0;
  double V = 0;
  if (const std::size_t k = volume.find('='); k != std::string::npos)
    V = GetKeyDouble(volume, "=", 0);
  const double big = 1e300;
  double lo[3] = {-big, -big, -big}, hi[3] = {big, big, big};
  if (sides >= 1 && sides <= 3) {
    // The inset of 0.01 catches the outermost elements: with x from 0 to 1000 the limits are 0.01
    // and 999.99, so both ends are marked. Value 1 takes both x sides and both y sides, 2 leaves
    // out the low y side, and 3 leaves out the low x side as well. The low z side is included each
    // time, the high one in none.
    if (sides != 3) lo[0] = a.min[0] + 0.01;
    hi[0] = a.max[0] - 0.01;
    if (sides == 1) lo[1] = a.min[1] + 0.01;
    hi[1] = a.max[1] - 0.01;
    lo[2] = a.min[2] + 0.01;
  } else {
    // "X<v" (or "<Xv") marks elements below v, "X>v" (">Xv") those above.
    for (int i = 0; i < 3; ++i) {
      const char up = "XYZ"[i], low = "xyz"[i];
      for (const char c : {up, low}) {
        const std::string forms[4] = {std::string(1, c) + "<", std::string("<") + c,
                                      std::string(1, c) + ">", std::string(">") + c};
        for (int f = 0; f < 4; ++f) {
          const std::size_t k = limits.find(forms[f]);
          if (k == std::string::npos) continue;
          char* end = nullptr;
          // Both forms are two characters long, so the number starts at k + 2. "X<100 Z>-50" sets
          // lo[0] to 100 and hi[2] to -50. A form with no number behind it is ignored.
          const char* p = limits.c_str() + k + 2;
          const double v = std::strtod(p, &end);
          if (end == p) continue;
          (f < 2 ? lo[i] : hi[i]) = v;
        }
      }
    }
  }
  MeshFileParts parts;
  if (!MeshFileSplit(path, parts, true, true)) return 0;
  std::string s = MeshFileJoin(parts.head);
  for (std::string l : parts.elements) {
    if (!MeshFileBlank(l)) {
      const double c[3] = {MeshFileX(l), MeshFileY(l), MeshFileZ(l)};
      bool beyond = false;
      for (int i = 0; i < 3; ++i) beyond = beyond || c[i] < lo[i] || c[i] > hi[i];
      if (beyond) {
        if (V > 0) {
          while (l.size() < 30) l += ' ';
          std::string f;
          MeshAppendE(f, V, 10, 3);
          // Columns 20 to 29 hold the volume. The padding above makes sure the range exists, and
          // the new text is ten characters wide, so the later fields keep their columns.
          l.replace(20, 10, f);
        } else {
          l = l.substr(0, std::min<std::size_t>(l.size(), 80));
          while (l.size() < 80) l += ' ';
          l += " I";
        }
      }
      MeshFileBlankColumn4(l, 0);
    }
    s += l + "\n";
  }
  s += MeshFileRestWithNames(parts.rest);
  return meshmaker_io::WriteText(Folder(path) + "Mesh_new.txt", s) ? 1 : 0;
}

// Swapping x and y while negating z is a half turn about the line x = y, not a mirror image. The
// connections follow by changing the sign of their last number. The mesh is rewritten in place.
int QZ_TPmesh::TurnMeshUpsideDown(const std::string& path) {
  std::string bytes;
  if (!meshmaker_io::ReadText(path, bytes)) return Fail("cannot open " + path);
  // The last four characters are taken as the extension: "Mesh.txt" is kept as "Mesh.bak". The
  // split below also comes before any writing, so a file without an ELEME block is left untouched.
  if (path.size() < 5) return Fail("no backup name for " + path);
  MeshFileParts parts;
  if (!MeshFileSplit(path, parts, true, true)) return 0;
  // The copy is kept first; the mesh is only then rewritten.
  if (!meshmaker_io::WriteText(path.substr(0, path.size() - 4) + ".bak", bytes)) return 0;
  std::string s = MeshFileJoin(parts.head);
  for (const std::string& l : parts.elements) {
    if (l.size() < 50) {
      s += l + "\n";
      continue;
    }
    std::string o = l.substr(0, 50);
    MeshAppendE(o, MeshFileY(l), 10, 3);
    MeshAppendE(o, MeshFileX(l), 10, 3);
    MeshAppendE(o, -MeshFileZ(l), 10, 3);
    const char c81 = l.size() > 80 ? l[80] : ' ';
    // A control character here, such as a carriage return, becomes a blank. The cast keeps bytes
    // above 127 from counting as negative and being blanked too.
    o += static_cast<unsigned char>(c81) < 32 ? ' ' : c81;
    if (l.size() > 81) o += l.substr(81);  // the inactive mark stays
    s += o + "\n";
  }
  bool conne = false;
  for (const std::string& l : parts.rest) {
    if (l.find("CONNE") != std::string::npos && !conne) {
      conne = true;
      s += l + "\n";
      continue;
    }
    if (conne && l.size() < 10) conne = false;
    if (conne && l.size() >= 60) {
      std::string o = l.substr(0, 60);
      // Columns 60 to 69 are the fourth number AppendConnection writes. An empty field reads as 0,
      // and MeshAppendE drops the sign of the -0 this makes.
      MeshAppendE(o, -MeshFileColumns(l, 60, 69), 10, 3);
      s += o + "\n";
    } else {
      s += l + "\n";
    }
  }
  return meshmaker_io::WriteText(path, s) ? 1 : 0;
}

int QZ_TPmesh::WritePermeabilityFile(const std::string& path, const std::string& rock) {
  MeshFileParts parts;
  if (!MeshFileSplit(path, parts)) return 0;
  std::string s;
  char buf[32];
  int n = 0;
  for (const std::string& l : parts.elements) {
    if (l.find(rock) != std::string::npos) {
      // The value grows linearly with x from 1 at -500 to 12 at 500 and stays constant beyond; x =
      // 0 gives 6.5.
      const double c = std::clamp((MeshFileX(l) + 500) / 1000, 0.0, 1.0);
      const float v = static_cast<float>(11 * c + 1);
      std::snprintf(buf, sizeof buf, "%06d ", n);
      s += buf;
      MeshAppendE(s, v, 10, 3);
      s += '\n';
    }
    // Counted for every element, so the number written is the element's position from 0 in the
    // whole mesh, not among the matching ones.
    ++n;
  }
  return meshmaker_io::WriteText(Folder(path) + "perm_0.txt", s) ? 1 : 0;
}

namespace {

void MeshFileInconRecord(std::string& s, const std::string& l, const double* v, int n) {
  s += meshmaker_io::Pad5(l.substr(0, std::min<std::size_t>(l.size(), 5)));
  s += "           0.00000000E+00\n";
  for (int i = 0; i < n; ++i) MeshAppendE(s, v[i], 20, 13);
  s += '\n';
}

}  // namespace

// Pressure and temperature grow with the depth h below level h0; above it h is 0. The gradients g1
// and g2 are per 100 units of depth and hold at the lowest and highest x, with a linear change
// between. For h0 = 0, Z = -1000, T0 = 10, g1 = 3 and g2 = 5, P is 9911330 and T is 40, 50 and 60
// at the low end, the middle and the high end.
int QZ_TPmesh::WriteIncon(const std::string& path, double h0, double T0, double g1, double g2,
                          double X2, double X3, double X4) {
  QZ_MeshAxes a;
  if (!ScanMeshAxes(path, a)) return 0;
  MeshFileParts parts;
  if (!MeshFileSplit(path, parts)) return 0;
  std::string s = "INCON\n";
  const double span = a.max[0] - a.min[0];
  for (const std::string& l : parts.elements) {
    if (l.size() < 40) break;
    const double X = MeshFileX(l), Z = MeshFileZ(l);
    const double h = std::max(0.0, h0 - Z);
    double P = 101330 + h * 9810;
    const double T1 = T0 + h * g1 * 0.01, T2 = T0 + h * g2 * 0.01;
    double T = T1 + (span > 0 ? (T2 - T1) * (X - a.min[0]) / span : 0);
    if (l.find("air00") != std::string::npos) P = 101330, T = T0;
    P = std::min(P, 9.8e7);
    T = std::min(T, 320.0);
    // An X4 below -90 means there is no such variable, and the record gets four values in place of
    // five.
    if (X4 < -90) {
      const double v[4] = {P, X2, X3, T};
      MeshFileInconRecord(s, l, v, 4);
    } else {
      const double v[5] = {P, X2, X3, X4, T};
      MeshFileInconRecord(s, l, v, 5);
    }
  }
  s += "     \n";
  return meshmaker_io::WriteText(Folder(path) + "INCON.txt", s) ? 1 : 0;
}

int QZ_TPmesh::WriteInconFromDefinitions(const std::string& path) {
  MeshFileParts parts;
  if (!MeshFileSplit(path, parts)) return 0;
  std::string lines;
  for (const std::string& l : parts.elements) lines += l + "\n";
  return WriteInconFromElements(path, lines);
}

// The last definition's count fixes the layout for all records, so the file stays uniform even
// when definitions differ. A count outside 4 to 7 writes no records.
int QZ_TPmesh::WriteInconFromElements(const std::string& path, const std::string& elementLines) {
  if (inconDefinitions.empty()) return Fail("no initial-condition definitions");
  const int layout = inconDefinitions.back().count;
  std::string s = "INCON\n";
  // An element line of about 82 characters gives a four-value record of 112: 5 for the name, 26
  // for the rest of that line and 81 for the values.
  s.reserve(elementLines.size() / 82 * 112 + 16);
  // These live outside the walk over the elements. A value that no definition replaces keeps what
  // an earlier definition or element left there, and the first element starts from zeros.
  double P = 0, X2 = 0, X3 = 0, X4 = 0, T = 0;
  bool stop = false;
  meshmaker_io::ForEachLine(elementLines, [&](const std::string& l) {
    if (MeshFileBlank(l)) return true;
    if (l.size() < 40) return !(stop = true);
    const double Z = MeshFileZ(l);
    for (const QZ_InconDefine& d : inconDefinitions) {
      // All matching definitions are applied in list order, so a later one overrides an earlier
      // one. Apart from "all", the name may match anywhere in the element line.
      if (::strcasecmp(d.rock.c_str(), "all") != 0 && l.find(d.rock) == std::string::npos) continue;
      const float* v = d.values;
      // Only values above the definition's threshold replace the current ones.
      auto set = [&](double& target, double value) {
        if (value > d.threshold) target = value;
      };
      // Used by the counts 6 and 7, where the first value is a level and not a pressure. With
      // values 0, 9.81, 0, 0, 15, 0.03 and Z = -1000, h is 1000, P about 9910000 and T about 45.
      // Count 7 adds X4, which moves the temperature pair one place on.
      const double h = std::max(0.0, static_cast<double>(v[0]) - Z);
      switch (d.count) {
        case 4: set(P, v[0]), set(X2, v[1]), set(X3, v[2]), set(T, v[3]); break;
        case 5: set(P, v[0]), set(X2, v[1]), set(X3, v[2]), set(X4, v[3]), set(T, v[4]); break;
        case 6:
          set(P, h * v[1] * 1000 + 100000), set(T, h * v[5] + v[4]), set(X2, v[2]), set(X3, v[3]);
          break;
        case 7:
          set(P, h * v[1] * 1000 + 100000), set(T, h * v[6] + v[5]), set(X2, v[2]), set(X3, v[3]),
              set(X4, v[4]);
          break;
        default: break;
      }
    }
    if (layout == 4 || layout == 6) {
      const double v[4] = {P, X2, X3, T};
      MeshFileInconRecord(s, l, v, 4);
    } else if (layout == 5 || layout == 7) {
      const double v[5] = {P, X2, X3, X4, T};
      MeshFileInconRecord(s, l, v, 5);
    }
    return true;
  });
  s += "     \n";
  return meshmaker_io::WriteText(Folder(path) + "INCON.txt", s) ? 1 : 0;
}

// The axes are node positions, so n cells need n + 1 values. rockIndex must list the cells with x
// running fastest, then y, then z, because zone numbers are given out in that order. Here path is
// the output file itself.
int QZ_TPmesh::WriteFlac3DGrid(const std::string& path, const std::vector<double>& x,
                               const std::vector<double>& y, const std::vector<double>& z,
                               const std::vector<int>& rockIndex, const DipBand* xBand,
                               const DipBand* yBand) {
  const int nx = static_cast<int>(x.size()) - 1, ny = static_cast<int>(y.size()) - 1,
            nz = static_cast<int>(z.size()) - 1;
  if (nx < 1 || ny < 1 || nz < 1) return Fail("a grid needs a cell on every axis");
  auto shift = [](const DipBand* b, double node, double zk) {
    if (!b) return 0.0;
    const double a = (90 - std::fabs(b->dip)) * M_PI / 180;
    const double s = b->dip < 0 ? -1 : 1;
    // The lean from the vertical is full at the band's centre and falls linearly to 0 at distance
    // w. With dip 60, w 100, c and zc 0, at z = -100 the node at 0 moves by -57.7, the one at 50
    // by -26.8 and those from 100 on not at all.
    const double w = std::max(0.0, b->w - std::fabs(node - b->c)) * a / b->w;
    return std::tan(w) * (zk - b->zc) * s;
  };
  std::string s = "* Grid Point\n";
  s.reserve(static_cast<std::size_t>(nx + 1) * (ny + 1) * (nz + 1) * 48 +
            static_cast<std::size_t>(nx) * ny * nz * 70);
  char buf[160];
  int g = 1;
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        s += "G  ";
        s += std::to_string(g++);
        s += "  ";
        MeshFileFixed(s, x[i] + shift(xBand, x[i], z[k]), 4);
        s += ' ';
        MeshFileFixed(s, y[j] + shift(yBand, y[j], z[k]), 4);
        s += ' ';
        MeshFileFixed(s, z[k], 4);
        s += '\n';
      }
  s += "* Zone\n";
  const int NX = nx + 1, NXY = NX * (ny + 1);
  int zone = 1;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        // The cell's lowest corner, numbered as the loops above numbered the points from 1. With
        // nx = 2 and ny = 1, NX is 3 and NXY is 6, so the cell at i = 1, j = k = 0 has v = 2 and
        // the corners 2, 3, 5, 8, 6, 11, 9, 12.
        const int v = j * NX + k * NXY + i + 1;
        const int ids[9] = {zone++,       v,           v + 1,           v + NX, v + NXY, v + NX + 1,
                            v + NXY + NX, v + NXY + 1, v + NXY + NX + 1};
        char* p = buf;
        *p++ = 'Z', *p++ = ' ', *p++ = 'B', *p++ = '8';
        for (int id : ids) {
          *p++ = ' ';
          p = std::to_chars(p, buf + sizeof buf, id).ptr;
        }
        *p++ = '\n';
        s.append(buf, p - buf);
      }
  s += "* Zone Groupe\n";
  const std::size_t cells = static_cast<std::size_t>(nx) * ny * nz;
  // RockIndex returns rockNameCount for an unknown name, so such cells fall into no group. A rock
  // without cells still gets its heading.
  for (int r = 0; r < rockNameCount; ++r) {
    s += "ZGROUP    " + rockNames[r] + "\n";
    int col = 0;
    for (std::size_t c = 0; c < cells && c < rockIndex.size(); ++c)
      if (rockIndex[c] == r) {
        s += ' ';
        s += std::to_string(c + 1);
        if (++col == 10) {
          s += '\n';
          col = 0;
        }
      }
    if (col) s += '\n';
  }
  return meshmaker_io::WriteText(path, s) ? 1 : 0;
}
