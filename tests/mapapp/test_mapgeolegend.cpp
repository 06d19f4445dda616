// A geological map picture with its legend file beside it, dropped on the
// map program: the picture is drawn in the legend's colours and a click on
// it shows the unit under the point on the properties page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTabWidget>
#include <string>

#include "map_program_fixture.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoPal.h"
#include "maplayers/GmapImg.h"
#include "platform/Dib.h"
#include "platform/ui/View.h"

namespace {

using map_test::ReadAll;
using map_test::WriteAll;

// An 8-bit picture over 139.2..139.8 E, 35.2..35.8 N whose left half is
// index 2 and right half index 0, with the legend file beside it.
std::string WriteGeologicalSheet(const std::string& folder) {
  platform::Dib dib = platform::Dib::Create(60, 60, 8);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) dib.Row(y)[x] = x < 30 ? 2 : 0;
  const std::string path = folder + "sheet.bmp";
  EXPECT_TRUE(platform::SaveDibToPath(dib, path));
  WriteAll(folder + "sheet.hdr", "geological sheet\n139.2 35.8 139.8 35.2\n");
  WriteAll(folder + "sheet.pal",
           "Geology of the sheet\n"
           "No\tR\tG\tB\tUnit\tDescription\n"
           "1 255 0 0 Qa\tAlluvium\n"
           "2 0 255 0 Tm\tMiocene mudstone\n"
           "3 0 0 255 Gr\tCretaceous granite\n");
  return path;
}

}  // namespace

TEST(MapProgram, DroppedGeologicalPictureShowsItsUnits) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("Lunavex_MapGeoLegend"));
  const std::string sheet = WriteGeologicalSheet(p.folder);
  const std::string page = p.folder + "gmap00.htm";
  // Dropped on the map's frame: one file is handed to the program, which
  // opens a map of the picture.
  p.frame->OnDropFiles({sheet});
  QApplication::processEvents();
  auto* doc = dynamic_cast<CTerrovaDoc*>(p.app.MainFrame()->ActiveDocument());
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(doc, p.doc) << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  doc->SetTempPagePath(page);
  auto* frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(frame, nullptr);
  QZ_GmapImg* layer = nullptr;
  for (QZ_MapLayer& l : doc->Layers(CTerrovaDoc::kBaseImages))
    if (auto* img = dynamic_cast<QZ_GmapImg*>(l.layer.get()); img && img->PictureCount() > 0)
      layer = img;
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->Picture(0)->GetPalette(), nullptr);

  CTerrovaView* view = frame->MapView();
  view->resize(600, 500);
  view->ZoomFit();
  QApplication::processEvents();
  const QImage picture = view->Picture(600, 500);
  // Points on the two halves of the sheet, found through the view.
  QPoint granite(-1, -1), alluvium(-1, -1);
  for (int y = 20; y < 480; y += 4)
    for (int x = 20; x < 580; x += 4) {
      double lon, lat;
      if (!view->LonLatAt(x, y, &lon, &lat) || view->PickAt(x, y)) continue;
      if (lat < 35.3 || lat > 35.7) continue;
      if (lon > 139.25 && lon < 139.45 && granite.x() < 0) granite = {x, y};
      if (lon > 139.55 && lon < 139.75 && alluvium.x() < 0) alluvium = {x, y};
    }
  ASSERT_GE(granite.x(), 0);
  ASSERT_GE(alluvium.x(), 0);
  // The picture is drawn in the legend's colours (index 2 blue, 0 red).
  const QRgb left = picture.pixel(granite), right = picture.pixel(alluvium);
  EXPECT_GT(qBlue(left), 200) << std::hex << left;
  EXPECT_LT(qRed(left), 60) << std::hex << left;
  EXPECT_GT(qRed(right), 200) << std::hex << right;

  frame->PaneGroup(CGmapFrame::kRightLower)->setCurrentIndex(1);
  auto click = [&](QPoint a) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(a), QPointF(view->mapToGlobal(a)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(a), QPointF(view->mapToGlobal(a)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
  };
  platform::WebView* html = frame->GetHtmlPane(0);
  ASSERT_NE(html, nullptr);
  click(granite);
  std::string shown = html->toPlainText().toStdString();
  EXPECT_NE(shown.find("PAL#:002 Gr:Cretaceous granite"), std::string::npos) << shown;
  click(alluvium);
  shown = html->toPlainText().toStdString();
  EXPECT_NE(shown.find("PAL#:000 Qa:Alluvium"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("granite"), std::string::npos) << shown;
}
