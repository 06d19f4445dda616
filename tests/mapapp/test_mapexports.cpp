// The map view's context-menu exports in the real map program: the picture
// saved as PNG, BMP, SVG and (asked for as EMF) SVG through the save dialog,
// and copied to the clipboard, cut to the map while the margins are on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "map_program_fixture.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/QtSeams.h"

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "test_mapexports";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

QAction* FindAction(QMenu& menu, const char* text) {
  for (QAction* a : menu.actions())
    if (a->text() == QString::fromUtf8(text)) return a;
  return nullptr;
}

std::int32_t Le32(const std::string& b, std::size_t at) {
  return std::int32_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8 |
                      std::uint8_t(b[at + 2]) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

}  // namespace

TEST(MapProgram, ContextMenuExportsThePicture) {
  EnsureApp();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  Put(folder + "kanto.gmp", Slurp(std::string(LV_SAMPLES) + "/kanto.gmp"));
  for (const char* f : {"/map/kanto_sites.txt", "/map/kanto_dem.asc"})
    Put(folder + f, Slurp(std::string(LV_SAMPLES) + f));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto.gmp"}, folder,
                                 "Lunavex_MapExports" + std::to_string(getpid())));
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    QApplication::processEvents();

    // A right click pops the menu up (closed again at once here).
    int popped = 0;
    QTimer::singleShot(50, [&popped] {
      if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        popped = int(m->actions().size());
        m->close();
      }
    });
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(100, 100),
                            view->mapToGlobal(QPoint(100, 100)));
    QApplication::sendEvent(view, &right);
    // The six exports and the read-out, a separator, "Add object" and "Edit",
    // "Copy as 8bit DIB", "Text Font..." and the tile loading, then the view's
    // mode entries.
    QMenu whole;
    view->FillContextMenu(whole);
    EXPECT_EQ(int(whole.actions().size()), 12);
    view->FillModeMenu(whole);
    EXPECT_EQ(popped, int(whole.actions().size()));

    QMenu menu;
    view->FillContextMenu(menu);
    QAction* save = FindAction(menu, "&Save as BMP/WMF/EMF file");
    QAction* copy = FindAction(menu, "Copy as DIB");
    ASSERT_NE(save, nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(save->isEnabled());
    for (const char* t : {"Copy as EMF", "&Print...", "Pre&view", "Copy Info"})
      EXPECT_NE(FindAction(menu, t), nullptr) << t;

    // The bitmap is the shown map without the margins: smaller than the view.
    const QImage map = view->MapBitmap();
    ASSERT_FALSE(map.isNull());
    EXPECT_LT(map.width(), view->width());
    EXPECT_LT(map.height(), view->height());
    EXPECT_GT(map.width(), 100);
    EXPECT_GT(map.height(), 100);

    const std::string png = dir.path().toStdString() + "/map.png";
    files.Answer(png);
    save->trigger();
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].title, "Save to graphic file");
    const QImage readPng(QString::fromStdString(png));
    ASSERT_FALSE(readPng.isNull());
    EXPECT_EQ(readPng.size(), map.size());
    EXPECT_EQ(readPng.convertToFormat(QImage::Format_RGB32), map);

    const std::string bmp = dir.path().toStdString() + "/map.bmp";
    files.Answer(bmp);
    save->trigger();
    const std::string b = Slurp(bmp);
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(std::size_t(Le32(b, 2)), b.size()) << "the header's size is the file's";
    EXPECT_EQ(Le32(b, 18), map.width());
    EXPECT_EQ(std::abs(Le32(b, 22)), map.height());
    const std::size_t row = (std::size_t(map.width()) * 3 + 3) / 4 * 4;
    EXPECT_EQ(b.size(), std::size_t(Le32(b, 10)) + row * map.height());

    // The vector picture of the page, and a metafile name written as SVG.
    const std::string svg = dir.path().toStdString() + "/map.svg";
    files.Answer(svg);
    save->trigger();
    const std::string s = Slurp(svg);
    EXPECT_NE(s.find("<svg"), std::string::npos);
    EXPECT_GT(s.size(), 1000u);
    const std::string pdf = dir.path().toStdString() + "/map.pdf";
    files.Answer(pdf);
    save->trigger();
    EXPECT_EQ(Slurp(pdf).substr(0, 5), "%PDF-");
    const std::size_t said = rec.texts.size();
    files.Answer(dir.path().toStdString() + "/meta.emf");
    save->trigger();
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/meta.svg"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/meta.emf"));
    ASSERT_EQ(rec.texts.size(), said + 1);
    EXPECT_EQ(rec.texts.back(),
              "The picture was written as SVG: " + dir.path().toStdString() + "/meta.svg");

    // The frame's command of the same name, here with a JPEG name.
    const std::string jpg = dir.path().toStdString() + "/map.jpg";
    files.Answer(jpg);
    ASSERT_TRUE(frame->OnCmdMsg(ID_MAP_SAVE_PICTURE));
    EXPECT_EQ(QImage(QString::fromStdString(jpg)).size(), map.size());

    // A cancelled dialog writes nothing and says nothing.
    files.Cancel();
    EXPECT_FALSE(view->SaveToGraphicFile({}));
    EXPECT_EQ(rec.texts.size(), said + 1);
    // A folder that does not exist: a message, no file.
    const std::string bad = dir.path().toStdString() + "/no/such/map.bmp";
    EXPECT_FALSE(view->SaveToGraphicFile(bad));
    EXPECT_EQ(rec.texts.size(), said + 2);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(bad)));

    copy->trigger();
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(clip->imageData()).size(), map.size());
    const QByteArray dib = clip->data(QStringLiteral("image/bmp"));
    ASSERT_GE(dib.size(), 54);
    EXPECT_EQ(Le32(dib.toStdString(), 18), map.width());

    // Without margins the whole shown picture goes out.
    view->SetMargins(false);
    EXPECT_EQ(view->MapBitmap().size(), view->size());
    app.CloseAllDocuments();
  }
  {
    // A view without a document has nothing to copy.
    CTerrovaView lone;
    const std::size_t before = rec.texts.size();
    EXPECT_FALSE(lone.CopyAsDib());
    ASSERT_EQ(rec.texts.size(), before + 1);
    EXPECT_EQ(rec.texts.back(), "Con not create DIB!!");
  }
  platform::Profile::SetFolderForTests({});
}

