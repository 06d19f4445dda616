// The geological-model frame in the real Lunavex shell (offscreen): the sample
// formation file builds every pane; the plan view reads geographic and map
// coordinates under the cursor into the status bar; the layer list shows and
// hides layers in the plan picture; a section dragged in the plan becomes the
// map sheet's section ends and a named section; dropped layer files are added
// and listed. The sheets' rules (row layout, option numbers, help addresses)
// are checked on small layers of our own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QUrl>
#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/typed_numbers.h"
#include "app/CGraphView.h"
#include "app/GeoModelFrame.h"
#include "app/SpaceTimeView.h"
#include "core/DataVar.h"
#include "platform/DC.h"
#include "platform/MessageRecorder.h"
#include "seismicity/ui/StatDialog.h"
#include "app/TPSView.h"
#include "app/GeoModelSheets.h"
#include "app/GeoModelView.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/QZ_Doc.h"
#include "app/QZ_glView.h"
#include "app/GeoModel3DView.h"
#include "maplayers/DemEx.h"
#include "faults/GeoProfile.h"
#include "faults/GeoProjMapper.h"
#include "faults/GmapProfile.h"
#include "maplayers/GmapGPS.h"
#include "maplayers/GmapSAR.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapPs.h"
#include "seismicity/PSdata.h"
#include "maplayers/Mesh.h"
#include "maplayers/GmapImg.h"
#include "maplayers/GeoPal.h"
#include "maplayers/GmapMif.h"
#include "maplayers/GmapRiverSys.h"
#include "maplayers/GmapStr.h"
#include "maplayers/GmapVyrs.h"
#include "core/MultiVar.h"
#include "platform/Dib.h"
#include "platform/FileDialog.h"
#include "platform/ImageKit.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Browser.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "tests/screenshot.h"

using namespace platform;

namespace {

void GeoEnsureQt() {
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

std::string GeoSourceRoot() {
  return std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
}

const char* kWellsText =
    "[GEO_OBJ_FILE_VER1.0]\n%s\nTAGS=3\n00 P. Pos\n01 Ns Depth\n02 S. Name\n[SYMBOL]\nSIZE=1\n"
    "0 0 10 60\nCOLOR=1\n0 0 10 1 0 0 0 0 0 255\nPOLYLINE= 0\n[DATA-SHORT]\nlon lat depth name\n"
    "104.031 30.191 1.0 A\n104.025 30.185 1.0 B\n";

class GeoModelProgram : public ::testing::Test {
protected:
  void SetUp() override {
    GeoEnsureQt();
    ASSERT_TRUE(dir.isValid());
    Profile::SetFolderForTests(dir.path().toStdString());
    Profile::SetProgram("Lunave");
    app = std::make_unique<CLunaveApp>();
    ASSERT_TRUE(app->RegisterTemplates());
    main = std::make_unique<CMainFrame>(app.get());
    main->SetHandOverTitle("LunavexGeoTest" + std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(main->OnCreate());
    app->SetMainFrame(main.get());
    main->resize(1400, 1000);
    main->show();
  }
  void TearDown() override {
    app->CloseAllDocuments();
    main.reset();
    app.reset();
    Profile::SetFolderForTests({});
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string p = dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string Layer(const std::string& name, const std::string& title) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, kWellsText, title.c_str());
    return Write(name, buf);
  }
  // Parses "(lon, lat)(x, y)" of the status bar.
  static std::string ReadAllText(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool ParseStatus(const std::string& s, double v[4]) {
    return std::sscanf(s.c_str(), " (%lf, %lf)(%lf, %lf)", &v[0], &v[1], &v[2], &v[3]) == 4;
  }

  QTemporaryDir dir;
  std::unique_ptr<CLunaveApp> app;
  std::unique_ptr<CMainFrame> main;
  MessageRecorder messages;
};

}  // namespace

TEST_F(GeoModelProgram, SampleFormationOpensPicksTogglesSectionsAndTakesDroppedLayers) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_EQ(d->GetDocTemplate()->ResourceId(), 134);
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  ASSERT_TRUE(f);
  auto* doc = dynamic_cast<QZ_Doc*>(d);
  ASSERT_TRUE(doc && doc->GetModel() && doc->GetProjection());
  QZ_Mesh* model = doc->GetModel();
  EXPECT_FLOAT_EQ(model->GetView()->domain.xMin, -2500);
  EXPECT_FLOAT_EQ(model->GetView()->domain.yMax, 2500);
  // The outline the plan draws is the 5 km box: 0.05 degrees of the plain
  // projection (100 000 map units per degree) around the centre.
  EXPECT_NEAR(model->GetView()->lonWest, 104.005, 1e-4);
  EXPECT_NEAR(model->GetView()->lonEast, 104.055, 1e-4);
  EXPECT_NEAR(model->GetView()->latNorth, 30.215, 1e-4);
  QCoreApplication::processEvents();

  // Every pane, in its container and order; the first pages are in front.
  using V = std::vector<std::string>;
  EXPECT_EQ(f->PageTitles(QZ_GeoModelFrame::kUpperLeft), (V{"Outview", "LayerList"}));
  EXPECT_EQ(f->PageTitles(QZ_GeoModelFrame::kMiddleLeft), (V{"Map", "LayerOpt"}));
  EXPECT_EQ(f->PageTitles(QZ_GeoModelFrame::kLowerLeft), V{});
  EXPECT_EQ(f->PageTitles(QZ_GeoModelFrame::kUpperRight), V{"Data"});
  EXPECT_EQ(f->PageTitles(QZ_GeoModelFrame::kLowerRight),
            (V{" Input ", "Hints", "2D", "3D", "X-Ys graph", "TPS graph"}));
  for (auto [c, title] : {std::pair{0, "Outview"}, {1, "Map"}, {3, "Data"}, {4, " Input "}})
    EXPECT_EQ(f->CurrentPageTitle(c), title);
  ASSERT_TRUE(f->Get2DPage(0) && f->GetLayerListPage(0) && f->GetLayerOptionPage(0) &&
              f->GetMapOptionPage(0) && f->GetDataPane(0) && f->GetGraphPane(0) &&
              f->GetHtmlPane(0));
  EXPECT_EQ(f->GetDoc(), doc);
  // The input page shows the formation text line by line, tags and all.
  {
    const QStringList lines = f->GetHtmlPane(0)->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 12);
    EXPECT_EQ(lines[0].toStdString(),
              "# Formation model: a 5 x 5 km box, 1 km deep, around a test injection well.");
    EXPECT_TRUE(lines.contains(QStringLiteral("<Fenrik title=\"Test formation\">")));
    EXPECT_TRUE(lines.contains(QStringLiteral("<map>")));
    EXPECT_TRUE(lines.contains(QStringLiteral("region= -2500, 2500, -2500, 2500")));
  }
  // The scene page is the 3-D view where OpenGL exists (under Xvfb), and its
  // snapshot of the model box is a picture.
  if (QZ_glView::CanShowInWindow()) {
    ASSERT_TRUE(f->Get3DView(1));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const std::string bmp = dir.filePath("scene.bmp").toStdString();
    f->Save3DSnapshot(bmp);
    ASSERT_TRUE(std::filesystem::exists(bmp));
    EXPECT_GT(std::filesystem::file_size(bmp), 54u + 3u * 100u);
    const QImage scene(QString::fromStdString(bmp));
    int dark = 0, light = 0;
    for (int y = 0; y < scene.height(); ++y)
      for (int x = 0; x < scene.width(); ++x) (qGray(scene.pixel(x, y)) < 100 ? dark : light)++;
    EXPECT_GT(dark, 100);  // the box's edges and labels on the white background
    EXPECT_GT(light, dark);
    f->Get2DPage(1);
  } else {
    EXPECT_EQ(f->Get3DView(0), nullptr);
    EXPECT_TRUE(f->Get3DPage(0));
  }
  // The input page shows the file.
  EXPECT_NE(f->GetHtmlPane(0)->toPlainText().toStdString().find("Formation model"),
            std::string::npos);
  EXPECT_TRUE(lv_test::Screenshot("lunavex_geomodel", main.get()));

  // The sample's layer is listed, current, and its options are built.
  CGridLayList* list = f->GetLayerListPage(0)->List();
  // The container's own utility and tide layers are listed before it.
  QZ_Gmap* wells = nullptr;
  for (QZ_Gmap* g : model->GetExtraLayers())
    if (g->GetTitle() == "Wells") wells = g;
  ASSERT_TRUE(wells);
  const std::size_t layerCount = model->GetLayers().size() + model->GetExtraLayers().size();
  const long wellsRow = list->RowOfLayer(wells);
  ASSERT_EQ(wellsRow, long(layerCount));  // the last listed
  EXPECT_EQ(list->QuickGetText(0, wellsRow), "Wells");
  EXPECT_EQ(list->QuickGetText(2, 0), "Add..");
  EXPECT_EQ(model->currentLayer, wells);
  EXPECT_EQ(f->GetLayerOptionPage(0)->Options()->QuickGetText(0, -1), "Wells");
  // The focus in the list brings the layer options forward.
  EXPECT_EQ(f->CurrentPageTitle(QZ_GeoModelFrame::kMiddleLeft), "Map");
  {
    QList<QWidget*> cells = list->findChildren<QWidget*>();
    ASSERT_FALSE(cells.isEmpty());
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(cells.front(), &in);
  }
  EXPECT_EQ(f->CurrentPageTitle(QZ_GeoModelFrame::kMiddleLeft), "LayerOpt");

