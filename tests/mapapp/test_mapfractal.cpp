// The fractal world: the pattern layer (tree lookup table, iterations,
// patterns, island bumps), its parameter file, the synthetic terrain layer,
// and the program opening "Fractal World".
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/FractMap.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"

namespace {

// The mask drops the alpha byte, so a pixel counts as soon as its red, green or blue differs from
// full white. A result of 0 therefore means that nothing visible was drawn on a white bitmap.
int CountNonWhite(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) ++n;
  return n;
}

// Pixels of the tree's colours (0x00BBGGRR 0x000080, 0x002080, 0x800000,
// 0x008000) and of black (the island's pen).
void CountColours(const QImage& img, int* tree, int* black) {
  *tree = *black = 0;
  // The same four colours as red, green, blue triples: 0x002080 has red in its low byte and so
  // becomes {0x80, 0x20, 0}.
  const int want[4][3] = {{0x80, 0, 0}, {0x80, 0x20, 0}, {0, 0, 0x80}, {0, 0x80, 0}};
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = QColor::fromRgb(img.pixel(x, y));
      const int r = c.red(), g = c.green(), b = c.blue();
      for (const auto& w : want)
        if (std::abs(r - w[0]) <= 24 && std::abs(g - w[1]) <= 24 && std::abs(b - w[2]) <= 24) {
          // The first match ends the search, so a pixel counts once. The first two colours lie
          // only 32 apart in green with a tolerance of 24, so a green of 16 would match both.
          ++*tree;
          break;
        }
      // A tree colour needs one part of at least 128 - 24 = 104, so no pixel is counted both as
      // tree and as black.
      if (r < 24 && g < 24 && b < 24) ++*black;
    }
}

// Turns a lookup table into the number of slots of each map. The entries are map indexes from 0
// and must be below n, since they index the counts unchecked.
std::vector<int> SlotCounts(const std::vector<int>& table, int n) {
  std::vector<int> counts(std::size_t(n), 0);
  for (int k : table) ++counts[std::size_t(k)];
  return counts;
}

// Writes the text under the test's temporary folder and returns the full path, which stays valid
// only as long as the QTemporaryDir lives.
std::string WriteText(const QTemporaryDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.path().toStdString() + "/" + name;
  map_test::WriteAll(path, text);
  return path;
}

}  // namespace

TEST(FractMap, SetUpAsTheLayerOfTheFractalWorld) {
  CFractMap m;
  EXPECT_EQ(m.SetupLayer(), 1);
  EXPECT_EQ(m.GetTitle(), "Fractal Graph");
  EXPECT_EQ(m.GetPath(), "");
  ASSERT_EQ(m.GetOptionRowCount(), 3);
  EXPECT_EQ(m.GetOptionRow(0)->label, "Geopartterns");
  EXPECT_EQ(m.GetOptionRow(0)->kind, "0: None\n1:Tree\n2:Island\n3:Tree and Island\n");
  // The default pattern is the island alone, so a test that wants the tree through Draw must set
  // this row first.
  EXPECT_EQ(m.GetOptionRow(0)->value, 2);
  EXPECT_EQ(m.GetOptionRow(1)->hint, "Number(10-1000)");
  EXPECT_EQ(m.GetOptionRow(1)->value, 100);
  EXPECT_EQ(m.GetOptionRow(2)->kind, "##");
  EXPECT_EQ(m.GetOptionRow(2)->value, 1);
  EXPECT_EQ(m.header.fieldCount, 2);
  EXPECT_EQ(m.header.fields[0].name, "Location");
  EXPECT_EQ(m.header.fields[0].notes, "km, X(E),Y(N) coordinates");
  EXPECT_EQ(std::string(m.header.fields[0].type, 2), "P ");
  EXPECT_EQ(std::string(m.header.fields[1].type, 2), "N ");
  EXPECT_EQ(m.parameterLabel, "Parameter file");
  EXPECT_TRUE(m.parameterFile.empty());
}

