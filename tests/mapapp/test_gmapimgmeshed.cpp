// The meshed elevation image layer and its palette files: the palette
// reader (entries as written by hand, refused forms), the colouring of a
// grid, and the folder and dropped-file readers.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "core/Palette.h"
#include "map_grid_util.h"
#include "map_test_util.h"
#include "mapapp/GmapImgMeshed.h"
#include "mapapp/PaletteTable.h"
#include "maplayers/Dem.h"
#include "platform/MessageRecorder.h"

namespace {

using map_test::EnsureQt;
using map_test::WriteAll;

// A value as the palette writer's "%.2f" gives it.
std::string Fixed2(double v) {
  char text[400];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// Three entries, written as the palette writer's format gives them.
const char* kThree =
    "Elevation\n"
    "No\tR\tG\tB\tValue\n"
    "0000\t000\t000\t255\t0.00\n"
    "0001\t000\t255\t000\t500.00\n"
    "0002\t255\t000\t000\t1000.00\n";

TEST(PaletteTable, ReadsTheEntriesAsWritten) {
  QZ_PaletteTable t;
  std::string why;
  ASSERT_TRUE(t.Parse(kThree, &why)) << why;
  EXPECT_EQ(t.name, "Elevation");
  EXPECT_FALSE(t.ranked);
  ASSERT_EQ(t.entries.size(), 3u);
  EXPECT_EQ(t.entries[1].index, 1);
  EXPECT_EQ(t.entries[1].g, 255);
  EXPECT_DOUBLE_EQ(t.entries[2].upper, 1000.0);
  // A value takes the first entry whose upper value is not below it.
  struct Case {
    double v;
    std::uint32_t rgb;
  };
  for (const Case& c : {Case{-50, 0x0000ff}, Case{0, 0x0000ff}, Case{0.01, 0x00ff00},
                        Case{500, 0x00ff00}, Case{999, 0xff0000}, Case{5000, 0xff0000}})
    EXPECT_EQ(t.ColorOf(c.v), c.rgb) << c.v;
  // Ranked tables, CR LF line ends and blank lines between entries.
  QZ_PaletteTable r;
  ASSERT_TRUE(r.Parse(
      std::string("Sea RANK:ON\r\nNo\tR\tG\tB\tValue\r\n0000\t010\t020\t030\t-10.5\r\n\r\n") +
          "0001\t001\t002\t003\t" + Fixed2(1e60) + "\r\n",
      &why))
      << why;
  EXPECT_EQ(r.name, "Sea");
  EXPECT_TRUE(r.ranked);
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_DOUBLE_EQ(r.entries[0].upper, -10.5);
  EXPECT_FALSE(r.HasPatterns());
}

TEST(PaletteTable, RefusesBrokenTablesAndKeepsWhatItHad) {
  std::string many = "Many\nNo\tR\tG\tB\tValue\n";
  for (int i = 0; i <= QZ_PaletteTable::kMaxEntries; ++i)
    many += std::to_string(i % 10000) + "\t1\t2\t3\t" + std::to_string(i) + "\n";
  const std::string head = "P\nNo\tR\tG\tB\tValue\n";
  struct Case {
    std::string text;
    const char* why;
  } cases[] = {
      {"", "no name and column lines"},
      {"P\n0000\t1\t2\t3\t4\n", "column line"},
      {"P\nNo\tR\tG\tB\tSymbole\tNote\n0000\t1\t2\t3\ta\tb\n", "symbols"},
      {head, "no entries"},
      {head + "0000\t256\t0\t0\t1\n", "colour component"},
      {head + "-1\t0\t0\t0\t1\n", "index"},
      {head + "0000\t0\t0\t0\n", "needs index"},
      {head + "0000\t0\t0\t0\thigh\n", "not a number"},
      {head + "0000\t0\t0\t0\t5\n0001\t0\t0\t0\t4\n", "must not fall"},
      {many, "more than 1024"},
      {head + std::string(QZ_PaletteTable::kMaxBytes, ' '), "larger than 256 KiB"},
  };
  for (const Case& c : cases) {
    QZ_PaletteTable t;
    ASSERT_TRUE(t.Parse(kThree, nullptr));
    std::string why;
    EXPECT_FALSE(t.Parse(c.text, &why)) << c.why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(t.entries.size(), 3u) << c.why;
  }
  QZ_PaletteTable t;
  std::string why;
  EXPECT_FALSE(t.ReadFile("/nonexistent/x.pal", &why));
  EXPECT_NE(why.find("cannot open"), std::string::npos);
}

TEST(GmapImgMeshed, ColoursTheGridNorthUpWithVoidCellsClear) {
  EnsureQt();
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.version = 3, h.valueBytes = 4, h.nx = 3, h.ny = 2, h.frameCount = 1, h.bands = 1;
  h.x0 = 0, h.x1 = 1, h.y0 = 0, h.y1 = 1;
  QZ_Dem dem;
  ASSERT_TRUE(dem.Create(h));
  float** g = dem.GetGrid();
  // Row 0 the southern row.
  g[0][0] = 100, g[0][1] = 600, g[0][2] = -30000;
  g[1][0] = 900, g[1][1] = -5, g[1][2] = 1000;
  QZ_PaletteTable table;
  ASSERT_TRUE(table.Parse(kThree, nullptr));
  QZ_Pal1C scale;
  QImage out;
  QZ_GmapImg_Meshed::ColourGrid(dem, table, scale, out);
  ASSERT_EQ(out.width(), 3);
  ASSERT_EQ(out.height(), 2);
  // The picture's top row is the northern row.
  EXPECT_EQ(out.pixel(0, 0), 0xffff0000u);
  EXPECT_EQ(out.pixel(1, 0), 0xff0000ffu);
  EXPECT_EQ(out.pixel(2, 0), 0xffff0000u);
  EXPECT_EQ(out.pixel(0, 1), 0xff00ff00u);
  EXPECT_EQ(out.pixel(1, 1), 0xffff0000u);
  EXPECT_EQ(qAlpha(out.pixel(2, 1)), 0);
}

TEST(GmapImgMeshed, FoldersAndDroppedFilesGiveTilesColouredByTheirPalette) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  // 12 x 10 cells: enough for the cell read-out.
  ASSERT_TRUE(map_test::WriteLemTile(f + "a.lem", 139, 35, 300, 12, 10));
  ASSERT_TRUE(map_test::WriteLemTile(f + "b.LEM", 140, 35, 800));
  WriteAll(f + "colours.pal", kThree);
  WriteAll(f + "notes.txt", "nothing\n");

  QZ_GmapImg_Meshed folder(f, f);
  EXPECT_EQ(folder.kind, 2048);
  EXPECT_FALSE(folder.markedMode);
  float box[4] = {0, 0, 0, 0};
  ASSERT_EQ(folder.ReadFolder(f, box), 2) << folder.LastError();
  EXPECT_EQ(folder.kind, 2048);
  EXPECT_FLOAT_EQ(box[0], 139);
  EXPECT_FLOAT_EQ(box[1], 141);
  EXPECT_FLOAT_EQ(box[2], 35);
  EXPECT_FLOAT_EQ(box[3], 36);
  ASSERT_EQ(folder.PictureCount(), 2);
  EXPECT_EQ(folder.PaletteTable().entries.size(), 3u);
  // 300 m takes the green entry, 800 m the red one.
  EXPECT_EQ(folder.Picture(0)->GetPicture(0)->pixel(1, 1), 0xff00ff00u);
  EXPECT_EQ(folder.Picture(1)->GetPicture(0)->pixel(1, 1), 0xffff0000u);
  EXPECT_EQ(folder.ValueTextAt(139.5, 35.5, nullptr), "H=300.0 m");

  // Dropped files: the grids only with a palette among them.
  QZ_GmapImg_Meshed bare("", "");
  EXPECT_EQ(bare.ReadDroppedFiles({f + "a.lem", f + "b.LEM", f + "notes.txt"}, box), 0);
  EXPECT_EQ(bare.PictureCount(), 0);
  QZ_GmapImg_Meshed dropped("", "");
  EXPECT_EQ(dropped.ReadDroppedFiles({f + "a.lem", f + "colours.pal", "", f + "b.LEM"}, box), 1);
  EXPECT_FLOAT_EQ(box[1], 140);

  // A folder without a palette: the default scale colours its grids.
  const std::string plain = f + "plain/";
  QDir().mkpath(QString::fromStdString(plain));
  ASSERT_TRUE(map_test::WriteLemTile(plain + "c.lem", 141, 36, 50));
  QZ_GmapImg_Meshed scaled(plain, plain);
  ASSERT_EQ(scaled.ReadFolder(plain, nullptr), 1);
  EXPECT_TRUE(scaled.PaletteTable().Empty());
  EXPECT_EQ(qAlpha(scaled.Picture(0)->GetPicture(0)->pixel(0, 0)), 255);
  // One flat grid: the scale runs over -10000 to 30000, hues all round.
  EXPECT_EQ(scaled.GetPalette()->vmin, -10000);
  EXPECT_EQ(scaled.GetPalette()->vmax, 30000);
  EXPECT_EQ(scaled.GetPalette()->hue1, 0);
  EXPECT_EQ(scaled.GetPalette()->hue2, 360);

  // A broken palette leaves the default scale and says why in the log.
  WriteAll(plain + "bad.pal", "P\nNo\tR\tG\tB\tValue\n0000\t999\t0\t0\t1\n");
  QZ_GmapImg_Meshed again(plain, plain);
  ASSERT_EQ(again.ReadFolder(plain, nullptr), 1);
  EXPECT_TRUE(again.PaletteTable().Empty());
  EXPECT_TRUE(rec.texts.empty());
}

}  // namespace

