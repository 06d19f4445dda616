// The map program opens an elevation grid as a DEM window: the picture of
// the grid, the sheet's information rows, the status readout under the
// mouse, a trim from the sheet, and the fractal terrain commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTabWidget>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <string>

#include "core/DataVar.h"
#include "map_program_fixture.h"
#include "tests/screenshot.h"
#include "app/CGraphView.h"
#include "mapapp/DemDoc.h"
#include "mapapp/ui/DemFrame.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "maplayers/Dem.h"
#include "maplayers/DemEx.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ui/Command.h"
#include "platform/ui/MainFrame.h"

namespace {

struct DemProgram : map_test::SampleProgram {
  CDemDoc* dem = nullptr;
  QZ_DemFrame* demFrame = nullptr;
  bool OpenDem(const std::string& path) {
    if (!Open("LunavexMapDem")) return false;
    app.OpenDocumentFile(path);
    QApplication::processEvents();
    dem = dynamic_cast<CDemDoc*>(app.MainFrame()->ActiveDocument());
    demFrame = dynamic_cast<QZ_DemFrame*>(app.MainFrame()->ActiveChild());
    return dem && demFrame;
  }
};

TEST(MapDem, OpensAnAsciiGridAsDemWindowWithPictureAndSheet) {
  DemProgram p;
  ASSERT_TRUE(p.OpenDem(p.folder + "map/kanto_dem.asc"));
  QZ_Dem* d = p.dem->GetDem();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetColumnCount(), 80);
  EXPECT_EQ(d->GetRowCount(), 80);
  EXPECT_EQ(p.dem->GetTitle(), "kanto_dem.asc");
  // The picture: one pixel a cell, the top line the northern row, not blank.
  const platform::ImageDesc& pic = p.dem->Picture();
  ASSERT_EQ(pic.Width(), 80);
  ASSERT_EQ(pic.Height(), 80);
  CSarvelView* view = p.demFrame->DemView();
  view->resize(400, 400);
  QApplication::processEvents();
  // The grid opens fitted to its pane: whole pixels a cell, as many as the
  // pane holds (400 pixels less the frame for 80 cells: 4 a cell).
  EXPECT_EQ(view->ZoomCode(), 0);
  const int fit = std::min(view->viewport()->width(), view->viewport()->height()) / 80;
  EXPECT_GE(fit, 4);
  EXPECT_FLOAT_EQ(view->ZoomFactor(), float(fit));
  {
    const QImage shot = view->viewport()->grab().toImage();
    int coloured = 0, beyond = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const bool ink = shot.pixel(x, y) != qRgb(255, 255, 255);
        if (x < 80 * fit && y < 80 * fit)
          coloured += ink;
        else
          beyond += ink;
      }
    EXPECT_GT(coloured, 80 * fit * 80 * fit / 2) << "the picture fills its part of the pane";
    EXPECT_EQ(beyond, 0);
  }
  view->SetZoomCode(1);
  QApplication::processEvents();
  const QImage shot = view->viewport()->grab().toImage();
  int coloured = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x)
      if (shot.pixel(x, y) != qRgb(255, 255, 255)) ++coloured;
  EXPECT_GT(coloured, 80 * 80 / 2);
  // The sheet's dimension rows.
  CDemGridIn* sheet = p.demFrame->SheetView()->Sheet();
  EXPECT_EQ(sheet->QuickGetText(1, CDemGridIn::kRowX), "80");
  EXPECT_EQ(sheet->QuickGetText(1, CDemGridIn::kRowY), "80");
  EXPECT_NE(sheet->QuickGetText(2, CDemGridIn::kRowX).find("139"), std::string::npos);
  // The readout: cell (10, 0) is the north-west part, 0.025 degrees a cell.
  const std::string r = view->ReadoutAt(10, 0);
  double lon = 0, lat = 0, h = 0;
  int c = -1, l = -1;
  ASSERT_EQ(std::sscanf(r.c_str(), "(%d, %d)(%lf, %lf, %lf)", &c, &l, &lon, &lat, &h), 5) << r;
  EXPECT_EQ(c, 10);
  EXPECT_EQ(l, 0);
  EXPECT_NEAR(lon, 139.25, 1e-4);
  EXPECT_NEAR(lat, 37.0, 1e-4);
  EXPECT_FLOAT_EQ(float(h), d->GetGrid()[79][10]);
  EXPECT_TRUE(view->ReadoutAt(500, 10).empty());  // beyond the picture
  // "2 : 1" through the main frame's routing to the DEM view.
  view->setFocus();
  p.demFrame->SetActiveView(view);
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(6090));
  EXPECT_EQ(view->ZoomCode(), -2);
  EXPECT_NE(view->ReadoutAt(150, 20).find("(75, 10)"), std::string::npos);
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(6060));
  EXPECT_EQ(view->ZoomCode(), 3);
  view->SetZoomCode(-2);
}

