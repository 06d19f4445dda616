// The stress rows of the input sheet's Coulomb page in the real Lunavex
// shell, driven as the user drives them: the stress check before every
// analysis, the Mohr, stereoplot and radiation drawings in their panes, the
// pattern rows, the densities and ratios, the half-space refresh, the
// Green-function block of a layered model and the start of the outside
// Green-function program; the 3-D radiation surface against the far-field
// double-couple pattern.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/CGraphView.h"
#include "app/QZ_glView.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombFrame.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "earth/Earth.h"
#include "earth/LayeredEarth.h"
#include "maplayers/GmapPs.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "platform/StrFormat.h"
#include "platform/ui/Document.h"
#include "app/FenrikDoc.h"
#include "rockphysics/FaultCalculators.h"
#include "tests/coulomb_ui/coulomb_shell_test.h"

namespace fs = std::filesystem;

namespace {
constexpr double kStressPageDeg = 3.14159265358979323846 / 180.0;

std::string StressPageRoot() { return fs::path(LV_TEST_DATA).parent_path().parent_path().string(); }

class CoulombStressPage : public CoulombShellTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(StartShell("LunavexStressPage"));
    platform::Document* d =
        app->OpenDocumentFile(StressPageRoot() + "/samples/coulomb/strike_slip.xml");
    ASSERT_TRUE(d);
    frame = dynamic_cast<CLB_Frame*>(d->FirstFrame());
    ASSERT_TRUE(frame);
    model = frame->GetModel();
    in = frame->InputSheet();
    ASSERT_TRUE(model && in);
    in->SelectTab(in->SheetOfPage(2));
    platform::Shell::SetStartHookForTests(
        [this](const std::string& p, const std::vector<std::string>& a, const std::string& f) {
          starts.push_back({p, a, f});
          return true;
        });
  }
  void TearDown() override {
    platform::Shell::SetStartHookForTests(nullptr);
    StopShell();
  }
  // A valid state: S1 east, S2 north, S3 up.
  void GoodStress() {
    model->backgroundModel = 1;
    model->regional[0] = {M_PI / 2, 0, 40e6};
    model->regional[1] = {0, 0, 30e6};
    model->regional[2] = {0, M_PI / 2, 20e6};
  }
  CGraphView* Graph() { return frame->GetGraphPane(0); }

  struct Start {
    std::string program;
    std::vector<std::string> args;
    std::string folder;
  };
  std::vector<Start> starts;
  platform::MessageRecorder messages;
  platform::FileDialogRecorder files;
  CLB_Frame* frame = nullptr;
  QZ_CoulombVyr* model = nullptr;
  CLB_GridIn* in = nullptr;
};

}  // namespace