// The map's page as an SVG picture, read back by Qt's SVG renderer: the map
// frame and the graticule are lines a viewer shows, the title block and the
// legends stand whole on the page (nothing reaches its right or bottom edge)
// and the title is there as text; the HTML pages are titled with the map's
// title and the program's name.
TEST(MapProgram, TheSvgPageHoldsFrameGraticuleLegendsAndTitle) {
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapSvgPage", 700, 560));
  p.view->ZoomFit();
  QApplication::processEvents();
  const std::string svg = p.folder + "page.svg";
  ASSERT_TRUE(p.view->SaveToGraphicFile(svg));
  const std::string s = Slurp(svg);
  ASSERT_NE(s.find("<svg"), std::string::npos);
  const std::string title = p.doc->MapTitle();
  ASSERT_FALSE(title.empty());
  EXPECT_NE(s.find(">" + title + "<"), std::string::npos) << "the title block's first line";
  QSvgRenderer r(QString::fromStdString(svg));
  ASSERT_TRUE(r.isValid());
  // 10 pixels a millimetre: the page's 0.01 mm units / 10.
  const QRectF box = r.viewBoxF();  // 600 dots an inch
  QImage img(int(box.width() / 600.0 * 254), int(box.height() / 600.0 * 254), QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter painter(&img);
    r.render(&painter);
  }
  img.save(QString::fromStdString(p.folder + "page.png"));
  if (const char* keep = std::getenv("LV_KEEP_PICTURES"))
    img.save(QString::fromStdString(std::string(keep) + "/map_page_svg.png"));
  auto dark = [&](int x, int y) { return qGray(img.pixel(x, y)) < 200; };
  // Nothing at the page's right and bottom edges (a legend or the title
  // block cut there would be).
  int edge = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = img.width() - 5; x < img.width(); ++x) edge += dark(x, y);
  for (int x = 0; x < img.width(); ++x)
    for (int y = img.height() - 5; y < img.height(); ++y) edge += dark(x, y);
  EXPECT_EQ(edge, 0) << "something reaches the page's edge";
  // The frame: the map's west edge 15 mm from the page's left, drawn down
  // the whole map height (the margin above is 15 mm too).
  int mw = 0, mh = 0;
  p.doc->GetBaseMap()->PixelSize(&mw, &mh);
  const int x0 = 150, y0 = 150, h = mh / 10;  // pixels
  int frameRows = 0;
  for (int y = y0 + 5; y < y0 + h - 5; ++y) {
    bool line = false;
    for (int x = x0 - 2; x <= x0 + 2; ++x) line = line || dark(x, y);
    frameRows += line;
  }
  EXPECT_GT(frameRows, (h - 10) * 9 / 10) << "the west edge of the frame";
  // The graticule: dark rows across the map's middle column beside the frame.
  int crossings = 0;
  bool in = false;
  for (int y = y0 + 5; y < y0 + h - 5; ++y) {
    const bool d = dark(x0 + mw / 20, y) && dark(x0 + mw / 20 + 30, y);
    crossings += d && !in;
    in = d;
  }
  EXPECT_GE(crossings, 2) << "parallels cross the map";
  // The title block below the map (past the graticule's labels), on the page.
  int titleInk = 0;
  for (int y = y0 + h + 80; y < img.height() - 5; ++y)
    for (int x = x0; x < std::min(img.width(), x0 + mw / 10); ++x) titleInk += dark(x, y);
  EXPECT_GT(titleInk, 200) << "the title block is on the page";

  // The HTML pages' titles.
  QDir().mkpath(QString::fromStdString(p.folder + "pages"));
  // The map's picture, which the pages show (the view hands it over when shown).
  p.doc->SetMapPicture(std::make_shared<QImage>(p.view->MapBitmap()));
  ASSERT_EQ(p.doc->WriteHtmlPages(p.folder + "pages/index.htm", true), 1)
      << (p.rec.texts.empty() ? std::string() : p.rec.texts.back());
  for (const char* page : {"index.htm", "Menu.htm", "Gmap.htm"}) {
    const std::string text = Slurp(p.folder + "pages/" + page);
    EXPECT_NE(text.find("<TITLE>" + title + " - Lunavex_Map</TITLE>"), std::string::npos)
        << page << ": " << text.substr(0, 200);
    EXPECT_EQ(text.find("Terrova"), std::string::npos) << page;
  }
}

