// The KML document of a map with a catalogue (checked by xmllint and GDAL's
// reader), and the map program's "Section" page: sections made on the "Map"
// page, their panels, hints and commands, the point text of "Go..", and the
// user polygon that none of this may touch.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Vector.h"
#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapOptSheet.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Shell.h"
#include "platform/StrFormat.h"
#include "tests/typed_numbers.h"
#include "platform/ui/Command.h"

using map_test::ReadAll;

namespace {

// The output of a command line; "#FAILED" appended when it did not succeed.
std::string MapKmlSectRun(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (pclose(p) != 0) out += "\n#FAILED";
  }
  return out;
}

bool MapKmlSectHasTool(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

int MapKmlSectCount(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The features GDAL's plain KML reader counts over all layers of a file.
int MapKmlSectGdalFeatures(const std::string& kml) {
  const std::string info =
      MapKmlSectRun("ogrinfo --config GDAL_SKIP LIBKML -ro -al -so '" + kml + "' 2>&1");
  int features = 0;
  for (std::size_t at = info.find("Feature Count: "); at != std::string::npos;
       at = info.find("Feature Count: ", at + 1))
    features += std::atoi(info.c_str() + at + 15);
  return features;
}

// Answers file questions from a list (nothing left: Cancel), keeping titles.
struct MapKmlSectDialogs : platform::FileDialogHandler {
  std::vector<std::string> answers, titles;
  platform::FileDialogHandler* old = platform::FileDialog::SetHandler(this);
  ~MapKmlSectDialogs() override { platform::FileDialog::SetHandler(old); }
  platform::FileDialogResult Ask(const platform::FileDialogRequest& req) override {
    titles.push_back(req.title);
    platform::FileDialogResult r;
    if (answers.empty()) return r;
    r.ok = true;
    r.paths.push_back(answers.front());
    answers.erase(answers.begin());
    return r;
  }
};

// Pixels of the image within `tolerance` of the colour in every channel.
int MapKmlSectPixels(const QImage& image, QColor colour, int tolerance) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= tolerance &&
          std::abs(c.green() - colour.green()) <= tolerance &&
          std::abs(c.blue() - colour.blue()) <= tolerance)
        ++n;
    }
  return n;
}

std::vector<std::string> MapKmlSectChildren(QTreeWidgetItem* group) {
  std::vector<std::string> names;
  for (int i = 0; group && i < group->childCount(); ++i)
    names.push_back(group->child(i)->text(0).toStdString().substr(0, 1));
  return names;
}

}  // namespace