TEST(MapDem, SheetTrimAndResizeRedrawThePicture) {
  DemProgram p;
  ASSERT_TRUE(p.OpenDem(p.folder + "map/kanto_dem.asc"));
  CDemGridIn* sheet = p.demFrame->SheetView()->Sheet();
  const float corner = p.dem->GetDem()->GetGrid()[8][4];
  // A box inside cells: the kept cells' edges become the bounds.
  sheet->QuickSetText(1, CDemGridIn::kRowTrim, "w_e=139.11,139.61");
  sheet->QuickSetText(2, CDemGridIn::kRowTrim, "s_n=35.21,35.71");
  ASSERT_EQ(sheet->OnDemTabButton(0, CDemGridIn::kRowTrim), 1);
  QZ_Dem* d = p.dem->GetDem();
  EXPECT_EQ(d->GetColumnCount(), 20);
  EXPECT_EQ(d->GetRowCount(), 20);
  EXPECT_NEAR(d->header.x0, 139.1, 1e-4);
  EXPECT_NEAR(d->header.y1, 35.7, 1e-4);
  EXPECT_EQ(d->GetGrid()[0][0], corner);
  EXPECT_EQ(p.dem->Picture().Width(), 20);
  EXPECT_EQ(sheet->QuickGetText(1, CDemGridIn::kRowX), "20");
  // A size out of range is refused with a message and changes nothing.
  sheet->QuickSetText(1, CDemGridIn::kRowResize, "nX=0");
  sheet->QuickSetText(2, CDemGridIn::kRowResize, "nY=10");
  ASSERT_EQ(sheet->OnDemTabButton(0, CDemGridIn::kRowResize), 1);
  EXPECT_EQ(d->GetColumnCount(), 20);
  EXPECT_FALSE(p.rec.texts.empty());
  sheet->QuickSetText(1, CDemGridIn::kRowResize, "nX=10");
  ASSERT_EQ(sheet->OnDemTabButton(0, CDemGridIn::kRowResize), 1);
  EXPECT_EQ(d->GetColumnCount(), 10);
  EXPECT_EQ(p.dem->Picture().Width(), 10);
}

TEST(MapDem, FractalTerrainCommandsOpenDemWindows) {
  DemProgram p;
  ASSERT_TRUE(p.Open("LunavexMapDemFractal"));
  for (int id : {7050, 7040}) {
    ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(id));
    QApplication::processEvents();
    auto* d = dynamic_cast<CDemDoc*>(p.app.MainFrame()->ActiveDocument());
    ASSERT_NE(d, nullptr) << id;
    ASSERT_NE(d->GetDem(), nullptr);
    EXPECT_EQ(d->GetDem()->GetColumnCount(), 512);
    EXPECT_LT(d->GetDem()->header.vmin, d->GetDem()->header.vmax);
    EXPECT_EQ(d->Picture().Width(), 512);
  }
  EXPECT_DOUBLE_EQ(CDemDoc::HurstOfName("DEM_HURST2#01.lem"), 0.2);
  EXPECT_DOUBLE_EQ(CDemDoc::HurstOfName("DEM_HURST#01.lem"), 0.5);
  EXPECT_LT(CDemDoc::HurstOfName("kanto.lem"), 0);
  CDemDoc png;
  EXPECT_FALSE(png.OnOpenDocument(p.folder + "map/kanto.png"));
  EXPECT_EQ(png.GetDem(), nullptr);
}

// "Make.." puts a fractal map in place of the opened grid only when the
// user says so; the changed grid marks the document, and a save keeps the
// opened ASCII grid as it is (a LEM file is written under a .lem name).
TEST(MapDem, MakeAsksBeforeReplacingTheGridAndMarksTheDocument) {
  DemProgram p;
  ASSERT_TRUE(p.OpenDem(p.folder + "map/kanto_dem.asc"));
  CDemGridIn* sheet = p.demFrame->SheetView()->Sheet();
  QZ_Dem* d = p.dem->GetDem();
  ASSERT_NE(d, nullptr);
  const std::vector<float> opened(d->GetGrid()[40], d->GetGrid()[40] + 80);
  const std::string before = map_test::ReadAll(p.folder + "map/kanto_dem.asc");
  p.rec.Answer(platform::IDNO);
  ASSERT_EQ(sheet->OnDemTabButton(0, 7), 1);
  ASSERT_FALSE(p.rec.texts.empty());
  bool asked = false;
  for (const std::string& t : p.rec.texts)
    asked = asked || t.find("in place of kanto_dem.asc") != std::string::npos;
  EXPECT_TRUE(asked) << p.rec.texts.front();
  EXPECT_EQ(std::vector<float>(d->GetGrid()[40], d->GetGrid()[40] + 80), opened);
  EXPECT_FALSE(p.dem->IsModified());
  p.rec.Answer(platform::IDYES);
  ASSERT_EQ(sheet->OnDemTabButton(0, 7), 1);
  d = p.dem->GetDem();
  ASSERT_NE(d, nullptr);
  EXPECT_NE(std::vector<float>(d->GetGrid()[40], d->GetGrid()[40] + 80), opened);
  EXPECT_TRUE(p.dem->IsModified());
  // Saved under the ASCII grid's name: refused, the file as it was.
  EXPECT_FALSE(p.dem->DoSave(p.folder + "map/kanto_dem.asc", false));
  EXPECT_NE(p.rec.texts.back().find("saved as a LEM file"), std::string::npos)
      << p.rec.texts.back();
  EXPECT_EQ(map_test::ReadAll(p.folder + "map/kanto_dem.asc"), before);
  EXPECT_TRUE(p.dem->IsModified());
  // As a LEM file: written, read back with the made heights.
  const std::string lem = p.folder + "made.lem";
  ASSERT_TRUE(p.dem->DoSave(lem, true));
  EXPECT_FALSE(p.dem->IsModified());
  CDemDoc back;
  ASSERT_TRUE(back.OnOpenDocument(lem));
  ASSERT_NE(back.GetDem(), nullptr);
  EXPECT_EQ(std::vector<float>(back.GetDem()->GetGrid()[40], back.GetDem()->GetGrid()[40] + 80),
            std::vector<float>(d->GetGrid()[40], d->GetGrid()[40] + 80));
}

