// The map's properties page at a clicked point (coordinates, height, pixel
// colour and one row per shown object map) and the terrain raster saved as
// a LEM grid, by the document and through the real program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "core/MathUtil.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"

namespace {

using map_test::EnsureQt;
using map_test::ReadAll;
using map_test::WriteAll;

const std::string kMappropertiesSample = std::string(LV_SAMPLES) + "/kanto.gmp";

// An object map with a text at every point (or, with aux bit 8, at every
// colour); it keeps the colour it was asked about.
class TextLayer : public QZ_Gmap {
public:
  TextLayer(const std::string& title, std::string text, int aux)
      : QZ_Gmap(""), text_(std::move(text)), aux_(aux) {
    SetTitle(title);
  }
  int GetAuxValue() override { return aux_; }
  std::string ValueTextAt(double, double, QZ_GeoProj*) override { return text_; }
  std::string ExtraTextAt(int colour) override {
    askedColour = colour;
    return text_;
  }
  int askedColour = -1;

private:
  std::string text_;
  int aux_;
};

// The sample map (relief and sites) drawn once, so that it has a render raster.
void RenderPropertiesMap(CTerrovaDoc& doc) {
  QImage image(600, 500, QImage::Format_RGB32);
  doc.GetBaseMap()->SetScale(doc.GetBaseMap()->FitScale(15000, 12000));
  platform::DC dc(&image);
  dc.SetMapMode(platform::MM_HIMETRIC);
  int mw = 0, mh = 0;
  doc.GetBaseMap()->PixelSize(&mw, &mh);
  doc.RenderMap(dc, 0, 0, mw, mh);
  dc.Close();
}

std::shared_ptr<const QImage> Filled(QRgb colour) {
  auto image = std::make_shared<QImage>(10, 10, QImage::Format_RGB32);
  image->fill(colour);
  return image;
}

const char* const kHead =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
    "<HTML>\n<HEAD>\n<TITLE>Properties:</TITLE>\n</HEAD>\n<BODY>\n"
    "<P>Properties at the clicked point\n"
    "<TABLE BORDER=1 BGCOLOR=#FFFFFF CELLPADDING=2 WIDTH=100% units=EN CELLSPACING=2>\n"
    " <TR>\n  <TD WIDTH=20% ALIGN=CENTER BGCOLOR=#ccffff>Coordinates</TD>\n  <TD WIDTH=80%>";

std::string Row(const std::string& title, const std::string& text) {
  return " <TR>\n  <TD WIDTH=20% ALIGN=CENTER BGCOLOR=#ccffff>" + title +
         "  </TD>\n  <TD WIDTH=80%>" + text + "  </TD>\n </TR>\n";
}

std::string HeightText(float h) {
  char buf[64];
  platform::SPrintC(buf, sizeof buf, " H=%f", double(h));
  return buf;
}

}  // namespace