  // Picking: the logical point where the plan draws the model's centre
  // (104.03 E, 30.19 N) reads back as that place and its map coordinates.
  QZ_GeoModel2Dview* plan = f->Get2DPage(1);
  QZ_GeoProj* proj = doc->GetProjection();
  const double k = 100000.0 / model->GetView()->scale;
  auto pageOf = [&](double lon, double lat) {
    double off[2];
    proj->ToMapXYOffset(lon, lat, off);
    return POINT{int(std::lround(plan->m_xMargin + k * off[0])),
                 int(std::lround(plan->m_yMargin + k * off[1]))};
  };
  plan->MouseMoveAt(pageOf(104.03, 30.19), false);
  double v[4];
  ASSERT_TRUE(ParseStatus(main->StatusText(0), v)) << main->StatusText(0);
  EXPECT_NEAR(v[0], 104.03, 2e-5);
  EXPECT_NEAR(v[1], 30.19, 2e-5);
  double xy[2];
  proj->ToMapXY(104.03, 30.19, xy);
  EXPECT_NEAR(v[2], xy[0], 1.0);
  EXPECT_NEAR(v[3], xy[1], 1.0);
  // A point to the north-east reads east and north of it.
  plan->MouseMoveAt(pageOf(104.04, 30.20), false);
  ASSERT_TRUE(ParseStatus(main->StatusText(0), v));
  EXPECT_NEAR(v[0], 104.04, 2e-5);
  EXPECT_NEAR(v[1], 30.20, 2e-5);

  // Hiding the layer in the list changes the plan picture; showing it again
  // restores it.
  plan->resize(900, 700);
  const QImage shown = plan->RenderImage();
  list->ClickCell(1, wellsRow);
  EXPECT_EQ(wells->IsVisible(), 0);
  const QImage hidden = plan->RenderImage();
  EXPECT_NE(shown, hidden);
  list->ClickCell(1, wellsRow);
  EXPECT_EQ(wells->IsVisible(), 1);
  EXPECT_EQ(plan->RenderImage(), shown);

  // A section from two picked points: the drag's ends arrive in the map
  // sheet as longitude and latitude, "New.." names it "A", "Add..." "B".
  // The frame's menu command, as the user chooses it.
  main->ActivateFrame(f);
  ASSERT_TRUE(main->ExecuteCommand(QZ_GeoModelFrame::ID_SECTION_MODE));
  EXPECT_EQ(plan->m_mouseMode, QZ_GeoModel2Dview::kModeSection);
  EXPECT_EQ(main->QueryCommand(QZ_GeoModelFrame::ID_SECTION_MODE).check, 1);
  EXPECT_EQ(f->CurrentPageTitle(QZ_GeoModelFrame::kMiddleLeft), "Map");
  const POINT p0 = pageOf(104.02, 30.18), p1 = pageOf(104.04, 30.20);
  plan->MouseMoveAt(p0, false);
  plan->LeftButtonDownAt(p0);
  plan->MouseMoveAt(p1, true);
  plan->LeftButtonUpAt(p1);
  EXPECT_EQ(plan->m_mouseMode, QZ_GeoModel2Dview::kModeNone);
  CGridMapOpt* map = f->GetMapOptionPage(0)->Map();
  EXPECT_NEAR(map->GetCellValue(1, CGridMapOpt::kRowLeft, nullptr, false), 104.02, 1e-3);
  EXPECT_NEAR(map->GetCellValue(2, CGridMapOpt::kRowLeft, nullptr, false), 30.18, 1e-3);
  EXPECT_NEAR(map->GetCellValue(1, CGridMapOpt::kRowRight, nullptr, false), 104.04, 1e-3);
  EXPECT_NEAR(map->GetCellValue(2, CGridMapOpt::kRowRight, nullptr, false), 30.20, 1e-3);
  map->ClickCell(1, CGridMapOpt::kRowNew);
  ASSERT_EQ(f->Sections().size(), 1u);
  EXPECT_EQ(f->Sections()[0].name, "A");
  EXPECT_EQ(map->QuickGetText(0, CGridMapOpt::kRowNew), "Num=1");
  EXPECT_NEAR(f->Sections()[0].lon0, 104.02, 1e-3);
  EXPECT_NEAR(f->Sections()[0].lat1, 30.20, 1e-3);
  EXPECT_DOUBLE_EQ(f->Sections()[0].bottom, -20);
  EXPECT_NE(plan->RenderImage(), shown);  // the trace is drawn
  map->ClickCell(2, CGridMapOpt::kRowNew);
  map->ClickCell(2, CGridMapOpt::kRowNew);
  ASSERT_EQ(f->Sections().size(), 3u);
  EXPECT_EQ(f->Sections().back().name, "C");
  EXPECT_EQ(map->QuickGetText(0, CGridMapOpt::kRowNew), "Num=3");

  // Dropped layer files: two are added and listed; one that is no layer is
  // named in a message; 64 are refused.
  const std::string a = Layer("faults_a.txt", "Faults A"), b = Layer("faults_b.txt", "Faults B");
  {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)),
                  QUrl::fromLocalFile(QString::fromStdString(b))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f, &move);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f, &drop);
  }
  EXPECT_EQ(model->GetLayers().size() + model->GetExtraLayers().size(), layerCount + 2);
  std::vector<std::string> listed;
  for (long r = 1; r < list->GetNumberRows(); ++r) listed.push_back(list->QuickGetText(0, r));
  EXPECT_NE(std::find(listed.begin(), listed.end(), "Faults A"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "Faults B"), listed.end());
  messages.texts.clear();
  f->OnDropFiles({Layer("faults_c.txt", "Faults C"), Write("junk.mif", "\x01\x02 no map")});
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("junk.mif"), std::string::npos) << messages.texts[0];
  EXPECT_NE(messages.texts[0].find("1 of 2"), std::string::npos) << messages.texts[0];
  messages.texts.clear();
  f->OnDropFiles(std::vector<std::string>(64, a));
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Too many files(>63)");
  // One file opens as a document of its own.
  const std::size_t docs = app->Documents().size();
  f->OnDropFiles({a});
  EXPECT_EQ(app->Documents().size(), docs + 1);

  // Recording: a click records its place; the second "Record" hands the
  // lines and their count over.
  main->ActivateFrame(f);
  f->ToggleRecord();
  plan->MouseMoveAt(p0, false);
  plan->LeftButtonDownAt(p0);
  plan->LeftButtonUpAt(p0);
  f->ToggleRecord();
  EXPECT_EQ(f->LastRecordCopy(),
            QZ_GeoModel2Dview::RecordLine(plan->m_pressLon, plan->m_pressLat) + "  1");
  EXPECT_NEAR(plan->m_pressLon, 104.02, 2e-5);
}

