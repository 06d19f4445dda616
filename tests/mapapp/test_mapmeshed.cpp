// Meshed elevation images in the real program: a survey data disc opened by
// its "ZUMEI.CSV", dropped grids with a palette, folders added through
// "Add an local folder to &Base Image layer" (at most 12 base images) and
// "Add a folder", and maps of them saved and read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <cstdio>
#include <string>

#include "map_grid_util.h"
#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapImgMeshed.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapMainFrm.h"
#include "maplayers/ImgObjDem.h"
#include "platform/FileDialog.h"

namespace {

using map_test::EnsureQt;
using map_test::ReadAll;
using map_test::WriteAll;

const char* kPalette =
    "Elevation\nNo\tR\tG\tB\tValue\n0000\t000\t000\t255\t0.00\n0001\t000\t255\t000\t500.00\n"
    "0002\t255\t000\t000\t9000.00\n";

// One 50 m mesh file of n x n values v (0.1 m), every row present.
std::string MeshFile(int n, int v) {
  char counts[8];
  std::snprintf(counts, sizeof counts, "%3d%3d", n, n);
  std::string head(225, ' ');
  head.replace(23, 6, counts);
  head += std::string(std::size_t(n), '1') + "\n";
  std::string row(9, ' ');
  char value[8];
  std::snprintf(value, sizeof value, "%5d", v);
  for (int j = 0; j < n; ++j) row += value;
  row += "\n";
  std::string text = head;
  for (int i = 0; i < n; ++i) text += row;
  return text;
}

// A disc whose index lists the primary mesh 5339 twice and 5340 (no files);
// 5339 has only its south-western secondary mesh (200 x 200 values).
std::string WriteDisc(const QTemporaryDir& dir) {
  const std::string root = dir.path().toStdString() + "/disc/";
  QDir().mkpath(QString::fromStdString(root + "data/5339"));
  WriteAll(root + "ZUMEI.CSV", "5339,A\n5339,B\n5340,C\n");
  WriteAll(root + "data/5339/533900.MEM", MeshFile(200, 1234));
  return root;
}

QZ_GmapImg_Meshed* Meshed(CTerrovaDoc* doc, std::size_t i) {
  auto& l = doc->Layers(CTerrovaDoc::kBaseImages);
  return i < l.size() ? dynamic_cast<QZ_GmapImg_Meshed*>(l[i].layer.get()) : nullptr;
}

TEST(MapMeshed, OpensASurveyDiscByItsIndexAndKeepsItInTheMapFile) {
  EnsureQt();
  QTemporaryDir dir;
  const std::string root = WriteDisc(dir);
  map_test::EmptyProgram p(root, "Lunavex_MapMeshedDisc");
  ASSERT_TRUE(p.ok);
  p.app.OpenDocumentFile(root + "ZUMEI.CSV");
  CTerrovaDoc* doc = p.Active();
  ASSERT_NE(doc, nullptr) << p.Last();
  ASSERT_EQ(doc->Layers(CTerrovaDoc::kBaseImages).size(), 1u);
  QZ_GmapImg_Meshed* img = Meshed(doc, 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->kind, 2048);
  EXPECT_EQ(doc->CurrentBaseImage(), img);
  EXPECT_EQ(doc->FindMeshedBaseImage(), img);
  EXPECT_EQ(img->Tiles().Count(), 1);
  EXPECT_EQ(doc->MapTitle(), img->GetTitle());
  // The map's box: the primary mesh 5339 (35 20' to 36 N, 139 to 140 E).
  EXPECT_NEAR(doc->GetBaseMap()->West(), 139.0, 1e-5);
  EXPECT_NEAR(doc->GetBaseMap()->East(), 140.0, 1e-5);
  EXPECT_NEAR(doc->GetBaseMap()->South(), 53 / 1.5, 1e-5);
  EXPECT_NEAR(doc->GetBaseMap()->North(), 36.0, 1e-5);
  // 123.4 m in the south-western eighth of the sheet, nothing elsewhere.
  ASSERT_EQ(img->PictureCount(), 1);
  const QImage* pic = img->Picture(0)->GetPicture(0);
  ASSERT_TRUE(pic && pic->width() == 1600 && pic->height() == 1600);
  EXPECT_EQ(qAlpha(pic->pixel(100, 1500)), 255);
  EXPECT_EQ(qAlpha(pic->pixel(250, 1500)), 0);
  EXPECT_EQ(qAlpha(pic->pixel(100, 1300)), 0);
  EXPECT_EQ(img->ValueTextAt(139.01, 35.34, nullptr), "H=123.4 m");
  // The map view draws it: its picture shows the colour at the corner.
  CGmapFrame* frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(frame, nullptr);
  frame->MapView()->resize(400, 400);
  frame->MapView()->ZoomFit();
  doc->SetLegendSwitch(0);  // the palette bar aside
  frame->RedrawPanes();
  QApplication::processEvents();
  const QImage shown = frame->MapView()->grab().toImage();
  // Without the base images the picture changes only in the sheet's
  // south-western corner (the lower left of the map).
  doc->SetGroupSwitch(CTerrovaDoc::kGroupBaseImages, 0);
  frame->RedrawPanes();
  QApplication::processEvents();
  const QImage hidden = frame->MapView()->grab().toImage();
  doc->SetGroupSwitch(CTerrovaDoc::kGroupBaseImages, 1);
  doc->SetLegendSwitch(1);
  ASSERT_EQ(shown.size(), hidden.size());
  QRect changed;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y) != hidden.pixel(x, y)) changed |= QRect(x, y, 1, 1);
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_LT(changed.center().x(), shown.width() / 2) << changed.x() << " " << changed.width();
  EXPECT_GT(changed.center().y(), shown.height() / 2) << changed.y() << " " << changed.height();
  EXPECT_LT(changed.width(), shown.width() / 3);

  // Saved and read back: the same layer, the same bytes on a second save.
  const std::string map = root + "disc.gmp";
  ASSERT_TRUE(doc->OnSaveDocument(map));
  EXPECT_NE(ReadAll(map).find("[BASE_IMG]\nZUMEI.CSV\n"), std::string::npos) << ReadAll(map);
  CTerrovaDoc back;
  ASSERT_EQ(back.ReadMapFile(map), 1) << back.LastMessage();
  ASSERT_NE(Meshed(&back, 0), nullptr);
  EXPECT_EQ(Meshed(&back, 0)->Tiles().Count(), 1);
  const std::string again = root + "disc2.gmp";
  ASSERT_TRUE(back.OnSaveDocument(again));
  EXPECT_EQ(ReadAll(again), ReadAll(map));

  // A disc without sheets says so and opens nothing.
  QDir().mkpath(QString::fromStdString(root + "empty"));
  WriteAll(root + "empty/ZUMEI.CSV", "5340,C\n");
  const std::size_t docs = p.app.Documents().size();
  p.rec.texts.clear();
  p.app.OpenDocumentFile(root + "empty/ZUMEI.CSV");
  EXPECT_EQ(p.app.Documents().size(), docs);
  EXPECT_TRUE(p.rec.Saw("No elevation mesh of the survey disc")) << p.Last();
}

