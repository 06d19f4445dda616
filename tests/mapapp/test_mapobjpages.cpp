// The real map program: a click on a map object writes its page into the
// user's own temporary folder and shows it in the " Html " pane; a line
// graph whose legend has patterns is drawn with the pattern tiles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <string>
#include <unistd.h>

#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoObj.h"
#include "platform/ui/View.h"

namespace {

void ObjPagesClick(QWidget* view, QPoint a) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(a), QPointF(view->mapToGlobal(a)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(a), QPointF(view->mapToGlobal(a)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view, &release);
  QApplication::processEvents();
}

// Clicks the link whose text is `text` in the page pane, as the user does.
bool ObjPagesClickLink(QTextBrowser* pane, const QString& text) {
  const QTextCursor found = pane->document()->find(text);
  if (found.isNull()) return false;
  QTextCursor at(pane->document());
  at.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
  const QPoint p = pane->cursorRect(at).center();
  ObjPagesClick(pane->viewport(), p);
  return true;
}

}  // namespace

// samples/kanto_all.gmp names a page template for its sites and attaches
// survey notes and a web map to Tokyo: a click on Tokyo shows the filled
// template with its link row; following the link shows the information
// page with the items (the last first), and its "Go.." opens the notes.
TEST(MapObjectPagesProgram, ClickedSiteShowsItsTemplatePageAndItems) {
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("Lunavex_MapObjItems", 700, 560))
      << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  QPoint at(-1, -1);
  QZ_GeoObj* hit = nullptr;
  for (int y = 4; y < 556 && !hit; y += 2)
    for (int x = 4; x < 696 && !hit; x += 2)
      if (QZ_GeoObj* o = p.view->PickAt(x, y); o && o->GetText().find("Tokyo") != std::string::npos)
        hit = o, at = QPoint(x, y);
  ASSERT_NE(hit, nullptr) << "Tokyo is on the map";
  EXPECT_EQ(hit->GetTemplatePath(), p.folder + "map/site_page.htm");
  ASSERT_EQ(hit->Items().size(), 2u);
  ObjPagesClick(p.view, at);
  platform::WebView* html = p.frame->GetHtmlPane(0);
  ASSERT_NE(html, nullptr);
  std::string shown = html->toPlainText().toStdString();
  for (const char* want : {"Tokyo", "Position", "139.6900, 35.6900", "Magnitude", "3",
                           "show full information in a new window"})
    EXPECT_NE(shown.find(want), std::string::npos) << want << " in\n" << shown;
  // The program's own page folder (one per running program).
  const std::string page0 = p.doc->TempPagePath();
  const std::string dir = page0.substr(0, page0.size() - std::string("gmap00.htm").size());
  EXPECT_EQ(dir, QDir::tempPath().toStdString() + "/Lunavex_Map-" + std::to_string(getuid()) +
                     "/" + std::to_string(getpid()) + "/");
  EXPECT_EQ(html->LocationUrl(), dir + "gmap00.htm");

  ASSERT_TRUE(ObjPagesClickLink(html, "show full information"));
  EXPECT_EQ(html->LocationUrl(), dir + "gmap02.htm") << "the frameset's information frame";
  shown = html->toPlainText().toStdString();
  const std::size_t web = shown.find("The national survey's map of the area"),
                    notes = shown.find("Survey notes of the site");
  ASSERT_NE(web, std::string::npos) << shown;
  ASSERT_NE(notes, std::string::npos) << shown;
  EXPECT_LT(web, notes) << "the last item first";
  EXPECT_NE(shown.find("Tokyo"), std::string::npos);

  // "Go.." of the notes (the second "Go..": the web map's comes first).
  const QTextCursor first = html->document()->find("Go..");
  ASSERT_FALSE(first.isNull());
  const QTextCursor second = html->document()->find("Go..", first);
  ASSERT_FALSE(second.isNull());
  QTextCursor mid(html->document());
  mid.setPosition((second.selectionStart() + second.selectionEnd()) / 2);
  ObjPagesClick(html->viewport(), html->cursorRect(mid).center());
  EXPECT_EQ(html->LocationUrl(), p.folder + "map/notes_tokyo.txt");
  EXPECT_NE(html->toPlainText().toStdString().find("Bench mark on the river terrace"),
            std::string::npos)
      << html->toPlainText().toStdString();
}