// A catalogue in the map: one placemark per event the layer shows (its
// filter passed and large enough for the globe) plus the map's outline, as
// xmllint and GDAL read the document; a hidden layer leaves the outline.
TEST(MapKml, CatalogueGivesOnePlacemarkPerShownEventAndTheOutline) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  doc.GetBaseMap()->SetRange(138, 141, 34, 37, -100000, 0, 0, 0, -1);
  doc.GetBaseMap()->SetProjection(0, 139.5, 35.5);
  // Six events shown, two too small for the globe, two below the layer's
  // depth range.
  struct Row {
    float m, depth;
  };
  const Row rows[] = {{4.2f, 10},  {4.8f, 12}, {5.5f, 8},  {2.5f, 10}, {6.1f, 30},
                      {5.0f, 400}, {4.0f, 5},  {3.1f, 15}, {4.4f, 60}, {5.2f, 450}};
  std::vector<QZ_EqEvent> events;
  for (int i = 0; i < 10; ++i) {
    QZ_EqEvent e;
    e.year = 2024, e.month = 5, e.day = std::uint8_t(1 + i), e.hour = 3, e.minute = 7;
    e.magnitude = rows[i].m, e.depth = rows[i].depth;
    e.longitude = 138.2 + 0.25 * i, e.latitude = 34.3 + 0.2 * i;
    events.push_back(e);
  }
  const std::string eqt = folder + "quakes.eqt";
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(eqt, events, QZ_EqtWriteOptions{}));
  ASSERT_EQ(doc.AddFile(eqt), 1) << doc.LastMessage();
  QZ_GmapPs_EQ* quakes = nullptr;
  for (const QZ_MapLayer& l : doc.Layers(CTerrovaDoc::kObjectMaps))
    if (auto* q = dynamic_cast<QZ_GmapPs_EQ*>(l.layer.get())) quakes = q;
  ASSERT_NE(quakes, nullptr);
  ASSERT_EQ(quakes->quakes.size(), 10u);
  quakes->header.lower[0] = 0;
  quakes->header.upper[0] = 100;
  quakes->Project(doc.GetProjection());

  const std::string kml = folder + "quakes.kml";
  ASSERT_EQ(doc.WriteKmlFile(kml, "quakes.jpg"), 1);
  const std::string text = ReadAll(kml);
  EXPECT_EQ(MapKmlSectCount(text, "<Placemark>"), 6 + 1);
  EXPECT_EQ(MapKmlSectCount(text, "<styleUrl>#s_eq</styleUrl>"), 6);
  EXPECT_NE(text.find("<name>20240501 0307 M4.2</name>"), std::string::npos);
  EXPECT_NE(text.find("<coordinates>138.2000,34.3000,0</coordinates>"), std::string::npos);
  EXPECT_EQ(text.find("M2.5"), std::string::npos);
  EXPECT_EQ(text.find("M5.0"), std::string::npos) << "below the depth range";
  if (MapKmlSectHasTool("xmllint"))
    EXPECT_EQ(MapKmlSectRun("xmllint --noout '" + kml + "' 2>&1"), "");
  if (MapKmlSectHasTool("ogrinfo")) EXPECT_EQ(MapKmlSectGdalFeatures(kml), 6 + 1);

  // The layer hidden: the outline alone follows the overlay.
  quakes->SetVisible(0);
  ASSERT_EQ(doc.WriteKmlFile(kml, "quakes.jpg"), 1);
  const std::string outline = ReadAll(kml);
  EXPECT_EQ(MapKmlSectCount(outline, "<Placemark>"), 1);
  EXPECT_NE(outline.find("<name>bound,1</name>"), std::string::npos);
  if (MapKmlSectHasTool("ogrinfo")) EXPECT_EQ(MapKmlSectGdalFeatures(kml), 1);

  // A layer whose name is in another encoding (Shift_JIS bytes) and holds a
  // control character: its placemarks still make a well-formed document.
  map_test::WriteAll(folder + "sites.txt",
                     ReadAll(std::string(LV_SAMPLES) + "/map/kanto_sites.txt"));
  ASSERT_EQ(doc.AddFile(folder + "sites.txt"), 1) << doc.LastMessage();
  QZ_Gmap* sites = doc.Layers(CTerrovaDoc::kObjectMaps).back().layer.get();
  sites->SetTitle("\x93\x8C\x8B\x9E\x01 & sites");
  ASSERT_GT(sites->GetObjectCount(), 0);
  ASSERT_EQ(doc.WriteKmlFile(kml, "quakes.jpg"), 1);
  const std::string foreign = ReadAll(kml);
  EXPECT_NE(foreign.find("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD &amp; sites,0"),
            std::string::npos);
  if (MapKmlSectHasTool("xmllint"))
    EXPECT_EQ(MapKmlSectRun("xmllint --noout '" + kml + "' 2>&1"), "");
}