// Every row of the page is there; the analyses check the stress first and
// stop after its message; valid stress installs each drawing in its pane.
TEST_F(CoulombStressPage, RowsChecksAndDrawings) {
  struct Cell {
    int col;
    long row;
    const char* text;
  } cells[] = {{0, 12, "Opt.Faul.."},
               {0, 13, "S1-S3()|Rv.."},
               {1, 13, "Tc= 0 MPa"},
               {2, 13, "theta=0, 75, +=1 deg"},
               {0, 14, "S1-S3()|S3.."},
               {1, 14, "dPp= 10 MPa"},
               {2, 16, "<=Pf/Ph..-"},
               {3, 16, "1.0"},
               {2, 17, "Cri. stress.."},
               {3, 17, "0.99"},
               {3, 19, "Show.."},
               {0, 22, "Mohr-circle.."},
               {2, 22, "H=1,20, +=2 km"},
               {0, 24, "Slip-Tend.."},
               {1, 24, "Ts=0,1.0"},
               {0, 26, "T,S.."},
               {1, 26, "A=40"}};
  for (const Cell& c : cells) EXPECT_EQ(in->QuickGetText(c.col, c.row), c.text) << c.row;
  for (long r = 0; r < in->GetNumberRows(); ++r)
    for (int c = 0; c < 5; ++c)
      EXPECT_EQ(in->QuickGetText(c, r).find("not available"), std::string::npos) << r;

  // The three faults of the stress, each a message and no drawing.
  struct Bad {
    QZ_PrincipalStress a[3];
    const char* start;
  } bad[] = {
      {{{M_PI / 2, 0, 30e6}, {0, 0, 40e6}, {0, M_PI / 2, 20e6}}, "Be sure S1>=S2>=S3 !"},
      {{{M_PI / 2, 0, 40e6}, {M_PI / 4, 0, 30e6}, {0, M_PI / 2, 20e6}},
       "Principal stress axes are badly defined: non zero inner product. <1,2>=0.707107"},
      {{{0, 0, 40e6}, {M_PI / 2, 0, 30e6}, {0, M_PI / 2, 20e6}},
       "(S1,S2,S3) do not form a right-hand coordinate system!"},
  };
  const CGraphView::DrawCallback before = Graph() ? Graph()->GetDrawCallback() : nullptr;
  for (const Bad& b : bad)
    for (long row : {12L, 22L, 24L, 26L}) {
      for (int k = 0; k < 3; ++k) model->regional[std::size_t(k)] = b.a[k];
      const std::size_t shown = messages.texts.size();
      in->ClickCell(0, row);
      ASSERT_EQ(messages.texts.size(), shown + 1) << row;
      EXPECT_EQ(messages.texts.back().rfind(b.start, 0), 0u) << messages.texts.back();
      EXPECT_EQ(Graph()->GetDrawCallback(), before);
    }
  for (int k = 0; k < 3; ++k) model->regional[std::size_t(k)] = bad[0].a[k];
  in->ClickCell(3, 11);  // "Check.."
  EXPECT_EQ(messages.texts.back(), "Be sure S1>=S2>=S3 !");

  GoodStress();
  const std::size_t quiet = messages.texts.size();
  in->ClickCell(3, 11);
  EXPECT_EQ(messages.texts.size(), quiet);
  in->ClickCell(0, 22);
  EXPECT_EQ(Graph()->GetDrawCallback(), &QZ_Coulomb::DrawMohrDiagram);
  in->ChooseFromList(2, 24, 4);
  in->ClickCell(0, 24);
  EXPECT_EQ(Graph()->GetDrawCallback(), &QZ_Coulomb::DrawSlipTendencyStereoplots);
  EXPECT_EQ(model->stereoPaletteKind, 4);
  // "T,S..": the stresses on a surface whose normal is 40 degrees from S1.
  in->ClickCell(0, 26);
  const double A = 40 * kStressPageDeg;
  EXPECT_EQ(in->QuickGetText(2, 26),
            platform::StrFormat("Su,Sv=%.2f, %.2f", 30 + 10 * std::cos(2 * A),
                                30 - 10 * std::cos(2 * A)));
  EXPECT_EQ(in->QuickGetText(3, 26), platform::StrFormat("Suv=%.4f", -10 * std::sin(2 * A)));
  // "Opt.Faul..": the receiver becomes the optimal plane, shown in rows 1
  // and 2; kind 6 goes to the 3-D pane.
  model->receiverMode = 1;
  const QZ_NodalPlane p = model->OptimalRadiationPlane();
  in->ClickCell(0, 12);
  EXPECT_EQ(Graph()->GetDrawCallback(), &QZ_Coulomb::DrawOptimalPlaneRadiation);
  EXPECT_NEAR(model->receiver.strike, p.strike, 1e-12);
  EXPECT_EQ(in->QuickGetText(1, 1), platform::StrFormat("%.2f", p.strike / kStressPageDeg));
  EXPECT_EQ(in->QuickGetText(2, 1), platform::StrFormat("%.2f", p.dip / kStressPageDeg));
  EXPECT_EQ(in->QuickGetText(1, 2), platform::StrFormat("%.2f", p.rake / kStressPageDeg));
  in->ChooseFromList(1, 12, 6);
  EXPECT_EQ(model->radiationKind, 6);
  // (Asking the frame for its pane would give it back its own scene.)
  QZ_glView* gl = frame->findChild<QZ_glView*>();
  ASSERT_TRUE(gl);
  EXPECT_EQ(gl->GetRenderCallback(), &QZ_Coulomb::RenderRadiationPattern3D);
}