TEST(MapMeshed, DroppedGridsGoToTheMeshedImageOnlyWithAPalette) {
  EnsureQt();
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  ASSERT_TRUE(map_test::WriteLemTile(f + "a.lem", 139.5, 35, 300));
  ASSERT_TRUE(map_test::WriteLemTile(f + "b.lem", 140.5, 35.2, 800));
  WriteAll(f + "c.pal", kPalette);
  WriteAll(f + "x.txt", "GEO_OBJ_FILE\n");
  WriteAll(f + "y.txt", "GEO_OBJ_FILE\n");
  map_test::EmptyProgram p(f, "Lunavex_MapMeshedDrop");
  ASSERT_TRUE(p.ok);
  struct Case {
    std::vector<std::string> files;
    std::size_t meshed, terrains;
    bool opens;
  } cases[] = {
      {{f + "a.lem", f + "b.lem", f + "c.pal"}, 1, 0, true},
      {{f + "a.lem", f + "b.lem"}, 0, 2, true},
      {{f + "c.pal", f + "x.txt", f + "y.txt"}, 0, 0, false},
      {{f + "x.txt", f + "y.txt", f + "z.txt"}, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.back());
    p.rec.texts.clear();
    const std::size_t docs = p.app.Documents().size();
    p.app.MainFrame()->DropFiles(c.files);
    if (!c.opens) {
      EXPECT_EQ(p.Last(), "No Terrova files(DEM,LEM,PAL)!!");
      EXPECT_EQ(p.app.Documents().size(), docs);
      continue;
    }
    ASSERT_EQ(p.app.Documents().size(), docs + 1) << p.Last();
    CTerrovaDoc* doc = p.Active();
    EXPECT_EQ(doc->Layers(CTerrovaDoc::kBaseImages).size(), c.meshed);
    EXPECT_EQ(doc->Layers(CTerrovaDoc::kTerrain).size(), c.terrains);
    // 139.5..141.5 E and 35..36.2 N, rounded outward.
    EXPECT_EQ(doc->GetBaseMap()->West(), 139);
    EXPECT_EQ(doc->GetBaseMap()->East(), 142);
    EXPECT_EQ(doc->GetBaseMap()->South(), 35);
    EXPECT_EQ(doc->GetBaseMap()->North(), 37);
    if (c.meshed) {
      QZ_GmapImg_Meshed* img = Meshed(doc, 0);
      ASSERT_NE(img, nullptr);
      EXPECT_EQ(img->Tiles().Count(), 2);
      EXPECT_EQ(doc->CurrentBaseImage(), img);
      EXPECT_EQ(img->PaletteTable().entries.size(), 3u);
      // Saved as the grids' folder, read back from there.
      ASSERT_TRUE(doc->OnSaveDocument(f + "dropped.gmp"));
      EXPECT_NE(ReadAll(f + "dropped.gmp").find("[BASE_IMG]\n*.*\n"), std::string::npos)
          << ReadAll(f + "dropped.gmp");
      CTerrovaDoc back;
      ASSERT_EQ(back.ReadMapFile(f + "dropped.gmp"), 1) << back.LastMessage();
      ASSERT_NE(Meshed(&back, 0), nullptr);
      EXPECT_EQ(Meshed(&back, 0)->Tiles().Count(), 2);
      EXPECT_TRUE(back.Layers(CTerrovaDoc::kTerrain).empty());
    }
  }
}