TEST(MapDem, SheetEditsShadingAndRangesThenRefreshes) {
  DemProgram p;
  ASSERT_TRUE(p.OpenDem(p.folder + "map/kanto_dem.asc"));
  CDemGridIn* sheet = p.demFrame->SheetView()->Sheet();
  sheet->OnCellEdited(1, CDemGridIn::kRowElevation, "Z=0, 500");
  sheet->OnCellEdited(1, CDemGridIn::kRowScale, "3");
  EXPECT_EQ(p.dem->Settings().paletteLow, 0.0f);
  EXPECT_EQ(p.dem->Settings().paletteHigh, 500.0f);
  EXPECT_EQ(p.dem->Settings().scale, 3);
  sheet->OnCellEdited(1, CDemGridIn::kRowElevation, "Z=900, 100");  // reversed: ignored
  EXPECT_EQ(p.dem->Settings().paletteHigh, 500.0f);
  // Every shading mode makes a picture of the grid's size; mode 2 shades by
  // the slope alone, whatever the light.
  std::vector<std::vector<unsigned char>> pictures;
  for (const char* mode : {"0: gradients", "1: sun-shaded", "2: slope-shaded",
                           "3: sun-shaded Phantogram(R-C)", "4: slope-shaded Phantogram(R-C)"}) {
    sheet->OnCellTypeNotify(0, 2, CDemGridIn::kRowPalette, platform::kGridDropListSelect,
                            reinterpret_cast<intptr_t>(mode));
    ASSERT_EQ(sheet->OnDemTabButton(0, CDemGridIn::kRowRefresh), 1);
    const platform::ImageDesc& pic = p.dem->Picture();
    ASSERT_EQ(pic.Width(), 80) << mode;
    std::vector<unsigned char> bytes(pic.dib.Row(0), pic.dib.Row(0) + 3 * 80);
    pictures.push_back(bytes);
  }
  EXPECT_EQ(p.dem->shadingMode, 4);
  EXPECT_NE(pictures[0], pictures[1]);
  p.dem->shadingMode = 2;
  p.dem->shadingLight = QZ_Vector3D(45.0, 60.0);
  p.dem->MakeElevationImage(true);
  const std::vector<unsigned char> again(p.dem->Picture().dib.Row(0),
                                         p.dem->Picture().dib.Row(0) + 3 * 80);
  EXPECT_EQ(again, pictures[2]);
}

TEST(MapDem, DraggedSectionSurvivesRepaintAndPolygonCloses) {
  DemProgram p;
  ASSERT_TRUE(p.OpenDem(p.folder + "map/kanto_dem.asc"));
  CSarvelView* view = p.demFrame->DemView();
  view->resize(300, 300);
  view->SetZoomCode(1);  // one pixel a cell
  view->SetPickMode(4);
  view->PressAt(10, 10);
  view->ReleaseAt(60, 40);
  EXPECT_EQ(view->PickMode(), 0);
  std::vector<QZ_Vector2D>& pts = *p.dem->GetPolygon();
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_NEAR(pts[0].x, 139.25, 1e-6);
  EXPECT_NEAR(pts[1].y, 37.0 - 40 * 0.025, 1e-6);
  // Repainting leaves the two points alone.
  view->viewport()->repaint();
  QApplication::processEvents();
  EXPECT_EQ(pts.size(), 2u);
  // A polygon: three vertices, closed by a drag back to the first.
  pts.clear();
  view->SetPickMode(5);
  view->PressAt(10, 10), view->ReleaseAt(40, 10);
  view->PressAt(40, 10), view->ReleaseAt(40, 40);
  view->PressAt(40, 40), view->ReleaseAt(12, 12);
  EXPECT_EQ(view->PickMode(), 0);
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_EQ(pts.front().x, pts.back().x);
  // Recorded points carry the height of their cell.
  view->SetPickMode(3);
  view->PressAt(20, 20);
  view->ReleaseAt(20, 20);
  EXPECT_NE(view->RecordedPoints().find("H="), std::string::npos);
  EXPECT_NE(view->RecordedPoints().find("139.5"), std::string::npos);
}

TEST(MapDem, SheetSavesLemAndJoinsTheEastNeighbour) {
  DemProgram p;
  ASSERT_TRUE(p.OpenDem(p.folder + "map/kanto_dem.asc"));
  platform::FileDialogRecorder files;
  CDemGridIn* sheet = p.demFrame->SheetView()->Sheet();
  const std::string four = p.folder + "four.lem", two = p.folder + "two.lem";
  files.Answer(four);
  ASSERT_EQ(sheet->OnDemTabButton(1, CDemGridIn::kRowFile), 1);
  files.Answer(two);
  ASSERT_EQ(sheet->OnDemTabButton(2, CDemGridIn::kRowFile), 1);
  QZ_Dem a, b;
  ASSERT_EQ(a.ReadFile(four), 1) << a.LastError();
  ASSERT_EQ(b.ReadFile(two), 1) << b.LastError();
  EXPECT_EQ(a.header.valueBytes, 4);
  EXPECT_EQ(b.header.valueBytes, 2);
  const float h = p.dem->GetDem()->GetGrid()[40][40];
  EXPECT_EQ(a.GetGrid()[40][40], h);
  EXPECT_NEAR(b.GetGrid()[40][40], h, std::fabs(h) * 1e-3 + 1);
  // Its copy as the east neighbour doubles the width; a cancelled dialog
  // changes nothing.
  files.Cancel();
  EXPECT_EQ(sheet->OnDemTabButton(1, 8), 0);
  EXPECT_EQ(p.dem->GetDem()->GetColumnCount(), 80);
  files.Answer(four);
  ASSERT_EQ(sheet->OnDemTabButton(1, 8), 1);
  EXPECT_EQ(p.dem->GetDem()->GetColumnCount(), 160);
  EXPECT_EQ(p.dem->GetDem()->GetGrid()[40][120], h);
  EXPECT_EQ(p.dem->Picture().Width(), 160);
  EXPECT_EQ(sheet->QuickGetText(1, CDemGridIn::kRowX), "160");
}

}  // namespace