// Patterns, densities, ratios and the half-space refresh, as a table.
TEST_F(CoulombStressPage, PatternsDensitiesAndTheHalfSpace) {
  struct Pattern {
    int pattern;
    int rows[5];  // enabled flags of rows 10, 15, 17, 19, 20
  } patterns[] = {{4, {0, 1, 0, 1, 1}}, {2, {0, 0, 1, 0, 0}}, {1, {1, 0, 0, 0, 0}}};
  for (const Pattern& p : patterns) {
    in->ChooseFromList(1, 6, p.pattern);
    EXPECT_EQ(model->backgroundModel, p.pattern);
    const long rows[5] = {10, 15, 17, 19, 20};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(in->GetRowEnabled(rows[k]), p.rows[k]) << p.pattern;
  }
  // Pattern 6 (not in the list) changes no row.
  in->ChooseFromList(1, 6, 4);
  in->OnCellTypeNotify(0, 1, 6, 101, reinterpret_cast<intptr_t>("6: none"));
  EXPECT_EQ(in->GetRowEnabled(15), 1);
  EXPECT_EQ(in->GetRowEnabled(10), 0);

  // Typed values of the stress rows, and refused text.
  struct Edit {
    int col;
    long row;
    const char* typed;
    double expect;
    double (*get)(const QZ_Coulomb&);
  } edits[] = {
      {1, 15, "2650", 2650, [](const QZ_Coulomb& c) { return double(c.rockDensity); }},
      {1, 17, "0.3", 0.3, [](const QZ_Coulomb& c) { return double(c.shapeRatio); }},
      {1, 19, "Gh=25", 25, [](const QZ_Coulomb& c) { return double(c.kh); }},
      {2, 20, "BH=1.4", 1.4, [](const QZ_Coulomb& c) { return double(c.cH); }},
      {1, 22, "H=7.5 km", 7.5, [](const QZ_Coulomb& c) { return double(c.referenceDepthKm); }},
  };
  in->ChooseFromList(1, 6, 2);  // row 17 takes edits
  for (const Edit& e : edits) {
    in->QuickSetText(e.col, e.row, e.typed);
    in->OnCellEdited(e.col, e.row, e.typed);
    EXPECT_NEAR(e.get(*model), e.expect, 1e-5) << e.typed;
  }
  const std::size_t shown = messages.texts.size();
  in->OnCellEdited(1, 15, "dense");
  EXPECT_EQ(messages.texts.size(), shown + 1);
  EXPECT_NEAR(model->rockDensity, 2650, 1e-3);
  // "<=Pf/Ph..-": hydrostatic pore pressure over the lithostatic stress.
  in->ClickCell(2, 16);
  EXPECT_NEAR(model->fluidRockRatio, model->fluidDensity / model->rockDensity, 1e-6);
  EXPECT_EQ(in->QuickGetText(1, 16), platform::StrFormat("%.4f", model->fluidRockRatio));

  // "Do.." 0 on the half-space: Vp 6.0, Vs 3.46 km/s, density 2700.
  in->QuickSetText(1, 32, "6.0, 3.46");
  in->QuickSetText(2, 32, "2700");
  in->ClickCell(0, 30);
  const QZ_Earth* earth = model->GetEarth();
  EXPECT_NEAR(earth->mu, 2700 * 3460.0 * 3460.0, 1e-3);
  EXPECT_NEAR(earth->lambda, 2700 * 6000.0 * 6000.0 - 2 * 2700 * 3460.0 * 3460.0, 1e-3);
  EXPECT_EQ(in->QuickGetText(6, 32).find("GPa"), 5u);
}