// Modes and texts of the plan view on a model of its own.
TEST_F(GeoModelProgram, PolygonClosesOnItsFirstVertexOnlyFromThreePointsAndTextsKeepTheirFields) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d);
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  ASSERT_TRUE(f);
  QZ_GeoModel2Dview* plan = f->Get2DPage(1);
  auto* doc = dynamic_cast<QZ_Doc*>(d);
  std::vector<QZ_Vector2D>* polygon = doc->GetPolygon();
  ASSERT_TRUE(polygon);
  polygon->push_back(QZ_Vector2D(1, 1));
  f->TogglePolygonMode();  // clears the polygon
  EXPECT_TRUE(polygon->empty());
  auto click = [&](POINT p) {
    plan->MouseMoveAt(p, false);
    plan->LeftButtonDownAt(p);
    plan->LeftButtonUpAt(p);
  };
  const POINT a = plan->PagePointOfMap(0, 0), b = plan->PagePointOfMap(1000, 0),
              c = plan->PagePointOfMap(0, 1000);
  click(a);
  click(b);
  click(a);  // two points only: the first vertex is added again
  EXPECT_EQ(polygon->size(), 3u);
  EXPECT_EQ(plan->m_mouseMode, QZ_GeoModel2Dview::kModePolygon);
  click(c);
  click(a);  // closes
  EXPECT_EQ(polygon->size(), 4u);
  EXPECT_EQ(plan->m_mouseMode, QZ_GeoModel2Dview::kModeNone);
  // One mode at a time: section mode replaces polygon mode.
  f->TogglePolygonMode();
  // The frame's menu command, as the user chooses it.
  main->ActivateFrame(f);
  ASSERT_TRUE(main->ExecuteCommand(QZ_GeoModelFrame::ID_SECTION_MODE));
  EXPECT_EQ(plan->m_mouseMode, QZ_GeoModel2Dview::kModeSection);
  EXPECT_EQ(main->QueryCommand(QZ_GeoModelFrame::ID_SECTION_MODE).check, 1);
  f->ToggleSectionMode();
  EXPECT_EQ(plan->m_mouseMode, QZ_GeoModel2Dview::kModeNone);
  // A record with no point is the count alone.
  f->ToggleRecord();
  f->ToggleRecord();
  EXPECT_EQ(f->LastRecordCopy(), "  0");

  struct Case {
    double lon, lat;
    const char* line;
  } cases[] = {
      {139.5, 35.25, "139.5000000\t 35.2500000\r\n"},
      {-70.25, 35.25, " -70.2500000\t 35.2500000\r\n"},
      {139.5, -35.25, " 139.5000000\t-35.2500000\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(QZ_GeoModel2Dview::RecordLine(c.lon, c.lat), c.line);
  EXPECT_EQ(QZ_GeoModel2Dview::PositionText(104.03, 30.19, -12.5, 3000),
            "(104.0300000, 30.1900000)(   -12.50,   3000.00)");
}

namespace {
// A layer whose option rows and hook are ours.
class OptionLayer : public QZ_Gmap {
public:
  OptionLayer() : QZ_Gmap("opt.txt") { SetTitle("Options"); }
  int OnOptionChanged(int row) override {
    changed.push_back(row);
    return hookFlags;
  }
  int RunOption(QZ_GeoProj*, int code, QZ_MultiVarObj*) override {
    ran.push_back(code);
    return 0;
  }
  // The check-box row starts an animation; its third step ends it.
  int Step(int, int, int) override { return ++steps >= 3 ? kQZ_StopTimer : 0; }
  std::vector<int> changed, ran;
  int steps = 0;
  int hookFlags = 0;
};
}  // namespace

TEST_F(GeoModelProgram, LayerOptionRowsNumbersCommandsAndHelpAddresses) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d);
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  QZ_Mesh* model = dynamic_cast<QZ_Doc*>(d)->GetModel();
  auto* layer = new OptionLayer();
  layer->header.rowCount = 4;
  layer->header.rows[3] = {"", "Statistics", "BT:", "earthquake statistics", 92, -2e50, 0};
  layer->header.rows[0] = {"", "Size", "fmt=%5.1f", "symbol size", 2.5, -2e50, 1};
  layer->header.rows[1] = {"", "Mode", "0: off\n1: on\n2: both\n", "mode", 1, -2e50, 0};
  layer->header.rows[2] = {"", "Unsafe", "fmt=%s%s%n", "a format from a file", 7, -2e50, 1};
  layer->header.varCount = 2;
  layer->header.fieldCount = 2;
  layer->header.fields[0].name = "Mag";
  layer->header.fields[1].name = "Time";
  layer->header.varIndex[0] = 0;
  layer->header.varIndex[1] = 1;
  layer->helpDoc = "/bin/sh";
  model->AddExtraLayer(layer);
  model->currentLayer = layer;
  f->ShowLayerOptions(1);
  CGridLayOpt* opt = f->GetLayerOptionPage(0)->Options();
  EXPECT_EQ(f->CurrentPageTitle(QZ_GeoModelFrame::kMiddleLeft), "LayerOpt");
  ASSERT_EQ(opt->SelectedLayer(), layer);
  // 4 option rows and 2 variables: 15 rows.
  EXPECT_EQ(opt->GetNumberRows(), 15);
  EXPECT_EQ(opt->QuickGetText(1, 1), "  2.5");
  EXPECT_EQ(opt->QuickGetText(1, 3), "7");  // the file's format is not used
  // Formats from files: one double conversion or "%g"; a zero byte inside
  // would end the format before its letter.
  for (auto [fmt, text] : {std::pair{std::string("%5.1f"), "  2.5"},
                           {std::string("%s%s%n"), "2.5"},
                           {std::string("%3\0f", 4), "2.5"},
                           {std::string("%3"), "2.5"}})
    EXPECT_EQ(CGridLayOpt::FormatOptionNumber(fmt, 2.5), text) << fmt.size();
  EXPECT_EQ(opt->QuickGetText(0, opt->FirstVariableRow() + 1), "Time");

  // Choosing the current item changes nothing; another item calls the hook.
  opt->OnCellTypeNotify(kGridDropList, 1, 2, kGridDropListSelect,
                        reinterpret_cast<intptr_t>("1: on"));
  EXPECT_TRUE(layer->changed.empty());
  EXPECT_EQ(layer->editCount, 0);
  opt->OnCellTypeNotify(kGridDropList, 1, 2, kGridDropListSelect,
                        reinterpret_cast<intptr_t>("2: both"));
  EXPECT_EQ(layer->changed, std::vector<int>{1});
  EXPECT_EQ(layer->GetOptionRow(1)->value, 2);
  EXPECT_EQ(layer->editCount, 1);

  // A "BT:" row of value 92 asks for the statistics with code 92, which only
  // makes the statistics layer current; the layer runs nothing.
  model->selectedLayer1 = model->GetExtraLayers().front();
  opt->OnCellTypeNotify(kGridButton, 1, 4, kGridButtonUp, 0);
  EXPECT_TRUE(layer->ran.empty());
  EXPECT_EQ(model->currentLayer, model->GetExtraLayers().front());
  model->currentLayer = layer;

  // An option that starts the animation: one step per tick until a step
  // says stop.
  layer->hookFlags = kQZ_StartTimer;
  opt->OnCellTypeNotify(kGridCheckBox, 1, 2, kGridCheckChanged, 1);
  layer->hookFlags = 0;
  ASSERT_TRUE(opt->TimerRunning());
  for (int tick = 0; tick < 3; ++tick) {
    ASSERT_TRUE(opt->TimerRunning()) << tick;
    opt->OnRunTimer(opt->TimerId());
  }
  EXPECT_EQ(layer->steps, 3);
  EXPECT_FALSE(opt->TimerRunning());
  EXPECT_EQ(layer->GetOptionRow(1)->value, 1);  // the check box set the value

  // Numbers typed into option cells.
  struct Num {
    const char* text;
    double value;
  } nums[] = {
      {"0x00ff80", 0x00ff80}, {"2011/03/11 14:46:18.0", 2455632.1154861}, {"12.5, 20", 12.5}};
  for (const Num& n : nums)
    EXPECT_NEAR(CGridLayOpt::ParseOptionNumber(n.text), n.value, 1e-6) << n.text;
  opt->OnCellEdited(1, 1, "4.25");
  EXPECT_DOUBLE_EQ(layer->GetOptionRow(0)->value, 4.25);

  // Help and document addresses open only as pages under the web base.
  std::vector<std::string> opened;
  SetBrowserForTests([&](const std::string& s) { opened.push_back(s); });
  opt->OnCellTypeNotify(kGridButton, 0, opt->DocumentRow(), kGridButtonUp, 0);
  layer->helpDoc = "xhttp:/bin/sh";
  opt->OnCellTypeNotify(kGridButton, 0, opt->DocumentRow(), kGridButtonUp, 0);
  SetBrowserForTests(nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].rfind("https://", 0), 0u) << opened[0];
  EXPECT_NE(opened[0].find("/bin/sh"), std::string::npos);
}

// Earthquake statistics on the target point set: codes other than 95 only
// make it current; fewer than 10 events are refused and keep the old series.
TEST_F(GeoModelProgram, StatisticsSeriesNeedTenEventsOfTheTargetLayer) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d);
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  QZ_Mesh* model = dynamic_cast<QZ_Doc*>(d)->GetModel();
  auto makeLayer = [](int n) {
    auto* ps = new QZ_GmapPs("events.txt", "Events");
    for (int i = 0; i < n; ++i)
      ps->items.push_back(std::make_unique<QZ_GeoSym>(104.03 + 0.001 * i, 30.19, 0, 0, 0, 0,
                                                      std::vector<QZ_XYZ>{}));
    return ps;
  };
  QZ_GmapPs* few = makeLayer(5);
  QZ_GmapPs* many = makeLayer(12);
  model->AddExtraLayer(few);
  model->AddExtraLayer(many);
  QZ_Gmap* before = model->currentLayer;
  model->selectedLayer1 = few;
  f->OpenEqStatistics(91);
  EXPECT_EQ(model->currentLayer, few);
  EXPECT_EQ(model->GetPSdata1(), nullptr);
  EXPECT_TRUE(messages.texts.empty());
  f->OpenEqStatistics(95);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "N<10, further processing is not available !");
  EXPECT_EQ(model->GetPSdata1(), nullptr);
  model->selectedLayer1 = many;
  f->OpenEqStatistics(95);
  ASSERT_TRUE(model->GetPSdata1());
  EXPECT_EQ(model->GetPSdata1()->GetRowCount(), 12);
  EXPECT_NE(before, many);
  // The statistics dialog opens on the same events.
  CDlgTPS* dialog = QZ_LastStatDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->Target()->GetRowCount(), 12);
  // The dialog works on the series the document holds.
  EXPECT_EQ(dialog->Target(), model->GetPSdata1());
  dialog->close();
}

namespace {
// A point set whose projection gives n events a day apart around the
// formation's centre.
class TimedEvents : public QZ_GmapPs {
public:
  explicit TimedEvents(int n) : QZ_GmapPs("events.txt", "Events"), n_(n) {}
  int Project(QZ_GeoProj* proj) override {
    GetPointList()->clear();
    // Point sets hold map metres about the map's corner.
    double c[2] = {0, 0};
    if (proj) proj->ToMapXYOffset(proj->GetCentre().lon, proj->GetCentre().lat, c);
    for (int i = 0; i < n_; ++i) {
      QZ_TimedPoint p;
      p.x = c[0] + 1500 * std::cos(0.9 * i);
      p.y = c[1] + 1500 * std::sin(1.7 * i);
      p.z = -500 - 10.0 * (i % 30);
      p.t = float(i);
      p.m = 1 + 0.03f * float(i % 50);
      GetPointList()->push_back(p);
    }
    return 0;
  }

private:
  int n_;
};

int InkOf(const QImage& img, QRgb only = 0) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y) & 0xFFFFFF;
      n += only ? c == (only & 0xFFFFFF) : c != 0xFFFFFF;
    }
  return n;
}
}  // namespace

