// The stress tools of a mechanism layer in the real Lunavex shell: a CMT
// catalogue added on the Coulomb frame's Gmaps page, its "Stress inversion"
// row run from the page (data file, inversion, pore-pressure table in the
// frame's table, fit-angle map among the layers) and its "Draw.." row
// showing the slip-tendency plots in the graph pane.
#include <gtest/gtest.h>
#include <sstream>
#include <algorithm>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "app/CGraphView.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombFrame.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapTriMesh.h"
#include "maplayers/mech/GmapPsEqmt.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/ui/Document.h"
#include "app/FenrikDoc.h"
#include "seismicity/StressInversion.h"
#include "tests/coulomb_ui/coulomb_shell_test.h"

using namespace platform;

namespace {
constexpr double kMsD = 0.017453292519943295;

std::string MechStressSamples() {
  return (std::filesystem::path(LV_TEST_DATA).parent_path().parent_path() / "samples" / "coulomb")
      .string();
}

// A mechanism of upward normal n slipping along the shear traction of the
// tension-positive tensor t.
void MechStressSlip(const double t[3][3], double n[3], QZ_EQMT& m) {
  if (n[2] < 0)
    for (int i = 0; i < 3; ++i) n[i] = -n[i];
  double sn[3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) sn[i] += t[i][j] * n[j];
  const double nn = sn[0] * n[0] + sn[1] * n[1] + sn[2] * n[2];
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = sn[i] - nn * n[i];
  const double dip = std::acos(std::min(1.0, n[2])), f = std::atan2(-n[1], n[0]);
  const double sd[3] = {std::sin(f), std::cos(f), 0};
  const double up[3] = {-std::cos(dip) * std::cos(f), std::cos(dip) * std::sin(f), std::sin(dip)};
  const double rake =
      std::atan2(d[0] * up[0] + d[1] * up[1] + d[2] * up[2], d[0] * sd[0] + d[1] * sd[1]);
  m.plane1 = QZ_NodalPlane{f < 0 ? f + 2 * M_PI : f, dip, rake, 1};
  m.plane2 = QZ_EQMT::AuxiliaryPlane(m.plane1);
  m.ComputeAxes();
}

class CoulombMechanismStress : public CoulombShellTest {
protected:
  void SetUp() override { ASSERT_TRUE(StartShell("LunavexMechStress")); }
  void TearDown() override { StopShell(); }
  MessageRecorder messages;
  FileDialogRecorder files;
};

}  // namespace

