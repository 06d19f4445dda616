// The graph view with its modes and commands, the Map and Variables pages,
// the About box, and the user's road through the running shell: a frame
// showing a result table in its graph pane, the plot commands and the
// picture export routed through the main window, and the About command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include "app/AboutBox.h"
#include "app/CGraphView.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/PropPages.h"
#include "app/QZ_Frame.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "maplayers/Dem.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/Document.h"
#include "tests/app/app_test_util.h"

using namespace platform;

namespace {

// A table of one X column and two Y columns over 20 rows.
void GraphFillTable(QZ_MultiVarObj& t, int chartStyle) {
  const int n = 20;
  ASSERT_EQ(t.Allocate(3, n), 1);
  for (int i = 0; i < n; ++i) {
    t.Column(0)[i] = i;
    t.Column(1)[i] = i * i;
    t.Column(2)[i] = 30.0 * std::sin(i * 0.3);
  }
  t.vars[0].Set(n, 0, n - 1, "x", "km", 1);
  t.vars[1].Set(n, 0, (n - 1) * (n - 1), "a", "m", 2);
  t.vars[2].Set(n, -30, 30, "b", "m", 2);
  t.columnCount = 3;
  t.positionVar.count = 0;
  t.headerCount = 1;
  t.header[0] = "result";
  t.chartStyle = chartStyle;
}

int g_calls = 0;
void CountingDraw(void* data, DC& dc, int x, int y, int w, int h) {
  ++g_calls;
  *static_cast<int*>(data) = x + y + w + h;
  dc.FillSolidRect(x, y, 1000, -1000, RGB(0, 0, 255));
}

int NonWhite(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

class Graph : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    view = std::make_unique<CGraphView>();
    view->resize(500, 400);
    view->OnInitialUpdate();
  }
  std::unique_ptr<CGraphView> view;
};

TEST_F(Graph, PlotCommandsSetModeAndChartStyle) {
  // Initially the rose plot is checked and greyed.
  for (const auto& e : view->ContextMenuEntries()) {
    const bool rose = e.id == ID_GRAPH_ROSE;
    EXPECT_EQ(e.checked, rose) << e.text;
    if (e.id == ID_GRAPH_ROSE || e.id == ID_GRAPH_POLAR || e.id == ID_GRAPH_YYX) {
      EXPECT_EQ(e.enabled, !rose) << e.text;
    }
  }
  EXPECT_EQ(view->m_scrollSize.cx, 32000);
  EXPECT_EQ(view->m_scrollSize.cy, 48000);
  QZ_MultiVarObj a, b;
  GraphFillTable(a, 0);
  GraphFillTable(b, 0);
  view->SetTable(&a);
  EXPECT_EQ(view->PlotMode(), 2);
  struct Case {
    int id, mode;
  } cases[] = {{ID_GRAPH_POLAR, 1}, {ID_GRAPH_YYX, 0}, {ID_GRAPH_ROSE, 2}, {ID_GRAPH_POLAR, 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(view->OnCmdMsg(c.id));
    EXPECT_EQ(view->PlotMode(), c.mode);
    EXPECT_EQ(a.chartStyle, c.mode);
    EXPECT_GT(NonWhite(view->CacheImage()), 100) << c.id;
  }
  // Another table keeps the view's mode but draws by its own chart style.
  view->SetTable(&b);
  EXPECT_EQ(view->PlotMode(), 1);
  EXPECT_EQ(b.chartStyle, 0);
  // A callback view draws through the module's function.
  int seen = 0;
  view->SetDrawCallback(CountingDraw, &seen);
  EXPECT_EQ(view->PlotMode(), -1);
  EXPECT_EQ(seen, 2500 - 1500 + 15000 + 10000);
  view->SetTable(&a);
  EXPECT_EQ(view->PlotMode(), 2);
}

TEST_F(Graph, OnlyHintsWithBit64Redraw) {
  int seen = 0;
  view->SetDrawCallback(CountingDraw, &seen);
  struct Case {
    long hint;
    int redraws;
  } cases[] = {{0, 0}, {64, 1}, {2, 0}, {65, 1}, {128, 0}};
  for (const Case& c : cases) {
    const int before = g_calls;
    view->OnUpdate(nullptr, c.hint, nullptr);
    EXPECT_EQ(g_calls - before, c.redraws) << c.hint;
  }
}

TEST_F(Graph, PicturesAndPrinting) {
  QTemporaryDir dir;
  // Printing in picture mode without a picture prints an empty page.
  view->ShowPicture(ImageDesc());
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("empty.pdf"));
  EXPECT_TRUE(view->PrintPage(printer));
  // A picture is shown pixel for pixel at the page corner.
  Dib pic = Dib::Create(40, 30, 24);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) pic.SetPixel(x, y, RGB(0, 200, 0));
  pic.SetPixel(0, 0, RGB(255, 0, 0));
  view->ShowPicture(ImageFromDib(pic));
  EXPECT_EQ(view->PlotMode(), 8);
  const QImage& img = view->CacheImage();
  ASSERT_EQ(img.width(), 40);
  EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(img.pixel(20, 15)), QColor(0, 200, 0));
}