TEST(MapDem, FramePanesOpennessSinksAndDrainageFromTheSheet) {
  DemProgram p;
  ASSERT_TRUE(p.OpenDem(p.folder + "map/kanto_dem.asc"));
  QZ_DemFrame* f = p.demFrame;
  // The pages of the two sides.
  ASSERT_EQ(f->LeftTabs()->count(), 2);
  EXPECT_EQ(f->LeftTabs()->tabText(0).toStdString(), "DEM");
  EXPECT_EQ(f->LeftTabs()->tabText(1).toStdString(), "Sheet");
  ASSERT_EQ(f->RightTabs()->count(), 3);
  EXPECT_EQ(f->RightTabs()->tabText(0).toStdString(), "2D");
  EXPECT_EQ(f->RightTabs()->tabText(1).toStdString(), " Html ");
  EXPECT_EQ(f->RightTabs()->tabText(2).toStdString(), "X-Ys graph");
  CDemGridIn* sheet = f->SheetView()->Sheet();
  EXPECT_EQ(sheet->QuickGetText(1, CDemGridIn::kRowLmax), "Lmax=500m");
  // Openness from the sheet: 20 km over cells of about 2.3 km.
  const std::vector<unsigned char> before(p.dem->Picture().dib.Row(40),
                                          p.dem->Picture().dib.Row(40) + 3 * 80);
  sheet->OnCellEdited(1, CDemGridIn::kRowLmax, "Lmax=20km");
  sheet->OnCellEdited(2, CDemGridIn::kRowLmax, "Zz=1");
  ASSERT_EQ(sheet->OnDemTabButton(1, CDemGridIn::kRowCalculation), 1);
  EXPECT_EQ(sheet->LastMessage(), "Openness done.");
  QZ_DemEx* model = p.dem->GetDerivedModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetFrameCount(), 5);
  EXPECT_EQ(std::string(model->header.title2), "Model derived from DEM");
  float** slope = model->Frame(3);
  float** zenith = model->Frame(0);
  int steep = 0, land = 0;
  for (int c = 1; c < 79; ++c)
    for (int r = 1; r < 79; ++r) {
      if (p.dem->GetDem()->GetGrid()[r][c] <= -29000) continue;  // no data: not written
      ++land;
      ASSERT_GE(slope[c][r], 0.0f);
      ASSERT_LT(slope[c][r], 90.0f);
      ASSERT_GT(zenith[c][r], 0.0f);
      ASSERT_LT(zenith[c][r], 180.0f);
      steep += slope[c][r] > 1.0f;
    }
  EXPECT_GT(land, 3000);
  EXPECT_GT(steep, 100);
  // The picture is the shaded slope now (the check cell is set), and the
  // view paints it.
  const std::vector<unsigned char> after(p.dem->Picture().dib.Row(40),
                                         p.dem->Picture().dib.Row(40) + 3 * 80);
  EXPECT_NE(before, after);
  // Without the check cell, band 1 (zenith) in its own colours; "Redraw.."
  // alone redraws without calculating again.
  sheet->QuickSetText(0, CDemGridIn::kRowSlope, "0");
  sheet->QuickSetText(2, CDemGridIn::kRowAngle, "1:Zenith");
  ASSERT_EQ(sheet->OnDemTabButton(2, CDemGridIn::kRowSlope), 1);
  EXPECT_EQ(p.dem->GetDerivedModel(), model);
  const std::vector<unsigned char> zen(p.dem->Picture().dib.Row(40),
                                       p.dem->Picture().dib.Row(40) + 3 * 80);
  EXPECT_NE(zen, after);
  CSarvelView* view = f->DemView();
  view->resize(300, 300);
  view->SetZoomCode(1);  // one pixel a cell
  QApplication::processEvents();
  EXPECT_EQ(view->viewport()->grab().toImage().pixel(40, 39),
            p.dem->Picture().dib.ToImage().pixel(40, 39));

  // "Remove sink": a dug pit is filled up again.
  QZ_Dem* d = p.dem->GetDem();
  float** z = d->GetGrid();
  const float was = z[30][30];
  float lowest = 1e30f;
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc)
      if (dr || dc) lowest = std::min(lowest, z[30 + dr][30 + dc]);
  z[30][30] = lowest - 500;
  sheet->QuickSetText(1, CDemGridIn::kRowDo, "2: Remove sink");
  ASSERT_EQ(sheet->OnDemTabButton(0, CDemGridIn::kRowDo), 1);
  EXPECT_EQ(sheet->LastMessage(), "Remove sink done.");
  EXPECT_EQ(d->GetGrid()[30][30], lowest);
  (void)was;

  // The drainage channel needs two points; then the table and the graph
  // pane show the path.
  p.dem->GetPolygon()->clear();
  p.rec.texts.clear();
  ASSERT_EQ(sheet->OnDemTabButton(0, CDemGridIn::kRowDrain), 1);
  EXPECT_TRUE(p.rec.Saw("No polylines defined!"));
  *p.dem->GetPolygon() = {{139.6, 36.4}, {139.7, 36.3}};
  ASSERT_EQ(sheet->OnDemTabButton(0, CDemGridIn::kRowDrain), 1);
  QZ_MultiVarObj* t = p.dem->GetTable();
  ASSERT_GE(t->dataRowCount, 2);
  EXPECT_EQ(t->header[0], "Elevation distribution");
  for (int k = 1; k < t->dataRowCount; ++k)
    EXPECT_LE(t->GetColumns()[3][k], t->GetColumns()[3][k - 1]);
  EXPECT_EQ(f->RightTabs()->currentIndex(), 2);
  EXPECT_EQ(f->LeftTabs()->currentIndex(), 1);

  // Statistics rows: distribution, both spectra and the profile along the
  // points, each into the table and the graph.
  ASSERT_EQ(sheet->OnDemTabButton(0, CDemGridIn::kRowDistribution), 1);
  EXPECT_EQ(sheet->LastMessage(), "Area distribution done.");
  EXPECT_EQ(t->GetVariables()[0].name, "Z");
  ASSERT_EQ(sheet->OnDemTabButton(0, CDemGridIn::kRowSpectrum), 1);
  EXPECT_EQ(t->header[0], "Mean power spectrum density");
  EXPECT_EQ(t->columnCount, 3);
  sheet->QuickSetText(1, CDemGridIn::kRowSpectrum, "0: 2D");
  ASSERT_EQ(sheet->OnDemTabButton(0, CDemGridIn::kRowSpectrum), 1);
  EXPECT_EQ(t->columnCount, 128 / 4 + 1);
  ASSERT_EQ(sheet->OnDemTabButton(0, CDemGridIn::kRowProfile), 1);
  EXPECT_EQ(sheet->LastMessage(), "Profile done.");
  EXPECT_EQ(t->GetVariables()[1].name, "H");
  EXPECT_GT(t->dataRowCount, 3);
}