TEST_F(CoulombMechanismStress, StressRowsAndSlipTendencyFromTheGmapsPage) {
  Document* d = app->OpenDocumentFile(MechStressSamples() + "/strike_slip.xml");
  ASSERT_TRUE(d);
  auto* frame = dynamic_cast<CLB_Frame*>(d->FirstFrame());
  ASSERT_TRUE(frame);
  QZ_CoulombVyr* model = frame->GetModel();
  CLB_GridIn* in = frame->InputSheet();
  ASSERT_TRUE(model && in);
  const float* region = model->GetView()->projection->GetRegionF();
  const double w = region[QZ_GeoProj::kWest], e = region[QZ_GeoProj::kEast];
  const double s = region[QZ_GeoProj::kSouth], n = region[QZ_GeoProj::kNorth];

  // 40 mechanisms of one stress (s1 N60E horizontal, s2 vertical) in the
  // model's area, written as our CMT text.
  const std::string folder = dir.path().toStdString() + "/";
  const std::string cmt = folder + "synthetic.cmt";
  {
    double t[3][3];
    const double c = std::cos(60 * kMsD), sn = std::sin(60 * kMsD);
    const double a1[3] = {sn, c, 0}, a3[3] = {-c, sn, 0};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t[i][j] = -a1[i] * a1[j] + a3[i] * a3[j];
    QZ_GmapPs_EQMT source("", "synthetic");
    std::mt19937 rng(9);
    std::normal_distribution<double> g(0, 1);
    for (int i = 0; i < 40; ++i) {
      double v[3] = {g(rng), g(rng), g(rng)};
      const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      for (double& x : v) x /= len;
      auto m = std::make_unique<QZ_EQMT>();
      MechStressSlip(t, v, *m);
      m->eventLongitude = m->centroidLongitude = w + (e - w) * (0.2 + 0.6 * (i % 2));
      m->eventLatitude = m->centroidLatitude = s + (n - s) * (0.2 + 0.015 * i);
      m->eventDepthKm = m->centroidDepthKm = 5;
      m->eventYear = 2020, m->eventMonth = 1, m->eventDay = 1 + i % 28, m->eventHour = 3;
      m->eventMagnitude = 4.5f, m->Mw = 4.5;
      m->scalarMoment = std::pow(10.0, 1.5 * 4.5 + 16.1);
      source.mechanisms.push_back(std::move(m));
    }
    ASSERT_EQ(source.WriteFile(cmt), 40);
  }

  // "Add" on the Gmaps page.
  in->SelectTab(in->SheetOfPage(1));
  files.Answer(cmt);
  in->ChooseFromList(1, 0, 0);
  auto* layer = dynamic_cast<QZ_GmapPs_EQMT*>(in->SelectedLayer());
  ASSERT_TRUE(layer) << (messages.texts.empty() ? "" : messages.texts.back());
  ASSERT_EQ(layer->mechanisms.size(), 40u);
  const long first = in->FirstOptionRow();
  auto press = [&](int row, int item) {
    in->ChooseFromList(1, first + row, item);
    in->ClickCell(0, first + row);
  };

  // Data file of plane 1 in 2 x 1 boxes, then the inversion.
  in->ChooseFromList(1, first + 24, 0);
  // The box numbers of the row (nX, nY) as the data-file item shows them.
  layer->GetOptionRow(22)->value = 2;
  layer->GetOptionRow(22)->value2 = 1;
  files.Answer(folder + "boxes.txt");
  in->ClickCell(0, first + 24);
  std::ifstream data(folder + "boxes.txt");
  std::string header;
  ASSERT_TRUE(std::getline(data, header));
  EXPECT_NE(header.find("nX=2, nY=1"), std::string::npos) << header;
  files.Answer(folder + "boxes.txt");
  press(24, 4);
  EXPECT_EQ(files.requests.back().title, "Specify data file");
  QZ_StressInversion inversion;
  int count = 0;
  std::unique_ptr<StressBoxRecord[]> boxes(
      inversion.ReadBoxTable((folder + "boxes_inversion.txt").c_str(), &count));
  ASSERT_TRUE(boxes) << (messages.texts.empty() ? "" : messages.texts.back());
  ASSERT_EQ(count, 2);
  for (int k = 0; k < count; ++k) {
    const StressBoxRecord& b = boxes[k];
    const double m[3][3] = {{b.see, b.sen, b.seu}, {b.sen, b.snn, b.snu}, {b.seu, b.snu, b.suu}};
    double l[3], v[3][3];
    StressTensorPrincipalAxes(m, l, v);
    const int s1 = int(std::min_element(l, l + 3) - l);
    EXPECT_GT(std::fabs(v[0][s1] * std::sin(60 * kMsD) + v[1][s1] * std::cos(60 * kMsD)),
              std::cos(6 * kMsD));
  }
  {
    std::ifstream inv(folder + "boxes_inversion.txt");
    std::stringstream all;
    all << inv.rdbuf();
    EXPECT_NE(all.str().find("Number of earthquakes in each box\n0 0 20\n1 0 20\n"),
              std::string::npos);
  }

  // Pore pressure of every mechanism in the frame's table.
  files.Answer(folder + "boxes_inversion.txt");
  press(24, 10);
  QZ_MultiVarObj* table = frame->GetDocTable();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->dataRowCount, 40);
  EXPECT_EQ(table->header[0], "Stress inversion results file: " + folder + "boxes_inversion.txt");
  // The map of fit angle and pore pressure joins the model's layers.
  const std::size_t before = model->GetExtraLayers().size();
  press(24, 11);
  ASSERT_EQ(model->GetExtraLayers().size(), before + 1);
  auto* map = dynamic_cast<QZ_GmapTriMesh*>(model->GetExtraLayers().back());
  ASSERT_TRUE(map);
  std::size_t fitting = 0;
  for (const auto& m : layer->mechanisms) fitting += m->fitAngle <= 15;
  EXPECT_GE(fitting, 5u);
  EXPECT_EQ(map->GetPointList().size(), fitting);

  // "Map to MohrDiag. F1" draws the slip-tendency plots in the graph pane.
  in->SelectTab(in->SheetOfPage(1));
  auto* again = dynamic_cast<QZ_GmapPs_EQMT*>(in->SelectedLayer());
  if (again != layer) {
    // The page now shows the new map; choose the mechanism layer again.
    for (int i = 0; model->GetExtraLayerAt(i); ++i)
      if (model->GetExtraLayerAt(i) == layer) in->ChooseFromList(1, 0, 2 + i);
  }
  ASSERT_EQ(in->SelectedLayer(), layer);
  messages.texts.clear();
  press(20, 0);
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
  CGraphView* graph = frame->GetGraphPane(0);
  ASSERT_TRUE(graph);
  EXPECT_EQ(graph->PlotMode(), CGraphView::kCallback);
  EXPECT_EQ(int(model->slipTendencyList.size()), 40);
  const QImage picture = graph->RenderImage();
  long dark = 0, shaded = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      dark += qGray(p) < 100;
      shaded +=
          std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 60;
    }
  EXPECT_GT(dark, 300);
  EXPECT_GT(shaded, 2000);
  if (const char* out = std::getenv("LV_SLIP_PLOT_PNG")) picture.save(out);
}