#include "../maplayers/gsi_mesh_text.h"
#include "maplayers/GeoPal.h"
#include "maplayers/GeoProj.h"
#include "maplayers/ImgObjDem.h"
#include "platform/DC.h"

// Tile definition texts of the meshed image: the title's kind, the palette
// line, the generated and listed forms and the tiles they give.
TEST(GmapImgMeshed, DefinitionTextsByTitleKindAndForm) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  WriteAll(f + "elev.pal", kThree);
  const std::string generated =
      "AUTO_MESH\nLOGI=M:2 x 1 / 1 + 100\nLATI=M:1 x 2 / 3 + 0\nSIZE=3600 2400 90 74\n"
      "PAGES=2\n40 40 t####.lem\n20 20 c/####/####??.lem\n";
  const std::string listed =
      "139 35.5 140 35 90 55\nfirst 1\n100 100 one.png\n"
      "140 35.5 141 35 90 55\nsecond_DLG 1\n10 10 two.dlg\n";
  struct Case {
    const char* name;
    std::string text;
    int kindBits, aux, tiles;
    bool elevation;
    int firstCode, firstPages;
    const char* firstTitle;
  } cases[] = {
      // "DEM" before "MSH": elevation tiles over the code range.
      {"dem range", "Kanto DEM MSH\nBASE=.\nelev.pal\n" + generated + "[MESH]\n39 40 53 54\n", 4,
       1024 | 4, 4, true, 5339, 2, ""},
      // "DLG" alone: no BASE line, picture tiles, flag 8.
      {"dlg range", "Roads DLG\nelev.pal\n" + generated + "[MESH]\n39 39 53 53\n", 8, 1024 | 8, 1,
       false, 5339, 2, ""},
      // Six-digit codes sharing their primary mesh: one tile of one page,
      // named by the first line.
      {"dem list", "Sheets DEM\nBASE=.\nelev.pal\n" + generated + "[MESH] 1\n533901 A\n533902 B\n",
       4, 1024 | 4, 1, true, 5339, 1, "A"},
      // Listed form of a mode-0 title: a picture and a line graph.
      {"plain listed", "Photos\nelev.pal\n" + listed, 0, 1024 | 1 | 8, 2, false, 0, 1, ""},
      // Listed form of a mode-1 title: a "DLG" name still gives elevation.
      {"dem listed", "Relief DEM\nBASE=.\nelev.pal\n" + listed, 4, 1024 | 4, 2, true, 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(f + "def.txt", c.text);
    QZ_GmapImg_Meshed layer(f + "def.txt", f);
    ASSERT_EQ(layer.ReadFile(0), 1) << layer.LastError();
    EXPECT_EQ(layer.kind, 2048 | c.kindBits);
    EXPECT_EQ(layer.GetAuxValue(), c.aux);
    ASSERT_EQ(layer.PictureCount(), c.tiles);
    EXPECT_EQ(layer.palettePath, f + "elev.pal");
    auto* pal = dynamic_cast<QZ_GeoPal*>(layer.GetPalette());
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->GetColorCount(), 3);
    QZ_ImgObj* first = layer.Picture(0);
    auto* dem = dynamic_cast<QZ_ImgObjDem*>(first);
    EXPECT_EQ(dem != nullptr, c.elevation);
    EXPECT_EQ(dynamic_cast<QZ_ImgObjBmp*>(first) != nullptr, !c.elevation);
    EXPECT_EQ(first->sourceCount, c.firstPages);
    EXPECT_DOUBLE_EQ(first->west, 139);
    if (dem) {
      EXPECT_EQ(dem->meshCode, c.firstCode);
      EXPECT_EQ(dem->title, c.firstTitle);
    }
    if (c.firstCode == 5339) {
      EXPECT_DOUBLE_EQ(first->south, 53 * 2.0 / 3);
      EXPECT_EQ(first->sourcePath[0], f + "t5339.lem");
      if (c.firstPages > 1) EXPECT_EQ(first->sourcePath[1], f + "c/5339/5339??.lem");
    } else {
      EXPECT_EQ(first->sourcePath[0], f + "one.png");
      EXPECT_DOUBLE_EQ(first->north, 35.5);
    }
  }
  // No tile, a palette name leaving the folder, a file that is not there.
  WriteAll(f + "none.txt", "Empty DEM\nBASE=.\nelev.pal\n" + generated + "[MESH] 1\n");
  QZ_GmapImg_Meshed none(f + "none.txt", f);
  EXPECT_EQ(none.ReadFile(0), 0);
  EXPECT_FALSE(none.LastError().empty());
  WriteAll(f + "out.txt", "Out DEM\nBASE=.\n../elev.pal\n" + generated + "[MESH]\n39 39 53 53\n");
  QZ_GmapImg_Meshed out(f + "out.txt", f);
  ASSERT_EQ(out.ReadFile(0), 1);
  EXPECT_EQ(out.palettePath, "NULL");
  EXPECT_EQ(out.PictureCount(), 1);
  QZ_GmapImg_Meshed gone(f + "gone.txt", f);
  EXPECT_EQ(gone.ReadFile(0), 0);
}

