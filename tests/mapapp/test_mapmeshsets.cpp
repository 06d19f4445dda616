// The per-mesh sets of the current terrain layer: one page per mesh image,
// named by its mesh number ("%4d"), with the buttons of the neighbours the
// layer holds (east-west 1 apart, south-north 100); the image-viewer pages
// sized by the map picture; the map picture of every mesh's box as GIF and
// JPG files. xmllint parses every page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <cstdio>
#include <string>

#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/Dem.h"
#include "platform/FileDialog.h"
#include "platform/ui/Browser.h"

namespace {

void MeshSetsTile(const std::string& path, int n, float h, double w, double e, double s,
                  double north) {
  QZ_Dem d;
  QZ_LemHeader hd = QZ_ZeroLemHeader();
  hd.magic1 = 20, hd.magic2 = 37, hd.version = 3, hd.valueBytes = 4, hd.scale = 1;
  hd.bands = 1, hd.frameCount = 1;
  hd.nx = std::int16_t(n), hd.ny = std::int16_t(n);
  hd.x0 = float(w), hd.x1 = float(e), hd.y0 = float(s), hd.y1 = float(north);
  QZ_Dem::SetUtmExtent(&hd);
  ASSERT_EQ(d.Create(hd), 1);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) d.GetGrid()[r][c] = h + 20 * r;
  d.header.vmin = h, d.header.vmax = h + 20 * (n - 1);
  ASSERT_EQ(d.WriteLem(path, false), 1);
}

// xmllint's complaints about an HTML page (empty: it parses).
std::string MeshSetsLint(const std::string& path) {
  QProcess p;
  p.start("xmllint", {"--html", "--noout", QString::fromStdString(path)});
  if (!p.waitForFinished(20000)) return "xmllint did not finish";
  return p.readAllStandardError().toStdString();
}