// The page: 139.5125 E is 139 deg 30' 45", 35.6895 N is 35 deg 41' 22.2";
// the render raster's height inside it, none outside; a pure red pixel is
// 0xff0000 on the page and the COLORREF 0x0000ff for the layers; one row per
// shown layer with a text, titles and texts escaped.
TEST(MapProperties, PageRowsAtAPoint) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(kMappropertiesSample), 1);
  const std::string page = dir.path().toStdString() + "/gmap00.htm";
  doc.SetTempPagePath(page);

  // No rendering yet: no raster, so no height.
  doc.SetMapPicture(Filled(qRgb(255, 0, 0)));
  ASSERT_TRUE(doc.WritePropertiesPage(139.5125, 35.6895, 3, 4, 0));
  EXPECT_EQ(doc.LinkedPage(), page);
  const std::string tail = std::string("</TABLE>\n") + "<P>Written by Lunavex_Map" +
                           CTerrovaDoc::kVersion + " from the shown layers of " + doc.MapTitle() +
                           ".</P>\n</BODY>\n</HTML>\n";
  EXPECT_EQ(ReadAll(page), kHead + std::string("E139:30:45.0000 N35:41:22.2000 cr: 0xff0000)") +
                               "  </TD>\n </TR>\n" + tail);

  RenderPropertiesMap(doc);
  ASSERT_NE(doc.GetDem(), nullptr);
  auto& maps = doc.Layers(CTerrovaDoc::kObjectMaps);
  const std::size_t sites = maps.size();
  auto value = std::make_unique<TextLayer>("A<b>&c", "T=1 < 2 & \"3\"", 0);
  auto colour = std::make_unique<TextLayer>("colour layer", "picked", 8 | 1);
  auto hidden = std::make_unique<TextLayer>("hidden layer", "never", 0);
  auto silent = std::make_unique<TextLayer>("silent layer", "", 0);
  hidden->SetVisible(0);
  TextLayer* colourLayer = colour.get();
  for (auto* l : {&value, &colour, &hidden, &silent})
    maps.push_back({std::move(*l), "[OBJ_MAP]", "", "", "test", {}});
  const std::string rows =
      Row("A&lt;b&gt;&amp;c", "T=1 &lt; 2 &amp; &quot;3&quot;") + Row("colour layer", "picked");

  // The height is the raster's cell under the point: the relief's height
  // within the cell's reach (0.0035 degrees here) of the point.
  float h = 0;
  ASSERT_TRUE(doc.RenderRasterHeightAt(139.5125, 35.6895, &h)) << "the point lies on the relief";
  ASSERT_NE(doc.CurrentTerrain(), nullptr);
  const QZ_Dem* tile = doc.CurrentTerrain()->Tile(0);
  float lo = 1e9f, hi = -1e9f;
  for (int a = -8; a <= 8; ++a)
    for (int b = -8; b <= 8; ++b) {
      float z = 0;
      if (!tile->InterpolatedHeightAt(139.5125 + a * 0.0005, 35.6895 + b * 0.0005, &z)) continue;
      lo = std::min(lo, z), hi = std::max(hi, z);
    }
  EXPECT_GE(h, lo - 1e-3f);
  EXPECT_LE(h, hi + 1e-3f);
  EXPECT_GT(hi, lo) << "the relief is not flat there, so the cell is told apart";
  float none = 0;
  EXPECT_FALSE(doc.RenderRasterHeightAt(-0.5, -10.25, &none)) << "off the map";
  struct Case {
    const char* what;
    double lon, lat;
    QRgb pixel;
    int column, row;
    std::string coordinates;
    int colorRef;
  } cases[] = {
      {"on the relief", 139.5125, 35.6895, qRgb(255, 0, 0), 3, 4,
       "E139:30:45.0000 N35:41:22.2000" + HeightText(h) + " cr: 0xff0000)", 0x0000ff},
      {"west and south of it", -0.5, -10.25, qRgb(1, 2, 3), 0, 0,
       "W  0:30: 0.0000 S10:15: 0.0000 cr: 0x10203)", 0x030201},
      {"off the picture", 139.5125, 35.6895, qRgb(255, 0, 0), 10, 0,
       "E139:30:45.0000 N35:41:22.2000" + HeightText(h) + " cr: 0x0)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc.SetMapPicture(Filled(c.pixel));
    ASSERT_TRUE(doc.WritePropertiesPage(c.lon, c.lat, c.column, c.row, 0));
    EXPECT_EQ(ReadAll(page), kHead + c.coordinates + "  </TD>\n </TR>\n" + rows + tail);
    EXPECT_EQ(colourLayer->askedColour, c.colorRef);
  }
  maps.resize(sites);
}

// A page that cannot be written leaves the linked page as it was; the
// default page lies in the user's own folder of the temporary folder.
TEST(MapProperties, UnwritablePageKeepsTheLinkedPage) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(kMappropertiesSample), 1);
  const std::string before = doc.LinkedPage();
  doc.SetTempPagePath(dir.path().toStdString() + "/absent/gmap00.htm");
  EXPECT_FALSE(doc.WritePropertiesPage(139.5, 35.5, 0, 0, 0));
  EXPECT_EQ(doc.LinkedPage(), before);
  // A folder the page cannot be written into.
  const std::string locked = dir.path().toStdString() + "/locked";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(locked)));
  ::chmod(locked.c_str(), 0500);
  doc.SetTempPagePath(locked + "/gmap00.htm");
  if (::access(locked.c_str(), W_OK) != 0) {  // not when the tests run with root rights
    EXPECT_FALSE(doc.WritePropertiesPage(139.5, 35.5, 0, 0, 0));
    EXPECT_EQ(doc.LinkedPage(), before);
  }
  ::chmod(locked.c_str(), 0700);

  doc.SetTempPagePath({});
  const std::string path = doc.TempPagePath();
  ASSERT_GT(path.size(), 11u);
  EXPECT_EQ(path.substr(path.size() - 11), "/gmap00.htm");
  const std::string folder = path.substr(0, path.size() - 11);
  EXPECT_EQ(folder.substr(0, QDir::tempPath().size()), QDir::tempPath().toStdString());
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(st.st_mode & 077, 0u) << "only the user reaches the page";
}