// A layered model: "Do.." 1 loads Green functions and builds their block,
// whose rows fill the table as the earth model's own tables; "Do.." 2 starts
// the chosen Green-function program on an input file in its folder, and a
// missing program is reported.
TEST_F(CoulombStressPage, GreenFunctionsAndTheirPrograms) {
  in->ChooseFromList(1, 29, 1);
  ASSERT_EQ(model->earthKind, 1);
  EXPECT_EQ(in->GetNumberRows(), 65);
  in->ChooseFromList(1, 30, 0);  // "1: Load"
  files.Answer(StressPageRoot() + "/tests/fuzz/corpus/greentables/plain.all");
  in->ClickCell(0, 30);
  auto* lay = dynamic_cast<QZ_Earth_LayEHS*>(model->GetEarth());
  ASSERT_TRUE(lay && lay->HasTables());
  EXPECT_EQ(in->QuickGetText(0, 42), "Parameters of the green functions\"");
  EXPECT_EQ(in->QuickGetText(0, 49), "Grn(r)..");
  QZ_MultiVarObj* table = frame->GetDocTable();
  ASSERT_TRUE(table);
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    const long row = 49 + which;
    in->ClickCell(0, row);
    QZ_MultiVarObj own;
    auto v = [&](int c) { return double(in->GetCellValue(c, row, "=", true)); };
    if (which == 0) lay->GreenTableVsDistance(v(1), v(2), v(4), own);
    if (which == 1) lay->GreenTableVsObservationDepth(v(1), v(3), v(4), own);
    if (which == 2) lay->GreenTableVsSourceDepth(v(2), v(3), v(4), own);
    const int rows = which == 0   ? lay->distanceCount
                     : which == 1 ? lay->obsDepthCount
                                  : lay->sourceDepthCount;
    ASSERT_GT(rows, 0);
    EXPECT_EQ(table->header[0], own.header[0]);
    ASSERT_EQ(table->columnCount, 35);
    for (int c = 0; c < 35; ++c)
      for (int r = 0; r < rows; ++r) EXPECT_EQ(table->GetColumns()[c][r], own.GetColumns()[c][r]);
  }

  // "Do.." 2: a missing program is asked for and then reported.
  const fs::path root = dir.path().toStdString();
  const fs::path inp = root / "edgrn.inp";
  std::ofstream(inp) << "# the output files' prefix\n 'grn.inp_'\n";
  platform::Profile::SetString("Settings", "EdGreenPath", "");
  in->ChooseFromList(1, 30, 1);
  files.Answer(inp.string());
  files.Cancel();
  const std::size_t shown = messages.texts.size();
  in->ClickCell(0, 30);
  EXPECT_TRUE(starts.empty());
  EXPECT_EQ(files.requests.back().title, "Specify EdGreen_Maro.exe file!");
  ASSERT_EQ(messages.texts.size(), shown + 1);
  EXPECT_EQ(messages.texts.back(), "EdGreen_Maro was not started: no program was given.");
  // With the setting: started from an argument list in the input's folder.
  std::ofstream(root / "EdGreen_Maro") << "#!/bin/sh\n";
  platform::Profile::SetString("Settings", "EdGreenPath", (root / "EdGreen_Maro").string());
  files.Answer(inp.string());
  in->ClickCell(0, 30);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, (root / "EdGreen_Maro").string());
  EXPECT_EQ(starts[0].args, std::vector<std::string>{inp.string()});
  EXPECT_EQ(starts[0].folder, root.string());
  // A real start of our stand-in: it runs in the input's folder.
  platform::Shell::SetStartHookForTests(nullptr);
  platform::Profile::SetString("Settings", "EdGreenPath",
                               std::string(LV_STANDIN_STATICGREEN_DIR) + "/EdGreen_Maro");
  files.Answer(inp.string());
  in->ClickCell(0, 30);
  const fs::path log = root / "grn.inp_standin.log";
  for (int k = 0; k < 200 && !fs::exists(log); ++k) QThread::msleep(50);
  QThread::msleep(100);
  std::ifstream logIn(log);
  const std::string got((std::istreambuf_iterator<char>(logIn)), {});
  EXPECT_EQ(
      got.rfind("program=EdGreen_Maro\ninput=" + inp.string() + "\nfolder=" + root.string(), 0), 0u)
      << got;
}