TEST(MapDem, FrameRecordsToTheClipboardSwitchesModesAndRefusesManyDrops) {
  DemProgram p;
  ASSERT_TRUE(p.OpenDem(p.folder + "map/kanto_dem.asc"));
  QZ_DemFrame* f = p.demFrame;
  CSarvelView* view = f->DemView();
  view->resize(300, 300);
  view->SetZoomCode(1);  // one pixel a cell
  f->SetActiveView(view);
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(QZ_DemFrame::kDemRecordCommand));
  EXPECT_EQ(view->PickMode(), 3);
  for (int k = 0; k < 3; ++k) view->PressAt(10 + 10 * k, 20), view->ReleaseAt(10 + 10 * k, 20);
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(QZ_DemFrame::kDemRecordCommand));
  EXPECT_EQ(view->PickMode(), 0);
  const std::string clip = QGuiApplication::clipboard()->text().toStdString();
  ASSERT_GE(clip.size(), 3u);
  EXPECT_EQ(clip.substr(clip.size() - 3), "  3");
  EXPECT_EQ(std::count(clip.begin(), clip.end(), '\n'), 3);
  // "Polygen mode" twice: mode 0 and no points.
  p.dem->GetPolygon()->push_back({139.5, 36.5});
  f->OnPolygonMode();
  f->OnPolygonMode();
  EXPECT_EQ(view->PickMode(), 0);
  EXPECT_TRUE(p.dem->GetPolygon()->empty());
  f->OnDefineSection();
  EXPECT_EQ(view->PickMode(), 4);
  f->OnDefineSection();
  EXPECT_EQ(view->PickMode(), 0);
  // Two dropped files open nothing; 64 are refused with a message.
  const std::size_t docs = p.app.MainFrame()->findChildren<QZ_DemFrame*>().size();
  f->OnDropFiles({p.folder + "map/kanto_dem.asc", p.folder + "map/kanto_dem.asc"});
  QApplication::processEvents();
  EXPECT_EQ(p.app.MainFrame()->findChildren<QZ_DemFrame*>().size(), docs);
  p.rec.texts.clear();
  f->OnDropFiles(std::vector<std::string>(64, p.folder + "map/kanto_dem.asc"));
  EXPECT_TRUE(p.rec.Saw("Too many files(>63)"));
  // The About command is taken without effect.
  EXPECT_TRUE(p.app.MainFrame()->ExecuteCommand(platform::ID_APP_ABOUT));
}