// samples/kanto_all.gmp: a click on a site shows the site's page (its
// text, markup in it shown as text) in " Html ", written as gmap00.htm in
// the user's own folder of the temporary folder.
TEST(MapObjectPagesProgram, ClickedObjectShowsItsPage) {
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("Lunavex_MapObjPages", 700, 560))
      << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  QPoint at(-1, -1);
  QZ_GeoObj* hit = nullptr;
  for (int y = 4; y < 556 && !hit; y += 2)
    for (int x = 4; x < 696 && !hit; x += 2)
      if (QZ_GeoObj* o = p.view->PickAt(x, y); o && o->GetText().find("Tokyo") != std::string::npos)
        hit = o, at = QPoint(x, y);
  ASSERT_NE(hit, nullptr) << "Tokyo is on the map";
  hit->SetText(hit->GetText() + " <script>alert(\"x\")</script>");
  ObjPagesClick(p.view, at);
  platform::WebView* html = p.frame->GetHtmlPane(0);
  ASSERT_NE(html, nullptr);
  const std::string shown = html->toPlainText().toStdString();
  EXPECT_NE(shown.find("Tokyo"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<script>alert(\"x\")</script>"), std::string::npos) << shown;
  const std::string page = p.doc->LinkedPage();
  EXPECT_EQ(page, QDir::tempPath().toStdString() + "/Lunavex_Map-" + std::to_string(getuid()) +
                      "/" + std::to_string(getpid()) + "/gmap00.htm");
  EXPECT_EQ(html->LocationUrl(), page);
  QTabWidget* lower = p.frame->PaneGroup(CGmapFrame::kRightLower);
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->tabText(lower->currentIndex()).toStdString(), " Html ");
}

// A DLG map whose legend names a pattern file: the lake shows its tile
// (ink in every fourth pixel column on the lake's blue), not a solid fill.
TEST(MapObjectPagesProgram, PatternedDlgMapShowsTheTiles) {
  map_test::SampleProgram p;
  const std::string file = p.folder + "lake.dlg";
  map_test::WriteAll(file, map_test::ReadAll(std::string(LV_TEST_DATA) + "/dlg/lake.dlg"));
  std::string ptn = "Pattern file\n3 8\n";
  for (int c = 0; c < 3; ++c) {
    ptn += std::to_string(c) + "\n 01234567\n";
    for (int y = 0; y < 8; ++y) {
      ptn += char('0' + y);
      for (int x = 0; x < 8; ++x) ptn += c == 0 && x % 4 == 0 ? '1' : '-';
      ptn += '\n';
    }
  }
  map_test::WriteAll(p.folder + "lake.ptn", ptn);
  map_test::WriteAll(p.folder + "lake.pal",
                     "DLG test legend\nPATERN=lake.ptn\nNo\tR\tG\tB\tUnit\tNote\n"
                     "0010\t000\t000\t255\tWater\tlake\n0020\t000\t160\t000\tIsland\tisland\n"
                     "1005\t255\t000\t000\tRoad\troad\n");
  p.map = file;
  ASSERT_TRUE(p.Open("Lunavex_MapDlgPattern", 600, 500))
      << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  const QImage im = p.view->Picture(600, 500);
  int ink = 0, blue = 0, green = 0;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) {
      const QRgb c = im.pixel(x, y);
      const bool b = qBlue(c) > 215 && qRed(c) < 40 && qGreen(c) < 40;
      blue += b;
      // Ink lies between blue pixels of the same row.
      if (qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40 && x > 0 && x + 1 < im.width() &&
          qBlue(im.pixel(x - 1, y)) > 215 && qBlue(im.pixel(x + 1, y)) > 215)
        ++ink;
      green += qRed(c) < 40 && std::abs(qGreen(c) - 160) < 30 && qBlue(c) < 40;
    }
  EXPECT_GT(blue, 500);
  EXPECT_GT(ink, blue / 6) << "the lake's tile";
  EXPECT_LT(ink, blue / 2);
  EXPECT_GT(green, 100) << "the island in its own colour";
}