TEST(MapMeshed, AddsBaseImageFoldersUpToTwelveAndSavesThem) {
  EnsureQt();
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("Lunavex_MapMeshedFolders"));
  auto last = [&] { return p.rec.texts.empty() ? std::string() : p.rec.texts.back(); };
  const std::string tiles = p.folder + "heights/";
  QDir().mkpath(QString::fromStdString(tiles));
  ASSERT_TRUE(map_test::WriteLemTile(tiles + "a.lem", 139, 35, 300));
  ASSERT_TRUE(map_test::WriteLemTile(tiles + "b.lem", 140, 35, 800));
  WriteAll(tiles + "c.pal", kPalette);
  const std::string empty = p.folder + "nothing/";
  QDir().mkpath(QString::fromStdString(empty));

  CMapMainFrame* main = p.app.MainFrame();
  EXPECT_TRUE(main->QueryCommand(ID_MAP_ADD_BASE_IMAGE_FOLDER).enabled);
  EXPECT_TRUE(main->QueryCommand(ID_MAP_ADD_FOLDER).enabled);
  // No meshed image with patterns or line data yet: the DLG options stay off.
  for (int id : {ID_MAP_DLG_HATCHING, ID_MAP_DLG_PATTERN, ID_MAP_DLG_HATCHING_PATTERN,
                 ID_MAP_DLG_LINE, ID_MAP_DLG_AREA, ID_MAP_DLG_AREA_LINE})
    EXPECT_FALSE(main->QueryCommand(id).enabled) << id;

  auto& images = p.doc->Layers(CTerrovaDoc::kBaseImages);
  const std::size_t before = images.size();
  ASSERT_LT(before, 12u);
  platform::FileDialogRecorder dialogs;
  // Cancelled, and a folder without grids: nothing added.
  dialogs.Cancel();
  p.frame->OnCmdMsg(ID_MAP_ADD_BASE_IMAGE_FOLDER);
  dialogs.Answer(empty);
  p.frame->OnCmdMsg(ID_MAP_ADD_BASE_IMAGE_FOLDER);
  EXPECT_EQ(images.size(), before);
  EXPECT_TRUE(p.rec.Saw("No elevation grid (LEM, DEM) in the folder")) << last();

  dialogs.Answer(tiles);
  p.frame->OnCmdMsg(ID_MAP_ADD_BASE_IMAGE_FOLDER);
  QApplication::processEvents();
  ASSERT_EQ(images.size(), before + 1);
  EXPECT_EQ(dialogs.requests.back().title, "Select a folder");
  EXPECT_EQ(dialogs.requests.back().kind, platform::FileDialogRequest::Folder);
  QZ_GmapImg_Meshed* img = Meshed(p.doc, before);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->GetTitle(), "heights");
  EXPECT_EQ(p.doc->FindMeshedBaseImage(), img);
  EXPECT_TRUE(p.doc->IsModified());
  bool listed = false;
  for (QTreeWidgetItemIterator it(p.frame->LayerTree()); *it; ++it)
    if ((*it)->text(0).toStdString() == "heights") listed = true;
  EXPECT_TRUE(listed);

  // Saved and read back with its palette and both grids; byte-stable.
  const std::string map = p.folder + "with_heights.gmp";
  ASSERT_TRUE(p.doc->OnSaveDocument(map));
  EXPECT_NE(ReadAll(map).find("[BASE_IMG]\nheights/*.*\n\n\n"), std::string::npos) << ReadAll(map);
  {
    CTerrovaDoc back;
    ASSERT_EQ(back.ReadMapFile(map), 1) << back.LastMessage();
    QZ_GmapImg_Meshed* again = Meshed(&back, before);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Tiles().Count(), 2);
    EXPECT_EQ(again->PaletteTable().entries.size(), 3u);
    const std::string second = p.folder + "with_heights2.gmp";
    ASSERT_TRUE(back.OnSaveDocument(second));
    EXPECT_EQ(ReadAll(second), ReadAll(map));
  }

  // "Add a folder" adds the same way, up to twelve base images.
  while (images.size() < 11) {
    dialogs.Answer(tiles);
    p.frame->OnCmdMsg(ID_MAP_ADD_FOLDER);
  }
  p.rec.texts.clear();
  dialogs.Answer(tiles);
  p.frame->OnCmdMsg(ID_MAP_ADD_BASE_IMAGE_FOLDER);
  EXPECT_EQ(images.size(), 12u);
  EXPECT_TRUE(p.rec.texts.empty()) << last();
  dialogs.Answer(tiles);
  p.frame->OnCmdMsg(ID_MAP_ADD_FOLDER);
  EXPECT_EQ(images.size(), 12u);
  EXPECT_EQ(last(), "Only 12 sub-layers are permeated in Base Image layer!");
  p.doc->SetModifiedFlag(false);
}

}  // namespace