// The real program: "Add..." three times makes "A", "B", "C" in the tree and
// three panels, "New.." one "A"; the "Section" page shows the relief along
// it, follows only its own hints, saves its picture and keeps a palette
// choice; "Go.." 1 writes the point text; the user polygon survives all.
TEST(MapProgram, SheetSectionsShowPanelsAndKeepThePolygon) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("map49panels"));
  std::string opened;
  platform::Shell::SetOpenHookForTests([&](const std::string& path) {
    opened = path;
    return true;
  });
  QZ_GeoProj* proj = p.doc->GetProjection();
  const float* r = proj->GetRegionF();
  const double w = r[QZ_GeoProj::kWest], e = r[QZ_GeoProj::kEast];
  const double s = r[QZ_GeoProj::kSouth], n = r[QZ_GeoProj::kNorth];
  // A polygon of two vertices: no outline to draw, but the user's own.
  proj->GetPolygon() = {{w + 0.3 * (e - w), s + 0.3 * (n - s)},
                        {w + 0.6 * (e - w), s + 0.6 * (n - s)}};
  p.view->Picture(600, 500);
  EXPECT_EQ(p.doc->GetProjection()->GetPolygon().size(), 2u) << "rendering keeps the polygon";

  CMapOptSheet* sheet = p.frame->GetMapOptionsPane(true)->Map();
  auto set = [&](long row, double lon, double lat) {
    sheet->SetCellText(1, row, platform::StrFormat("%.4f", lon).c_str());
    sheet->SetCellText(2, row, platform::StrFormat("%.4f", lat).c_str());
  };
  for (int k = 0; k < 3; ++k) {
    set(CMapOptSheet::kRowLeft, w + 0.1 * (e - w), s + (0.3 + 0.2 * k) * (n - s));
    set(CMapOptSheet::kRowRight, w + 0.9 * (e - w), s + (0.35 + 0.2 * k) * (n - s));
    sheet->OnCellTypeNotify(0, 2, CMapOptSheet::kRowNew, platform::kGridButtonClick, 0);
  }
  QApplication::processEvents();
  ASSERT_EQ(p.doc->Sections().size(), 3u);
  QTreeWidgetItem* group = p.frame->LayerTree()->GroupItem("Section");
  EXPECT_EQ(MapKmlSectChildren(group), (std::vector<std::string>{"A", "B", "C"}));
  CMapSectView* panels = p.frame->GetSectionPane(false);
  ASSERT_NE(panels, nullptr);
  EXPECT_TRUE(panels->isVisible());
  int width3 = 0, height3 = 0;
  p.doc->GetSectionsExtent(&width3, &height3);
  // The page is the panels' extent (never below the views' 40 mm).
  auto page = [](int extent) { return std::clamp(extent, 4000, 120000); };
  EXPECT_EQ(panels->m_pageSize.cy, page(height3));

  // In the tree: "B" moved up comes first (the names stay); unchecked, its
  // panel leaves the page; deleted, the section goes.
  CLayerTreeView* tree = p.frame->LayerTree();
  tree->setCurrentItem(tree->GroupItem("Section")->child(1));
  ASSERT_TRUE(tree->MoveCurrent(-1));
  EXPECT_EQ(p.doc->Sections()[0].name, "B");
  EXPECT_EQ(MapKmlSectChildren(tree->GroupItem("Section")),
            (std::vector<std::string>{"B", "A", "C"}));
  tree->SetShown(tree->GroupItem("Section")->child(0), false);
  int height2 = 0;
  p.doc->GetSectionsExtent(nullptr, &height2);
  EXPECT_LT(height2, height3);
  EXPECT_EQ(panels->m_pageSize.cy, page(height2)) << "the page follows the check box";
  tree->setCurrentItem(tree->GroupItem("Section")->child(0));
  ASSERT_TRUE(tree->DeleteCurrent());
  QApplication::processEvents();
  EXPECT_EQ(MapKmlSectChildren(p.frame->LayerTree()->GroupItem("Section")),
            (std::vector<std::string>{"A", "C"}));

  // "New..": one section, named "A" again.
  set(CMapOptSheet::kRowLeft, w + 0.1 * (e - w), s + 0.5 * (n - s));
  set(CMapOptSheet::kRowRight, w + 0.9 * (e - w), s + 0.5 * (n - s));
  sheet->OnCellTypeNotify(0, 1, CMapOptSheet::kRowNew, platform::kGridButtonClick, 0);
  QApplication::processEvents();
  ASSERT_EQ(p.doc->Sections().size(), 1u);
  EXPECT_EQ(p.doc->Sections()[0].name, "A");
  EXPECT_EQ(MapKmlSectChildren(p.frame->LayerTree()->GroupItem("Section")),
            std::vector<std::string>{"A"});
  int width1 = 0, height1 = 0;
  p.doc->GetSectionsExtent(&width1, &height1);
  EXPECT_EQ(panels->m_pageSize.cy, page(height1));
  EXPECT_LT(height1, height3);

  // The panel: its frame and the relief along the section (the terrain of
  // the sample map) in the relief's pen.
  const QImage picture = panels->RenderImage();
  EXPECT_EQ(panels->Drawn(), 1);
  EXPECT_GT(MapKmlSectPixels(picture, QColor(0x80, 0x40, 0x00), 24), 20) << "the relief line";
  EXPECT_GT(MapKmlSectPixels(picture, QColor(0x80, 0x80, 0x80), 8), 20) << "the panel's frame";

  // The map's own hint leaves the page alone; a section hint resizes it.
  p.doc->AddSection(proj, w + 0.2 * (e - w), s + 0.2 * (n - s), w + 0.8 * (e - w),
                    s + 0.2 * (n - s), 10000, -40000, 90, 1);
  p.doc->UpdateAllViews(nullptr, 0x80);
  EXPECT_EQ(panels->m_pageSize.cy, page(height1));
  p.doc->UpdateAllViews(nullptr, kMapHintSection);
  int height4 = 0;
  p.doc->GetSectionsExtent(nullptr, &height4);
  EXPECT_GT(height4, height1);
  EXPECT_EQ(panels->m_pageSize.cy, page(height4));

  // Commands of the page: palettes with their check marks, the picture.
  EXPECT_EQ(panels->PaletteChoice(), -1);
  EXPECT_TRUE(panels->OnCmdMsg(CMapSectView::kCmdPaletteRainbow));
  EXPECT_EQ(panels->PaletteChoice(), 3);
  EXPECT_TRUE(panels->OnCmdMsg(CMapSectView::kCmdPaletteReverse));
  EXPECT_EQ(panels->PaletteChoice(), 3);
  platform::CmdUI ui;
  ui.id = CMapSectView::kCmdPaletteRainbow;
  ASSERT_TRUE(panels->OnUpdateCmdUI(ui));
  EXPECT_TRUE(ui.enabled);
  EXPECT_EQ(ui.check, 1);
  {
    QMenu menu;
    panels->FillContextMenu(menu);
    std::vector<std::string> texts;
    QMenu* palettes = nullptr;
    for (QAction* a : menu.actions()) {
      texts.push_back(a->text().toStdString());
      if (a->menu()) palettes = a->menu();
    }
    EXPECT_EQ(texts.front(), "Copy as DIB");
    ASSERT_NE(palettes, nullptr);
    for (QAction* a : palettes->actions())
      EXPECT_EQ(a->isChecked(), a->text() == QStringLiteral("Rainbow")) << a->text().toStdString();
  }
  {
    MapKmlSectDialogs dialogs;
    dialogs.answers = {p.folder + "panels.png"};
    EXPECT_TRUE(panels->OnCmdMsg(CMapSectView::kCmdSavePicture));
  }
  const QImage saved(QString::fromStdString(p.folder + "panels.png"));
  EXPECT_FALSE(saved.isNull());

  // "Go.." 1: the point text of the shown layers, opened on the desktop.
  {
    MapKmlSectDialogs dialogs;
    dialogs.answers = {p.folder + "points.txt"};
    sheet->SetCellText(1, CMapOptSheet::kRowGo, "1: Export Point data");
    sheet->OnCellTypeNotify(0, 0, CMapOptSheet::kRowGo, platform::kGridButtonUp, 0);
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(dialogs.titles[0], "Specify a text file for Ps data");
  }
  EXPECT_EQ(opened, p.folder + "points.txt");
  const std::string points = ReadAll(p.folder + "points.txt");
  EXPECT_GT(MapKmlSectCount(points, "\n"), 0);
  EXPECT_EQ(points.rfind("0 ", 0), 0u) << "lines numbered from 0";

  // "Refresh" and "Remove..": the polygon is still the user's.
  sheet->OnCellTypeNotify(0, 1, CMapOptSheet::kRowRefresh, platform::kGridButtonClick, 0);
  sheet->OnCellTypeNotify(0, 0, CMapOptSheet::kRowNew, platform::kGridButtonClick, 0);
  QApplication::processEvents();
  p.view->Picture(600, 500);
  EXPECT_TRUE(p.doc->Sections().empty());
  EXPECT_EQ(MapKmlSectChildren(p.frame->LayerTree()->GroupItem("Section")),
            std::vector<std::string>{"E"})
      << "\"Empty\"";
  EXPECT_EQ(p.doc->GetProjection()->GetPolygon().size(), 2u);
  platform::Shell::SetOpenHookForTests(nullptr);
}