// The built-in tree's weights |ad - bc|, lightest first, share 150 slots:
// maps 2, 1, 6, 4, 5 and 3 get 4, 4, 31, 31, 37 and 43 of them, from the
// top of the table down.
TEST(FractMap, LookupTableWeightsTheMaps) {
  // Each map brings 25 slots to the table, so six maps share 150; the three maps and the single
  // map below share 75 and 25.
  const std::vector<int> table = CFractMap::LookupTable(CFractMap::BuiltInMaps());
  ASSERT_EQ(table.size(), 150u);
  // Listed here by map number, not by weight: 4 + 4 + 43 + 31 + 37 + 31 = 150.
  EXPECT_EQ(SlotCounts(table, 6), (std::vector<int>{4, 4, 43, 31, 37, 31}));
  // Entries count from 0, so map 2 reads as 1. It fills slots 149 to 146, which makes 145 the
  // first slot of map 1; the two checks together fix the border between them.
  EXPECT_EQ(table[149], 1);  // map 2 at the top
  EXPECT_EQ(table[145], 0);  // then map 1
  EXPECT_EQ(table[0], 2);    // map 3, the heaviest, at the bottom

  // A map of zero determinant among others still gets one slot; one map
  // alone gets all 25.
  QZ_FractMaps m;
  m.n = 3;
  m.a[0] = 0.5, m.d[0] = 0.5;
  m.a[1] = 0.0, m.d[1] = 0.7;  // determinant 0
  m.a[2] = 0.5, m.d[2] = 0.5;
  m.xmin = -1, m.xmax = 1;
  // The two equal determinants of 0.25 each claim half of the 75 slots, 37.5 cut to 37, and the
  // remaining slot goes to the flat map, which would otherwise never be picked.
  EXPECT_EQ(SlotCounts(CFractMap::LookupTable(m), 3), (std::vector<int>{37, 1, 37}));
  m.n = 1;
  EXPECT_EQ(SlotCounts(CFractMap::LookupTable(m), 1), (std::vector<int>{25}));
}

TEST(FractMap, TreeIterationsFollowTheSize) {
  struct Case {
    double size;
    long iterations;
  } cases[] = {{0, 0}, {-1, 0}, {0.5, 5000}, {1, 20000}, {2, 80000}, {10, 2000000}, {50, 2000000}};
  // The counts follow 20000 times the size squared, up to 2000000: 0.5 gives 5000, 2 gives 80000,
  // and 10 just reaches the cap that also holds for 50. Zero and negative sizes give none.
  for (const Case& c : cases) EXPECT_EQ(CFractMap::TreeIterations(c.size), c.iterations) << c.size;
  // Drawn: size 0 plots nothing; size 2 plots all but the first ten points.
  CFractMap m;
  m.SetupLayer();
  auto dc = platform::DC::CreateBitmap(300, 300);
  m.GetOptionRow(CFractMap::kRowSize)->value = 0;
  EXPECT_EQ(m.DrawTree(*dc, 10, 290, 280, 280), 0);
  EXPECT_EQ(CountNonWhite(*dc->Image()), 0);
  m.GetOptionRow(CFractMap::kRowSize)->value = 2;
  // The return value counts plotted points, 80000 - 10, not inked pixels. Many points fall on the
  // same pixel, so the image check asks for far fewer.
  EXPECT_EQ(m.DrawTree(*dc, 10, 290, 280, 280), 79990);
  EXPECT_GT(CountNonWhite(*dc->Image()), 1000);
}