// The 3-D surface of kind 6 has the far-field P radiation of the double
// couple (Aki and Richards 4.89: amplitude g . M g for the unit moment
// tensor M = n s^T + s n^T) as its vertex radii; kind 3 a sphere of radius
// 5 coloured by the S amplitude |M g - (g . M g) g|.
TEST_F(CoulombStressPage, RadiationSurfaceIsTheDoubleCouplePattern) {
  model->receiver.strike = 35 * kStressPageDeg;
  model->receiver.dip = 50 * kStressPageDeg;
  model->receiver.rake = 70 * kStressPageDeg;
  QZ_Vector3D s, d, n, slip;
  QZ_EQMT::FaultVectors(model->receiver.strike, model->receiver.dip, model->receiver.rake, s, d, n,
                        slip);
  auto Mg = [&](const QZ_Vector3D& g) { return n.Dot(g) * slip + slip.Dot(g) * n; };
  std::vector<QZ_Coulomb::RadiationVertex> v;
  model->RadiationPatternSurface(6, 3, QZ_Vector3D(0, 0, 1), v);
  ASSERT_EQ(v.size(), std::size_t(20 * 64 * 3));
  int lobes = 0;
  for (const auto& p : v) {
    const QZ_Vector3D q(p.x, p.y, p.z);
    const double r = q.Length();
    if (r < 1e-3) continue;
    ++lobes;
    const QZ_Vector3D g = (1 / r) * q;
    EXPECT_NEAR(r, 5 * std::fabs(g.Dot(Mg(g))), 2e-5);
  }
  EXPECT_GT(lobes, int(v.size()) / 2);
  model->RadiationPatternSurface(3, 3, QZ_Vector3D(0, 0, 1), v);
  for (const auto& p : v) {
    const QZ_Vector3D q(p.x, p.y, p.z);
    EXPECT_NEAR(q.Length(), 5, 1e-4);
    const QZ_Vector3D g = (1 / q.Length()) * q;
    const QZ_Vector3D m = Mg(g);
    const QZ_Vector3D shear = m - g.Dot(m) * g;
    EXPECT_NEAR(p.amplitude, shear.Length(), 2e-5);
  }
}