// The KML overlay is the whole map at the screen's resolution (the globe
// lays it over the map's box): its sides keep the map's proportions, and it
// holds the relief's colours.
TEST(MapProgram, KmlOverlayIsTheWholeMap) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("map49overlay"));
  CBaseMap* bm = p.doc->GetBaseMap();
  int mw = 0, mh = 0;
  bm->PixelSize(&mw, &mh);
  const double dpi = p.view->logicalDpiX();
  std::string opened;
  platform::Shell::SetOpenHookForTests([&](const std::string& path) {
    opened = path;
    return true;
  });
  ASSERT_TRUE(p.view->ExportKml(p.folder + "whole.kml"));
  platform::Shell::SetOpenHookForTests(nullptr);
  EXPECT_EQ(opened, p.folder + "whole.kml");
  const QImage overlay(QString::fromStdString(p.folder + "whole.jpg"));
  ASSERT_FALSE(overlay.isNull());
  EXPECT_NEAR(overlay.width(), mw * dpi / 2540.0, 1.5);
  EXPECT_NEAR(double(overlay.width()) / overlay.height(), double(mw) / mh, 0.02);
  int coloured = 0, sampled = 0;
  for (int y = 0; y < overlay.height(); y += 4)
    for (int x = 0; x < overlay.width(); x += 4, ++sampled) {
      const QColor c = overlay.pixelColor(x, y);
      coloured +=
          std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40;
    }
  EXPECT_GT(coloured, sampled / 4) << "the relief is in the overlay";
  const std::string kml = ReadAll(p.folder + "whole.kml");
  EXPECT_NE(kml.find("<href>whole.jpg</href>"), std::string::npos);
}