// The statistics of the target layer reach the frame's "TPS graph" page:
// the point plot of the series when the dialog opens, and the plots the
// sheet's commands ask for (the distances from an injection point with the
// diffusion fronts); the page prints and saves through the view's commands.
TEST_F(GeoModelProgram, StatisticsDrawOnTheTpsGraphPage) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d);
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  ASSERT_TRUE(f);
  QZ_Mesh* model = dynamic_cast<QZ_Doc*>(d)->GetModel();
  auto* events = new TimedEvents(120);
  model->AddExtraLayer(events);
  model->selectedLayer1 = events;
  CTPSView* pane = f->GetTpsPane(0);
  ASSERT_TRUE(pane);
  EXPECT_EQ(InkOf(pane->RenderImage()), 0);  // nothing before a series
  f->OpenEqStatistics(95);
  CDlgTPS* dialog = QZ_LastStatDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(f->CurrentPageTitle(QZ_GeoModelFrame::kLowerRight), "TPS graph");
  EXPECT_EQ(pane->Series().get(), dialog->Target());
  EXPECT_EQ(pane->PlotKind(), kPlotPointPlot);
  EXPECT_GT(InkOf(pane->RenderImage()), 200);
  EXPECT_EQ(pane->LastDrawn(), 120);

  // "Diffusion" "Do(1p)..": an injection at the formation's centre.
  QZ_GridEQ* sheet = dialog->Sheet();
  const int P = sheet->PeriodicRow();
  EXPECT_EQ(sheet->CellText(QZ_GridEQ::kPagePst, P + 10, 0), "Diffusion");
  sheet->RunPSt(P + 10, 3);
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.back();
  EXPECT_EQ(pane->PlotKind(), kPlotInjectionDistance);
  const QImage fronts = pane->RenderImage();
  EXPECT_GT(InkOf(fronts, qRgb(255, 0, 0)), 20);  // the triggering fronts
  EXPECT_EQ(pane->LastDrawn(), 120);

  // The page as a picture, through the pane's command.
  QTemporaryDir dir;
  const std::string path = dir.filePath("tps.png").toStdString();
  {
    FileDialogRecorder files;
    files.Answer(path);
    EXPECT_TRUE(pane->OnCmdMsg(CTPSView::kCmdSavePicture));
  }
  QImage saved(QString::fromStdString(path));
  ASSERT_FALSE(saved.isNull());
  EXPECT_GT(InkOf(saved, qRgb(255, 0, 0)), 20);
  dialog->close();
}

// The layer-option sheet's refresh hands the frame to the open statistics
// dialog again: the "TPS graph" page shows the dialog's series anew.
TEST_F(GeoModelProgram, RefreshStatisticsAttachesTheDialogAgain) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d);
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  ASSERT_TRUE(f);
  QZ_Mesh* model = dynamic_cast<QZ_Doc*>(d)->GetModel();
  auto* events = new TimedEvents(60);
  model->AddExtraLayer(events);
  model->selectedLayer1 = events;
  CTPSView* pane = f->GetTpsPane(0);
  ASSERT_TRUE(pane);
  f->RefreshStatistics();  // no dialog yet: nothing happens
  EXPECT_FALSE(pane->Series());
  f->OpenEqStatistics(95);
  CDlgTPS* dialog = QZ_LastStatDialog();
  ASSERT_TRUE(dialog);
  pane->SetSeries(nullptr);
  EXPECT_FALSE(pane->Series());
  f->RefreshStatistics();
  EXPECT_EQ(pane->Series().get(), dialog->Target());
  EXPECT_EQ(pane->PlotKind(), kPlotPointPlot);
  // The statistics command again: the frame's one dialog takes the new
  // series, attached to the frame again.
  model->selectedLayer1 = events;
  f->OpenEqStatistics(95);
  EXPECT_EQ(QZ_LastStatDialog(), dialog);
  EXPECT_EQ(pane->Series().get(), dialog->Target());
  EXPECT_EQ(dialog->Sheet()->OwnerFrame(), f);
  // "Do(poly).." with a polygon of 12 points inside the region: 10 points.
  QZ_GeoProj* proj = dynamic_cast<QZ_Doc*>(d)->GetProjection();
  std::vector<QZ_Vector2D>* polygon = dynamic_cast<QZ_Doc*>(d)->GetPolygon();
  ASSERT_TRUE(proj && polygon);
  const QZ_LonLat c = proj->GetCentre();
  polygon->clear();
  for (int i = 0; i < 12; ++i)
    polygon->push_back(
        QZ_Vector2D(c.lon + 0.001 * std::cos(i * 0.5), c.lat + 0.001 * std::sin(i * 0.5)));
  QZ_GridEQ* sheet = dialog->Sheet();
  sheet->RunPSt(sheet->PeriodicRow() + 10, 2);
  EXPECT_EQ(dialog->Target()->injectionPointCount, 10);
  EXPECT_EQ(pane->PlotKind(), kPlotInjectionDistance);
  polygon->resize(2);  // two points: the typed one
  sheet->RunPSt(sheet->PeriodicRow() + 10, 2);
  EXPECT_EQ(dialog->Target()->injectionPointCount, 1);
  EXPECT_EQ(pane->LastDrawn(), 60);
  dialog->close();
}

// The map sheet: edits of the ranges and the graticule wait for "Refresh",
// which sets the model's box and redraws the plan at its new page size.
TEST_F(GeoModelProgram, MapOptionsApplyRangesOnRefreshOnly) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d);
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  QZ_Mesh* model = dynamic_cast<QZ_Doc*>(d)->GetModel();
  CGridMapOpt* map = f->GetMapOptionPage(0)->Map();
  EXPECT_EQ(map->QuickGetText(0, 0), "Mapping parameters");
  EXPECT_EQ(map->QuickGetText(1, CGridMapOpt::kRowScale), "50000");
  EXPECT_EQ(map->QuickGetText(2, CGridMapOpt::kRowScale), "Zz=1.0");
  // The default section runs across the box as longitude and latitude.
  EXPECT_NEAR(map->GetCellValue(1, CGridMapOpt::kRowLeft, nullptr, false), 104.004, 2e-3);
  EXPECT_NEAR(map->GetCellValue(2, CGridMapOpt::kRowLeft, nullptr, false), 30.19, 2e-3);
  EXPECT_NEAR(map->GetCellValue(1, CGridMapOpt::kRowRight, nullptr, false), 104.056, 2e-3);
  const float grid = model->GetView()->gridLine;
  map->QuickSetText(1, CGridMapOpt::kRowGrid, "0.01");
  map->OnCellEdited(1, CGridMapOpt::kRowGrid, "0.01");
  map->QuickSetText(1, 2, "-1000, 1000");
  EXPECT_FLOAT_EQ(model->GetView()->gridLine, grid);
  EXPECT_FLOAT_EQ(model->GetView()->domain.xMin, -2500);
  QZ_GeoModel2Dview* plan = f->Get2DPage(0);
  const int pageWidth = plan->m_pageSize.cx;
  map->ClickCell(1, CGridMapOpt::kRowRefresh);
  EXPECT_FLOAT_EQ(model->GetView()->gridLine, 0.01f);
  EXPECT_FLOAT_EQ(model->GetView()->domain.xMin, -1000);
  EXPECT_FLOAT_EQ(model->GetView()->domain.xMax, 1000);
  EXPECT_LT(plan->m_pageSize.cx, pageWidth);
  // The plan is redrawn, then the scene (where there is OpenGL) comes to the front.
  EXPECT_EQ(f->CurrentPageTitle(QZ_GeoModelFrame::kLowerRight),
            QZ_glView::CanShowInWindow() ? "3D" : "2D");
  // A box without extent is refused and changes nothing.
  const float yMin = model->GetView()->domain.yMin;
  map->QuickSetText(1, 3, "5, 5");
  map->ClickCell(1, CGridMapOpt::kRowRefresh);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_FLOAT_EQ(model->GetView()->domain.yMin, yMin);
  // A new formation document gets the default model before its panes draw.
  DocTemplate* t134 = nullptr;
  for (const auto& t : app->Templates())
    if (t->ResourceId() == 134) t134 = t.get();
  ASSERT_TRUE(t134);
  Document* fresh = t134->OpenDocumentFile({});
  ASSERT_TRUE(fresh);
  ASSERT_TRUE(dynamic_cast<QZ_Doc*>(fresh)->GetModel());
  auto* ff = dynamic_cast<QZ_GeoModelFrame*>(fresh->FirstFrame());
  ASSERT_TRUE(ff);
  EXPECT_GT(ff->GetLayerListPage(0)->List()->GetNumberRows(), 10);
  // A frame before its panes has no input page.
  QZ_GeoModelFrame bare;
  EXPECT_EQ(bare.GetHtmlPane(1), nullptr);
  bare.ShowHtmlPane(1);
}