// An elevation model in the graph pane: the band shown by the band count,
// coloured "H, m" over the model's range (hues 240 to 20, type 3, or the
// given palette's), the southern row at the bottom; no model clears it.
TEST_F(Graph, ShowsAnElevationModel) {
  struct Case {
    int bands;
    int shown;  // the band whose values appear
    bool ownPalette;
  } cases[] = {{1, 0, false}, {2, 1, false}, {3, 2, true}, {5, 2, false}};
  QZ_Pal1C given;
  given.Set(0, 1, 30, 300, 5);
  for (const Case& c : cases) {
    QZ_Dem dem;
    QZ_LemHeader h = QZ_ZeroLemHeader();
    h.nx = 12, h.ny = 8, h.bands = std::int16_t(c.bands);
    h.x0 = 139, h.x1 = 140, h.y0 = 35, h.y1 = 36;
    ASSERT_EQ(dem.Create(h), 1);
    float* z = dem.GetHeights();
    for (int b = 0; b < c.bands; ++b)
      for (int k = 0; k < 96; ++k) z[b * 96 + k] = float(100 * (b + 1));
    z[c.shown * 96] = 0;  // south-west cell of the shown band
    dem.header.vmin = 0, dem.header.vmax = 500;
    view->ShowDemImage(&dem, c.ownPalette ? &given : nullptr);
    EXPECT_EQ(view->PlotMode(), 8);
    QZ_Pal1C pal;
    if (c.ownPalette)
      pal.Set(0, 500, 30, 300, 5);
    else
      pal.Set(0, 500, 240, 20, 3);
    const QImage& img = view->CacheImage();
    ASSERT_GE(img.width(), 12);
    unsigned char rgb[3];
    pal.ValueToRGBBytes(100.0 * (c.shown + 1), rgb, 1.0);
    EXPECT_EQ(QColor(img.pixel(5, 3)), QColor(rgb[0], rgb[1], rgb[2])) << c.bands;
    pal.ValueToRGBBytes(0.0, rgb, 1.0);
    EXPECT_EQ(QColor(img.pixel(0, 7)), QColor(rgb[0], rgb[1], rgb[2])) << c.bands;
  }
  view->ShowDemImage(nullptr);
  EXPECT_EQ(QColor(view->CacheImage().pixel(5, 3)), QColor(255, 255, 255));
}

TEST_F(Graph, MapPageSetsPageAndMargins) {
  MessageRecorder messages;
  CPPMap page;
  view->FillMapPage(page);
  EXPECT_EQ(page.m_sizeX, 150);
  EXPECT_EQ(page.m_sizeY, 100);
  EXPECT_EQ(page.m_marginX, 25);
  EXPECT_EQ(page.m_marginY, 15);
  page.Load();
  // Sizes outside 10..320 and margins outside 0..50 are refused with a message.
  struct Case {
    int sizeX, marginX;
    bool ok;
  } cases[] = {{5, 10, false}, {10, 50, true}, {321, 0, false}, {320, 51, false}, {320, 0, true}};
  for (const Case& c : cases) {
    messages.texts.clear();
    page.sizeX->setValue(c.sizeX);
    page.marginX->setValue(c.marginX);
    EXPECT_EQ(page.Save(), c.ok) << c.sizeX << " " << c.marginX;
    EXPECT_EQ(messages.texts.empty(), c.ok);
  }
  page.m_sizeX = 10;
  page.m_marginX = 50;
  view->ApplyMapPage(page);
  EXPECT_EQ(view->m_pageSize.cx, 1000);
  EXPECT_EQ(view->m_xMargin, 5000);
  EXPECT_EQ(view->m_yMargin, -page.m_marginY * 100);
}

class RangeVar : public QZ_Var0D {
public:
  explicit RangeVar(double v) : v_(v) {}
  void ComputeRange() override {
    vmin = -v_;
    vmax = v_;
  }

private:
  double v_;
};

TEST(VariablesPage, AutoRangeSkipsRowsFourAndFive) {
  EnsureQtApp();
  CPPVariable page;
  std::vector<std::unique_ptr<RangeVar>> vars;
  page.m_rows = 6;
  for (int i = 0; i < 6; ++i) {
    vars.push_back(std::make_unique<RangeVar>(i + 1));
    page.m_vars.push_back(vars.back().get());
    page.m_min[i] = 100;
    page.m_max[i] = 200;
  }
  page.OnInitDialog();
  EXPECT_FALSE(page.rows[5].name->isHidden());
  EXPECT_TRUE(page.rows[6].name->isHidden());
  EXPECT_EQ(page.m_descale[0], 1.0);
  page.OnAutoRange();
  for (int i = 0; i < 6; ++i) {
    const bool kept = i == 4 || i == 5;
    EXPECT_EQ(page.m_min[i], kept ? 100 : -(i + 1)) << i;
    EXPECT_EQ(page.m_max[i], kept ? 200 : i + 1) << i;
  }
  EXPECT_EQ(page.rows[0].min->text(), "-1");
}