// Panels coded "A", "b", "C": "b" continues A's row to the right (at A's
// length plus 2000), "C" starts the next row in the first column, below by
// b's slant height plus 2000. Read back from the names in an SVG picture.
TEST(MapSections, LowerCaseCodesContinueTheRow) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  CBaseMap* bm = doc.GetBaseMap();
  bm->SetRange(138, 140, 35, 37, -100000, 0, 0, 0, -1);
  bm->SetProjection(0, 139, 36);
  bm->SetScale(1000000);
  QZ_GeoProj* p = doc.GetProjection();
  doc.AddSection(p, 138.2, 35.5, 139.0, 35.5, 10000, -20000, 90, 1);
  doc.AddSection(p, 138.2, 36.0, 139.8, 36.0, 10000, -30000, 30, 1);
  doc.AddSection(p, 138.2, 36.5, 139.5, 36.5, 10000, -20000, 90, 1);
  (*doc.GetSections())[1].name = "b";
  const std::string svg = dir.path().toStdString() + "/panels.svg";
  {
    auto dc = platform::DC::CreateSvgFile(svg, 100000, 100000, "panels");
    ASSERT_TRUE(dc);
    dc->SetMapMode(platform::MM_HIMETRIC);
    EXPECT_EQ(doc.DrawSections(*dc, 2500, -2000), 1);
    ASSERT_TRUE(dc->Close());
  }
  // Each name is written under the translation of its panel's corner.
  const std::string text = ReadAll(svg);
  auto at = [&](const std::string& name, double* x, double* y) {
    const std::size_t t = text.find(">" + name + "</text>");
    if (t == std::string::npos) return false;
    const std::size_t m = text.rfind("matrix(1,0,0,1,", t);
    if (m == std::string::npos) return false;
    return std::sscanf(text.c_str() + m + 15, "%lf,%lf", x, y) == 2;
  };
  double ax = 0, ay = 0, bx = 0, by = 0, cx = 0, cy = 0;
  ASSERT_TRUE(at("A", &ax, &ay) && at("b", &bx, &by) && at("C", &cx, &cy)) << text.substr(0, 2000);
  // SVG units per logical unit from A's corner at (2500, -2000 + 600).
  const double k = ax / 2500.0;
  EXPECT_NEAR(ay, k * 1400.0, 0.5);
  const double h = doc.SectionScale();
  const double lenA = doc.SectionLength(doc.Sections()[0]);
  EXPECT_NEAR(bx, k * (2500 + lenA * h + 2000), 0.5);
  EXPECT_NEAR(by, ay, 0.5);
  EXPECT_NEAR(cx, ax, 0.5);
  const double slantB = 30000.0 / std::sin(30.0 * M_PI / 180.0);
  EXPECT_NEAR(cy - ay, k * (slantB * h + 2000), 0.5);
}