TEST(FractMap, PatternRowChoosesTreeIslandOrBoth) {
  QZ_GeoProj proj(104.5, 27.5);
  proj.SetCentre(104.5, 27.5);
  proj.SetRegion(102, 107, 25, 30, 0, 0);
  double sw[2], ne[2];
  proj.ToMapXYOffset(102, 25, sw);
  proj.ToMapXYOffset(107, 30, ne);
  // The width divides the scale below, so an empty or reversed box has to stop the test here.
  ASSERT_GT(ne[0], sw[0]);
  ASSERT_GT(ne[1], sw[1]);  // map y grows northwards
  // The box is made 300 pixels wide and its height follows at the same scale, so the bitmap of 340
  // by 60 + h leaves a margin around it.
  const float scale = float(300 / (ne[0] - sw[0]));
  const int h = int((ne[1] - sw[1]) * scale);
  // Device y downwards: the south edge at row 20 + h.
  const int ox = int(-sw[0] * scale) + 20, oy = int(20 + h - sw[1] * scale);
  struct Case {
    int pattern;
    bool tree, island;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // A new layer and a new bitmap for each pattern, so that ink and option values of one case
    // can't reach the next.
    CFractMap m;
    m.SetupLayer();
    m.GetOptionRow(CFractMap::kRowPattern)->value = c.pattern;
    auto dc = platform::DC::CreateBitmap(340, 60 + h);
    EXPECT_EQ(m.Draw(*dc, ox, oy, &proj, scale), 1);
    int tree = 0, black = 0;
    CountColours(*dc->Image(), &tree, &black);
    // Comparing the two truth values checks both ways: a chosen pattern must pass the threshold
    // and one not chosen must stay at or below it.
    EXPECT_EQ(tree > 500, c.tree) << tree;
    EXPECT_EQ(black > 200, c.island) << black;
    if (!c.tree && !c.island) {
      EXPECT_EQ(CountNonWhite(*dc->Image()), 0);
    }
  }
  CFractMap m;
  auto dc = platform::DC::CreateBitmap(10, 10);
  // Without a projection Draw returns 0 instead of 1.
  EXPECT_EQ(m.Draw(*dc, 0, 0, nullptr, 1), 0);
}

TEST(FractMap, ShortEdgeIsOneBump) {
  // Thirds of 3: one bump, its tip 0.858 thirds off the middle, turned
  // (x, y) -> (-y, x) for turn 1 and (y, -x) for turn 0.
  std::vector<QZ_Vector2D> pts;
  // The edge of 9 has thirds of 3, below the 5 passed here, and stays one bump; the edge of 27
  // further down has thirds of 9, above it, and is divided once more.
  KochBumpPoints(QZ_Vector2D(0, 0), QZ_Vector2D(9, 0), 1, 5, pts);
  ASSERT_EQ(pts.size(), 5u);
  // The five points are start, first third, tip, second third and end. The tip stands over the
  // middle at 4.5, with a height of 3 * 0.858 = 2.574.
  const double want[5][2] = {{0, 0}, {3, 0}, {4.5, 3 * 0.858}, {6, 0}, {9, 0}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(pts[std::size_t(i)].x, want[i][0], 1e-12) << i;
    EXPECT_NEAR(pts[std::size_t(i)].y, want[i][1], 1e-12) << i;
  }
  // Emptied before each call, so that the size check counts the points of that call alone.
  pts.clear();
  KochBumpPoints(QZ_Vector2D(0, 0), QZ_Vector2D(9, 0), 0, 5, pts);
  ASSERT_EQ(pts.size(), 5u);
  EXPECT_NEAR(pts[2].y, -3 * 0.858, 1e-12);
  // Thirds of 9: one level of recursion, four bumps joined end to start.
  pts.clear();
  KochBumpPoints(QZ_Vector2D(0, 0), QZ_Vector2D(27, 0), 1, 5, pts);
  // Four bumps of five points each. The joints are kept twice, as the end of one bump and the
  // start of the next, so there are 20 points and not 17.
  ASSERT_EQ(pts.size(), 20u);
  // Indexes 5, 10 and 15 start a bump, and the point before each one ends the previous bump.
  for (std::size_t i = 5; i < 20; i += 5) EXPECT_NEAR(pts[i].x, pts[i - 1].x, 1e-12);
  EXPECT_NEAR(pts[19].x, 27, 1e-12);
  // Drawn on a bitmap: the bump's lines reach its tip.
  auto dc = platform::DC::CreateBitmap(40, 40);
  // An edge of 12 has thirds of 4, so its tip lies near y = 23.4. Device y grows downwards, which
  // puts the bump of turn 1 below the edge.
  KochBumpEdge(*dc, QZ_Vector2D(10, 20), QZ_Vector2D(22, 20), 1);
  const QImage& img = *dc->Image();
  // Both bounds are inclusive, and each pixel that isn't white adds 1.
  auto inked = [&img](int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += (img.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
    return n;
  };
  EXPECT_GT(inked(15, 17, 21, 24), 0);  // the tip, near (16, 20 + 4 * 0.858)
  EXPECT_GT(inked(10, 13, 20, 20), 2);  // the first third on the edge
  EXPECT_EQ(inked(0, 39, 0, 19), 0);    // nothing on the other side
}

TEST(FractMap, ParameterTextIsChecked) {
  // The text gives the range with xmin first and xmax third, the number of maps, six rows a to f
  // with one value per map, then a row of three colour parts for each map.
  const std::string maps2 =
      "RANGE=-1 0 1 2\nN=2\n0.5 0.5\n0 0\n0 0\n0.5 0.5\n0 0.5\n0 0.5\n255 0 0\n300 -1 512\n";
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"two maps", maps2, true},
      {"no range", "N=1\n0.5\n0\n0\n0.5\n0\n0\n1 2 3\n", false},
      {"xmax at xmin", "RANGE=1 0 1 2\nN=1\n0.5\n0\n0\n0.5\n0\n0\n1 2 3\n", false},
      {"no maps", "RANGE=-1 0 1 2\nN=0\n", false},
      {"nine maps", "RANGE=-1 0 1 2\nN=9\n", false},
      {"all of zero determinant", "RANGE=-1 0 1 2\nN=1\n0\n0\n0\n0.5\n0\n0\n1 2 3\n", false},
      {"values missing", "RANGE=-1 0 1 2\nN=2\n0.5 0.5\n0 0\n0 0\n0.5\n", false},
      {"colours missing", "RANGE=-1 0 1 2\nN=1\n0.5\n0\n0\n0.5\n0\n0\n1 2\n", false},
      {"not a number", "RANGE=-1 0 1 2\nN=1\nnan\n0\n0\n0.5\n0\n0\n1 2 3\n", false},
      {"infinite range", "RANGE=-1 0 inf 2\nN=1\n0.5\n0\n0\n0.5\n0\n0\n1 2 3\n", false},
      {"decimal comma", "RANGE=-1 0 1 2\nN=1\n0,5\n0\n0\n0.5\n0\n0\n1 2 3\n", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QZ_FractMaps m;
    // A count that no accepted text gives. Finding it again after a refusal shows that the parser
    // left the caller's maps alone.
    m.n = -7;
    std::string why;
    EXPECT_EQ(CFractMap::ParseParameters(c.text, &m, &why), c.ok);
    // The reason is filled in for a refusal and stays empty on success, so callers can tell the
    // outcome from either one.
    EXPECT_EQ(why.empty(), c.ok) << why;
    if (!c.ok) {
      EXPECT_EQ(m.n, -7);  // untouched
    }
  }
  QZ_FractMaps m;
  // The reason may be a null pointer when the caller doesn't want it.
  ASSERT_TRUE(CFractMap::ParseParameters(maps2, &m, nullptr));
  EXPECT_EQ(m.n, 2);
  EXPECT_EQ(m.f[1], 0.5);
  // The parts 255 0 0 are red, green and blue, and red goes into the lowest byte.
  EXPECT_EQ(m.colour[0], 0x0000FFu);
  // Each colour part modulo 256: 300 -> 44, -1 -> 255, 512 -> 0.
  EXPECT_EQ(m.colour[1], 44u + 255u * 256u);
}

