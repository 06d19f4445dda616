// Digital line graphs read two ways: the map's line-graph object and a small
// parser written here from the published description of the optional DLG-3
// layout (80-character records; the category record's node, area and line
// counts; element records "N", "A", "L" with their fields in fixed columns,
// lists of 12 six-digit integers, coordinates 3 pairs of 12 columns and
// attribute codes 6 pairs of 6-digit integers to a record). No free tool
// reads this layout any more (GRASS dropped v.in.dlg, GDAL reads only the
// SDTS form), so the parser stands in as the independent reading. Both must
// agree on the hand-made lake with its island and on a written grid of 100
// squares each with an island.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "map_test_util.h"
#include "mapapp/ImgObjDlg.h"
#include "platform/MessageRecorder.h"

namespace {

struct LayoutArea {
  int id = 0, lineRefs = 0, islands = 0;
  std::vector<int> refs;
  std::vector<std::pair<int, int>> codes;
};

struct LayoutLine {
  int id = 0, left = 0, right = 0;
  std::vector<std::pair<double, double>> xy;
  std::vector<std::pair<int, int>> codes;
};

struct LayoutFile {
  int headerNodes = 0, headerAreas = 0, headerLines = 0;
  int nodes = 0;
  std::vector<LayoutArea> areas;
  std::vector<LayoutLine> lines;
  double lonSW = 0, latSW = 0, xSW = 0, ySW = 0, lonNE = 0, latNE = 0, xNE = 0, yNE = 0;
  std::string error;
};

// Columns a..b (counted from 1) of a record, as a number.
long LayoutInt(const std::string& r, int a, int b) {
  if (int(r.size()) < a) return 0;
  return std::strtol(r.substr(std::size_t(a - 1), std::size_t(b - a + 1)).c_str(), nullptr, 10);
}
double LayoutReal(const std::string& r, int a, int b) {
  if (int(r.size()) < a) return 0;
  std::string f = r.substr(std::size_t(a - 1), std::size_t(b - a + 1));
  for (char& c : f)
    if (c == 'D') c = 'E';
  return std::strtod(f.c_str(), nullptr);
}

LayoutFile LayoutParse(const std::string& text) {
  LayoutFile f;
  std::vector<std::string> rec;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rec.push_back(line);
  }
  if (rec.size() < 15) {
    f.error = "fewer than 15 header records";
    return f;
  }
  // Records 11 to 14: the control points (label, latitude, longitude, x, y).
  for (int i = 10; i < 14; ++i) {
    std::istringstream cp(rec[std::size_t(i)]);
    std::string label;
    double lat, lon, x, y;
    cp >> label >> lat >> lon >> x >> y;
    if (label == "SW") f.latSW = lat, f.lonSW = lon, f.xSW = x, f.ySW = y;
    if (label == "NE") f.latNE = lat, f.lonNE = lon, f.xNE = x, f.yNE = y;
  }
  const std::string& cat = rec[14];
  f.headerNodes = int(LayoutInt(cat, 31, 36));
  f.headerAreas = int(LayoutInt(cat, 47, 52));
  f.headerLines = int(LayoutInt(cat, 63, 68));
  std::size_t at = 15;
  auto ints = [&](int n, int perRecord) {
    std::vector<int> v;
    while (int(v.size()) < n && at < rec.size()) {
      const std::string& r = rec[at++];
      for (int k = 0; k < perRecord && int(v.size()) < n; ++k)
        v.push_back(int(LayoutInt(r, 1 + 6 * k, 6 + 6 * k)));
    }
    return v;
  };
  auto pairs = [&](int n) {
    const std::vector<int> v = ints(2 * n, 12);
    std::vector<std::pair<int, int>> p;
    for (std::size_t k = 0; k + 1 < v.size(); k += 2) p.push_back({v[k], v[k + 1]});
    return p;
  };
  while (at < rec.size()) {
    const std::string r = rec[at++];
    if (r.empty()) continue;
    const char type = r[0];
    if (type == 'N') {
      ++f.nodes;
      ints(int(LayoutInt(r, 31, 36)), 12);  // node-area list
      ints(int(LayoutInt(r, 37, 42)), 12);  // node-line list
      pairs(int(LayoutInt(r, 49, 54)));
    } else if (type == 'A') {
      LayoutArea a;
      a.id = int(LayoutInt(r, 2, 6));
      ints(int(LayoutInt(r, 31, 36)), 12);  // area-node list
      a.lineRefs = int(LayoutInt(r, 37, 42));
      a.refs = ints(a.lineRefs, 12);
      a.codes = pairs(int(LayoutInt(r, 49, 54)));
      a.islands = int(LayoutInt(r, 61, 66));
      f.areas.push_back(a);
    } else if (type == 'L') {
      LayoutLine l;
      l.id = int(LayoutInt(r, 2, 6));
      l.left = int(LayoutInt(r, 19, 24));
      l.right = int(LayoutInt(r, 25, 30));
      const int n = int(LayoutInt(r, 43, 48));
      while (int(l.xy.size()) < n && at < rec.size()) {
        const std::string& c = rec[at++];
        for (int k = 0; k < 3 && int(l.xy.size()) < n; ++k)
          l.xy.push_back(
              {LayoutReal(c, 1 + 24 * k, 12 + 24 * k), LayoutReal(c, 13 + 24 * k, 24 + 24 * k)});
      }
      l.codes = pairs(int(LayoutInt(r, 49, 54)));
      f.lines.push_back(l);
    }
    // Any other record (blank filler) lies between elements.
  }
  return f;
}