// The input text is a read-only page here: saving writes the bytes of the
// opened file (never an empty file); a new document has none to save.
TEST_F(GeoModelProgram, SavingWritesTheOpenedFilesBytesAndANewDocumentNothing) {
  std::ifstream in(GeoSourceRoot() + "/samples/formation_model.txt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  // With the layer files it names beside it.
  for (const char* layer : {"formation_wells.str", "formation_wells.txt"})
    Write(layer, ReadAllText(GeoSourceRoot() + "/samples/" + layer));
  const std::string path = Write("model.txt", bytes);
  Document* d = app->OpenDocumentFile(path);
  ASSERT_TRUE(d);
  auto* doc = dynamic_cast<QZ_Doc*>(d);
  const std::string copy = dir.filePath("copy.txt").toStdString();
  ASSERT_TRUE(doc->DoSave(copy, false));
  auto read = [](const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(read(copy), bytes);
  ASSERT_TRUE(doc->DoSave(path, true));
  EXPECT_EQ(read(path), bytes);

  DocTemplate* t134 = nullptr;
  for (const auto& t : app->Templates())
    if (t->ResourceId() == 134) t134 = t.get();
  ASSERT_TRUE(t134);
  auto* fresh = dynamic_cast<QZ_Doc*>(t134->OpenDocumentFile({}));
  ASSERT_TRUE(fresh);
  messages.texts.clear();
  const std::string none = dir.filePath("none.txt").toStdString();
  EXPECT_FALSE(fresh->DoSave(none, true));
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("nothing was saved"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(none));
}

// A geological map picture with its side file and legend, dropped on the
// model beside another layer: the plan's status bar names the unit under
// the cursor after the position.
TEST_F(GeoModelProgram, DroppedGeologicalPictureNamesTheUnitUnderTheCursor) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  auto* doc = dynamic_cast<QZ_Doc*>(d);
  ASSERT_TRUE(f && doc && doc->GetModel() && doc->GetProjection());
  QZ_Mesh* model = doc->GetModel();
  // 8-bit, left half index 1 (green), right half index 2 (blue).
  Dib dib = Dib::Create(60, 60, 8);
  std::uint8_t* table = dib.MutablePacked().data() + Dib::kHeaderSize;
  const int colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (int i = 0; i < 3; ++i)
    table[4 * i] = std::uint8_t(colours[i][2]), table[4 * i + 1] = std::uint8_t(colours[i][1]),
              table[4 * i + 2] = std::uint8_t(colours[i][0]);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) dib.Row(y)[x] = x < 30 ? 1 : 2;
  const std::string sheet = dir.filePath("sheet.tif").toStdString();
  ASSERT_EQ(SaveDibAsImage(sheet, dib, 0), 0) << sheet;
  Write("sheet.hdr", "sheet\n104.00 30.22 104.06 30.16\n");
  Write("sheet.pal",
        "Geology\nNo\tR\tG\tB\tUnit\tDescription\n"
        "1 255 0 0 Qa\tAlluvium\n2 0 255 0 Tm\tMiocene mudstone\n3 0 0 255 Gr\tGranite\n");
  const std::size_t before = model->GetLayers().size() + model->GetExtraLayers().size();
  f->OnDropFiles({sheet, Layer("faults_a.txt", "Faults A")});
  ASSERT_EQ(model->GetLayers().size() + model->GetExtraLayers().size(), before + 2)
      << (messages.texts.empty() ? "" : messages.texts.back());

  QZ_GeoModel2Dview* plan = f->Get2DPage(1);
  QZ_GeoProj* proj = doc->GetProjection();
  const double k = 100000.0 / model->GetView()->scale;
  auto pageOf = [&](double lon, double lat) {
    double off[2];
    proj->ToMapXYOffset(lon, lat, off);
    return POINT{int(std::lround(plan->m_xMargin + k * off[0])),
                 int(std::lround(plan->m_yMargin + k * off[1]))};
  };
  plan->MouseMoveAt(pageOf(104.015, 30.19), false);
  std::string status = main->StatusText(0);
  double v[4];
  EXPECT_TRUE(ParseStatus(status, v)) << status;
  EXPECT_NE(status.find("PAL#:001 Tm:Miocene mudstone"), std::string::npos) << status;
  plan->MouseMoveAt(pageOf(104.045, 30.19), false);
  status = main->StatusText(0);
  EXPECT_NE(status.find("PAL#:002 Gr:Granite"), std::string::npos) << status;
  plan->MouseMoveAt(pageOf(103.99, 30.19), false);
  EXPECT_EQ(main->StatusText(0).find("PAL#"), std::string::npos) << main->StatusText(0);
}

// A model whose map block names a geological picture, MIF line work, a
// structure-line file and a river: all four are layers of the model; the
// plan reads the unit under the cursor; the river layer's "Do.." row runs
// the BIC scan of the zone centre into the sheet's table and graph.
TEST_F(GeoModelProgram, ModelWithPictureLinesStructuresAndARiver) {
  Dib dib = Dib::Create(60, 60, 8);
  std::uint8_t* table = dib.MutablePacked().data() + Dib::kHeaderSize;
  table[4 * 0 + 2] = 255;  // index 0 red
  table[4 * 1 + 1] = 255;  // index 1 green
  table[4 * 2] = 255;      // index 2 blue
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) dib.Row(y)[x] = x < 30 ? 1 : 2;
  ASSERT_EQ(SaveDibAsImage(dir.filePath("sheet.tif").toStdString(), dib, 0), 0);
  Write("sheet.hdr", "sheet\n104.00 30.22 104.06 30.16\n");
  Write("sheet.pal",
        "Geology\nNo\tR\tG\tB\tUnit\tDescription\n"
        "1 255 0 0 Qa\tAlluvium\n2 0 255 0 Tm\tMiocene mudstone\n3 0 0 255 Gr\tGranite\n");
  Write(
      "faults.mif",
      "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nCoordSys Earth Projection 1, 0\n"
      "Columns 1\n  Name Char(20)\nData\nPline 2\n104.00 30.19\n104.06 30.19\n    Pen (1,2,255)\n");
  Write("faults.str", "Faults\ndeg\n1,104.00,30.19,0\n1,104.06,30.19,0\n0,0,0,0\n");
  // A channel north to south through the centre, offset 120 m east across
  // a 200 m zone at the fault; the D-axis 5 km down the channel.
  std::string river =
      "# river\n<fault width=400 shift=0 p0_lo=104.03 p0_la=30.19 pd_lo=104.03 pd_la=30.14>\n"
      "X_COORD Y_COORD Z\n";
  for (int i = 0; i < 501; ++i) {
    const double D = -5000 + i * 20.0;
    const double R =
        30 * std::cos(2 * M_PI * D / 20000) + 120 * std::clamp((D + 100) / 200, 0.0, 1.0);
    char line[96];
    std::snprintf(line, sizeof line, "%.8f %.8f %.2f\n", 104.03 + R / 100000, 30.19 - D / 100000,
                  1000 - D / 10);
    river += line;
  }
  Write("channel.txt", river);
  // The sample's well paths stay beside the model; its wells give way to the
  // layers above.
  Write("formation_wells.str", ReadAllText(GeoSourceRoot() + "/samples/formation_wells.str"));
  std::string model = ReadAllText(GeoSourceRoot() + "/samples/formation_model.txt");
  const std::string marker = "<layer file=formation_wells.txt />\n";
  ASSERT_NE(model.find(marker), std::string::npos);
  model.replace(model.find(marker), marker.size(),
                "<layer file=sheet.tif />\n<layer file=faults.mif />\n"
                "<layer file=faults.str X=0 Y=0 Z=0 />\n"
                "<layer file=\"channel.txt\" type=\"RIVER\" />\n");
  const std::string path = Write("geology_model.txt", model);
  Document* d = app->OpenDocumentFile(path);
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  auto* doc = dynamic_cast<QZ_Doc*>(d);
  ASSERT_TRUE(f && doc && doc->GetModel());
  QZ_Mesh* m = doc->GetModel();
  QZ_GmapImg* picture = nullptr;
  QZ_GmapMif* lines = nullptr;
  QZ_GmapStr* structures = nullptr;
  QZ_GmapRiverSys* rivers = nullptr;
  for (const std::vector<QZ_Gmap*>* list : {&m->GetLayers(), &m->GetExtraLayers()})
    for (QZ_Gmap* g : *list) {
      if (auto* p = dynamic_cast<QZ_GmapImg*>(g)) picture = p;
      if (auto* p = dynamic_cast<QZ_GmapMif*>(g)) lines = p;
      if (auto* p = dynamic_cast<QZ_GmapStr*>(g)) structures = p;
      if (auto* p = dynamic_cast<QZ_GmapRiverSys*>(g)) rivers = p;
    }
  ASSERT_TRUE(picture && lines && structures && rivers)
      << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_EQ(lines->GetSymbolCount(), 1);
  EXPECT_EQ(structures->lines.size(), 1u);
  ASSERT_EQ(rivers->Rivers().size(), 1u);

  QZ_GeoModel2Dview* plan = f->Get2DPage(1);
  QZ_GeoProj* proj = doc->GetProjection();
  const double k = 100000.0 / m->GetView()->scale;
  auto pageOf = [&](double lon, double lat) {
    double off[2];
    proj->ToMapXYOffset(lon, lat, off);
    return POINT{int(std::lround(plan->m_xMargin + k * off[0])),
                 int(std::lround(plan->m_yMargin + k * off[1]))};
  };
  plan->MouseMoveAt(pageOf(104.015, 30.20), false);
  EXPECT_NE(main->StatusText(0).find("PAL#:001 Tm:Miocene mudstone"), std::string::npos)
      << main->StatusText(0);

  // The river layer's options: choose "1: BIC(D0)" in the "Do.." row of the
  // BIC scans and press its button.
  // Ten spline pieces resolve the transition across the 400 m zone.
  rivers->GetOptionRow(QZ_GmapRiverSys::kRowSpline)->value = 10;
  m->currentLayer = rivers;
  f->ShowLayerOptions(1);
  CGridLayOpt* opt = f->GetLayerOptionPage(0)->Options();
  ASSERT_EQ(opt->SelectedLayer(), rivers);
  const long row = opt->FirstOptionRow() + QZ_GmapRiverSys::kRowBic;
  EXPECT_EQ(opt->QuickGetText(0, row), "Do..");
  opt->OnCellTypeNotify(kGridDropList, 1, row, kGridDropListSelect,
                        reinterpret_cast<intptr_t>("1: BIC(D0) [type=1]"));
  EXPECT_EQ(rivers->GetOptionRow(QZ_GmapRiverSys::kRowBic)->value, 1);
  opt->OnCellTypeNotify(kGridButton, 0, row, kGridButtonUp, 0);
  QZ_MultiVarObj* result = doc->GetTable();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->header[0], "River: channel.txt");
  ASSERT_EQ(result->columnCount, 3);
  int best = 0;
  for (int i = 1; i < result->dataRowCount; ++i)
    if (result->GetColumns()[2][i] < result->GetColumns()[2][best]) best = i;
  EXPECT_NEAR(result->GetColumns()[0][best], 0, 60);
}