TEST(FractMap, ParameterFileOrTheBuiltInTree) {
  QTemporaryDir dir;
  const std::string good = WriteText(
      dir, "two.txt", "RANGE=-2 0 2 4\nN=2\n0.5 0.5\n0 0\n0 0\n0.5 0.5\n0 1\n0 1\n9 9 9\n1 2 3\n");
  // This range has xmax equal to xmin, so the text is refused.
  const std::string bad = WriteText(dir, "bad.txt", "RANGE=1 0 1 2\nN=1\n");
  const std::string big = WriteText(dir, "big.txt", std::string(70000, ' '));
  struct Case {
    std::string file;
    int maps;
  } cases[] = {{"", 6}, {good, 2}, {bad, 6}, {big, 6}, {dir.path().toStdString() + "/none", 6}};
  // A result of 6 maps means the built-in tree. No name, a refused text and a missing file all
  // fall back to it, so TreeMaps gives usable maps in each case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CFractMap m;
    m.SetupLayer();
    m.parameterFile = c.file;
    EXPECT_EQ(m.TreeMaps().n, c.maps);
  }
  // The file's tree is drawn in its colours.
  CFractMap m;
  m.SetupLayer();
  m.parameterFile = good;
  auto dc = platform::DC::CreateBitmap(200, 200);
  // The size row still has its default of 1, which means 20000 iterations less the first ten.
  EXPECT_EQ(m.DrawTree(*dc, 10, 190, 180, 180), 19990);
  std::set<unsigned> colours;
  const QImage& img = *dc->Image();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) colours.insert(img.pixel(x, y) & 0xFFFFFFu);
  // An exact set: white ground and the two colours of the file, with no blended shades, and both
  // maps must have been picked. QImage keeps red in the high byte, so 1 2 3 reads 0x010203.
  EXPECT_EQ(colours, (std::set<unsigned>{0xFFFFFFu, 0x090909u, 0x010203u}));
}