bool MeshSetsHas(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(MapMeshSets, NumbersAsFileNames) {
  EXPECT_EQ(CTerrovaDoc::MeshNumberText(5), "   5");
  EXPECT_EQ(CTerrovaDoc::MeshNumberText(105), " 105");
  EXPECT_EQ(CTerrovaDoc::MeshNumberText(5439), "5439");
}

TEST(MapMeshSetsProgram, PagesAndPicturesOfEveryMesh) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("MapMeshSets", 500, 400));
  // Four one-degree meshes over the map (139-141 E, 35-37 N), titled in the
  // listed order of the definition.
  QDir().mkpath(QString::fromStdString(p.folder + "tiles"));
  map_test::WriteAll(p.folder + "mesh_tiles.txt",
                     "Kanto <relief> DEM\nBASE=.\nHmin=0 Hmax=2000\nAUTO_MESH\n"
                     "LOGI=M:2 x 1 / 1 + 100\nLATI=M:1 x 1 / 1 + 0\nSIZE=3600 3600 90 111\n"
                     "PAGES=2\n40 40 tiles/t####.lem\n10 10 tiles/s####.lem\n[MESH]\n"
                     "39 40 35 36\n");
  const int codes[4] = {3539, 3540, 3639, 3640};
  for (int k = 0; k < 4; ++k) {
    const double w = 100 + codes[k] % 100, s = codes[k] / 100;
    char name[48];
    std::snprintf(name, sizeof name, "tiles/t%04d.lem", codes[k]);
    MeshSetsTile(p.folder + name, 40, 300.0f * k, w, w + 1, s, s + 1);
    std::snprintf(name, sizeof name, "tiles/s%04d.lem", codes[k]);
    MeshSetsTile(p.folder + name, 10, 300.0f * k, w, w + 1, s, s + 1);
  }
  ASSERT_EQ(p.frame->AddFiles({p.folder + "mesh_tiles.txt"}), 1)
      << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  // The new terrain is the current one.
  for (auto& l : p.doc->Layers(CTerrovaDoc::kTerrain))
    l.layer->SetVisible(l.path.find("mesh_tiles") != std::string::npos ? 1 : 0);
  p.doc->SelectCurrentLayers();
  QZ_GmapTerrain* terrain = p.doc->CurrentTerrain();
  ASSERT_NE(terrain, nullptr);
  ASSERT_EQ(terrain->ImageTileCount(), 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(terrain->MeshNumber(k), codes[k]) << k;
  EXPECT_TRUE(terrain->HasMeshNumber(3640));
  EXPECT_FALSE(terrain->HasMeshNumber(3641));

  // The credit names the terrain's source (a title of the user's).
  terrain->SetTitle("Kanto <relief>");
  std::vector<std::string> opened;
  platform::SetBrowserForTests([&](const std::string& a) { opened.push_back(a); });
  // "Htm files": one page per mesh, its neighbours as buttons.
  const std::string pages = p.dir.path().toStdString() + "/htm/";
  QDir().mkpath(QString::fromStdString(pages));
  {
    platform::FileDialogRecorder files;
    files.Answer(pages);
    ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_MESH_PAGES));
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].title, "Select output path.");
  }
  for (int c : codes) {
    const std::string page = pages + std::to_string(c) + ".htm";
    ASSERT_TRUE(QFile::exists(QString::fromStdString(page))) << c;
    EXPECT_EQ(MeshSetsLint(page), "") << page;
  }
  const std::string sw = map_test::ReadAll(pages + "3539.htm");
  EXPECT_TRUE(MeshSetsHas(sw, "<TITLE>Geological map of Japan</TITLE>"));
  EXPECT_TRUE(MeshSetsHas(sw, "<IMG NAME=\"button\" SRC=\"../gif/3539.gif\" BORDER=1>"));
  EXPECT_TRUE(MeshSetsHas(sw, "src='../jpg/3539.jpg'"));
  // North (3639), north-east (3640) and east (3540) exist; the other five
  // neighbours do not.
  for (int m : {3639, 3640, 3540})
    EXPECT_TRUE(MeshSetsHas(sw, "VALUE='" + std::to_string(m) + "' onClick=\"location='" +
                                    std::to_string(m) + ".htm'\""))
        << m;
  int dashes = 0;
  for (std::size_t at = sw.find("VALUE='----'"); at != std::string::npos;
       at = sw.find("VALUE='----'", at + 1))
    ++dashes;
  EXPECT_EQ(dashes, 5);
  EXPECT_TRUE(MeshSetsHas(sw, "<INPUT TYPE=\"button\" VALUE='3539'>\r\n"));
  // The north row comes first: 3638 (missing), 3639, 3640, then the row of
  // the mesh itself.
  EXPECT_LT(sw.find("location='3639.htm'"), sw.find("VALUE='3539'>"));
  EXPECT_LT(sw.find("VALUE='3539'>"), sw.find("location='3540.htm'"));
  // The source's name is escaped.
  EXPECT_TRUE(MeshSetsHas(sw, "<p>by Kanto &lt;relief&gt;, 2003\r\n")) << sw;
  EXPECT_FALSE(MeshSetsHas(sw, "<relief>"));
  ASSERT_FALSE(opened.empty());
  EXPECT_TRUE(MeshSetsHas(opened.back(), "Utl_meshimages.htm"));

  // "Htm files(ImageViewer)": the applet sized by the map picture.
  const std::string viewer = p.dir.path().toStdString() + "/viewer/";
  QDir().mkpath(QString::fromStdString(viewer));
  {
    platform::FileDialogRecorder files;
    files.Answer(viewer);
    ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_MESH_VIEWER_PAGES));
  }
  const std::string ne = map_test::ReadAll(viewer + "3640.htm");
  char size[64];
  std::snprintf(size, sizeof size, "width=%d height=%d", p.view->width() + 100,
                p.view->height() + 28);
  EXPECT_TRUE(MeshSetsHas(ne, size)) << ne;
  EXPECT_TRUE(MeshSetsHas(ne, "VALUE=\"jpg/3640.jpg\""));
  EXPECT_TRUE(MeshSetsHas(ne, "VALUE=\"gif/3640.gif\""));
  EXPECT_EQ(MeshSetsLint(viewer + "3640.htm"), "");

  // "GIF files" and "JPG files": each mesh's box as the map picture.
  const std::string gif = p.dir.path().toStdString() + "/gif/";
  const std::string jpg = p.dir.path().toStdString() + "/jpg/";
  QDir().mkpath(QString::fromStdString(gif));
  QDir().mkpath(QString::fromStdString(jpg));
  {
    platform::FileDialogRecorder files;
    files.Answer(gif);
    ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_MESH_GIFS));
    files.Answer(jpg + "any.jpg");
    ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_MESH_JPGS));
    ASSERT_EQ(files.requests.size(), 2u);
    EXPECT_EQ(files.requests[1].title, "Specify an arbitrary JPG file");
  }
  QImage first;
  for (int c : codes) {
    const QImage g(QString::fromStdString(gif + std::to_string(c) + ".gif"));
    const QImage j(QString::fromStdString(jpg + std::to_string(c) + ".jpg"));
    ASSERT_FALSE(g.isNull()) << c;
    ASSERT_FALSE(j.isNull()) << c;
    EXPECT_EQ(g.size(), p.view->size());
    EXPECT_EQ(j.size(), p.view->size());
    if (first.isNull())
      first = g;
    else
      EXPECT_NE(g.convertToFormat(QImage::Format_RGB32),
                first.convertToFormat(QImage::Format_RGB32))
          << "mesh " << c << " shows its own box";
  }
  // The map ends on the last mesh's box.
  EXPECT_DOUBLE_EQ(p.doc->GetBaseMap()->ViewWest(), 140);
  EXPECT_DOUBLE_EQ(p.doc->GetBaseMap()->ViewNorth(), 37);
  platform::SetBrowserForTests(nullptr);
}
