// The rock-physics frame in the real Lunavex shell (offscreen): a pore-pressure
// file opens, the "Rock physics" command opens the frame on its document, the
// calculator computes from entered values and its plots fill the document
// table shown in the "Modeling" and "Graph" panes; the bank lists the fluids.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <tuple>
#include <vector>

#include "app/CGraphView.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/QZ_Doc.h"
#include "core/DataVar.h"
#include "core/LemFile.h"
#include "core/MultiVar.h"
#include "maplayers/Dem.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Document.h"
#include "app/FenrikDoc.h"
#include "platform/ui/View.h"
#include "rockphysics/ElasticDEM.h"
#include "rockphysics/FluidFormulas.h"
#include "rockphysics/ReservoirFormulas.h"
#include "rockphysics/RockFluid.h"
#include "rockphysics/WaveFlowModels.h"
#include "rockphysics/ui/BaseParSheet.h"
#include "rockphysics/ui/LdmSheet.h"
#include "rockphysics/ui/ReservoirSheet.h"
#include "rockphysics/ui/RockFrame.h"
#include "tests/screenshot.h"
#include "tests/typed_numbers.h"

using namespace platform;

namespace {
void EnsureQt() {
  static int argc = 1;
  static char name[] = "test_rockphysics_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}
std::string SourceRoot() {
  return std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
}
}  // namespace

TEST(RockFrame, OpensOnThePorePressureDocumentAndComputes) {
  EnsureQt();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Profile::SetFolderForTests(dir.path().toStdString());
  Profile::SetProgram("Lunave");
  MessageRecorder messages;
  auto app = std::make_unique<CLunaveApp>();
  ASSERT_TRUE(app->RegisterTemplates());
  auto frame = std::make_unique<CMainFrame>(app.get());
  frame->SetHandOverTitle("LunavexRockTest" + std::to_string(QCoreApplication::applicationPid()));
  ASSERT_TRUE(frame->OnCreate());
  app->SetMainFrame(frame.get());
  frame->show();

  Document* d = app->OpenDocumentFile(SourceRoot() + "/samples/pore_pressure_1d.fq");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  ASSERT_TRUE(frame->ExecuteCommand(ID_ROCKPHYSICS_OPEN));
  auto frames = frame->findChildren<SP_FitFrame*>();
  ASSERT_EQ(frames.size(), 1);
  SP_FitFrame* f = frames.front();
  ASSERT_EQ(f->GetActiveDocument(), d);

  // Calculator: the page opens with its given values, nothing computed yet.
  SP_GridCalcu* c = f->Calculator();
  ASSERT_TRUE(c);
  {
    const std::pair<long, const char*> shown[] = {{2, "31"},   {3, "22"},    {4, ""},  {5, ""},
                                                  {6, ""},     {7, ""},      {8, ""},  {9, "2.2"},
                                                  {10, "4.8"}, {11, "2.78"}, {12, ""}, {13, ""}};
    for (const auto& [row, text] : shown) EXPECT_EQ(c->QuickGetText(1, row), text) << row;
    EXPECT_EQ(c->poisson, 0.25);
    EXPECT_EQ(c->K, 0);
    EXPECT_EQ(c->E, 0);
    EXPECT_EQ(c->M, 0);
  }
  // Given Lame's parameters 40 and 20 GPa at density 2.2.
  c->QuickSetText(1, 1, "1: Given Lames");
  static const char kChoice[] = "1: Given Lames";
  c->OnCellTypeNotify(0, 1, 1, 101, reinterpret_cast<intptr_t>(kChoice));
  ASSERT_TRUE(c->EditCellAsUser(1, 2, "40"));
  ASSERT_TRUE(c->EditCellAsUser(1, 3, "20"));
  c->OnCellTypeNotify(0, 0, 1, 3, 0);
  EXPECT_NEAR(c->QuickGetNumber(1, 5), 40 + 40.0 / 3, 1e-3);         // K
  EXPECT_NEAR(c->QuickGetNumber(1, 4), 40.0 / 60 / 2, 1e-4);         // Poisson
  EXPECT_NEAR(c->QuickGetNumber(1, 10), std::sqrt(80 / 2.2), 1e-3);  // Vp km/s
  EXPECT_NEAR(c->QuickGetNumber(1, 11), std::sqrt(20 / 2.2), 1e-3);  // Vs

  // Radiation patterns: on the axis the piston's normal amplitude is
  // (Vs/Vp)^2 and a tangential source moves along its azimuth only.
  c->OnCellTypeNotify(0, 1, 18, 1, 0);
  {
    QZ_MultiVarObj* g = dynamic_cast<QZ_Doc*>(d)->GetTable();
    ASSERT_EQ(g->GetColumnCount(), 5);
    ASSERT_EQ(g->dataRowCount, 182);
    const double vp = c->QuickGetNumber(1, 10), vs = c->QuickGetNumber(1, 11);
    EXPECT_NEAR(g->Column(0)[91], 0, 1e-9);
    EXPECT_NEAR(g->Column(1)[91], vs * vs / (vp * vp), 1e-4);
    EXPECT_NEAR(g->Column(1)[92], g->Column(1)[91], 0.02);  // the small-angle branch fits
    c->QuickSetText(1, 17, "30");
    c->OnCellTypeNotify(0, 2, 18, 1, 0);
    ASSERT_EQ(g->GetColumnCount(), 4);
    EXPECT_NEAR(g->Column(2)[91], std::cos(3.14159265358979 / 6), 1e-6);
    EXPECT_NEAR(g->Column(3)[91], 0.5, 1e-6);
    EXPECT_NEAR(g->Column(1)[91], 0, 1e-12);
  }
  EXPECT_TRUE(lv_test::Screenshot("lunavex_rockphysics", frame.get()));
  // Q from the slope of the spectral ratio: -x / (2 c ln 10) / slope.
  c->OnCellTypeNotify(0, 0, 43, 3, 0);
  EXPECT_NEAR(c->QuickGetNumber(1, 43), 50 / (2 * 2.5 * std::log(10.0)) / 0.75, 1e-3);
  // CO2 density over pressure and temperature: 1.977 kg/m^3 at 0 C and
  // 0.1 MPa (the handbook value; van der Waals within 2 %).
  c->OnCellTypeNotify(0, 0, 35, 3, 0);
  {
    QZ_MultiVarObj* g = dynamic_cast<QZ_Doc*>(d)->GetTable();
    ASSERT_GE(g->GetColumnCount(), 2);
    EXPECT_EQ(g->vars[1].unit, "kg/m^3");
    EXPECT_NEAR(g->Column(1)[0], 1.977, 0.04);
    c->OnCellTypeNotify(0, 0, 36, 1, 0);
    EXPECT_EQ(g->vars[1].unit, "km/s");
    // The gas law's sound speed is the isothermal one, sqrt(RT/M) near 0.1 MPa.
    EXPECT_NEAR(g->Column(1)[0], std::sqrt(8.314 * 273.15 / 0.04401) / 1000, 0.005);
  }

  // Page "NDS": Weibull laws at e 2, er 5, m 1.6, and entropies of a simulated density.
  c->SetSheetNumber(1);
  c->OnCellTypeNotify(0, 0, 4, 3, 0);
  EXPECT_NEAR(c->QuickGetNumber(1, 4), 1 - std::exp(-std::pow(0.4, 1.6)), 1e-5);
  c->OnCellTypeNotify(0, 2, 5, 3, 0);
  {
    QZ_MultiVarObj* g = dynamic_cast<QZ_Doc*>(d)->GetTable();
    EXPECT_GT(g->GetColumnCount(), 2);
    EXPECT_GT(g->dataRowCount, 100);
    c->OnCellTypeNotify(0, 0, 6, 3, 0);
    EXPECT_EQ(c->QuickGetText(1, 6),
              platform::StrFormat("P(e=1.60)=%f", std::pow(1 / 1.6, 1 / 1.6)));
    c->OnCellTypeNotify(0, 2, 6, 3, 0);
    EXPECT_EQ(g->vars[2].GetName(), "Knee");
    c->OnCellTypeNotify(0, 0, 11, 3, 0);  // 10000 normal samples in 100 bins
    ASSERT_EQ(g->GetColumnCount(), 5);
    EXPECT_EQ(g->dataRowCount, 100);
    EXPECT_NEAR(g->Column(4)[99], 1.0, 0.01);  // the model cdf at 2.5
    c->OnCellTypeNotify(0, 0, 14, 3, 0);
    const std::string shannon = c->QuickGetText(1, 14);
    EXPECT_EQ(shannon.rfind("E(q=1.0)=", 0), 0u);
    EXPECT_EQ(c->QuickGetText(1, 15).substr(1), shannon.substr(1));  // Renyi(1) = Shannon
    c->OnCellTypeNotify(0, 2, 15, 3, 0);
    EXPECT_EQ(g->GetColumnCount(), 4);
    EXPECT_EQ(g->vars[3].GetName(), "E.Tsaliis");
    EXPECT_GT(g->dataRowCount, 100);
  }
  c->SetSheetNumber(0);

  // Permeability of the default sample (radius 5 cm) in mD.
  c->OnCellTypeNotify(0, 0, 25, 3, 0);
  EXPECT_NEAR(c->QuickGetNumber(1, 25), 0.475, 0.002);

  // "Draw": Vp/Vs, Ve/Vs and Vr/Vs against Poisson's ratio in the document table.
  c->OnCellTypeNotify(0, 2, 8, 3, 0);
  QZ_MultiVarObj* t = dynamic_cast<QZ_Doc*>(d)->GetTable();
  ASSERT_TRUE(t);
  ASSERT_EQ(t->GetColumnCount(), 4);
  EXPECT_EQ(t->vars[1].GetName(), "Vp/Vs");
  ASSERT_GT(t->dataRowCount, 50);
  EXPECT_NEAR(t->Column(1)[50], std::sqrt(3.0), 1e-9);  // nu = 0.25
  ASSERT_TRUE(f->GetGraphPane(0));
  EXPECT_EQ(f->GetGraphPane(0)->GetTable(), t);

  // Gas against depth: pressure starts at 0.1 MPa at the surface.
  c->OnCellTypeNotify(0, 0, 34, 3, 0);
  ASSERT_EQ(t->GetColumnCount(), 5);
  EXPECT_NEAR(t->Column(1)[0], 0.1, 1e-12);

  // EM/DEM: two-phase bounds at 20 % of phase 2 and the bounds against the fraction.
  SP_GridEM* em = f->EffectiveMedium();
  ASSERT_TRUE(em);
  em->OnCellTypeNotify(0, 0, 17, 3, 0);
  const double klo = 1.0 / (0.8 / 36 + 0.2 / 2.2);  // lower K bound with a fluid is Reuss
  EXPECT_NEAR(em->QuickGetNumber(1, 17), klo, 1e-3);
  EXPECT_GT(em->QuickGetNumber(2, 17), em->QuickGetNumber(1, 17));
  em->OnCellTypeNotify(0, 2, 19, 3, 0);
  ASSERT_EQ(t->GetColumnCount(), 5);
  EXPECT_EQ(t->vars[0].GetName(), "Fraction of phase-2");
  EXPECT_NEAR(t->Column(2)[20], klo, 1e-9);
  em->OnCellTypeNotify(0, 0, 8, 3, 0);  // three phases
  EXPECT_GT(em->QuickGetNumber(1, 9), em->QuickGetNumber(1, 8));
  // Phase 2 blanked (fraction 0): the bounds of quartz and water alone, the
  // two-phase closed form (G- of a rock with a fluid phase is 0).
  ASSERT_TRUE(em->EditCellAsUser(3, 3, "0.73"));
  ASSERT_TRUE(em->EditCellAsUser(3, 4, "0"));
  em->OnCellTypeNotify(0, 0, 8, 3, 0);
  {
    double hs[4];
    HashinShtrikmanBounds2(36, 45, 2.2, 0, 0.27, hs);
    EXPECT_NEAR(em->QuickGetNumber(1, 8), hs[0], 1e-3);
    EXPECT_NEAR(em->QuickGetNumber(1, 9), hs[1], 1e-3);
    EXPECT_NEAR(em->QuickGetNumber(2, 8), 0.0, 1e-9);
    EXPECT_NEAR(em->QuickGetNumber(2, 9), hs[3], 1e-3);
  }
  ASSERT_TRUE(em->EditCellAsUser(3, 3, "0.584"));
  ASSERT_TRUE(em->EditCellAsUser(3, 4, "0.146"));

  // Fluid rows 34-39 before any DEM run: "No DEM data", the table untouched.
  SP_GridFluid* fl0 = f->Fluid();
  ASSERT_TRUE(fl0);
  EXPECT_EQ(fl0->QuickGetText(0, 32), "No DEM data");
  {
    const size_t said = messages.texts.size();
    fl0->OnCellTypeNotify(0, 2, 36, 3, 0);
    ASSERT_EQ(messages.texts.size(), said + 1);
    EXPECT_EQ(messages.texts.back(), "No DEM data");
  }

  // DEM page: the document's model starts as water in a (35, 35) host.
  em->SetSheetNumber(1);
  EXPECT_DOUBLE_EQ(em->QuickGetNumber(1, 22), 105);
  EXPECT_DOUBLE_EQ(em->QuickGetNumber(2, 22), 35);
  EXPECT_DOUBLE_EQ(em->QuickGetNumber(4, 25), 35);
  EXPECT_DOUBLE_EQ(em->QuickGetNumber(1, 11), 2.25);
  ASSERT_EQ(em->Model(), dynamic_cast<CFenrikDoc*>(d)->GetDemModel());
  // biotite sets its constants; "1:Dry" empties the inclusion
  em->OnCellTypeNotify(0, 1, 18, 101, reinterpret_cast<intptr_t>("11:biotite"));
  EXPECT_DOUBLE_EQ(em->QuickGetNumber(1, 11), 186.0);
  EXPECT_DOUBLE_EQ(em->QuickGetNumber(6, 16), 76.8);
  em->OnCellTypeNotify(0, 1, 18, 101, reinterpret_cast<intptr_t>("1:Dry"));
  EXPECT_DOUBLE_EQ(em->QuickGetNumber(1, 11), 0);
  // "fai->CD.." with the defaults: 0.1492
  em->OnCellTypeNotify(0, 3, 48, 3, 0);
  EXPECT_EQ(em->QuickGetText(2, 48), "den=0.1492");
  // dry spheres in a host of Poisson's ratio 0.2 end at K0 (1 - phi)^2
  em->QuickSetText(1, 2, "1, 1");
  em->QuickSetText(2, 2, "1");
  em->QuickSetText(3, 2, "1.0");
  em->QuickSetText(3, 3, "0");
  em->QuickSetText(1, 28, "Ram=20");
  em->QuickSetText(2, 28, "Myu=30");
  em->OnCellTypeNotify(0, 0, 28, 3, 0);  // Make tensor..
  EXPECT_DOUBLE_EQ(em->QuickGetNumber(1, 22), 80);
  em->QuickSetText(1, 48, "fai=0.4");
  em->QuickSetText(2, 49, "1000");
  em->OnCellTypeNotify(0, 0, 50, 3, 0);  // Start..
  ASSERT_TRUE(BackgroundJob::Wait(60000));
  ASSERT_EQ(t->GetColumnCount(), 7);
  ASSERT_GE(t->dataRowCount, 100);
  const int last = t->dataRowCount - 1;
  const double phiEnd = t->Column(0)[last];
  EXPECT_GE(phiEnd, 0.4);
  EXPECT_LT(phiEnd, 0.4005);
  EXPECT_NEAR(t->Column(1)[last], 40 * (1 - phiEnd) * (1 - phiEnd), 0.05);
  EXPECT_NEAR(em->QuickGetNumber(1, 41), phiEnd, 1e-6);
  EXPECT_NEAR(em->QuickGetNumber(1, 43), 0, 1e-9);  // spheres keep it isotropic
  EXPECT_GT(dynamic_cast<CFenrikDoc*>(d)->DemPorosity().size(), 1000u);
  EXPECT_NE(fl0->QuickGetText(0, 32).find("DEM steps"), std::string::npos);  // told at once
  // refused requests say why and leave the table as it is
  for (auto [c, r, text, says] : {std::tuple{1, 48L, "fai=1.2", "final porosity"},
                                  {1, 48L, "fai=0", "final porosity"},
                                  {2, 49L, "0", "number of steps"},
                                  {2, 49L, "abc", "number of steps"}}) {
    const std::string keep = em->QuickGetText(c, r);
    em->QuickSetText(c, r, text);
    const size_t said = messages.texts.size();
    em->OnCellTypeNotify(0, 0, 50, 3, 0);
    ASSERT_EQ(messages.texts.size(), said + 1) << text;
    EXPECT_NE(messages.texts.back().find(says), std::string::npos) << messages.texts.back();
    EXPECT_FALSE(BackgroundJob::Running());
    em->QuickSetText(c, r, keep);
  }
  em->QuickSetText(2, 50, "0");
  em->OnCellTypeNotify(0, 0, 50, 3, 0);
  EXPECT_NE(messages.texts.back().find("history interval"), std::string::npos);
  em->QuickSetText(2, 50, "5");
  em->QuickSetText(3, 2, "0.9");
  em->QuickSetText(3, 3, "0.2");
  em->OnCellTypeNotify(0, 0, 50, 3, 0);
  EXPECT_EQ(messages.texts.back(), "The total volum of inclusions mus be 1.0");
  EXPECT_EQ(t->GetColumnCount(), 7);
  // three different axes: a message, no exit
  em->QuickSetText(3, 2, "1.0");
  em->QuickSetText(3, 3, "0");
  em->QuickSetText(1, 2, "1, 0.5");
  em->QuickSetText(2, 2, "0.2");
  {
    const size_t said = messages.texts.size();
    em->OnCellTypeNotify(0, 0, 50, 3, 0);
    ASSERT_TRUE(BackgroundJob::Wait(60000));
    ASSERT_EQ(messages.texts.size(), said + 1);
    EXPECT_NE(messages.texts.back().find("not supported"), std::string::npos);
  }
  // Fluid rows 34-39 draw from the dry run's result set.
  fl0->OnCellTypeNotify(0, 2, 36, 3, 0);
  EXPECT_EQ(t->vars[0].GetName(), "Porosity");
  EXPECT_EQ(t->vars[1].GetName(), "CD");
  EXPECT_EQ(t->vars[2].GetName(), "Vp(0.00)");
  EXPECT_NEAR(t->Column(2)[0], 1.0, 1e-9);
  EXPECT_NE(fl0->QuickGetText(0, 32).find("DEM steps"), std::string::npos);
  fl0->OnCellTypeNotify(0, 2, 37, 3, 0);
  EXPECT_EQ(t->vars[0].GetName(), "Sw");
  EXPECT_EQ(t->dataRowCount, 101);
  // cracks in a transversely isotropic host by Simpson's rule: the 20 columns
  em->QuickSetText(1, 2, "1, 1");
  em->QuickSetText(2, 2, "0.01");
  em->OnCellTypeNotify(0, 1, 30, 101, reinterpret_cast<intptr_t>("3:Hexagonal(TI)"));
  em->QuickSetText(1, 30, "3:Hexagonal(TI)");
  for (auto [c, r, text] : {std::tuple{1, 22L, "34.3"},
                            {3, 22L, "10.7"},
                            {3, 24L, "22.7"},
                            {4, 25L, "5.4"},
                            {6, 27L, "10.6"}})
    em->QuickSetText(c, r, text);
  em->OnCellTypeNotify(0, 0, 31, 3, 0);  // Init..
  EXPECT_DOUBLE_EQ(em->QuickGetNumber(3, 24), 22.7);
  em->QuickSetText(1, 46, "2:Conpound Simpson rule");
  em->QuickSetText(1, 48, "fai=0.02");
  em->QuickSetText(2, 49, "100");
  em->OnCellTypeNotify(0, 0, 50, 3, 0);
  ASSERT_TRUE(BackgroundJob::Wait(60000));
  ASSERT_EQ(t->GetColumnCount(), 20);
  EXPECT_EQ(t->vars[11].GetName(), "Vp(0)");
  EXPECT_GT(t->Column(17)[t->dataRowCount - 1], t->Column(17)[0]);  // eps grows
  EXPECT_LT(t->Column(7)[t->dataRowCount - 1], 22.7);               // C33 softens
  EXPECT_GT(em->QuickGetNumber(1, 43), 0.5);
  // a long Monte Carlo run stops on Stop: the steps done are shown and said
  em->OnCellTypeNotify(0, 1, 46, 101, reinterpret_cast<intptr_t>("3:Monte Calro method"));
  em->QuickSetText(1, 46, "3:Monte Calro method");
  EXPECT_EQ(em->QuickGetText(4, 46), "1000");
  em->QuickSetText(4, 46, "400000");
  em->QuickSetText(2, 49, "1000");
  {
    const size_t said = messages.texts.size();
    em->OnCellTypeNotify(0, 0, 50, 3, 0);
    ASSERT_TRUE(BackgroundJob::Running());
    em->OnCellTypeNotify(0, 0, 50, 3, 0);  // a second start is refused while it runs
    EXPECT_EQ(messages.texts.size(), said);
    BackgroundJob::Stop();
    ASSERT_TRUE(BackgroundJob::Wait(60000));
    ASSERT_EQ(messages.texts.size(), said + 1);
    EXPECT_NE(messages.texts.back().find("DEM stopped at porosity"), std::string::npos)
        << messages.texts.back();
    EXPECT_LT(em->QuickGetNumber(1, 41), 0.02);
    EXPECT_EQ(t->GetColumnCount(), 20);
  }
  em->OnCellTypeNotify(0, 1, 46, 101, reinterpret_cast<intptr_t>("2:Conpound Simpson rule"));
  em->QuickSetText(1, 46, "2:Conpound Simpson rule");
  em->QuickSetText(2, 49, "100");
  // "C vs Sw..": the saturation sweep of the document's fluids, 23 columns
  em->OnCellTypeNotify(0, 0, 52, 3, 0);
  ASSERT_TRUE(BackgroundJob::Wait(60000));
  ASSERT_EQ(t->GetColumnCount(), 23);
  EXPECT_EQ(t->vars[0].GetName(), "Sw");
  EXPECT_EQ(t->vars[2].GetUnit(), "g/cm^3");
  EXPECT_GT(t->dataRowCount, 1);
  EXPECT_TRUE(lv_test::Screenshot("lunavex_rockphysics_dem", frame.get()));

  // Fluid: the published Gassmann case, shear unchanged; (Vs)~ over the saturated density.
  SP_GridFluid* fl = f->Fluid();
  ASSERT_TRUE(fl);
  fl->QuickSetText(1, 11, "36.6");
  fl->QuickSetText(1, 13, "2.25");
  fl->OnCellTypeNotify(0, 0, 17, 3, 0);
  EXPECT_NEAR(fl->QuickGetNumber(1, 17), 16.44, 0.01);
  EXPECT_NEAR(fl->QuickGetNumber(1, 18), 10, 1e-6);
  EXPECT_NEAR(fl->QuickGetNumber(1, 20), std::sqrt(10 * 2.2 / (32 * (0.8 * 2.2 + 0.2 * 0.2))),
              1e-4);
  // "K vs Sw...": the Brie curve takes the exponent of row 3 (5 here, not a fixed 40).
  fl->QuickSetText(1, 3, "5");
  fl->OnCellTypeNotify(0, 2, 7, 3, 0);
  ASSERT_EQ(t->GetColumnCount(), 4);
  EXPECT_NEAR(t->Column(3)[50], (2.2 - 0.13) * std::pow(0.5, 5) + 0.13, 1e-6);

  // Base parameters: edits go into the document's record in SI units.
  SP_GridBasePar* bp = f->BasePar();
  ASSERT_TRUE(bp);
  QZ_RockFluidSet* rf = dynamic_cast<CFenrikDoc*>(d)->GetRockFluidSet();
  ASSERT_TRUE(rf);
  ASSERT_EQ(bp->RockFluid(), rf);
  bp->SetSheetNumber(0);
  ASSERT_TRUE(bp->EditCellAsUser(1, 2, "2.5"));
  EXPECT_DOUBLE_EQ(rf->wetting.K, 2.5e9);
  ASSERT_TRUE(bp->EditCellAsUser(1, 10, "100"));
  EXPECT_NEAR(rf->permeability, 1e-13, 1e-25);
  ASSERT_TRUE(bp->EditCellAsUser(1, 9, "abc"));  // no number: unchanged
  EXPECT_DOUBLE_EQ(rf->porosity, 0.1);
  // The published Gassmann case, entered in GPa; fully water-saturated.
  for (auto [c, r, text] : {std::tuple{1, 2L, "2.25"},
                            {1, 16L, "36.6"},
                            {1, 17L, "12"},
                            {2, 17L, "10"},
                            {1, 9L, "0.2"}})
    ASSERT_TRUE(bp->EditCellAsUser(c, r, text)) << r;
  bp->SetSheetNumber(2);
  ASSERT_TRUE(bp->EditCellAsUser(1, 4, "1"));
  EXPECT_FLOAT_EQ(rf->Sw, 1);
  bp->SetSheetNumber(0);
  // "Rock..." before any fluid choice uses the record's fluid, never Kf = 0.
  bp->OnCellTypeNotify(0, 0, 20, kGridButtonClick, 0);
  EXPECT_NEAR(bp->QuickGetNumber(1, 20), 16.44, 0.01);
  EXPECT_NEAR(bp->QuickGetNumber(2, 20), 10, 1e-9);
  EXPECT_NEAR(bp->QuickGetNumber(1, 5), 2.25, 1e-9);
  // Voigt over the phases at Sw 0.8 (the non-wetting phase is 0.046 GPa).
  bp->SetSheetNumber(2);
  ASSERT_TRUE(bp->EditCellAsUser(1, 4, "0.8"));
  ASSERT_TRUE(bp->EditCellAsUser(1, 3, "0.3"));  // So 0.3 lowers Sw to 0.7
  EXPECT_NEAR(rf->Sw, 0.7, 1e-6);
  EXPECT_NEAR(bp->QuickGetNumber(1, 4), 0.7, 1e-6);
  ASSERT_TRUE(bp->EditCellAsUser(1, 3, "0"));
  ASSERT_TRUE(bp->EditCellAsUser(1, 4, "0.8"));
  bp->SetSheetNumber(0);
  static const char kVoigt[] = "Voigt";
  bp->OnCellTypeNotify(0, 0, 5, kGridDropListSelect, reinterpret_cast<intptr_t>(kVoigt));
  EXPECT_EQ(rf->mixingLaw, 1);
  EXPECT_NEAR(bp->QuickGetNumber(1, 5), 0.8 * 2.25 + 0.2 * rf->nonWetting.K * 1e-9, 1e-6);
  EXPECT_NEAR(bp->QuickGetNumber(2, 5), 0.8 * 1000 + 0.2 * rf->nonWetting.density, 1e-3);
  // Velocities against Sw, then relative permeabilities (van Genuchten).
  bp->OnCellTypeNotify(0, 2, 21, kGridButtonClick, 0);
  EXPECT_EQ(t->GetColumnCount(), 9);
  bp->SetSheetNumber(1);
  bp->OnCellTypeNotify(0, 0, 14, kGridRadioChanged, 1);
  EXPECT_EQ(rf->relPermModel, 0);
  ASSERT_EQ(t->GetColumnCount(), 7);
  EXPECT_EQ(t->vars[4].GetName(), "Hc");
  // the rows run over the effective saturation up to (not including) the end
  const int lastSe = t->dataRowCount - 1;
  EXPECT_LT(t->Column(0)[lastSe], 1.0);
  EXPECT_GT(t->Column(2)[lastSe], t->Column(2)[0]);  // Kr_w grows with Se
  EXPECT_LT(t->Column(3)[lastSe], t->Column(3)[0]);  // Kr_n falls

  // LDM: the inner shell radius of the record's b = 0.15 cm at Sw = 0.5; a
  // model command says it is not available; typed b is in cm.
  SP_GridLDM* ldm = f->Ldm();
  ASSERT_TRUE(ldm);
  ldm->SetSheetNumber(1);
  rf->Sw = 0.5f;
  ldm->OnCellTypeNotify(0, 0, 2, kGridButtonUp, 0);
  EXPECT_NEAR(ldm->QuickGetNumber(1, 2), 0.15 * std::cbrt(0.5), 1e-4);
  ldm->OnCellTypeNotify(0, 0, 16, kGridButtonUp, 0);
  EXPECT_NEAR(ldm->QuickGetNumber(1, 16), HydraulicDiffusivity(*rf),
              1e-6 * HydraulicDiffusivity(*rf));
  ASSERT_TRUE(ldm->EditCellAsUser(1, 1, "0.3"));
  EXPECT_NEAR(rf->shellRadius, 0.003, 1e-12);
  // A patch size of 0 or below is refused with a message (the cell and b
  // keep 0.3 cm); the range cell beside it does not set b.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();  // earlier refusals shown
  for (const char* typed : {"0", "-0.2"}) {
    const size_t said = messages.texts.size();
    ASSERT_TRUE(ldm->EditCellAsUser(1, 1, typed));
    QCoreApplication::processEvents();
    EXPECT_NEAR(rf->shellRadius, 0.003, 1e-12) << typed;
    EXPECT_EQ(ldm->QuickGetText(1, 1), "0.3") << typed;
    ASSERT_EQ(messages.texts.size(), said + 1) << typed;
    EXPECT_NE(messages.texts.back().find("b stays 0.3 cm"), std::string::npos)
        << messages.texts.back();
  }
  ASSERT_TRUE(ldm->EditCellAsUser(2, 1, "0.5,2,0.5"));
  EXPECT_NEAR(rf->shellRadius, 0.003, 1e-12);
  ASSERT_TRUE(ldm->EditCellAsUser(2, 1, "0.1,1.0,0.1"));
  // White's spheres against frequency: the model lies between the bounds.
  ldm->QuickSetText(0, 7, "01:[V,Q](f)");
  ldm->OnCellTypeNotify(0, 2, 7, kGridButtonUp, 0);
  ASSERT_EQ(t->GetColumnCount(), 9);
  EXPECT_EQ(t->vars[4].GetName(), "Vp1");
  ASSERT_GT(t->dataRowCount, 10);
  for (int i : {0, t->dataRowCount - 1}) {
    EXPECT_LE(t->Column(4)[i], t->Column(5)[i] * 1.001) << i;  // below Hill
    EXPECT_GE(t->Column(4)[i], t->Column(6)[i] * 0.999) << i;  // above Wood
  }
  EXPECT_EQ(f->GetGraphPane(0)->GetTable(), t);
  // "[V,Q](b)": one row per patch size of cell (2,1).
  ldm->QuickSetText(0, 7, "19:[V,Q](b)");
  ldm->OnCellTypeNotify(0, 2, 7, kGridButtonUp, 0);
  EXPECT_EQ(t->vars[0].GetName(), "b");
  EXPECT_EQ(t->dataRowCount, 10);
  EXPECT_NEAR(rf->shellRadius, 0.003, 1e-12);  // restored
  // Self-similar patches between b0 and b1 of row 11.
  ldm->QuickSetText(0, 12, "01:[V,Q](f)");
  ldm->OnCellTypeNotify(0, 2, 12, kGridButtonUp, 0);
  EXPECT_EQ(ldm->White()->Variant, 2);
  EXPECT_NEAR(ldm->White()->b1, 0.01, 1e-9);
  EXPECT_EQ(t->GetColumnCount(), 9);
  // The diffusion model's plot against saturation.
  ldm->QuickSetText(0, 17, "00:[V,Q](Sw)");
  ldm->OnCellTypeNotify(0, 2, 17, kGridButtonUp, 0);
  EXPECT_EQ(t->GetColumnCount(), 15);
  EXPECT_EQ(t->header[0].rfind("LDM:SPM", 0), 0u);
  // Its velocities lie between Gassmann-Wood and Gassmann-Hill at every row.
  ASSERT_GT(t->dataRowCount, 3);
  for (int i = 0; i < t->dataRowCount; ++i) {
    const double Sw = t->Column(0)[i];
    if (!(Sw > 0 && Sw < 1)) continue;
    double hill = 0, wood = 0;
    ldm->White()->ComputeHillWoodVelocities(rf->frequency, Sw, &hill, &wood);
    EXPECT_LE(t->Column(6)[i], hill * (1 + 1e-9)) << Sw;
    EXPECT_GE(t->Column(6)[i], wood * (1 - 1e-9)) << Sw;
  }

  // Random media: choosing "2:Exponential" replaces the model and draws
  // against frequency; choosing it again does nothing.
  ldm->SetSheetNumber(0);
  ASSERT_TRUE(ldm->EditCellAsUser(1, 3, "0.5"));
  EXPECT_NEAR(rf->correlationDistance, 0.005, 1e-12);
  ASSERT_TRUE(ldm->RandomMedium());
  EXPECT_EQ(ldm->RandomMedium()->kind, 1);
  static const char kExpon[] = "2:Exponential";
  ldm->QuickSetText(1, 2, kExpon);
  ldm->OnCellTypeNotify(0, 1, 2, kGridDropListSelect, reinterpret_cast<intptr_t>(kExpon));
  QZ_ElasticLDM_CRM* crm = ldm->RandomMedium();
  ASSERT_TRUE(crm);
  EXPECT_EQ(crm->kind, 2);
  EXPECT_EQ(t->vars[0].GetName(), "Freq");
  EXPECT_EQ(t->vars[1].GetName(), "Vp1");
  ldm->OnCellTypeNotify(0, 1, 2, kGridDropListSelect, reinterpret_cast<intptr_t>(kExpon));
  EXPECT_EQ(ldm->RandomMedium(), crm);
  // "Create.." with "+Squirt" links the Biot-squirt model; the fractal list
  // entries beyond 16 draw nothing.
  ldm->QuickSetText(0, 7, "1");
  ldm->OnCellTypeNotify(0, 1, 8, kGridButtonClick, 0);
  ASSERT_TRUE(ldm->RandomMedium());
  EXPECT_EQ(ldm->RandomMedium()->partner, ldm->Bisq());
  ldm->QuickSetText(0, 7, "0");
  ldm->QuickSetText(0, 9, "12:Vp  (Fr,L)");
  ldm->OnCellTypeNotify(0, 2, 9, kGridButtonClick, 0);
  EXPECT_EQ(ldm->RandomMedium()->partner, nullptr);
  EXPECT_EQ(t->positionVar.GetName(), "SCL");
  EXPECT_NEAR(rf->correlationDistance, 0.005, 1e-12);
  const int cols = t->GetColumnCount();
  ldm->QuickSetText(0, 9, "17:[V,Q](H)");
  ldm->OnCellTypeNotify(0, 2, 9, kGridButtonClick, 0);
  EXPECT_EQ(t->GetColumnCount(), cols);
  ldm->OnCellTypeNotify(0, 0, 6, kGridButtonUp, 0);  // B(r) over 2 cm
  EXPECT_EQ(t->vars[1].GetName(), "B(r)");
  EXPECT_NEAR(t->Column(0)[0], -2, 1e-6);

  // Realisations, fractal terrain, 2F1 and a loaded grid (small sizes).
  ldm->QuickSetText(2, 17, "nG=256");
  ldm->OnCellTypeNotify(0, 0, 17, kGridButtonUp, 0);
  EXPECT_EQ(t->GetColumnCount(), 3);
  EXPECT_EQ(t->vars[0].count, 256);
  ldm->OnCellTypeNotify(0, 0, 18, kGridButtonUp, 0);
  const std::string psd = t->vars[1].GetName();
  ldm->OnCellTypeNotify(0, 1, 18, kGridButtonUp, 0);
  EXPECT_NE(t->vars[1].GetName(), psd);  // the autocorrelation
  EXPECT_GT(t->dataRowCount, 1);
  ldm->QuickSetText(2, 19, "nG=64");
  ldm->OnCellTypeNotify(0, 0, 19, kGridButtonUp, 0);
  EXPECT_EQ(f->GetGraphPane(0)->PlotMode(), int(CGraphView::kPicture));
  ldm->OnCellTypeNotify(0, 1, 23, kGridButtonUp, 0);  // 1-D terrain of 256 points
  EXPECT_EQ(t->vars[0].count, 256);
  EXPECT_EQ(f->GetGraphPane(0)->PlotMode(), int(CGraphView::kYYX));
  ldm->OnCellTypeNotify(0, 2, 23, kGridButtonUp, 0);
  EXPECT_EQ(f->GetGraphPane(0)->PlotMode(), int(CGraphView::kPicture));
  ldm->OnCellTypeNotify(0, 0, 25, kGridButtonUp, 0);
  ASSERT_EQ(t->dataRowCount, 201);
  EXPECT_NEAR(t->Column(1)[0], 1.0, 1e-12);  // 2F1(a, b; c; 0)
  {
    QZ_Dem grid;
    QZ_LemHeader h;
    h.nx = h.ny = 8;
    h.x1 = h.y1 = 1;
    ASSERT_TRUE(grid.Create(h));
    for (int k = 0; k < 64; ++k) grid.GetHeights()[k] = float(k);
    const std::string in = dir.path().toStdString() + "/scan.lem",
                      out = dir.path().toStdString() + "/copy.lem";
    ASSERT_TRUE(grid.WriteLem(in, true));
    FileDialogRecorder dialogs;
    dialogs.Answer(in);
    dialogs.Answer(out);
    ldm->OnCellTypeNotify(0, 0, 29, kGridButtonUp, 0);
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].filter, "(*.xyz;*.lem)|*.xyz;*.lem||");
    EXPECT_EQ(f->GetGraphPane(0)->PlotMode(), int(CGraphView::kPicture));
    QZ_Dem back;
    ASSERT_TRUE(back.ReadFile(out));
    EXPECT_EQ(back.GetColumnCount(), 8);
    EXPECT_EQ(back.GetHeights()[63], 63.0f);
    // an x y z surface scan (header keys min= max= elt= scl=) shows as a
    // picture and is written as a LEM grid of its lattice
    std::string xyz = "<x- min=0 max=6 elt=1>\n<y- min=0 max=3 elt=1>\n<z- min=0 max=4 scl=1>\n";
    for (int c = 0; c < 6; ++c)
      for (int r = 0; r < 3; ++r)
        xyz += platform::StrFormat("%d.5 %d.5 %d\n", c, r, 1 + (c + r) % 3);
    const std::string scanPath = dir.path().toStdString() + "/surface.xyz",
                      scanOut = dir.path().toStdString() + "/surface.lem";
    {
      QFile file(QString::fromStdString(scanPath));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(xyz.c_str());
    }
    f->GetGraphPane(0)->SetPlotMode(CGraphView::kYYX);
    FileDialogRecorder scanDialogs;
    scanDialogs.Answer(scanPath);
    scanDialogs.Answer(scanOut);
    const size_t before = messages.texts.size();
    ldm->OnCellTypeNotify(0, 0, 29, kGridButtonUp, 0);
    EXPECT_EQ(messages.texts.size(), before) << messages.texts.back();
    EXPECT_EQ(f->GetGraphPane(0)->PlotMode(), int(CGraphView::kPicture));
    QZ_Dem scanned;
    ASSERT_TRUE(scanned.ReadFile(scanOut));
    EXPECT_EQ(scanned.GetColumnCount(), 6);
    EXPECT_EQ(scanned.GetRowCount(), 3);
    // A grid size the generators do not take is refused with a message.
    ldm->QuickSetText(2, 19, "nG=1");
    const size_t m0 = messages.texts.size();
    ldm->OnCellTypeNotify(0, 0, 19, kGridButtonUp, 0);
    EXPECT_EQ(messages.texts.size(), m0 + 1);
  }

  // Biot-squirt: the five models side by side, and the Biot variant alone.
  ldm->SetSheetNumber(2);
  ldm->OnCellTypeNotify(0, 0, 1, kGridRadioChanged, 2);
  EXPECT_EQ(ldm->Bisq()->variant, 2);
  ldm->QuickSetText(0, 10, "21: P(F)|model");
  ldm->OnCellTypeNotify(0, 2, 10, kGridButtonClick, 0);
  ASSERT_EQ(t->GetColumnCount(), 11);
  EXPECT_EQ(t->vars[1].GetName(), "Vp_Biot");
  EXPECT_EQ(t->vars[9].GetName(), "Vp_BISQ_XS");
  ldm->QuickSetText(1, 7, "2.5");
  ldm->QuickSetText(0, 10, "07:[V,Q](R)");
  ldm->OnCellTypeNotify(0, 2, 10, kGridButtonClick, 0);
  EXPECT_DOUBLE_EQ(ldm->Bisq()->tortuosity, 2.5);
  EXPECT_EQ(t->vars[0].GetName(), "R");
  EXPECT_FLOAT_EQ(float(ldm->Bisq()->R), 1e-3f);  // restored after the scan

  // Two fluids: the capillary coefficients, a failure gives "?", the
  // three-phase capillary pressure and the Darcy-Brinkman-Biot table.
  ldm->SetSheetNumber(3);
  ldm->OnCellTypeNotify(0, 0, 7, kGridButtonClick, 0);
  EXPECT_NE(ldm->QuickGetText(1, 7), "?");
  EXPECT_GT(ldm->QuickGetNumber(1, 7), 0);
  ldm->QuickSetText(1, 1, "0.001");
  ldm->OnCellTypeNotify(0, 0, 7, kGridButtonClick, 0);
  EXPECT_EQ(ldm->QuickGetText(1, 7), "?");
  EXPECT_EQ(ldm->QuickGetText(2, 7), "?");
  ldm->QuickSetText(1, 1, "2.0");
  ldm->QuickSetText(0, 8, "01:[V,Q](f)");
  ldm->OnCellTypeNotify(0, 2, 8, kGridButtonClick, 0);
  EXPECT_EQ(t->vars[1].GetName(), "Vp1");
  ldm->OnCellTypeNotify(0, 0, 12, kGridButtonUp, 0);
  EXPECT_GT(ldm->QuickGetNumber(1, 12), 0);
  ldm->OnCellTypeNotify(0, 0, 16, kGridButtonUp, 0);
  EXPECT_EQ(t->GetColumnCount(), 13);
  EXPECT_EQ(t->header[0], "Darcy_Brinkman_Bio(), X=100.0000");
  ldm->OnCellTypeNotify(0, 0, 17, kGridButtonUp, 0);
  EXPECT_EQ(t->vars[0].GetName(), "X");

  // Reservoir: the diffusivity of the defaults, Theis injection, the critical ratio.
  SP_GridReservoir* rs = f->Reservoir();
  ASSERT_TRUE(rs);
  rs->SetSheetNumber(0);
  rs->OnCellTypeNotify(0, 3, 3, kGridButtonUp, 0);
  EXPECT_EQ(rs->QuickGetText(2, 3), "D=1.00e+00");
  EXPECT_EQ(rs->QuickGetText(2, 21), "D=1.000000 m^2/s");
  EXPECT_EQ(rs->QuickGetText(3, 21), "K=1.40e-13");
  // "Green Fun..": the 1-D step response at the centre is the unit step.
  rs->QuickSetText(1, 8, "0, 40, +=20m");
  rs->QuickSetText(2, 8, "1, 2, +=1day");
  rs->OnCellTypeNotify(0, 0, 9, kGridButtonUp, 0);
  ASSERT_EQ(t->GetColumnCount(), 3);
  ASSERT_EQ(t->dataRowCount, 3);
  EXPECT_NEAR(t->Column(1)[0], 1, 1e-6);
  // erfc(20 / (2 sqrt(86400))) at 20 m after one day
  EXPECT_NEAR(t->Column(1)[1], std::erfc(20 / (2 * std::sqrt(86400.0))), 0.01);
  // Times between whole 0.1-day steps: every column at its own time,
  // labelled with it, against erfc(d / 2 sqrt(D t)) within 0.012 from day 1
  // (80 m nodes); columns 20 % late were up to 0.035 high.
  rs->QuickSetText(1, 8, "250, 1000, +=250m");
  rs->QuickSetText(2, 8, "0.25, 3, +=0.25day");
  rs->OnCellTypeNotify(0, 0, 9, kGridButtonUp, 0);
  ASSERT_EQ(t->GetColumnCount(), 13);
  ASSERT_EQ(t->dataRowCount, 4);
  EXPECT_EQ(t->vars[4].GetName(), "P|t=1.00d");
  for (int e = 1; e <= 12; ++e)
    for (int p = 0; p < 4; ++p) {
      const double days = 0.25 * e, d = 250.0 * (p + 1);
      if (days >= 1)
        EXPECT_NEAR(t->Column(e)[p], std::erfc(d / (2 * std::sqrt(86400.0 * days))), 0.012)
            << "t=" << days << " d=" << d;
    }
  rs->QuickSetText(1, 24, "t=1, 3, +=1day");
  rs->QuickSetText(2, 24, "r=20, 40, +=20 m");
  rs->OnCellTypeNotify(0, 0, 25, kGridButtonUp, 0);  // "0: P(t)|r"
  ASSERT_EQ(t->GetColumnCount(), 3);
  ASSERT_EQ(t->dataRowCount, 3);
  EXPECT_EQ(t->Column(1)[0], 0);  // not before Ts = 1 day
  // At 2 days, r = 20 m: u = 400 / (4 x 86400), W(u) = -0.5772 - ln u + u.
  const double u = 400.0 / (4 * 86400);
  EXPECT_NEAR(t->Column(1)[1] / (1e-7 / (4 * M_PI * 1.4e-14)), -0.5772157 - std::log(u) + u, 2e-4);
  // The Monte-Carlo choice gives the same kind of table on every press (no
  // hidden counter picks between outputs).
  rs->QuickSetText(1, 25, "3: P(r)|t&MC");
  int mcColumns = -1;
  for (int press = 0; press < 2; ++press) {
    rs->OnCellTypeNotify(0, 0, 25, kGridButtonUp, 0);
    if (press == 0) mcColumns = t->GetColumnCount();
    EXPECT_EQ(t->GetColumnCount(), mcColumns);
    EXPECT_NE(t->header[0].find("MC test"), std::string::npos) << t->header[0];
    EXPECT_EQ(t->vars[2].vmax, 1e6);  // the pressure range of row 6
    EXPECT_LT(t->vars[1].vmax, 0);    // log(K) keeps its own range
  }
  // Point-source solver run: held at 1 MPa for T, then released; the same
  // press gives the same table each time, the list alone picks profiles.
  rs->QuickSetText(2, 37, "r=10, 30, 10m");
  std::vector<double> first;
  for (int press = 0; press < 2; ++press) {
    rs->OnCellTypeNotify(0, 0, 37, kGridButtonUp, 0);
    ASSERT_EQ(t->GetColumnCount(), 4);
    ASSERT_GT(t->dataRowCount, 150);  // both halves of the run
    const int n = t->dataRowCount, mid = n / 2 - 1;
    EXPECT_GT(t->Column(1)[mid], t->Column(2)[mid]);    // falls with distance
    EXPECT_LT(t->Column(1)[n - 1], t->Column(1)[mid]);  // released afterwards
    EXPECT_NEAR(t->Column(0)[mid + 1], 2 * t->Column(0)[mid] - t->Column(0)[mid - 1], 1e-3);
    std::vector<double> now(t->Column(1), t->Column(1) + n);
    if (press == 0)
      first = now;
    else
      EXPECT_EQ(now, first);
  }
  // The channel run needs a length; with L = 2000 m it runs like the others.
  const size_t said2 = messages.texts.size();
  rs->OnCellTypeNotify(0, 0, 17, kGridButtonUp, 0);  // L = -1: refused
  EXPECT_EQ(messages.texts.size(), said2 + 1);
  rs->QuickSetText(2, 12, "L=2000 m");
  rs->QuickSetText(3, 13, "T=5day");
  rs->QuickSetText(2, 17, "z=10, 30, 10m");
  rs->OnCellTypeNotify(0, 0, 17, kGridButtonUp, 0);
  ASSERT_EQ(t->GetColumnCount(), 4);
  EXPECT_GT(t->Column(1)[t->dataRowCount / 2 - 1], t->Column(3)[t->dataRowCount / 2 - 1]);
  rs->QuickSetText(3, 37, "1: P(r) at times");
  rs->OnCellTypeNotify(0, 0, 37, kGridButtonUp, 0);
  EXPECT_EQ(t->vars[0].GetName(), "R");  // rows over the distance now

  // "MC sim..": 500 solver runs with random diffusivities.
  rs->OnCellTypeNotify(0, 0, 28, kGridButtonUp, 0);
  EXPECT_EQ(t->dataRowCount, 500);
  EXPECT_EQ(t->vars[1].GetName(), "D, m2/s");
  // "Run..", job 0: five permeabilities; at the first distance the pressure
  // scales with 1/K, so K/4 gives 16 times the pressure of 4K.
  rs->QuickSetText(2, 24, "r=10, 30, +=10 m");
  rs->OnCellTypeNotify(0, 0, 29, kGridButtonUp, 0);
  ASSERT_GE(t->GetColumnCount(), 6);
  EXPECT_EQ(t->vars[3].GetName(), "P(k  )");
  EXPECT_EQ(t->header[2], "                K *= 0.25, 0.5, 1, 2, 4");
  {
    const int i = t->dataRowCount / 2;
    EXPECT_NEAR(t->Column(1)[i] / t->Column(5)[i], 16, 1e-6 * 16) << i;
  }
  // Job 4: a record made by the model at 1.5 K and 0.8 D is fitted back to
  // those values; two pumping runs, the second still running at the end.
  {
    QZ_MultiVarObj rec;
    ASSERT_TRUE(rec.Allocate(3, 100));
    std::vector<double> tt(100), qq(100);
    for (int i = 0; i < 100; ++i) {
      tt[i] = 0.05 * (i + 1);
      qq[i] = (tt[i] > 0.5 && tt[i] < 2.0) || tt[i] > 3.0 ? 60 : 0;
      rec.Column(0)[i] = tt[i];
      rec.Column(1)[i] = qq[i];
    }
    QZ_InjectionArgs truth;
    truth.H = 0.1, truth.D = 0.8, truth.K = 1.5 * 1.4e-13, truth.mu = 0.001;
    PumpingResponse(PumpingPeriods(tt.data(), qq.data(), 100), truth, 20, tt.data(), 100,
                    rec.Column(2), true);
    for (int i = 0; i < 100; ++i) rec.Column(2)[i] /= 9810;
    rec.columnCount = 3;
    rec.dataRowCount = 100;
    rec.vars[0].Set(100, 0, 5, "t,day", "", 1);
    rec.vars[1].Set(100, 0, 100, "Q1", "l/min", 0);
    rec.vars[2].Set(100, 0, 10, "WH", "m", 2);
    rec.header[0] = "Well test r=20";
    rec.headerCount = 1;
    const std::string path = dir.path().toStdString() + "/well.ps0";
    ASSERT_TRUE(rec.SavePSData(path.c_str()));
    FileDialogRecorder dialogs;
    dialogs.Answer(path);
    rs->QuickSetText(1, 29, "4: 1 well pumping");
    rs->OnCellTypeNotify(0, 0, 29, kGridButtonUp, 0);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].filter, "File of observed well head data(*.ps0)|*.ps0||");
    ASSERT_EQ(t->GetColumnCount(), 4);
    EXPECT_EQ(t->vars[3].GetName(), "dWH");
    EXPECT_NE(t->header[2].find("Best: K=2.10e-13, D=8.00e-01"), std::string::npos) << t->header[2];
    EXPECT_NEAR(t->Column(3)[99], rec.Column(2)[99], 1e-4 * std::fabs(rec.Column(2)[99]));
    // Job 5 needs two rate columns and both distances.
    dialogs.Answer(path);
    rs->QuickSetText(1, 29, "5: 2 well pumping");
    const size_t m0 = messages.texts.size();
    rs->OnCellTypeNotify(0, 0, 29, kGridButtonUp, 0);
    ASSERT_EQ(messages.texts.size(), m0 + 1);
    EXPECT_EQ(messages.texts.back(), "Not a valid data file read for data fitting!");
    // A cancelled dialog ends the job.
    dialogs.Cancel();
    rs->OnCellTypeNotify(0, 0, 29, kGridButtonUp, 0);
    EXPECT_EQ(messages.texts.size(), m0 + 1);
  }

  rs->SetSheetNumber(1);
  rs->OnCellTypeNotify(0, 0, 2, kGridButtonUp, 0);
  ASSERT_GE(t->dataRowCount, 13);
  EXPECT_NEAR(t->Column(1)[12], 3.1194, 1e-3);  // friction 0.6

  // Help: a row without a document name opens the page's anchor in the
  // "Hints" pane; a missing local page gives a message.
  f->SetReferenceFolder(dir.path().toStdString() + "/");
  QDir(dir.path()).mkpath("Qam_Petrane");
  {
    QFile page(dir.path() + "/Qam_Petrane/Petrane.htm");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><a name=\"lulo_007\">Kcp</a></body></html>");
  }
  ldm->ShowHelp(0, 7);
  ASSERT_TRUE(f->GetHtmlPane(0));
  EXPECT_EQ(f->GetHtmlPane(0)->LocationUrl(),
            dir.path().toStdString() + "/Qam_Petrane/Petrane.htm#lulo_007");
  EXPECT_TRUE(f->GetHtmlPane(0)->toPlainText().contains("Kcp"));  // the page, not a message
  const size_t before = messages.texts.size();
  rs->ShowHelp(0, 3);  // the reservoir sheet's pages live in another folder
  ASSERT_EQ(messages.texts.size(), before + 1);
  EXPECT_NE(messages.texts.back().find("Lunavex_Petrane/Petrane.htm cannot be found"),
            std::string::npos);
  c->ShowHelp(0, 2);
  EXPECT_EQ(f->GetHtmlPane(0)->LocationUrl(),
            dir.path().toStdString() + "/Qam_Petrane/Petrane.htm#Elast_002");

  // Bank: the Fluids sheet lists water first.
  CGridBank* b = f->Bank();
  ASSERT_TRUE(b);
  b->SetSheetNumber(2);
  EXPECT_EQ(b->QuickGetText(0, 1), "Water");
  EXPECT_EQ(b->QuickGetText(1, 1), "2.25");
  EXPECT_EQ(b->QuickGetText(5, 5), "Super critical CO2 at 34C, 12MPa");

  app->CloseAllDocuments();
  frame.reset();
  app.reset();
  Profile::SetFolderForTests({});
}