TEST(FractMap, TerrainLayerWithoutFileIsFractalTerrain) {
  QZ_GmapTerrain t("", "");
  // With no file to take an extent from, the box set here becomes the extent of the generated
  // tile, as the x0 and y1 checks below show.
  t.SetDataBox(102, 107, 25, 30, 0, 0);
  ASSERT_EQ(t.ReadFile(0), 1) << t.LastError();
  ASSERT_EQ(t.TileCount(), 1);
  QZ_Dem* d = t.Tile(0);
  EXPECT_FLOAT_EQ(d->header.x0, 102);
  EXPECT_FLOAT_EQ(d->header.y1, 30);
  EXPECT_EQ(d->GetColumnCount(), 512);
  // The generated heights must reach both below and above zero, so the world has sea as well as
  // land.
  EXPECT_LT(d->header.vmin, 0);
  EXPECT_GT(d->header.vmax, 0);
  float z = 0;
  EXPECT_EQ(d->HeightAt(104.5, 27.5, &z), 1);
}

TEST(FractMap, DocumentBuildsTheFractalWorld) {
  CTerrovaDoc doc;
  // The test writes no such file: the name itself selects the world, FRACT01 with the generated
  // layers and FRACT00 empty, while the part after # is a running number.
  ASSERT_TRUE(doc.OnOpenDocument("/w/FRACT01#03.gmp"));
  const CBaseMap* bm = doc.GetBaseMap();
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(bm->West(), 102);
  EXPECT_EQ(bm->East(), 107);
  EXPECT_EQ(bm->South(), 25);
  EXPECT_EQ(bm->North(), 30);
  EXPECT_EQ(bm->DepthMin(), 1.0);
  EXPECT_EQ(bm->DepthMax(), 5.0);
  // An ASSERT, because the next lines index the first layer and would read past an empty list.
  ASSERT_EQ(doc.Layers(CTerrovaDoc::kObjectMaps).size(), 1u);
  EXPECT_NE(dynamic_cast<CFractMap*>(doc.Layers(CTerrovaDoc::kObjectMaps)[0].layer.get()), nullptr);
  EXPECT_EQ(doc.Layers(CTerrovaDoc::kObjectMaps)[0].layer->GetTitle(), "Fractal Graph");
  ASSERT_EQ(doc.Layers(CTerrovaDoc::kTerrain).size(), 1u);
  auto* t = dynamic_cast<QZ_GmapTerrain*>(doc.Layers(CTerrovaDoc::kTerrain)[0].layer.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetTitle(), "Fractal Terrain");
  EXPECT_EQ(t->terrainShown, 1);
  EXPECT_EQ(t->IsVisible(), 1);
  EXPECT_EQ(t->TileCount(), 1);
  EXPECT_EQ(doc.MapTitle(), "Fractal World, Terrova");
  // The map file names neither generated layer.
  const std::string text = doc.MapFileText();
  EXPECT_EQ(text.find("Fractal Graph"), std::string::npos) << text;
  EXPECT_EQ(text.find("Fractal Terrain"), std::string::npos) << text;
  // The empty world stays without them.
  CTerrovaDoc world;
  ASSERT_TRUE(world.OnOpenDocument("/w/FRACT00#03.gmp"));
  EXPECT_TRUE(world.Layers(CTerrovaDoc::kObjectMaps).empty());
  EXPECT_TRUE(world.Layers(CTerrovaDoc::kTerrain).empty());
}