// "Copy as EMF" draws the map at once and codes its pictures on the worker
// with the read-out; the clipboard then holds the very file "Save as" writes,
// and a Stop leaves the clipboard as it was.
TEST(MapProgram, CopyAsEmfCodesThePicturesOnTheWorkerAsTheSavedFile) {
  EnsureApp();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  Put(folder + "kanto.gmp", Slurp(std::string(LV_SAMPLES) + "/kanto.gmp"));
  for (const char* f : {"/map/kanto_sites.txt", "/map/kanto_dem.asc"})
    Put(folder + f, Slurp(std::string(LV_SAMPLES) + f));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto.gmp"}, folder,
                                 "Lunavex_MapEmf" + std::to_string(getpid())));
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    QApplication::processEvents();
    const std::string saved = dir.path().toStdString() + "/direct.svg";
    ASSERT_TRUE(view->SaveToGraphicFile(saved));
    const std::string direct = Slurp(saved);
    ASSERT_NE(direct.find("data:image/png;base64,"), std::string::npos)
        << "the relief is a picture";

    for (const bool stop : {true, false}) {
      SCOPED_TRACE(stop ? "stopped" : "to the end");
      QGuiApplication::clipboard()->setText(QStringLiteral("before"));
      app.MainFrame()->ExecuteCommand(7200);
      ASSERT_TRUE(platform::BackgroundJob::Running()) << "the pictures are coded on the worker";
      EXPECT_NE(platform::BackgroundJob::What().find("Copy as EMF"), std::string::npos);
      if (stop) platform::BackgroundJob::Stop();
      ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
      const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
      ASSERT_NE(clip, nullptr);
      if (stop) {
        EXPECT_EQ(clip->text(), QStringLiteral("before"));
      } else {
        EXPECT_EQ(clip->data(QStringLiteral("image/svg+xml")).toStdString(), direct);
      }
    }
    EXPECT_TRUE(rec.texts.empty()) << rec.texts.front();
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