// The render raster written as LEM reads back with its size and values:
// 4-byte floats exactly when the name holds "float", 2-byte samples within
// their step; no raster or an unwritable file is a failure with a message.
TEST(MapProperties, SavesTheRenderRasterAsLem) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(kMappropertiesSample), 1);
  EXPECT_EQ(doc.SaveRenderRaster(dir.path().toStdString() + "/none.lem"), 0);
  EXPECT_TRUE(rec.Saw("There is no terrain raster to save."));
  EXPECT_FALSE(QFile::exists(dir.path() + "/none.lem"));
  RenderPropertiesMap(doc);
  QZ_Dem* raster = doc.GetDem();
  ASSERT_NE(raster, nullptr);
  const int cols = raster->GetColumnCount(), rows = raster->GetRowCount();
  ASSERT_GT(cols * rows, 100);
  float hi = 0;
  int valid = 0;
  for (int k = 0; k < cols * rows; ++k)
    if (raster->GetHeights()[k] > QZ_Dem::kNoData) {
      hi = std::max(hi, std::fabs(raster->GetHeights()[k]));
      ++valid;
    }
  ASSERT_GT(valid, 100);
  ASSERT_LT(hi, 3200.0f) << "2-byte samples in steps of 0.1";
  struct Case {
    const char* name;
    int valueBytes;
    float tolerance;
  } cases[] = {
      {"relief_float.lem", 4, 0}, {"Relief_FLOAT_x.lem", 4, 0}, {"relief.lem", 2, 0.1001f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path().toStdString() + "/" + c.name;
    ASSERT_EQ(doc.SaveRenderRaster(path), 1);
    QZ_LemHeader header;
    ASSERT_NE(QZ_Dem::ReadGridHeader(path, &header), 0);
    EXPECT_EQ(header.valueBytes, c.valueBytes);
    QZ_Dem back;
    ASSERT_EQ(back.ReadFile(path), 1) << back.LastError();
    ASSERT_EQ(back.GetColumnCount(), cols);
    ASSERT_EQ(back.GetRowCount(), rows);
    int differ = 0;
    for (int k = 0; k < cols * rows; ++k) {
      const float a = raster->GetHeights()[k], b = back.GetHeights()[k];
      if (a <= QZ_Dem::kNoData ? b != QZ_Dem::kNoData : std::fabs(a - b) > c.tolerance) ++differ;
    }
    EXPECT_EQ(differ, 0);
  }
  const std::string absent = dir.path().toStdString() + "/absent/relief.lem";
  EXPECT_EQ(doc.SaveRenderRaster(absent), 0);
  EXPECT_TRUE(rec.Saw(absent + ": the terrain could not be written."));
}