// A catalogue's events within the section's width show on its panel; the
// layer hidden, the panel has none of them.
TEST(MapSections, PanelsShowTheCatalogueEventsNearTheSection) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  CBaseMap* bm = doc.GetBaseMap();
  bm->SetRange(138, 140, 35, 37, -100000, 0, 0, 0, -1);
  bm->SetProjection(0, 139, 36);
  bm->SetScale(1000000);
  std::vector<QZ_EqEvent> events;
  for (int i = 0; i < 40; ++i) {
    QZ_EqEvent e;
    e.year = 2024, e.month = 1, e.day = 1 + i % 28, e.hour = 1;
    e.magnitude = 3.0f + 0.05f * i, e.depth = 2.0f + 0.4f * i;
    e.longitude = 138.3 + 0.03 * i, e.latitude = 36.0 + (i % 2 ? 0.01 : -0.01);
    events.push_back(e);
  }
  const std::string eqt = dir.path().toStdString() + "/near.eqt";
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(eqt, events, QZ_EqtWriteOptions{}));
  ASSERT_EQ(doc.AddFile(eqt), 1) << doc.LastMessage();
  auto* quakes =
      dynamic_cast<QZ_GmapPs_EQ*>(doc.Layers(CTerrovaDoc::kObjectMaps).back().layer.get());
  ASSERT_NE(quakes, nullptr);
  quakes->Project(doc.GetProjection());
  doc.AddSection(doc.GetProjection(), 138.2, 36.0, 139.8, 36.0, 20000, -20000, 90, 0);
  auto panels = [&] {
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(3780), image.setDotsPerMeterY(3780);
    platform::DC dc(&image);
    dc.SetMapMode(platform::MM_HIMETRIC);
    doc.DrawSections(dc, 2500, -2000);
    dc.Close();
    return image;
  };
  const QImage with = panels();
  quakes->SetVisible(0);
  const QImage without = panels();
  int differ = 0;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x) differ += with.pixel(x, y) != without.pixel(x, y);
  EXPECT_GT(differ, 40) << "the events are drawn on the panel";
}

// Typed numbers on the map option sheet: the grid interval in longitude
// takes "0,7" and "1e-3" as meant; an empty text and a word are refused with
// a message and the base map keeps its interval.
TEST(MapProgram, MapOptionsReadTypedNumbersAsMeant) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("map49panels"));
  platform::MessageRecorder messages;
  CMapOptSheet* sheet = p.frame->GetMapOptionsPane(true)->Map();
  ASSERT_TRUE(sheet);
  CBaseMap* bm = p.doc->GetBaseMap();
  ASSERT_TRUE(bm);
  lv_test::CheckTypedNumbers(
      *sheet, 1, CMapOptSheet::kRowGrid, "0.25", 0.25,
      [&] { return bm->GetGridIntervalLon(); }, "\"Grid Intv\" (cell B", messages);
}