TEST(MapDem, DamTabWritesALakeProjectThatTheCoulombReaderOpens) {
  DemProgram p;
  ASSERT_TRUE(p.OpenDem(p.folder + "map/kanto_dem.asc"));
  CDemGridIn* sheet = p.demFrame->SheetView()->Sheet();
  std::string handed;
  auto old = CDemGridIn::handToMainProgram;
  CDemGridIn::handToMainProgram = [&](const std::string& path) {
    handed = path;
    return true;
  };
  sheet->SetSheetNumber(1);
  EXPECT_EQ(sheet->QuickGetText(1, CDemGridIn::kDamRowExtent), "X=15");
  // A lake in the valley south-east of the peak, levels over the heights there.
  sheet->QuickSetText(1, CDemGridIn::kDamRowCentre, "lo=139.60");
  sheet->QuickSetText(2, CDemGridIn::kDamRowCentre, "la=36.20");
  sheet->QuickSetText(1, CDemGridIn::kDamRowCells, "nX=20");
  sheet->QuickSetText(2, CDemGridIn::kDamRowCells, "nY=20");
  sheet->QuickSetText(1, CDemGridIn::kDamRowLevels, "Zb=0m");
  sheet->QuickSetText(2, CDemGridIn::kDamRowLevels, "Zt=3000m");
  QDir().mkpath(QString::fromStdString(p.folder + "lake"));
  const std::string project = p.folder + "lake/dam.xml";
  ASSERT_EQ(sheet->CreateDamLakeProject(project), 1) << sheet->LastMessage();
  EXPECT_EQ(handed, project);
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(p.folder + "lake/dam_Lake.xml")));
  // The project names the DEM relative to its own folder.
  std::ifstream in(project);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("<dem>file=\"../map/kanto_dem.asc\"</dem>"), std::string::npos) << text;
  EXPECT_NE(text.find("<fault>file=\"dam_Lake.xml\"</fault>"), std::string::npos);
  QZ_Coulomb c;
  std::string error;
  ASSERT_EQ(c.LoadProject(project, &error), 1) << error;
  EXPECT_EQ(c.SurfaceLoadCount(), 1);
  // A project that cannot be created is told, not passed on.
  handed.clear();
  p.rec.texts.clear();
  EXPECT_EQ(sheet->CreateDamLakeProject(p.folder + "missing/dam.xml"), 1);
  EXPECT_TRUE(handed.empty());
  EXPECT_FALSE(p.rec.texts.empty());
  CDemGridIn::handToMainProgram = old;
  sheet->SetSheetNumber(0);
}

// The user's path through the program: File > Open of a GeoTIFF opens the
// DEM window; the frame's section command and a drag of the mouse over the
// picture define the section; the sheet's "Prof.." fills the table and the
// graph shows it.
TEST(MapProgram, OpensAGeoTiffDemAndProfilesADrawnSection) {
  if (QStandardPaths::findExecutable("gdal_translate").isEmpty())
    GTEST_SKIP() << "GDAL's tools are not installed";
  DemProgram p;
  ASSERT_TRUE(p.Open("LunavexMapDemTiff"));
  const std::string tif = p.folder + "map/kanto_dem.tif";
  QProcess gdal;
  gdal.start("gdal_translate",
             {"-q", "-of", "GTiff", "-ot", "Float32",
              QString::fromStdString(p.folder + "map/kanto_dem.asc"), QString::fromStdString(tif)});
  ASSERT_TRUE(gdal.waitForFinished(30000) && gdal.exitCode() == 0);
  platform::FileDialogRecorder files;
  files.Answer(tif);
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(platform::ID_FILE_OPEN));
  QApplication::processEvents();
  auto* doc = dynamic_cast<CDemDoc*>(p.app.MainFrame()->ActiveDocument());
  auto* frame = dynamic_cast<QZ_DemFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(doc->GetTitle(), "kanto_dem.tif");
  ASSERT_NE(doc->GetDem(), nullptr);
  EXPECT_EQ(doc->GetDem()->GetColumnCount(), 80);
  frame->show();
  CSarvelView* view = frame->DemView();
  view->resize(300, 300);
  view->SetZoomCode(1);  // one pixel a cell
  QApplication::processEvents();

  // The window's "&DEM" menu: its "2 : 1" zooms the picture; then "Define
  // section", and a press, drag and release over the picture.
  QMenu* demMenu = nullptr;
  for (QAction* a : p.app.MainFrame()->menuBar()->actions())
    if (a->text() == "&DEM") demMenu = a->menu();
  ASSERT_NE(demMenu, nullptr) << "the DEM window's menu";
  auto item = [&](const char* text) -> QAction* {
    for (QAction* a : demMenu->actions())
      if (a->text() == text) return a;
    return nullptr;
  };
  view->setFocus();
  frame->SetActiveView(view);
  view->SetZoomCode(1);
  emit demMenu->aboutToShow();  // the states as the opened menu shows them
  ASSERT_NE(item("2 : 1"), nullptr);
  EXPECT_TRUE(item("2 : 1")->isEnabled());
  EXPECT_TRUE(item("1 : 1")->isChecked());
  item("2 : 1")->trigger();
  EXPECT_EQ(view->ZoomCode(), -2);
  ASSERT_NE(item("1 : 1"), nullptr);
  item("1 : 1")->trigger();
  EXPECT_EQ(view->ZoomCode(), 1);
  ASSERT_NE(item("Define section"), nullptr);
  item("Define section")->trigger();
  EXPECT_EQ(view->PickMode(), 4);
  QWidget* vp = view->viewport();
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), vp->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  };
  send(QEvent::MouseButtonPress, {8, 12}, Qt::LeftButton);
  for (int k = 1; k <= 5; ++k) send(QEvent::MouseMove, {8 + 12 * k, 12 + 10 * k}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {68, 62}, Qt::NoButton);
  EXPECT_EQ(view->PickMode(), 0);
  ASSERT_EQ(doc->GetPolygon()->size(), 2u);
  vp->repaint();
  QApplication::processEvents();
  ASSERT_EQ(doc->GetPolygon()->size(), 2u) << "a drawn section survives the repaint";

  // "Prof.." of the sheet, clicked as the user does.
  CDemGridIn* sheet = frame->SheetView()->Sheet();
  sheet->ClickCell(0, CDemGridIn::kRowProfile);
  QApplication::processEvents();
  EXPECT_EQ(sheet->LastMessage(), "Profile done.");
  QZ_MultiVarObj* t = doc->GetTable();
  EXPECT_EQ(t->GetVariables()[1].name, "H");
  ASSERT_GT(t->dataRowCount, 3);
  // The first height is that of the cells under the press (column 8, 12
  // lines from the top).
  QZ_Dem* d = doc->GetDem();
  float lo = 1e30f, hi = -1e30f;
  for (int r = 79 - 13; r <= 79 - 11; ++r)
    for (int c = 7; c <= 9; ++c)
      lo = std::min(lo, d->GetGrid()[r][c]), hi = std::max(hi, d->GetGrid()[r][c]);
  EXPECT_GE(t->GetColumns()[1][0], lo - 1e-3);
  EXPECT_LE(t->GetColumns()[1][0], hi + 1e-3);
  EXPECT_EQ(frame->RightTabs()->currentIndex(), 2) << "the graph pane shows the profile";
  EXPECT_TRUE(lv_test::Screenshot("lunavex_map_dem", p.app.MainFrame()));
  CGraphView* graph = frame->GetGraphPane(0);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->GetTable(), t);
}