// The real program on the full sample map: a click on no object shows the
// properties page of the point in the HTML pane (a second click the page of
// its own point); "Save Terrain to LEM" in the File menu asks for a file and
// writes the terrain raster there.
TEST(MapProgram, ClickShowsPropertiesAndSavesTerrain) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = map_test::CopySampleMap(dir);
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto_all.gmp"}, folder,
                                 "Lunavex_MapProps" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    const std::string page = folder + "gmap00.htm";
    doc->SetTempPagePath(page);
    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    QApplication::processEvents();
    view->Picture(600, 500);
    frame->PaneGroup(CGmapFrame::kRightLower)->setCurrentIndex(1);
    auto click = [&](QPoint a) {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(a), QPointF(view->mapToGlobal(a)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(a), QPointF(view->mapToGlobal(a)),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(view, &release);
    };
    // Two points on the relief (139 to 141 E, 35 to 37 N) where no object
    // lies, and one on the map beside it.
    std::vector<QPoint> empty;
    QPoint beside(-1, -1);
    for (int y = 100; y <= 400; y += 30)
      for (int x = 100; x <= 500; x += 40) {
        double lon, lat;
        if (!view->LonLatAt(x, y, &lon, &lat) || view->PickAt(x, y)) continue;
        const bool relief = lon > 139.05 && lon < 140.95 && lat > 35.05 && lat < 36.95;
        if (relief && empty.size() < 2)
          empty.push_back({x, y});
        else if ((lon < 138.95 || lon > 141.05 || lat < 34.95 || lat > 37.05) && beside.x() < 0)
          beside = {x, y};
      }
    ASSERT_EQ(empty.size(), 2u);
    ASSERT_GE(beside.x(), 0);
    platform::WebView* html = frame->GetHtmlPane(0);
    ASSERT_NE(html, nullptr);
    for (const QPoint& at : empty) {
      click(at);
      double lon, lat;
      ASSERT_TRUE(view->LonLatAt(at.x(), at.y(), &lon, &lat));
      char lonText[64], latText[64];
      QZ_Math::FormatDegrees(lon, lonText, 1);
      QZ_Math::FormatDegrees(lat, latText, 2);
      const std::string dms = std::string(lonText) + " " + latText;
      EXPECT_EQ(doc->LinkedPage(), page);
      EXPECT_EQ(frame->PaneGroup(CGmapFrame::kRightLower)->currentIndex(), 0) << "pane forward";
      const std::string shown = html->toPlainText().toStdString();
      EXPECT_NE(shown.find("Properties at the clicked point"), std::string::npos) << shown;
      EXPECT_NE(shown.find(dms), std::string::npos) << dms << "\n" << shown;
      EXPECT_NE(ReadAll(page).find(" H="), std::string::npos) << ReadAll(page);
      EXPECT_EQ(view->Selected(), nullptr);
    }

    click(beside);
    EXPECT_EQ(ReadAll(page).find(" H="), std::string::npos) << "no relief there";
    EXPECT_NE(html->toPlainText().toStdString().find("cr: 0x"), std::string::npos);

    // File > "Save Terrain to LEM".
    QAction* command = nullptr;
    for (QAction* menu : app.MainFrame()->menuBar()->actions())
      if (menu->menu() && menu->text() == "&File")
        for (QAction* a : menu->menu()->actions())
          if (a->data().toInt() == ID_MAP_SAVE_TERRAIN_LEM) command = a;
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text().toStdString(), "Save Terrain to LEM");
    EXPECT_TRUE(app.MainFrame()->QueryCommand(ID_MAP_SAVE_TERRAIN_LEM).enabled);
    platform::FileDialogRecorder files;
    files.Answer(folder + "relief_float.lem");
    files.Cancel();
    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(ID_MAP_SAVE_TERRAIN_LEM));
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].kind, platform::FileDialogRequest::Save);
    EXPECT_EQ(files.requests[0].title, "Specify LEM file (include \"float\" for 4bytes LEM)");
    EXPECT_EQ(files.requests[0].filter, "(*.lem)|*.lem");
    EXPECT_TRUE(files.requests[0].confirmOverwrite);
    QZ_Dem back;
    ASSERT_EQ(back.ReadFile(folder + "relief_float.lem"), 1) << back.LastError();
    EXPECT_EQ(back.GetColumnCount(), doc->GetDem()->GetColumnCount());
    EXPECT_EQ(back.GetRowCount(), doc->GetDem()->GetRowCount());
    // Cancelled: nothing written.
    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(ID_MAP_SAVE_TERRAIN_LEM));
    EXPECT_EQ(files.requests.size(), 2u);
    // Without a terrain layer the command is off.
    ASSERT_TRUE(doc->RemoveLayer(doc->Layers(CTerrovaDoc::kTerrain).at(0).layer.get()));
    doc->UpdateAllViews(nullptr, kMapHintLayers);
    EXPECT_FALSE(app.MainFrame()->QueryCommand(ID_MAP_SAVE_TERRAIN_LEM).enabled);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