// The program: File > Fractal World opens the map with both layers in the
// tree, and its picture shows the relief and, asked for, the tree.
TEST(MapProgram, FractalWorldFromTheFileMenu) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  map_test::EmptyProgram p(dir.path().toStdString() + "/", "Lunavex_MapFractal");
  ASSERT_TRUE(p.ok);
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(CMapMainFrame::ID_FILE_FRACTAL_WORLD));
  // The command runs twice to show that a second world opens beside the first, with the next
  // running number in its title.
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(CMapMainFrame::ID_FILE_FRACTAL_WORLD));
  ASSERT_EQ(p.app.Documents().size(), 2u);
  EXPECT_EQ(p.app.Documents()[0]->GetTitle(), "FRACT01#01.gmp");
  EXPECT_EQ(p.app.Documents()[1]->GetTitle(), "FRACT01#02.gmp");
  // Opening the worlds must not have brought up a message; if it did, the last one is printed.
  EXPECT_TRUE(p.rec.texts.empty()) << p.Last();
  CTerrovaDoc* doc = p.Active();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetBaseMap()->West(), 102);
  EXPECT_EQ(doc->GetBaseMap()->North(), 30);
  auto* frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(frame, nullptr);
  CLayerTreeView* layers = frame->LayerTree();
  ASSERT_NE(layers->FindItem("Fractal Graph"), nullptr);
  ASSERT_NE(layers->FindItem("Fractal Terrain"), nullptr);
  EXPECT_EQ(layers->FindItem("Fractal Graph")->checkState(0), Qt::Checked);
  EXPECT_EQ(layers->FindItem("Fractal Terrain")->checkState(0), Qt::Checked);

  CTerrovaView* view = frame->MapView();
  // The size is set before the zoom, which has to fit the map to the view as it will be drawn, and
  // pending events are handled before a picture is taken.
  view->resize(500, 450);
  view->ZoomFit();
  QApplication::processEvents();
  // The layer's options pane shows the pattern layer's rows; typed there:
  // no pattern, then tree and island.
  CMapLayerOptView* pane = frame->GetLayerOptionsPane(false);
  ASSERT_NE(pane, nullptr);
  // The rows are filled before the pane is asked which layer it shows and where that layer's first
  // option stands.
  pane->FillLayerRows();
  ASSERT_EQ(pane->ShownLayer(), doc->Layers(CTerrovaDoc::kObjectMaps)[0].layer.get());
  // Three of the rows are the options of the pattern layer.
  ASSERT_EQ(pane->rowCount(), 3 + 15);
  const int row = pane->SheetRow(0);
  EXPECT_EQ(pane->item(row, 0)->text(), "Geopartterns");
  ASSERT_EQ(pane->ChooseNumber(row, 0), 1);
  // The picture with pattern 0 is the baseline. The relief and the rest of the map may hold dark
  // or tree-like pixels of their own, so the island is judged by how much black it adds to this
  // picture.
  const QImage none = view->Picture(500, 450);
  ASSERT_EQ(pane->ChooseNumber(row, 3), 1);
  const QImage pic = view->Picture(500, 450);
  ASSERT_FALSE(pic.isNull());
  int tree0 = 0, black0 = 0, tree = 0, black = 0;
  CountColours(none, &tree0, &black0);
  CountColours(pic, &tree, &black);
  EXPECT_LT(tree0, 50);
  EXPECT_GT(tree, 500);
  EXPECT_GT(black, black0 + 100);
  // The relief: many shades over the map.
  std::set<unsigned> shades;
  for (int y = 0; y < pic.height(); y += 3)
    for (int x = 0; x < pic.width(); x += 3) shades.insert(pic.pixel(x, y) & 0xFFFFFFu);
  // Every third pixel each way is enough here: about 25000 samples, of which only the different
  // colours are kept.
  EXPECT_GT(shades.size(), 100u);
  // Without the terrain the shades are gone.
  layers->SetShown(layers->FindItem("Fractal Terrain"), false);
  const QImage flat = view->Picture(500, 450);
  std::set<unsigned> flatShades;
  for (int y = 0; y < flat.height(); y += 3)
    for (int x = 0; x < flat.width(); x += 3) flatShades.insert(flat.pixel(x, y) & 0xFFFFFFu);
  // Fewer than a third of the shades may be left. Multiplying the smaller side avoids the rounding
  // of an integer division.
  EXPECT_LT(flatShades.size() * 3, shades.size());
}