// Code lists over the survey's mesh folders: the data kinds by their
// markers, one tile per primary mesh, the box of them all.
TEST(GmapImgMeshed, SurveyCodeListsByTheFolderMarkers) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  WriteAll(f + "codes.lst", "5339 a\n533901 b\n5440 c\n5339 d\n");
  // Neither marker: nothing read, the layer as it was.
  QZ_GmapImg_Meshed bare(f + "codes.lst", f);
  EXPECT_EQ(bare.LoadGsiCodeList(nullptr), 0);
  EXPECT_EQ(bare.PictureCount(), 0);
  struct Case {
    bool km, m50;
    const char* name;
    int sources, firstWidth;
  } cases[] = {
      {false, true, "Elevation(50m),GSI", 1, 1600},
      {true, false, "Elevation(1Km/250m),GSI", 2, 320},
      {true, true, "Elevation(1Km/250m/50m),GSI", 3, 1600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir sub;
    const std::string root = sub.path().toStdString() + "/";
    WriteAll(root + "codes.lst", "5339 a\n533901 b\n5440 c\n5339 d\n");
    if (c.km) {
      QDir().mkpath(QString::fromStdString(root + "data/1kmav"));
      WriteAll(root + "data/1kmav/5339av.TEM", "x");
    }
    if (c.m50) WriteAll(root + "Form50m.txt", "x");
    QZ_GmapImg_Meshed layer(root + "codes.lst", root);
    ASSERT_EQ(layer.ReadFile(0), 1) << layer.LastError();
    EXPECT_EQ(layer.GetTitle(), c.name);
    // 5339 (533901 cut to it is passed over), 5440, 5339 again.
    ASSERT_EQ(layer.PictureCount(), 3);
    auto* a = dynamic_cast<QZ_ImgObjDem*>(layer.Picture(0));
    auto* b = dynamic_cast<QZ_ImgObjDem*>(layer.Picture(1));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->sourceCount, c.sources);
    EXPECT_EQ(a->sourceWidth[0], c.firstWidth);
    if (c.m50) EXPECT_EQ(a->sourcePath[0], root + "data/5339/5339??.MEM");
    if (c.km) EXPECT_EQ(a->sourcePath[c.sources - 1], root + "data/1kmav/5339av.TEM");
    EXPECT_DOUBLE_EQ(a->west, 139);
    EXPECT_DOUBLE_EQ(a->north, 36);
    EXPECT_DOUBLE_EQ(b->west, 140);
    EXPECT_DOUBLE_EQ(b->south, 36);
    auto* pal = dynamic_cast<QZ_GeoPal*>(layer.GetPalette());
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->GetMaxValue(), 5120.0);
    float box[4];
    QZ_GmapImg_Meshed again(root + "codes.lst", root);
    ASSERT_EQ(again.LoadGsiCodeList(box), 1);
    EXPECT_FLOAT_EQ(box[0], 139);
    EXPECT_FLOAT_EQ(box[1], 141);
    EXPECT_FLOAT_EQ(box[2], 53 / 1.5f);
    EXPECT_FLOAT_EQ(box[3], 36 + 2 / 3.0f);
    // With the 250 m and 1 km files there, the tile draws its heights.
    if (c.km && !c.m50) {
      WriteAll(root + "data/1kmav/5339av.TEM",
               gsi_test::MeshText(80, 80, [](int, int col) { return 400 * col; }));
      QDir().mkpath(QString::fromStdString(root + "data/250m"));
      WriteAll(root + "data/250m/5339.SEM",
               gsi_test::MeshText(320, 320, [](int, int col) { return 100 * col; }));
      QZ_GeoProj proj{139.5, 35.5};
      proj.SetRegion(139, 140, 35, 36, 0, 0);
      auto dc = platform::DC::CreateBitmap(1200, 1200);
      ASSERT_GE(again.Draw(*dc, 50, 1100, &proj, 0.01f), 1);
      int painted = 0;
      for (int y = 0; y < 1200; y += 4)
        for (int x = 0; x < 1200; x += 4)
          if (dc->GetPixel(x, y) != platform::RGB(255, 255, 255)) ++painted;
      EXPECT_GT(painted, 10000);
    }
  }
}