// Typed numbers on the rock-physics base parameters: the bulk modulus of the
// wetting fluid (in GPa) takes "0,7" and "1e-3" as meant; an empty text and a
// word are refused with a message and the record keeps its value.
TEST(RockFrame, TypedNumbersAreReadAsMeantOrRefused) {
  EnsureQt();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Profile::SetFolderForTests(dir.path().toStdString());
  Profile::SetProgram("Lunave");
  MessageRecorder messages;
  auto app = std::make_unique<CLunaveApp>();
  ASSERT_TRUE(app->RegisterTemplates());
  auto frame = std::make_unique<CMainFrame>(app.get());
  frame->SetHandOverTitle("LunavexRockTyped" + std::to_string(QCoreApplication::applicationPid()));
  ASSERT_TRUE(frame->OnCreate());
  app->SetMainFrame(frame.get());
  frame->show();
  Document* d = app->OpenDocumentFile(SourceRoot() + "/samples/pore_pressure_1d.fq");
  ASSERT_TRUE(d);
  ASSERT_TRUE(frame->ExecuteCommand(ID_ROCKPHYSICS_OPEN));
  auto frames = frame->findChildren<SP_FitFrame*>();
  ASSERT_EQ(frames.size(), 1);
  SP_GridBasePar* bp = frames.front()->BasePar();
  ASSERT_TRUE(bp);
  QZ_RockFluidSet* rf = dynamic_cast<CFenrikDoc*>(d)->GetRockFluidSet();
  ASSERT_TRUE(rf);
  bp->SetSheetNumber(0);
  lv_test::CheckTypedNumbers(
      *bp, 1, 2, "2.5", 2.5, [&] { return rf->wetting.K * 1e-9; }, "(cell B2)", messages);
  app->CloseAllDocuments();
  frame.reset();
  app.reset();
  Profile::SetFolderForTests({});
}