// An unsigned 16-bit GeoTIFF model whose voids hold 65535 and whose file has
// neither a SampleFormat nor a no-data tag (GDAL's file with the tag taken
// out by libtiff's tiffset): the program opens it with the voids as no data,
// not as heights of -1 m, and its range is that of the heights (500 to 3800 m).
TEST(MapProgram, OpensAnUntaggedUnsignedGeoTiffWithItsFillAsNoData) {
  if (QStandardPaths::findExecutable("gdal_translate").isEmpty() ||
      QStandardPaths::findExecutable("tiffset").isEmpty())
    GTEST_SKIP() << "GDAL's or libtiff's tools are not installed";
  DemProgram p;
  ASSERT_TRUE(p.Open("LunavexMapDemFill"));
  const std::string asc = p.folder + "map/fill.asc", tif = p.folder + "map/fill.tif";
  {
    std::ofstream out(asc);
    out << "ncols 20\nnrows 20\nxllcorner 139.0\nyllcorner 35.0\ncellsize 0.01\n";
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        out << (x < 5 && y < 5 ? 65535 : 100 * (x + y)) << (x == 19 ? "\n" : " ");
  }
  QProcess gdal;
  gdal.start("gdal_translate", {"-q", "-of", "GTiff", "-ot", "UInt16", QString::fromStdString(asc),
                                QString::fromStdString(tif)});
  ASSERT_TRUE(gdal.waitForFinished(30000) && gdal.exitCode() == 0);
  QProcess untag;
  untag.start("tiffset", {"-u", "339", QString::fromStdString(tif)});
  ASSERT_TRUE(untag.waitForFinished(30000) && untag.exitCode() == 0);
  platform::FileDialogRecorder files;
  files.Answer(tif);
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(platform::ID_FILE_OPEN));
  QApplication::processEvents();
  auto* doc = dynamic_cast<CDemDoc*>(p.app.MainFrame()->ActiveDocument());
  auto* frame = dynamic_cast<QZ_DemFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(frame, nullptr);
  QZ_Dem* d = doc->GetDem();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->GetColumnCount(), 20);
  ASSERT_EQ(d->GetRowCount(), 20);
  EXPECT_FLOAT_EQ(d->header.vmin, 500);
  EXPECT_FLOAT_EQ(d->header.vmax, 3800);
  // The north-west corner (the first five rows of the file) is the void.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const float h = d->GetGrid()[19 - y][x];
      if (x < 5 && y < 5)
        EXPECT_FLOAT_EQ(h, QZ_Dem::kNoData) << x << "," << y;
      else
        EXPECT_FLOAT_EQ(h, 100.0f * (x + y)) << x << "," << y;
    }
  // The readout over the void says no height of -1 m.
  frame->show();
  CSarvelView* view = frame->DemView();
  view->resize(300, 300);
  view->SetZoomCode(1);  // one pixel a cell
  QApplication::processEvents();
  auto heightAt = [&](int x, int y) {
    const std::string r = view->ReadoutAt(x, y);
    double lon = 0, lat = 0, h = 0;
    int c = -1, l = -1;
    EXPECT_EQ(std::sscanf(r.c_str(), "(%d, %d)(%lf, %lf, %lf)", &c, &l, &lon, &lat, &h), 5) << r;
    return h;
  };
  EXPECT_FLOAT_EQ(float(heightAt(1, 1)), QZ_Dem::kNoData);
  EXPECT_FLOAT_EQ(float(heightAt(10, 10)), 2000.0f);
}