// Our header (records 1 to 14 of the hand-made lake) with a category record
// of the given counts, then the elements: a grid of n x n squares, each a
// closed line with an island square inside (an area of its own).
std::string LayoutGridFile(const std::string& lake, int n) {
  std::string out;
  std::istringstream in(lake);
  std::string line;
  for (int i = 0; i < 14 && std::getline(in, line); ++i) out += line + "\n";
  const int squares = n * n, areas = 1 + 2 * squares, lines = 2 * squares;
  char buf[256];
  auto rec = [&](const char* fmt, auto... v) {
    std::snprintf(buf, sizeof buf, fmt, v...);
    std::string r = buf;
    r.resize(80, ' ');
    out += r + "\n";
  };
  rec("%-20s0010%6d%6d 010%6d%6d 010%6d%6d", "HYDROGRAPHY", lines, lines, areas, areas, lines,
      lines);
  const double cell = 5000.0 / n;
  auto corner = [&](int k, bool island, double* x0, double* y0, double* side) {
    const int i = k % n, j = k / n;
    const double inset = island ? 0.35 * cell : 0.1 * cell;
    *x0 = i * cell + inset, *y0 = j * cell + inset, *side = cell - 2 * inset;
  };
  for (int l = 1; l <= lines; ++l) {
    double x0, y0, side;
    corner((l - 1) / 2, (l - 1) % 2 == 1, &x0, &y0, &side);
    rec("N%5d%12.2f%12.2f%6d%6d%6d%6d%6d%6d", l, x0, y0, 0, 1, 0, 0, 0, 0);
    rec("%6d", l);
  }
  rec("A%5d%12.2f%12.2f%6d%6d%6d%6d%6d%6d", 1, 0.0, 0.0, 0, 1, 0, 0, 0, 0);
  rec("%6d", -1);
  for (int k = 0; k < squares; ++k) {
    double x0, y0, side;
    corner(k, false, &x0, &y0, &side);
    const int outer = 2 * k + 1, inner = 2 * k + 2;
    rec("A%5d%12.2f%12.2f%6d%6d%6d%6d%6d%6d", 2 + 2 * k, x0 + 1, y0 + 1, 0, 3, 0, 1, 0, 1);
    rec("%6d%6d%6d", outer, 0, -inner);
    rec("%6d%6d", 10 + k % 7, 50);
    corner(k, true, &x0, &y0, &side);
    rec("A%5d%12.2f%12.2f%6d%6d%6d%6d%6d%6d", 3 + 2 * k, x0 + 1, y0 + 1, 0, 1, 0, 1, 0, 0);
    rec("%6d", inner);
    rec("%6d%6d", 20, 50);
  }
  for (int l = 1; l <= lines; ++l) {
    const int k = (l - 1) / 2;
    const bool island = (l - 1) % 2 == 1;
    double x0, y0, side;
    corner(k, island, &x0, &y0, &side);
    const int left = island ? 3 + 2 * k : 2 + 2 * k, right = island ? 2 + 2 * k : 1;
    rec("L%5d%6d%6d%6d%6d            %6d%6d%6d", l, l, l, left, right, 5, 1, 0);
    const double xs[5] = {x0, x0 + side, x0 + side, x0, x0};
    const double ys[5] = {y0, y0, y0 + side, y0 + side, y0};
    rec("%12.2f%12.2f%12.2f%12.2f%12.2f%12.2f", xs[0], ys[0], xs[1], ys[1], xs[2], ys[2]);
    rec("%12.2f%12.2f%12.2f%12.2f", xs[3], ys[3], xs[4], ys[4]);
    rec("%6d%6d", island ? 7 : 5, 0);
  }
  return out;
}