// The real program: a definition text of picture tiles added to the sample
// map becomes a meshed image of the base images whose tile shows in its
// box; a map text naming a definition of elevation tiles as a base image
// draws their heights there (north-west and south-east quarters).
TEST(MapProgram, DefinitionsOfImageTilesDrawTheTilesInPlace) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("LunavexMapImageTiles"));
  const std::string f = p.folder;
  QDir().mkpath(QString::fromStdString(f + "tiles"));
  QImage red(64, 64, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  ASSERT_TRUE(red.save(QString::fromStdString(f + "tiles/photo.png")));
  WriteAll(f + "tiles/legend.pal", kPalette);
  WriteAll(f + "photo_tiles.txt",
           "Survey photos MSH\nBASE=.\ntiles/legend.pal\n139 37 140 36 90 111\nphoto 1\n"
           "64 64 tiles/photo.png\n");
  // One elevation tile of two pages (the coarse one suits the view).
  WriteAll(f + "relief.txt",
           "Relief DEM\nBASE=.\ntiles/legend.pal\nAUTO_MESH\nLOGI=M:2 x 1 / 1 + 100\n"
           "LATI=M:1 x 1 / 1 + 0\nSIZE=3600 3600 90 111\nPAGES=2\n400 400 tiles/f####.lem\n"
           "40 40 tiles/c####.lem\n[MESH]\n40 40 35 35\n");
  // Heights rising to the east (the file's own box is not used).
  for (int n : {40, 400}) {
    QZ_LemHeader h = QZ_ZeroLemHeader();
    h.version = 3, h.valueBytes = 4, h.nx = std::int16_t(n), h.ny = std::int16_t(n);
    h.frameCount = 1, h.bands = 1, h.scale = 1, h.x1 = 1, h.y1 = 1;
    QZ_Dem d;
    ASSERT_EQ(d.Create(h), 1);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) d.GetGrid()[r][c] = 3000.0f * c / n;  // hues of cyan and green
    ASSERT_EQ(d.WriteLem(f + (n == 40 ? "tiles/c3540.lem" : "tiles/f3540.lem"), true), 1);
  }
  WriteAll(f + "relief.gmp", "GMAP_FILE\nrelief\nn\n[BASE_IMG]\nrelief.txt\nRelief tiles\n");
  // A BIL grid (big-endian 16-bit, published header) named as a base image
  // is one elevation picture of the south-west quarter, by the default
  // palette.
  {
    std::string bil;
    for (int r = 0; r < 100; ++r)
      for (int c = 0; c < 100; ++c) {
        const int v = 2 * c;  // inside the default palette's 0 to 256
        bil += char((v >> 8) & 0xff), bil += char(v & 0xff);
      }
    QDir().mkpath(QString::fromStdString(f + "bil"));
    WriteAll(f + "bil/sw.dem", bil);
    WriteAll(f + "bil/sw.hdr",
             "BYTEORDER M\nLAYOUT BIL\nNROWS 100\nNCOLS 100\nNBANDS 1\nNBITS 16\n"
             "ULXMAP 139.005\nULYMAP 35.995\nXDIM 0.01\nYDIM 0.01\n");
  }
  WriteAll(f + "bil.gmp", "GMAP_FILE\nbil\nn\n[BASE_IMG]\nbil/sw.dem\nBIL relief\n");

  const std::size_t before = p.doc->Layers(CTerrovaDoc::kBaseImages).size();
  ASSERT_EQ(p.frame->AddFiles({f + "photo_tiles.txt"}), 1)
      << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  ASSERT_EQ(p.frame->AddFiles({f + "relief.gmp"}), 1)
      << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  auto& images = p.doc->Layers(CTerrovaDoc::kBaseImages);
  ASSERT_EQ(p.frame->AddFiles({f + "bil.gmp"}), 1)
      << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  ASSERT_EQ(images.size(), before + 3);
  QZ_GmapImg* sw = dynamic_cast<QZ_GmapImg*>(images[before + 2].layer.get());
  ASSERT_NE(sw, nullptr);
  ASSERT_EQ(sw->PictureCount(), 1);
  EXPECT_NE(dynamic_cast<QZ_ImgObjDem*>(sw->Picture(0)), nullptr);
  EXPECT_EQ(sw->palettePath, "NULL, using default palette");
  // Saved and read back: the definitions are base images again.
  ASSERT_TRUE(p.doc->OnSaveDocument(f + "saved.gmp"));
  EXPECT_NE(ReadAll(f + "saved.gmp").find("[BASE_IMG]\nphoto_tiles.txt\n"), std::string::npos)
      << ReadAll(f + "saved.gmp");
  CTerrovaDoc back;
  ASSERT_EQ(back.ReadMapFile(f + "saved.gmp"), 1) << back.LastMessage();
  int definitions = 0;
  for (const auto& l : back.Layers(CTerrovaDoc::kBaseImages))
    if (auto* m = dynamic_cast<QZ_GmapImg_Meshed*>(l.layer.get()); m && m->PictureCount() == 1)
      ++definitions;
  EXPECT_EQ(definitions, 2);
  auto* photos = dynamic_cast<QZ_GmapImg_Meshed*>(images[before].layer.get());
  auto* relief = dynamic_cast<QZ_GmapImg_Meshed*>(images[before + 1].layer.get());
  ASSERT_TRUE(photos && relief);
  EXPECT_EQ(photos->kind, 2048 | 2);
  EXPECT_EQ(relief->kind, 2048 | 4);
  ASSERT_EQ(photos->PictureCount(), 1);
  ASSERT_EQ(relief->PictureCount(), 1);
  EXPECT_EQ(relief->Picture(0)->sourceCount, 2);

  p.view->ZoomFit();
  p.doc->SetLegendSwitch(0);
  const QImage shown = p.view->Picture(600, 500);
  p.doc->SetGroupSwitch(CTerrovaDoc::kGroupBaseImages, 0);
  const QImage hidden = p.view->Picture(600, 500);
  p.doc->SetGroupSwitch(CTerrovaDoc::kGroupBaseImages, 1);
  ASSERT_FALSE(shown.isNull());
  ASSERT_EQ(shown.size(), hidden.size());
  // The photo's changes are red, the relief's of other colours; the relief
  // tile (one degree east and south) lies right of and below the photo.
  QRect photo, heights, bil;
  int stray = 0;
  auto changed = [&](int x, int y) { return shown.pixel(x, y) != hidden.pixel(x, y); };
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb c = shown.pixel(x, y);
      if (changed(x, y) && qRed(c) > 200 && qGreen(c) < 40 && qBlue(c) < 40)
        photo |= QRect(x, y, 1, 1);
    }
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      if (!changed(x, y) || photo.contains(x, y)) continue;
      if (x > photo.right() && y > photo.bottom())
        heights |= QRect(x, y, 1, 1);
      else if (x <= photo.right() && y > photo.bottom())
        bil |= QRect(x, y, 1, 1);
      else
        ++stray;
    }
  EXPECT_LT(stray, 50);
  ASSERT_FALSE(photo.isEmpty());
  ASSERT_FALSE(heights.isEmpty());
  EXPECT_GT(photo.width(), 60);
  EXPECT_NEAR(heights.width(), photo.width(), photo.width() / 5);
  EXPECT_NEAR(heights.height(), photo.height(), photo.height() / 5);
  EXPECT_NEAR(heights.left(), photo.right() + 1, 4);
  EXPECT_NEAR(heights.top(), photo.bottom() + 1, 4);
  // The BIL grid below the photo, as wide.
  ASSERT_FALSE(bil.isEmpty());
  EXPECT_NEAR(bil.left(), photo.left(), 4);
  EXPECT_NEAR(bil.width(), photo.width(), photo.width() / 10);
  EXPECT_NEAR(bil.top(), photo.bottom() + 1, 4);
}

// A map text naming a survey code list as a base image: the meshed image
// of its primary meshes over the folder's 1 km / 250 m data.
TEST(MapMeshed, CodeListNamedAsABaseImage) {
  EnsureQt();
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  QDir().mkpath(QString::fromStdString(f + "data/1kmav"));
  WriteAll(f + "data/1kmav/5339av.TEM", MeshFile(80, 500));
  WriteAll(f + "codes.lst", "5339 Tokyo\n5340 Chiba\n");
  WriteAll(f + "gsi.gmp", "GMAP_FILE\ngsi\nn\n[BASE_IMG]\ncodes.lst\nSurvey meshes\n");
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(f + "gsi.gmp"), 1) << doc.LastMessage();
  QZ_GmapImg_Meshed* img = Meshed(&doc, 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->GetTitle(), "Survey meshes");  // the map's title of it
  ASSERT_EQ(img->PictureCount(), 2);
  EXPECT_EQ(img->Picture(1)->west, 140);
  EXPECT_EQ(img->Picture(0)->sourcePath[1], f + "data/1kmav/5339av.TEM");
}