// The DEM view's cross hair follows the mouse (inverting the picture under
// its two lines), a held button in a pick mode shows the drag's cells and a
// rubber line, leaving the view takes both away; "Copy as DIB" puts the
// picture on the clipboard and the printed page holds it 120 mm wide, a
// sixth in from the corner.
TEST(MapDem, CrossHairCopyAndPrintedPage) {
  DemProgram p;
  ASSERT_TRUE(p.OpenDem(p.folder + "map/kanto_dem.asc"));
  CSarvelView* view = p.demFrame->DemView();
  view->resize(400, 400);
  view->SetZoomCode(1);
  QApplication::processEvents();
  const QImage before = view->viewport()->grab().toImage();
  auto move = [&](QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)),
                  Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &e);
    QApplication::processEvents();
  };
  move(QPoint(30, 40), Qt::NoButton);
  EXPECT_EQ(view->CrossHair(), QPoint(30, 40));
  const QImage crossed = view->viewport()->grab().toImage();
  // On its lines the picture is inverted; off them it is as it was.
  EXPECT_EQ(crossed.pixel(30, 10) & 0xffffff, ~before.pixel(30, 10) & 0xffffff);
  EXPECT_EQ(crossed.pixel(60, 40) & 0xffffff, ~before.pixel(60, 40) & 0xffffff);
  EXPECT_EQ(crossed.pixel(60, 60), before.pixel(60, 60));
  // Beyond the grid the cross hair stays where it was.
  move(QPoint(300, 300), Qt::NoButton);
  EXPECT_EQ(view->CrossHair(), QPoint(30, 40));
  // A held button in section mode: the drag's cells and its start.
  view->SetPickMode(4);
  view->PressAt(10, 10);
  EXPECT_EQ(view->MoveTo(50, 20, true), "(000010, 000010): (000050, 000020)");
  EXPECT_EQ(view->DragStart(), QPoint(10, 10));
  view->LeaveView();
  EXPECT_EQ(view->CrossHair(), QPoint(-1, -1));
  EXPECT_EQ(view->DragStart(), QPoint(-1, -1));
  view->SetPickMode(0);
  QApplication::processEvents();
  EXPECT_EQ(view->viewport()->grab().toImage(), before);

  // "Copy as DIB" through the frame's routing.
  QGuiApplication::clipboard()->clear();
  view->setFocus();
  p.demFrame->SetActiveView(view);
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(7210));
  const QImage copied = QGuiApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), QSize(80, 80));
  EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32),
            p.dem->Picture().dib.ToImage().convertToFormat(QImage::Format_RGB32));

  // The printed page on a 300 dpi sheet.
  QImage page(2480, 3508, QImage::Format_RGB32);
  page.setDotsPerMeterX(11811), page.setDotsPerMeterY(11811);
  page.fill(Qt::white);
  ASSERT_TRUE(view->PrintPicture(page));
  const double cx = page.logicalDpiX() * 120.0 / 25.4;  // 120 mm: the picture is square
  const int x0 = int(cx / 6), x1 = int(cx / 6 + cx);
  EXPECT_EQ(page.pixel(x0 - 3, x0 + 10), qRgb(255, 255, 255));
  EXPECT_NE(page.pixel(x0 + 3, x0 + 3), qRgb(255, 255, 255));
  EXPECT_NE(page.pixel(x1 - 3, x1 - 3), qRgb(255, 255, 255));
  EXPECT_EQ(page.pixel(x1 + 3, x1 - 10), qRgb(255, 255, 255));
  // The picture's north-west cell at the page's north-west corner of it.
  EXPECT_EQ(page.pixel(x0 + 2, x0 + 2), p.dem->Picture().dib.ToImage().pixel(0, 0) | 0xff000000);
}

// The " Html " page's text sizes and history through the window's "&DEM"
// menu: "Medium" from the start (choosing it again changes nothing), each
// size checked while it is set and larger than the one before, "Previous"
// and "Next" back and forward through the pages shown.
TEST(MapDem, HtmlPageTextSizesAndHistory) {
  DemProgram p;
  ASSERT_TRUE(p.OpenDem(p.folder + "map/kanto_dem.asc"));
  CGmapHtmlView* html = p.demFrame->HtmlView();
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(html->TextSize(), 2);
  QMenu* demMenu = nullptr;
  for (QAction* a : p.app.MainFrame()->menuBar()->actions())
    if (a->text() == "&DEM") demMenu = a->menu();
  ASSERT_NE(demMenu, nullptr);
  QMenu* fonts = nullptr;
  for (QAction* a : demMenu->actions())
    if (a->text() == "Fo&nts") fonts = a->menu();
  ASSERT_NE(fonts, nullptr) << "the Fonts sub-menu";
  auto item = [](QMenu* m, const char* text) -> QAction* {
    for (QAction* a : m->actions())
      if (a->text() == text) return a;
    return nullptr;
  };
  const qreal medium = html->font().pointSizeF();
  emit fonts->aboutToShow();
  ASSERT_NE(item(fonts, "Medium"), nullptr);
  EXPECT_TRUE(item(fonts, "Medium")->isChecked());
  item(fonts, "Medium")->trigger();
  EXPECT_EQ(html->font().pointSizeF(), medium) << "Medium again changes nothing";
  qreal last = 0;
  for (const char* size : {"Smallest", "Small", "Medium", "Large", "Largest"}) {
    SCOPED_TRACE(size);
    ASSERT_NE(item(fonts, size), nullptr);
    item(fonts, size)->trigger();
    emit fonts->aboutToShow();
    EXPECT_TRUE(item(fonts, size)->isChecked());
    EXPECT_GT(html->font().pointSizeF(), last);
    last = html->font().pointSizeF();
  }
  item(fonts, "Medium")->trigger();
  EXPECT_EQ(html->font().pointSizeF(), medium);

  const std::string a = p.folder + "a.htm", b = p.folder + "b.htm";
  map_test::WriteAll(a, "<html><body>first page</body></html>");
  map_test::WriteAll(b, "<html><body>second page</body></html>");
  html->Navigate(a);
  html->Navigate(b);
  ASSERT_NE(item(demMenu, "Previous"), nullptr);
  ASSERT_NE(item(demMenu, "Next"), nullptr);
  item(demMenu, "Previous")->trigger();
  EXPECT_EQ(html->LocationUrl(), a);
  EXPECT_TRUE(html->toPlainText().contains("first page"));
  item(demMenu, "Next")->trigger();
  EXPECT_EQ(html->LocationUrl(), b);
  EXPECT_TRUE(html->toPlainText().contains("second page"));
  item(demMenu, "Next")->trigger();
  EXPECT_EQ(html->LocationUrl(), b) << "nothing ahead";
}