// The utility layer heads the model's extra layers: its "Do.." row of the
// calculator tabulates Bessel functions into the sheet's table.
TEST_F(GeoModelProgram, UtilityLayerTabulatesBesselFunctions) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  auto* doc = dynamic_cast<QZ_Doc*>(d);
  ASSERT_TRUE(f && doc && doc->GetModel());
  QZ_Mesh* m = doc->GetModel();
  QZ_Gmap* utility = m->GetExtraLayerAt(0);
  ASSERT_NE(dynamic_cast<QZ_GmapVyrs*>(utility), nullptr);
  EXPECT_EQ(utility->GetTitle(), "Lunavex+");
  m->currentLayer = utility;
  f->ShowLayerOptions(1);
  CGridLayOpt* opt = f->GetLayerOptionPage(0)->Options();
  ASSERT_EQ(opt->SelectedLayer(), utility);
  const long row = opt->FirstOptionRow() + 8;
  EXPECT_EQ(opt->QuickGetText(0, row), "Do..");
  opt->OnCellTypeNotify(kGridDropList, 1, row, kGridDropListSelect,
                        reinterpret_cast<intptr_t>("0: Bessel Jn(x) [type=1]"));
  opt->OnCellTypeNotify(kGridButton, 0, row, kGridButtonUp, 0);
  QZ_MultiVarObj* result = doc->GetTable();
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->columnCount, 4);
  EXPECT_EQ(result->vars[0].count, 401);
  EXPECT_NEAR(result->GetColumns()[1][0], 1.0, 1e-12);                           // J0(0)
  EXPECT_NEAR(result->GetColumns()[2][20], std::cyl_bessel_j(1.0, 10.0), 1e-9);  // J1(10)
}

// The calculator's spectrum tests and the envelope test of the utility
// layer run from their rows into the sheet's table.
TEST_F(GeoModelProgram, UtilityLayerRunsSpectrumAndEnvelopeTests) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  auto* doc = dynamic_cast<QZ_Doc*>(d);
  ASSERT_TRUE(f && doc && doc->GetModel());
  QZ_Gmap* utility = doc->GetModel()->GetExtraLayerAt(0);
  doc->GetModel()->currentLayer = utility;
  f->ShowLayerOptions(1);
  CGridLayOpt* opt = f->GetLayerOptionPage(0)->Options();
  ASSERT_EQ(opt->SelectedLayer(), utility);
  const struct {
    int row;
    const char* item;
    const char* title;
    int columns, rows;
  } kTests[] = {
      {8, "1: QZ_FFT, PSD test [type=1]", "Test of QZ_FFT algorithm", 6, 1024},
      {8, "3: QZ_FFTZ test [type=1]", "Test of QZ_FFTZ algorithm", 4, 2048},
      {17, "3: Test any thing [type=1]", "Test of QZ_Math::Envelope()", 5, 1000},
  };
  for (const auto& c : kTests) {
    const long row = opt->FirstOptionRow() + c.row;
    opt->OnCellTypeNotify(kGridDropList, 1, row, kGridDropListSelect,
                          reinterpret_cast<intptr_t>(c.item));
    opt->OnCellTypeNotify(kGridButton, 0, row, kGridButtonUp, 0);
    QZ_MultiVarObj* result = doc->GetTable();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->header[0], c.title);
    EXPECT_EQ(result->columnCount, c.columns) << c.title;
    EXPECT_EQ(result->dataRowCount, c.rows) << c.title;
  }
  for (const std::string& m : messages.texts)
    EXPECT_EQ(m.find("not available"), std::string::npos) << m;
}

// A gridded mesh dropped on the model with a second layer, then a section
// made on the map sheet: the 3-D page draws the mesh's section surface
// under it, holding the mesh's values.
TEST_F(GeoModelProgram, SectionsShowADroppedMeshsSectionSurfaceIn3D) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  auto* doc = dynamic_cast<QZ_Doc*>(d);
  ASSERT_TRUE(f && doc && doc->GetModel());
  if (!QZ_glView::CanShowInWindow()) GTEST_SKIP() << "no OpenGL window on this display";
  // Temperature rising with depth over the model's box.
  const std::string meshPath = dir.filePath("temperature.xyz").toStdString();
  {
    QZ_GmapMesh mesh("temperature");
    ASSERT_EQ(mesh.CreateGrid(104.005f, 104.055f, 6, 30.165f, 30.215f, 6, -1000, 0, 5, 1), 1);
    mesh.SetVariableInfo(0, "T", "C", 10, 60);
    for (int k = 0; k < 5; ++k)
      for (int c = 0; c < 36; ++c) {
        mesh.Var(0)[mesh.CellIndex(c % 6, c / 6, k)] = float(60 - 10 * k);
        mesh.reliability[std::size_t(mesh.CellIndex(c % 6, c / 6, k))] = 1;
      }
    ASSERT_EQ(mesh.WriteGmapFile(meshPath, 1), 1);
  }
  f->OnDropFiles({meshPath, Layer("wells_b.txt", "Wells B")});
  QZ_GmapMesh* grid = nullptr;
  for (const std::vector<QZ_Gmap*>* list :
       {&doc->GetModel()->GetLayers(), &doc->GetModel()->GetExtraLayers()})
    for (QZ_Gmap* g : *list)
      if (auto* m = dynamic_cast<QZ_GmapMesh*>(g)) grid = m;
  ASSERT_NE(grid, nullptr) << (messages.texts.empty() ? "" : messages.texts.back());

  auto* scene = dynamic_cast<QZ_GeoModel3Dview*>(f->Get3DView(1));
  ASSERT_NE(scene, nullptr);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QImage before = scene->grabFramebuffer();
  EXPECT_TRUE(scene->SectionSurfaces().empty());

  // A W-E section through the middle, 1 km deep.
  CGridMapOpt* map = f->GetMapOptionPage(0)->Map();
  map->SetCellNumber(1, CGridMapOpt::kRowLeft, 104.01);
  map->SetCellNumber(2, CGridMapOpt::kRowLeft, 30.19);
  map->SetCellNumber(1, CGridMapOpt::kRowRight, 104.05);
  map->SetCellNumber(2, CGridMapOpt::kRowRight, 30.19);
  map->SetCellNumber(1, CGridMapOpt::kRowDepth, 1);
  map->ClickCell(1, CGridMapOpt::kRowNew);
  ASSERT_EQ(f->Sections().size(), 1u);
  f->Get3DPage(1);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QImage after = scene->grabFramebuffer();
  ASSERT_EQ(scene->SectionSurfaces().size(), 1u);
  EXPECT_EQ(scene->SectionSurfaces()[0].layer, grid);
  QZ_DemEx& s = *scene->SectionSurfaces()[0].surface;
  // 4 km along by 1 km down: nodes every 40 m along, 25 down.
  EXPECT_EQ(s.GetColumnCount(), 100);
  EXPECT_EQ(s.GetRowCount(), 25);
  // Down a column: the layers' values 60 - 10 k at their centres, straight
  // lines between them, constant beyond the outer ones.
  const std::vector<float>& e = grid->zEdges;
  auto expected = [&](double z) {
    for (int k = 0; k + 1 < 5; ++k) {
      const double a = 0.5 * (e[k] + e[k + 1]), b = 0.5 * (e[k + 1] + e[k + 2]);
      if (z <= a) return 60.0 - 10 * k;
      if (z <= b) return 60.0 - 10 * (k + (z - a) / (b - a));
    }
    return 20.0;
  };
  const int j = s.GetColumnCount() / 2;
  for (int i = 0; i < s.GetRowCount(); ++i) {
    EXPECT_GT(s.Frame(4)[j][i], 0) << i;
    EXPECT_NEAR(s.Frame(3)[j][i], expected(s.Frame(2)[j][i]), 1e-3) << i;
  }
  EXPECT_NEAR(s.Frame(2)[j][0], -1000, 1e-3);  // bottom row first
  EXPECT_NEAR(s.Frame(2)[j][s.GetRowCount() - 1], 0, 1e-3);
  EXPECT_NE(before, after);  // the surface and the section's outline are drawn
}