// A project whose map names a "*.ndk" catalogue: its mechanisms become the
// run-time CMT list the plots place; layer command 210 of that layer shows
// its stereoplots, 212 mode 5 fills the dCFS table of both nodal planes.
TEST_F(CoulombStressPage, ProjectCatalogueGivesThePlotsTheirMechanisms) {
  const fs::path root = dir.path().toStdString();
  for (const char* f : {"segments.csv", "finite_fault.txt"})
    fs::copy_file(fs::path(StressPageRoot()) / "samples/coulomb" / f, root / f);
  // Two mechanisms of the catalogue moved into the project's area.
  fs::copy_file(fs::path(StressPageRoot()) / "tests/coulomb_ui/data/area_mechanisms.ndk",
                root / "mainshocks.ndk");
  {
    std::ifstream src(StressPageRoot() + "/samples/coulomb/strike_slip.xml");
    std::ofstream out(root / "with_cmt.xml");
    std::string line;
    while (std::getline(src, line)) {
      out << line << "\n";
      if (line.find("<map>") != std::string::npos)
        out << "    <layer file=\"mainshocks.ndk\"></layer>\n";
    }
  }
  platform::Document* d = app->OpenDocumentFile((root / "with_cmt.xml").string());
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* f2 = dynamic_cast<CLB_Frame*>(d->FirstFrame());
  ASSERT_TRUE(f2);
  QZ_CoulombVyr* m = f2->GetModel();
  ASSERT_TRUE(m);
  ASSERT_EQ(m->cmtList, &m->projectCmts);
  ASSERT_EQ(m->projectCmts.size(), 2u);
  EXPECT_EQ(m->PlotMechanisms().size(), 2u);
  QZ_GmapPs* layer = nullptr;
  for (auto* list : {&m->GetLayers(), &m->GetExtraLayers(), m->mapLayers})
    if (list)
      for (QZ_Gmap* g : *list)
        if (auto* ps = dynamic_cast<QZ_GmapPs*>(g); ps && !ps->GetEventList().empty()) layer = ps;
  ASSERT_TRUE(layer);
  auto* doc = dynamic_cast<CFenrikDoc*>(d);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->OnLayerCommand(layer, m->geoProj.get(), 210, nullptr), 0);
  EXPECT_EQ(f2->findChild<CGraphView*>()->GetDrawCallback(),
            &QZ_Coulomb::DrawSlipTendencyStereoplots);
  EXPECT_EQ(m->slipTendencyList.size(), 2u);
  layer->GetOptionRow(17)->value = 5;
  QZ_MultiVarObj table;
  ASSERT_EQ(doc->OnLayerCommand(layer, m->geoProj.get(), 212, &table), 1)
      << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_EQ(table.columnCount, 14);
  EXPECT_EQ(table.dataRowCount, 2);
  // The tidal phases without an earth-tide source: said, nothing changed.
  layer->GetOptionRow(17)->value = 2;
  const std::size_t shown = messages.texts.size();
  EXPECT_EQ(doc->OnLayerCommand(layer, m->geoProj.get(), 212, &table), 0);
  EXPECT_EQ(messages.texts.size(), shown + 1);
}

// The curve rows fill the document table in Pa as the rock-physics
// calculators give them; "Cri. stress.." asks first and on Yes writes the
// critical ratios; "Show.." the stress-regime profiles with row 10 redone.
TEST_F(CoulombStressPage, CurvesRatiosAndProfiles) {
  GoodStress();
  QZ_MultiVarObj* table = frame->GetDocTable();
  ASSERT_TRUE(table);
  in->ClickCell(0, 13);
  QZ_MultiVarObj own;
  ASSERT_TRUE(own.Allocate(table->GetColumnCapacity(), table->GetRowCapacity()));
  FaultReactivationCurves(float(model->receiver.friction), 20e6f, 0, own, "theta=0, 75, +=1 deg");
  ASSERT_GT(own.columnCount, 1);
  EXPECT_EQ(table->header[0], own.header[0]);
  ASSERT_EQ(table->columnCount, own.columnCount);
  for (int c = 0; c < own.columnCount; ++c)
    for (int r = 0; r < own.dataRowCount; ++r)
      EXPECT_EQ(table->GetColumns()[c][r], own.GetColumns()[c][r]);
  in->ClickCell(0, 14);
  EXPECT_EQ(table->header[0].find("Reactivation"), std::string::npos) << table->header[0];
  EXPECT_GT(table->columnCount, 2);

  // "Cri. stress..": No leaves everything; Yes writes the ratios.
  in->ChooseFromList(1, 6, 4);
  const float kh = model->kh;
  messages.Answer(platform::IDNO);
  in->ClickCell(2, 17);
  EXPECT_EQ(model->kh, kh);
  messages.Answer(platform::IDYES);
  in->ClickCell(2, 17);
  EXPECT_EQ(in->QuickGetText(1, 19), platform::StrFormat("Gh=%.2f", model->kh));
  EXPECT_EQ(in->QuickGetText(2, 20), platform::StrFormat("BH=%.3f", model->cH));
  EXPECT_EQ(in->QuickGetText(1, 10), platform::StrFormat("%.2f", model->regional[0].magnitude / 1e6));
  // "Show..": the profiles, and row 10 the lithostatic magnitudes.
  in->ClickCell(3, 19);
  EXPECT_GE(table->columnCount, 14);
  EXPECT_EQ(in->QuickGetText(3, 10), platform::StrFormat("%.2f", model->regional[2].magnitude / 1e6));
}