void LayoutExpectAgreement(const std::string& path, const LayoutFile& f) {
  ASSERT_TRUE(f.error.empty()) << f.error;
  QZ_ImgObjDlg dlg(0, 0, 0, 0);
  dlg.AddSource(500, 500, path, false);
  ASSERT_EQ(dlg.ReadDlgHeader(), 1) << dlg.LastError();
  ASSERT_EQ(dlg.ReadDlgBody(), 1) << dlg.LastError();
  // The counts: the category record's, the elements found, ours.
  EXPECT_EQ(int(f.areas.size()), f.headerAreas);
  EXPECT_EQ(int(f.lines.size()), f.headerLines);
  EXPECT_EQ(dlg.AreaCount(), int(f.areas.size()));
  EXPECT_EQ(dlg.LineCount(), int(f.lines.size()));
  ASSERT_GE(dlg.Areas().size(), f.areas.size() + 1);
  ASSERT_GE(dlg.Lines().size(), f.lines.size() + 1);
  int islands = 0;
  for (const LayoutArea& a : f.areas) {
    SCOPED_TRACE("area " + std::to_string(a.id));
    const QZ_DlgArea& ours = dlg.Areas()[std::size_t(a.id)];
    int zeros = 0;
    for (int r : a.refs) zeros += r == 0;
    EXPECT_EQ(zeros, a.islands) << "an island begins at each 0 of the list";
    islands += a.islands;
    EXPECT_EQ(ours.count, a.lineRefs);
    EXPECT_EQ(ours.islands, a.islands);
    EXPECT_EQ(ours.code, a.codes.empty() ? -1 : a.codes.back().first);
    for (int k = 0; k < a.lineRefs; ++k)
      EXPECT_EQ(dlg.References()[std::size_t(ours.first + k)], a.refs[std::size_t(k)]) << k;
  }
  EXPECT_GT(islands, 0);
  for (const LayoutLine& l : f.lines) {
    SCOPED_TRACE("line " + std::to_string(l.id));
    const QZ_DlgLine& ours = dlg.Lines()[std::size_t(l.id)];
    EXPECT_EQ(ours.left, l.left);
    EXPECT_EQ(ours.right, l.right);
    EXPECT_EQ(ours.code, l.codes.empty() ? 0 : l.codes.front().first);
    ASSERT_EQ(ours.count, int(l.xy.size()));
    for (std::size_t k = 0; k < l.xy.size(); ++k) {
      // Degrees from the SW and NE control points.
      const double lon = f.lonSW + (l.xy[k].first - f.xSW) / (f.xNE - f.xSW) * (f.lonNE - f.lonSW);
      const double lat = f.latSW + (l.xy[k].second - f.ySW) / (f.yNE - f.ySW) * (f.latNE - f.latSW);
      const QZ_DlgPoint& p = dlg.Points()[std::size_t(ours.first) + k];
      EXPECT_NEAR(p.lon, lon, 1e-9) << k;
      EXPECT_NEAR(p.lat, lat, 1e-9) << k;
    }
  }
}

}  // namespace

TEST(MapDlgLayout, PublishedLayoutParserAgreesOnAreasIslandsAndLines) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string lake = map_test::ReadAll(std::string(LV_TEST_DATA) + "/dlg/lake.dlg");
  {
    SCOPED_TRACE("the lake");
    const std::string path = dir.path().toStdString() + "/lake.dlg";
    map_test::WriteAll(path, lake);
    const LayoutFile f = LayoutParse(lake);
    EXPECT_EQ(f.areas.size(), 3u);
    EXPECT_EQ(f.lines.size(), 3u);
    EXPECT_EQ(f.nodes, 4);
    LayoutExpectAgreement(path, f);
  }
  {
    SCOPED_TRACE("100 squares with islands");
    const std::string text = LayoutGridFile(lake, 10);
    const std::string path = dir.path().toStdString() + "/grid.dlg";
    map_test::WriteAll(path, text);
    const LayoutFile f = LayoutParse(text);
    EXPECT_EQ(f.areas.size(), 201u);
    EXPECT_EQ(f.lines.size(), 200u);
    LayoutExpectAgreement(path, f);
  }
}