// A GPS velocity file dropped on the model, its strain utilities run from
// the layer's row: a least-squares grid "Strain" joins the model's layers
// with the field's extension.
TEST_F(GeoModelProgram, GpsStrainGridJoinsTheModel) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  auto* doc = dynamic_cast<QZ_Doc*>(d);
  ASSERT_TRUE(f && doc && doc->GetModel() && doc->GetProjection());
  QZ_GeoProj* proj = doc->GetProjection();
  // Stations over the model's box moving east at 1e-4 mm/yr per metre east
  // of its west edge: dilatation 100 (1e-9 per year), azimuth 0.
  double west[2];
  proj->ToMapXY(104.0, 30.19, west);
  std::string text = "Model network, mm/yr ref=Net\n";
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 9; ++i) {
      const double lo = 104.005 + 0.00625 * i + 0.001 * std::sin(i + 3.0 * j);
      const double la = 30.165 + 0.00625 * j + 0.001 * std::cos(2.0 * i + j);
      double m[2];
      proj->ToMapXY(lo, la, m);
      char line[128];
      std::snprintf(line, sizeof line, "%.6f %.6f %.6f %.6f 0.1 0.1 0\n", lo, la,
                    1e-4 * (m[0] - west[0]), 0.5);
      text += line;
    }
  // Two files dropped at once join the open model (one opens on its own).
  f->OnDropFiles({Write("GPS_model.txt", text), Layer("wells_b.txt", "Wells B")});
  QZ_GmapGPS* gps = nullptr;
  for (const std::vector<QZ_Gmap*>* list :
       {&doc->GetModel()->GetLayers(), &doc->GetModel()->GetExtraLayers()})
    for (QZ_Gmap* g : *list)
      if (auto* v = dynamic_cast<QZ_GmapGPS*>(g)) gps = v;
  std::string said;
  for (const std::string& m : messages.texts) said += m + "\n";
  ASSERT_NE(gps, nullptr) << said;
  ASSERT_EQ(gps->GetPointList().size(), 81u);
  gps->GetOptionRow(19)->value = 0.5;  // stations within 2 km
  gps->GetOptionRow(25)->value = 6, gps->GetOptionRow(25)->value2 = 6;
  doc->GetModel()->currentLayer = gps;
  f->ShowLayerOptions(1);
  CGridLayOpt* opt = f->GetLayerOptionPage(0)->Options();
  ASSERT_EQ(opt->SelectedLayer(), gps);
  const long row = opt->FirstOptionRow() + 24;
  EXPECT_EQ(opt->QuickGetText(0, row), "Do..");
  opt->OnCellTypeNotify(kGridDropList, 1, row, kGridDropListSelect,
                        reinterpret_cast<intptr_t>("1: Strain_LS"));
  opt->OnCellTypeNotify(kGridButton, 0, row, kGridButtonUp, 0);
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000));  // the grid is made on the worker thread
  QZ_GmapMesh* strain = nullptr;
  for (QZ_Gmap* g : doc->GetModel()->GetExtraLayers())
    if (g->GetTitle() == "Strain") strain = dynamic_cast<QZ_GmapMesh*>(g);
  ASSERT_NE(strain, nullptr) << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_EQ(strain->nx, 6);
  EXPECT_EQ(strain->varNames[2], "e_d");
  int estimated = 0;
  for (int c = 0; c < 36; ++c) {
    if (strain->reliability[std::size_t(c)] != 0.1f) continue;
    ++estimated;
    EXPECT_NEAR(strain->Var(2)[c], 100, 0.5) << c;
    EXPECT_NEAR(strain->Var(4)[c], 0, 0.5) << c;
    EXPECT_NEAR(strain->Var(1)[c], 0.5, 1e-3) << c;
  }
  EXPECT_GT(estimated, 0);
}

// A profile file dropped on the model with a second layer: the profile is a
// layer of the model, drawn on its plane in the 3-D page.
TEST_F(GeoModelProgram, DroppedProfileFileIsDrawnOnItsPlaneIn3D) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  auto* doc = dynamic_cast<QZ_Doc*>(d);
  ASSERT_TRUE(f && doc && doc->GetModel() && doc->GetProjection());
  const std::string path = dir.filePath("PROFILE_model.txt").toStdString();
  {
    QZ_GmapProfile made("_new_");
    made.SetTitle("Beta across the model");
    made.plane = std::make_unique<QZ_GeoProfile>();
    const QZ_GeoProjMapper mapper(doc->GetProjection());
    made.plane->Set(104.01, 30.19, 104.05, 30.19, 100, -1000, 0, float(M_PI / 2), &mapper);
    made.plane->MakeGrid(21, 11, 1);
    for (int j = 0; j < 21; ++j)
      for (int i = 0; i < 11; ++i) made.Value(0, j, i) = float(i + j) / 3;
    made.varCount = 1;
    made.varNames[0] = "Beta";
    made.varMin[0] = 0, made.varMax[0] = 10;
    made.InitOptions();
    ASSERT_EQ(made.WriteFile(path), 1) << made.LastError();
  }
  f->OnDropFiles({path, Layer("wells_b.txt", "Wells B")});
  QZ_GmapProfile* profile = nullptr;
  for (const std::vector<QZ_Gmap*>* list :
       {&doc->GetModel()->GetLayers(), &doc->GetModel()->GetExtraLayers()})
    for (QZ_Gmap* g : *list)
      if (auto* v = dynamic_cast<QZ_GmapProfile*>(g)) profile = v;
  std::string said;
  for (const std::string& m : messages.texts) said += m + "\n";
  ASSERT_NE(profile, nullptr) << said;
  ASSERT_TRUE(profile->plane);
  EXPECT_FLOAT_EQ(profile->Value(0, 20, 10), 10.0f);
  if (!QZ_glView::CanShowInWindow()) GTEST_SKIP() << "no OpenGL window on this display";
  auto* scene = dynamic_cast<QZ_GeoModel3Dview*>(f->Get3DView(1));
  ASSERT_NE(scene, nullptr);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QImage with = scene->grabFramebuffer();
  EXPECT_EQ(with, scene->grabFramebuffer());  // the same scene draws the same
  profile->SetVisible(0);
  const QImage without = scene->grabFramebuffer();
  profile->SetVisible(1);
  EXPECT_NE(with, without);
}

// A SAR file over a locked fault along the model's W-E section: row 26's
// "Vertical SS fault" fits the arctangent profile along the frame's last
// section and shows the table; without a section it says what it needs.
TEST_F(GeoModelProgram, SarFaultLockingFitRunsAlongTheModelsSection) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  auto* doc = dynamic_cast<QZ_Doc*>(d);
  ASSERT_TRUE(f && doc && doc->GetModel() && doc->GetProjection());
  QZ_GeoProj* proj = doc->GetProjection();
  // The trace runs east along 30.19 N; 30 mm below 0.5 km, seen at 62 %.
  double a[2], b[2];
  proj->ToMapXY(104.005, 30.19, a);
  proj->ToMapXY(104.055, 30.19, b);
  const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
  const double ux = (b[0] - a[0]) / L, uy = (b[1] - a[1]) / L, nx = uy, ny = -ux;
  std::string text = "Model interferogram\nscene=Model\n";
  for (int j = 0; j < 15; ++j)
    for (int i = 0; i < 15; ++i) {
      const double t = (0.05 + 0.9 * i / 14.0) * L, X = -2.4 + 4.8 * j / 14.0;  // km
      double ll[2];
      proj->ToLoLa(a[0] + t * ux + X * 1000 * nx, a[1] + t * uy + X * 1000 * ny, ll);
      const double los = 30 / M_PI * std::atan(X / 0.5) * (0.62 * ux - 0.11 * uy);
      char line[128];
      std::snprintf(line, sizeof line, "%.7f %.7f %.9f 0.62 -0.11 0.78\n", ll[0], ll[1],
                    los * 0.001);
      text += line;
    }
  f->OnDropFiles({Write("SAR_model.txt", text), Layer("wells_b.txt", "Wells B")});
  QZ_GmapSAR* sar = nullptr;
  for (const std::vector<QZ_Gmap*>* list :
       {&doc->GetModel()->GetLayers(), &doc->GetModel()->GetExtraLayers()})
    for (QZ_Gmap* g : *list)
      if (auto* v = dynamic_cast<QZ_GmapSAR*>(g)) sar = v;
  ASSERT_NE(sar, nullptr) << (messages.texts.empty() ? "" : messages.texts.back());
  ASSERT_EQ(sar->GetPointList().size(), 225u);
  doc->GetModel()->currentLayer = sar;
  f->ShowLayerOptions(1);
  CGridLayOpt* opt = f->GetLayerOptionPage(0)->Options();
  ASSERT_EQ(opt->SelectedLayer(), sar);
  const long row = opt->FirstOptionRow() + 26;
  EXPECT_EQ(opt->QuickGetText(0, row), "Do..");
  opt->OnCellTypeNotify(kGridDropList, 1, row, kGridDropListSelect,
                        reinterpret_cast<intptr_t>("1: Vertical SS fault"));
  messages.texts.clear();
  opt->OnCellTypeNotify(kGridButton, 0, row, kGridButtonUp, 0);
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_NE(messages.texts.back().find("Make a section along the fault first"), std::string::npos);
  EXPECT_FALSE(sar->LastFit().fitted);
  // The section along the trace, 3 km wide.
  CGridMapOpt* map = f->GetMapOptionPage(0)->Map();
  map->SetCellNumber(1, CGridMapOpt::kRowLeft, 104.005);
  map->SetCellNumber(2, CGridMapOpt::kRowLeft, 30.19);
  map->SetCellNumber(1, CGridMapOpt::kRowRight, 104.055);
  map->SetCellNumber(2, CGridMapOpt::kRowRight, 30.19);
  map->SetCellNumber(1, CGridMapOpt::kRowWidth, 3);
  map->ClickCell(1, CGridMapOpt::kRowNew);
  ASSERT_EQ(f->Sections().size(), 1u);
  f->ShowLayerOptions(1);
  opt = f->GetLayerOptionPage(0)->Options();
  opt->OnCellTypeNotify(kGridDropList, 1, row, kGridDropListSelect,
                        reinterpret_cast<intptr_t>("1: Vertical SS fault"));
  opt->OnCellTypeNotify(kGridButton, 0, row, kGridButtonUp, 0);
  ASSERT_TRUE(sar->LastFit().fitted) << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_NEAR(sar->LastFit().p[0], 30, 0.5);
  EXPECT_NEAR(sar->LastFit().p[1], 0.5, 0.05);
  QZ_MultiVarObj* table = doc->GetLayerTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->dataRowCount, 225);
  EXPECT_EQ(table->GetColumnCount(), 3);
  EXPECT_EQ(table->header[1].rfind("Vss(fit)=", 0), 0u);
}