TEST(AboutBox, PictureOrTextAboveTheSplash) {
  EnsureQtApp();
  QTemporaryDir dir;
  const QSize splash = CAbout::SplashPicture().size();
  {
    CAbout box("", "");
    box.OnInitDialog();
    EXPECT_FALSE(box.TextShown());
    EXPECT_EQ(box.SplashRect(), QRect(QPoint(4, 4), splash));
    EXPECT_EQ(box.size(), splash + QSize(22, 22));
  }
  {
    CAbout box("Coulomb stress\nby the authors", dir.filePath("none.bmp").toStdString());
    box.OnInitDialog();
    EXPECT_TRUE(box.TextShown());
    EXPECT_EQ(box.TextRect().height(), splash.height() / 3);
    EXPECT_LT(box.TextRect().bottom(), box.SplashRect().top());
    EXPECT_TRUE(box.PicturePath().empty());
  }
  {
    const std::string path = dir.filePath("credit.bmp").toStdString();
    ASSERT_TRUE(SaveDibToPath(Dib::Create(600, 50), path));
    CAbout box("ignored", path);
    box.OnInitDialog();
    EXPECT_FALSE(box.TextShown());
    EXPECT_EQ(box.Picture().Width(), 600);
    EXPECT_GE(box.width(), 612);
    EXPECT_EQ(box.height(), splash.height() + 22 + 50 + 8);
  }
}

// A module frame of the kind the sheets will drive: its graph pane shows the
// document's result table.
class TableFrame : public QZ_Frame {
public:
  TableFrame() {
    graph = new CGraphView(this);
    setWidget(graph);
    GraphFillTable(table, 0);
  }
  CGraphView* GetGraphPane(int) override { return graph; }
  QZ_MultiVarObj* GetDocTable() override { return &table; }
  void ShowTable() override { graph->SetTable(&table); }
  CGraphView* graph;
  QZ_MultiVarObj table;
};

TEST(GraphInTheShell, PlotCommandsAndExportThroughTheMainWindow) {
  EnsureQtApp();
  QTemporaryDir dir;
  Profile::SetFolderForTests(dir.path().toStdString());
  Profile::SetProgram("Lunave");
  MessageRecorder messages;
  LogRecorder log;
  {
    Document doc;
    auto app = std::make_unique<CLunaveApp>();
    ASSERT_TRUE(app->RegisterTemplates());
    auto main = std::make_unique<CMainFrame>(app.get());
    main->SetHandOverTitle("GraphTest" + std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(main->OnCreate());
    app->SetMainFrame(main.get());
    main->resize(900, 700);
    main->show();

    auto* frame = new TableFrame;
    frame->AttachDocument(&doc, nullptr);
    frame->graph->AttachDocument(&doc);
    main->AddChildFrame(frame);
    main->ActivateFrame(frame);
    frame->SetActiveView(frame->graph);
    frame->show();
    frame->graph->OnInitialUpdate();
    frame->ShowTable();
    QCoreApplication::processEvents();

    // The plot commands reach the active graph view through the main window.
    EXPECT_TRUE(main->QueryCommand(ID_GRAPH_ROSE).check);
    ASSERT_TRUE(main->ExecuteCommand(ID_GRAPH_YYX));
    EXPECT_EQ(frame->graph->PlotMode(), 0);
    EXPECT_TRUE(main->QueryCommand(ID_GRAPH_YYX).check);
    EXPECT_FALSE(main->QueryCommand(ID_GRAPH_YYX).enabled);

    // "Export Picture..." asks for the path and writes the page.
    FileDialogRecorder files;
    const std::string png = dir.filePath("graph.png").toStdString();
    files.Answer(png);
    ASSERT_TRUE(main->ExecuteCommand(ID_GRAPH_EXPORT));
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].title, "Save to graphic file");
    QImage page(QString::fromStdString(png));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), frame->graph->ScrollSizePixels());
    EXPECT_GT(NonWhite(page), 200);
    // The picture of the page is what the pane shows.
    EXPECT_EQ(page, frame->graph->CacheImage().convertToFormat(page.format()));

    // About opens the About box; a click closes it.
    bool shown = false;
    QTimer::singleShot(0, [&] {
      if (auto* about = qobject_cast<CAbout*>(QApplication::activeModalWidget())) {
        shown = about->isVisible();
        about->accept();
      }
    });
    ASSERT_TRUE(main->ExecuteCommand(ID_APP_ABOUT));
    EXPECT_TRUE(shown);
    frame->graph->DetachDocument();
    app->CloseAllDocuments();
  }
  Profile::SetFolderForTests({});
}

}  // namespace