// The pore-pressure sample starts its run on opening and steps it on a timer
// while the rock-physics frame of the same document shows a result: each
// frame keeps its own. The rock-physics table and its picture stay as they
// were computed through the run's steps, and the pore-pressure frame's graph
// keeps drawing the run's profile.
TEST(RockFrame, PorePressureRunLeavesTheRockPhysicsResultsAsShown) {
  EnsureQt();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Profile::SetFolderForTests(dir.path().toStdString());
  Profile::SetProgram("Lunave");
  MessageRecorder messages;
  auto app = std::make_unique<CLunaveApp>();
  ASSERT_TRUE(app->RegisterTemplates());
  auto frame = std::make_unique<CMainFrame>(app.get());
  frame->SetHandOverTitle("LunavexRockRun" + std::to_string(QCoreApplication::applicationPid()));
  ASSERT_TRUE(frame->OnCreate());
  app->SetMainFrame(frame.get());
  frame->resize(1280, 960);
  frame->show();

  Document* d = app->OpenDocumentFile(SourceRoot() + "/samples/pore_pressure_1d.fq");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* doc = dynamic_cast<CFenrikDoc*>(d);
  ASSERT_TRUE(doc && doc->GetSolution());
  auto* pore = dynamic_cast<CFenrikFrame*>(d->FirstFrame());
  ASSERT_TRUE(pore);
  ASSERT_TRUE(pore->TimerActive()) << "the sample's run did not start";
  ASSERT_TRUE(frame->ExecuteCommand(ID_ROCKPHYSICS_OPEN));
  auto frames = frame->findChildren<SP_FitFrame*>();
  ASSERT_EQ(frames.size(), 1);
  SP_FitFrame* rock = frames.front();

  // A radiation pattern computed in the rock-physics frame.
  SP_GridCalcu* c = rock->Calculator();
  ASSERT_TRUE(c);
  c->OnCellTypeNotify(0, 1, 18, 1, 0);
  QZ_MultiVarObj* shared = doc->GetTable();
  ASSERT_TRUE(shared);
  ASSERT_EQ(shared->GetColumnCount(), 5);
  ASSERT_EQ(shared->dataRowCount, 182);
  std::vector<double> computed(shared->Column(1), shared->Column(1) + 182);
  CGraphView* rockGraph = rock->GetGraphPane(1);
  ASSERT_TRUE(rockGraph);
  ASSERT_EQ(rockGraph->GetTable(), shared);
  QCoreApplication::processEvents();
  const QImage before = rockGraph->Widget()->grab().toImage();

  // The run goes on for several steps of its real timer.
  const int start = doc->GetRunning()->stepCount;
  QElapsedTimer clock;
  clock.start();
  while (doc->GetRunning()->stepCount < start + 4 && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_GE(doc->GetRunning()->stepCount, start + 4);

  // The rock-physics results are as computed, and so is their picture.
  EXPECT_EQ(shared->GetColumnCount(), 5);
  EXPECT_EQ(shared->dataRowCount, 182);
  for (int i = 0; i < 182; ++i) ASSERT_EQ(shared->Column(1)[i], computed[std::size_t(i)]) << i;
  EXPECT_EQ(rockGraph->GetTable(), shared);
  const QImage after = rockGraph->Widget()->grab().toImage();
  EXPECT_TRUE(before == after) << "the rock-physics graph changed under the pore-pressure run";

  // The pore-pressure frame draws the run's own profile: depth and pressure,
  // the held 1 MPa at the surface.
  CGraphView* poreGraph = pore->GetGraphPane(0);
  ASSERT_TRUE(poreGraph);
  QZ_MultiVarObj* profile = poreGraph->GetTable();
  ASSERT_TRUE(profile);
  EXPECT_NE(profile, shared);
  EXPECT_EQ(profile, doc->GetProfileTable());
  ASSERT_EQ(profile->GetColumnCount(), 2);
  const int n = profile->dataRowCount;
  ASSERT_EQ(n, 101);
  EXPECT_EQ(profile->vars[1].name, "P_L");
  EXPECT_DOUBLE_EQ(profile->Column(1)[n - 1], 1e6);
  EXPECT_GT(profile->Column(1)[n - 2], 1e3);
  EXPECT_EQ(pore->GetDocTable(), profile);
  EXPECT_EQ(rock->GetDocTable(), shared);
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
  doc->Stop();
  app->CloseAllDocuments();
  Profile::SetFolderForTests({});
}