// A stress-inversion map dropped on the model: "Draw LHS project" puts the
// stereonet on the graph pane; the 3-D page draws the principal axes of
// every station with "Data" 1 and none with 2.
TEST_F(GeoModelProgram, StressMapDrawsItsStereonetAndAxesIn3D) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  auto* doc = dynamic_cast<QZ_Doc*>(d);
  ASSERT_TRUE(f && doc && doc->GetModel());
  std::string t = "[GEO_OBJ_FILE_VER1.0 TRI_MESH]\nStress result\nTAGS=28\n00 P. Pos\n";
  const char* const tags[27] = {"Depth(km)", "Fai(S2-S3)/(S1-S3)",
                                "Fai_mi",    "Fai_mx",
                                "S1_Az",     "S1_Az_mi",
                                "S1_Az_mx",  "S1_Pl",
                                "S1_Pl_mi",  "S1_Pl_mx",
                                "S2_Az",     "S2_Az_mi",
                                "S2_Az_mx",  "S2_Pl",
                                "S2_Pl_mi",  "S2_Pl_mx",
                                "S3_Az",     "S3_Az_mi",
                                "S3_Az_mx",  "S3_Pl",
                                "S3_Pl_mi",  "S3_Pl_mx",
                                "Sopt_Az",   "Dopt",
                                "Ropt",      "fType",
                                "Nevt"};
  for (int k = 0; k < 27; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "%02d N. %s\n", k + 1, tags[k]);
    t += line;
  }
  t += "[DATA-SHORT]\nh\n";
  for (int i = 0; i < 9; ++i) {
    const double a1 = 100 + 10 * i;
    const double v[29] = {104.01 + 0.015 * (i % 3),
                          30.17 + 0.02 * (i / 3),
                          1,
                          0.5,
                          0.4,
                          0.6,
                          a1,
                          a1 - 8,
                          a1 + 8,
                          5,
                          0,
                          10,
                          a1 + 90,
                          a1 + 80,
                          a1 + 100,
                          10,
                          5,
                          15,
                          a1,
                          a1 - 10,
                          a1 + 10,
                          78,
                          70,
                          85,
                          a1,
                          60,
                          0.5,
                          1,
                          30};
    for (double x : v) t += std::to_string(x) + " ";
    t += "\n";
  }
  f->OnDropFiles({Write("STRESS_model.txt", t), Layer("wells_b.txt", "Wells B")});
  QZ_GmapStress* stress = nullptr;
  for (const std::vector<QZ_Gmap*>* list :
       {&doc->GetModel()->GetLayers(), &doc->GetModel()->GetExtraLayers()})
    for (QZ_Gmap* g : *list)
      if (auto* v = dynamic_cast<QZ_GmapStress*>(g)) stress = v;
  ASSERT_NE(stress, nullptr) << (messages.texts.empty() ? "" : messages.texts.back());
  ASSERT_EQ(stress->GetPointList().size(), 9u);
  doc->GetModel()->currentLayer = stress;
  f->ShowLayerOptions(1);
  CGridLayOpt* opt = f->GetLayerOptionPage(0)->Options();
  ASSERT_EQ(opt->SelectedLayer(), stress);
  const long row = opt->FirstOptionRow() + 19;
  EXPECT_EQ(opt->QuickGetText(0, row), "Do..");
  opt->OnCellTypeNotify(kGridButton, 0, row, kGridButtonUp, 0);
  CGraphView* graph = f->GetGraphPane(0);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->PlotMode(), CGraphView::kCallback);
  if (!QZ_glView::CanShowInWindow()) GTEST_SKIP() << "no OpenGL window on this display";
  auto* scene = dynamic_cast<QZ_GeoModel3Dview*>(f->Get3DView(1));
  ASSERT_NE(scene, nullptr);
  stress->GetOptionRow(16)->value = 1;
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QImage axes = scene->grabFramebuffer();
  stress->GetOptionRow(16)->value = 2;
  const QImage none = scene->grabFramebuffer();
  EXPECT_NE(axes, none);
}

// A GPS file over a locked fault across the model: with A-A' on the trace,
// "3: Fault parall velocity" tables the fault-parallel velocities with the
// arctangent fit (slip rate and locking depth).
TEST_F(GeoModelProgram, GpsFaultParallelFitInTheModel) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  auto* doc = dynamic_cast<QZ_Doc*>(d);
  ASSERT_TRUE(f && doc && doc->GetModel() && doc->GetProjection());
  QZ_GeoProj* proj = doc->GetProjection();
  double a[2], b[2];
  proj->ToMapXY(104.005, 30.19, a);
  proj->ToMapXY(104.055, 30.19, b);
  const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
  const double ux = (b[0] - a[0]) / L, uy = (b[1] - a[1]) / L, nx = uy, ny = -ux;
  std::string text = "Model network, mm/yr ref=Locked\n";
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 12; ++i) {
      const double t = (0.05 + 0.9 * i / 11.0) * L, X = -2.4 + 4.8 * j / 11.0;  // km
      double ll[2];
      proj->ToLoLa(a[0] + t * ux + X * 1000 * nx, a[1] + t * uy + X * 1000 * ny, ll);
      const double vp = 20 / M_PI * std::atan(X / 0.8);
      char line[128];
      std::snprintf(line, sizeof line, "%.7f %.7f %.6f %.6f 0.2 0.2 0\n", ll[0], ll[1], vp * ux,
                    vp * uy);
      text += line;
    }
  f->OnDropFiles({Write("GPS_locked.txt", text), Layer("wells_b.txt", "Wells B")});
  QZ_GmapGPS* gps = nullptr;
  for (const std::vector<QZ_Gmap*>* list :
       {&doc->GetModel()->GetLayers(), &doc->GetModel()->GetExtraLayers()})
    for (QZ_Gmap* g : *list)
      if (auto* v = dynamic_cast<QZ_GmapGPS*>(g)) gps = v;
  ASSERT_NE(gps, nullptr) << (messages.texts.empty() ? "" : messages.texts.back());
  ASSERT_EQ(gps->GetPointList().size(), 144u);
  gps->GetOptionRow(27)->value = 104.005, gps->GetOptionRow(27)->value2 = 104.055;
  gps->GetOptionRow(28)->value = 30.19, gps->GetOptionRow(28)->value2 = 30.19;
  gps->GetOptionRow(29)->value2 = 3;  // km from the trace
  doc->GetModel()->currentLayer = gps;
  f->ShowLayerOptions(1);
  CGridLayOpt* opt = f->GetLayerOptionPage(0)->Options();
  ASSERT_EQ(opt->SelectedLayer(), gps);
  const long row = opt->FirstOptionRow() + 26;
  opt->OnCellTypeNotify(kGridDropList, 1, row, kGridDropListSelect,
                        reinterpret_cast<intptr_t>("3: Fault parall velocity [type=1]"));
  opt->OnCellTypeNotify(kGridButton, 0, row, kGridButtonUp, 0);
  ASSERT_TRUE(gps->LastFit().fitted) << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_NEAR(gps->LastFit().p[0], 20, 0.3);
  EXPECT_NEAR(gps->LastFit().p[1], 0.8, 0.05);
  QZ_MultiVarObj* table = doc->GetLayerTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->dataRowCount, 144);
  EXPECT_EQ(table->GetColumnCount(), 4);
  EXPECT_EQ(table->header[1].rfind("Vss(fit)=", 0), 0u);
}

// Typed numbers on the formation's map options: the vertical exaggeration
// ("Zz=1") takes "0,7" and "1e-3" as meant, with or without its name; an
// empty text and a word are refused with a message and the projection
// keeps its value.
TEST_F(GeoModelProgram, MapOptionsReadTypedNumbersAsMeant) {
  Document* d = app->OpenDocumentFile(GeoSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d);
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  ASSERT_TRUE(f);
  QZ_GeoProj* proj = dynamic_cast<QZ_Doc*>(d)->GetProjection();
  ASSERT_TRUE(proj);
  CGridMapOpt* map = f->GetMapOptionPage(0)->Map();
  ASSERT_TRUE(map);
  lv_test::CheckTypedNumbers(
      *map, 2, CGridMapOpt::kRowScale, "Zz=1.5", 1.5, [&] { return double(proj->zScale); },
      "\"Scale\"", messages);
  ASSERT_TRUE(map->EditCellAsUser(2, CGridMapOpt::kRowScale, "Zz=2,5"));
  EXPECT_EQ(map->QuickGetText(2, CGridMapOpt::kRowScale), "Zz=2.5");
  EXPECT_FLOAT_EQ(proj->zScale, 2.5f);
}
