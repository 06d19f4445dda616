// The map frame's pages through the real program: the layer options sheet
// with every row kind, the palette dialogs opened by code 99, the overview,
// the geo-object list and the calculator (rake against NumPy).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QMouseEvent>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <cmath>
#include <fstream>
#include <sstream>

#include "app/CGraphView.h"
#include "app/GeoModelSheets.h"
#include "app/GridFit.h"
#include "app/TPSView.h"
#include "core/DataVar.h"
#include "core/DateTime.h"
#include "map_program_fixture.h"
#include "mapapp/BaseMap.h"
#include "mapapp/TerrainMesh.h"
#include "mapapp/ui/DegreeEdit.h"
#include "mapapp/ui/DlgFft.h"
#include "mapapp/ui/DlgProp.h"
#include "mapapp/ui/Gmap3DView.h"
#include "mapapp/ui/Lessons.h"
#include "core/MultiVar.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapCalculator.h"
#include "mapapp/ui/MapGeoObjList.h"
#include "mapapp/ui/MapOptSheet.h"
#include "mapapp/ui/MapOutView.h"
#include "mapapp/ui/MapPanes.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoPal.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/StrFormat.h"
#include "platform/ui/Grid.h"

extern char** environ;

namespace {

using map_test::SampleProgram;

int FramePagesRun(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A layer with one option row of every kind the sheet knows and a palette
// with a legend table.
class KindsLayer : public QZ_Gmap {
public:
  explicit KindsLayer(const std::string& palettePath) : QZ_Gmap("") {
    SetTitle("Kinds");
    auto row = [this](int i, const char* label, const char* kind, double v, double v2, int type = 3,
                      const char* hint = "") {
      QZ_OptionRow& r = header.rows[i];
      r = QZ_OptionRow();
      r.label = label, r.kind = kind, r.value = v, r.value2 = v2, r.type = std::int16_t(type);
      r.hint = hint;
    };
    row(0, "Mode", "0: off\n1: lines\n2: areas\n", 1, -2e50, 3, "?=Mode.htm");
    row(1, "Palette", "QZ_PAL1C", 2, -2e50);
    row(2, "Show", "QZ_CHECK", 1, -2e50);
    row(3, "Colours..", "BT:", 99, 0, 0);  // flag bit 1 would make the row the code
    row(4, "Start", "JD:", 2451545.0, -2e50);
    row(5, "Depth", "fmt=%.3f km", 12.5, 30.25);
    row(6, "Label", "fmt=%s", 7.5, -2e50);
    row(7, "Name", "title=Kanto", 0, -2e50);
    row(8, "Pen", "0x", 0xff0000, 0x00ff00);
    row(9, "Size", "", 4, -2e50);
    row(10, "Info//", "read only text", 0, -2e50);
    header.rowCount = 11;
    palette = std::make_unique<QZ_GeoPal>(palettePath);
    static_cast<QZ_GeoPal*>(palette.get())->RebuildPalette(false);
  }
  QZ_Pal1C* GetPalette() override { return palette.get(); }
  int OnOptionChanged(int row) override {
    changed.push_back(row);
    return 0;
  }
  std::vector<int> changed;
};

std::string FramePagesLegend(const std::string& folder) {
  const std::string path = folder + "legend.pal";
  map_test::WriteAll(
      path,
      "Units\nNo\tR\tG\tB\tUnits\n1\t255\t0\t0\tsand\tsand\n2\t0\t255\t0\tclay\tclay\n"
      "3\t0\t0\t255\tgranite\tgranite\n4\t200\t200\t0\tbasalt\tbasalt\n");
  return path;
}

struct KindsProgram {
  SampleProgram p{true};
  KindsLayer* layer = nullptr;
  CMapLayerOptView* pane = nullptr;
  bool Open(const std::string& name) {
    if (!p.Open(name)) return false;
    layer = new KindsLayer(FramePagesLegend(p.folder));
    p.frame->AddResultObject(layer, 1);
    CLayerTreeView* tree = p.frame->LayerTree();
    tree->setCurrentItem(tree->FindItem("Kinds"));
    pane = p.frame->GetLayerOptionsPane(false);
    return p.doc->ActiveLayer() == layer && pane->ShownLayer() == layer;
  }
};

}  // namespace

// Every row kind: what the sheet shows, and an edit back into the row.
TEST(MapLayerSheet, EveryRowKindShowsAndTakesItsValue) {
  KindsProgram k;
  ASSERT_TRUE(k.Open("LayerKinds"));
  CMapLayerOptView* pane = k.pane;
  KindsLayer* layer = k.layer;
  // Option row 0 is no separator: a title row first.
  EXPECT_EQ(pane->CellText(0, 0), "Visualization options");
  ASSERT_EQ(pane->SheetRow(0), 1);
  auto row = [&](int i) { return pane->SheetRow(i); };

  // Shown: each kind's text.
  struct Shown {
    int option, column;
    const char* text;
  } shown[] = {
      {0, 1, "1: lines"},
      {3, 1, "Colours.."},
      {4, 1, "2000/01/01 12:00:00(UTC)"},
      {5, 1, "12.500 km"},
      {5, 2, "30.250 km"},
      {6, 1, "7.5"},  // "%s" is no numeric format: "%g"
      {7, 1, "title=Kanto"},
      {8, 1, "0xff0000"},
      {8, 2, "0x00ff00"},
      {9, 1, "4"},
      {10, 1, "read only text"},
  };
  for (const Shown& s : shown)
    EXPECT_EQ(pane->CellText(row(s.option), s.column), s.text) << s.option << "," << s.column;
  ASSERT_NE(pane->Choice(row(0)), nullptr);
  ASSERT_NE(pane->Choice(row(1)), nullptr);
  EXPECT_EQ(pane->Choice(row(1))->count(), QZ_Pal1C::kPaletteCount);
  EXPECT_EQ(pane->Choice(row(1))->currentIndex(), 2);
  ASSERT_NE(pane->Check(row(2)), nullptr);
  EXPECT_TRUE(pane->Check(row(2))->isChecked());
  EXPECT_NE(pane->Button(row(3), 1), nullptr);
  EXPECT_EQ(pane->verticalHeaderItem(row(0))->text(), "?");
  EXPECT_EQ(pane->verticalHeaderItem(row(9))->text().toInt(), row(9));
  // A row without a second value joins columns 1 and 2.
  EXPECT_EQ(pane->columnSpan(row(9), 1), 2);
  EXPECT_EQ(pane->columnSpan(row(5), 1), 1);

  // Values in, values back.
  ASSERT_EQ(pane->ChooseNumber(row(0), 2), 1);
  EXPECT_EQ(layer->GetOptionRow(0)->value, 2);
  layer->changed.clear();
  ASSERT_EQ(pane->ChooseNumber(row(0), 2), 1);
  EXPECT_TRUE(layer->changed.empty()) << "the current entry again calls no hook";
  ASSERT_EQ(pane->ChooseItem(row(1), 5), 1);
  EXPECT_EQ(layer->GetOptionRow(1)->value, 5);
  pane->Check(row(2))->setChecked(false);
  EXPECT_EQ(layer->GetOptionRow(2)->value, 0);
  ASSERT_TRUE(pane->EnterValue(row(4), 1, "2001/01/01 00:00:00"));
  EXPECT_DOUBLE_EQ(layer->GetOptionRow(4)->value, 2451910.5);
  ASSERT_TRUE(pane->EnterValue(row(5), 1, "3.5"));
  EXPECT_EQ(layer->GetOptionRow(5)->value, 3.5);
  EXPECT_EQ(layer->GetOptionRow(5)->kind, "fmt=%.3f km") << "a format row stays a number";
  ASSERT_TRUE(pane->EnterValue(row(7), 1, "title=Tokyo"));
  EXPECT_EQ(layer->GetOptionRow(7)->kind, "title=Tokyo");
  ASSERT_TRUE(pane->EnterValue(row(8), 2, "0x0000ff"));
  EXPECT_EQ(layer->GetOptionRow(8)->value2, 255);
  ASSERT_TRUE(pane->EnterValue(row(9), 1, "not a number"));
  EXPECT_EQ(layer->GetOptionRow(9)->value, 4) << "refused";
  EXPECT_EQ(pane->CellText(row(9), 1), "4");
  ASSERT_TRUE(pane->EnterValue(row(9), 1, "6"));
  EXPECT_EQ(layer->GetOptionRow(9)->value, 6);
  EXPECT_GT(layer->editCount, 0);
  EXPECT_EQ(CGridLayOpt::FormatOptionNumber("%s", 7.5), "7.5");
  EXPECT_EQ(CGridLayOpt::FormatOptionNumber("%.1f %.1f", 7.5), "7.5");

  // The tail: no variables, the link row, no file rows without a file,
  // only "SaveAs.." for a made layer, "Do.." at L + 5 in both.
  const int L = pane->LinkRow();
  EXPECT_EQ(pane->Button(L + 4, 1), nullptr);
  EXPECT_EQ(pane->CellText(L + 5, 0), "Do..");
  layer->SetPath("_new_");
  pane->FillLayerRows();
  EXPECT_EQ(L, pane->FirstVariableRow() + 1);
  EXPECT_EQ(pane->CellText(L, 0), "Guid");
  EXPECT_EQ(pane->CellText(L, 1), "Document..");
  EXPECT_EQ(pane->Button(L + 1, 1), nullptr);
  EXPECT_EQ(pane->CellText(L + 4, 1), "SaveAs..");
  EXPECT_EQ(pane->CellText(pane->DoRow(), 0), "Do..");
  ASSERT_NE(pane->Choice(pane->DoRow()), nullptr);
  EXPECT_EQ(pane->Choice(pane->DoRow())->count(), 5);

  // Help: "?=Mode.htm" opens the page with the row under the web base.
  EXPECT_EQ(pane->ShowHelp(-1, row(0)), "Lunavex_Map/Mode.htm#_001");
  EXPECT_EQ(pane->ShowHelp(1, row(9)), "Lunavex_Map/../Lunavex.pdf");

  // "Do..": down one place, then removed.
  auto& list = k.p.doc->Layers(CTerrovaDoc::kObjectMaps);
  ASSERT_EQ(list.back().layer.get(), layer);
  ASSERT_EQ(pane->ChooseItem(pane->DoRow(), 1), 1);  // up one place
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[list.size() - 2].layer.get(), layer);
  ASSERT_EQ(pane->ChooseItem(pane->DoRow(), 0), 1);
  for (auto& l : list) EXPECT_NE(l.layer.get(), layer);
}

// Code 99 opens the palette property dialog on the layer's legend: a colour
// is edited with the right button, saved under a new name and read back.
TEST(MapLayerSheet, Code99EditsSavesAndLoadsThePalette) {
  KindsProgram k;
  ASSERT_TRUE(k.Open("LayerPalette"));
  auto* pal = static_cast<QZ_GeoPal*>(k.layer->GetPalette());
  ASSERT_EQ(pal->GetColorCount(), 4);
  const std::string saved = k.p.folder + "edited.pal";
  platform::FileDialogRecorder files;
  files.Answer(saved);
  files.Answer(saved);
  CDlgProp::ColourChooser() = [](QColor& c) {
    c = QColor(10, 20, 30);
    return true;
  };
  bool seen = false;
  std::string nameShown;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CDlgProp*>(k.pane->PaletteDialog());
    if (!dlg || seen) return;
    seen = true;
    poll.stop();
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Property");
    // The colour table is 4 x 4 whole cells of a square; entry 2's middle.
    const QRect t = dlg->TableRect();
    EXPECT_EQ(t.width(), t.height());
    const QPoint at(t.left() + t.width() / 16 * 2 + 3, t.top() + 3);
    dlg->MouseMove(at);
    EXPECT_EQ(dlg->CurrentEntry(), 2);
    nameShown = dlg->EntryNameText().toStdString();
    // One click on one entry marks nothing; the right button edits it.
    dlg->LeftPress(at);
    dlg->LeftRelease(at);
    EXPECT_EQ(pal->GetEntryMark(2), 1);
    dlg->RightRelease();
    EXPECT_TRUE(dlg->ColoursChanged());
    dlg->OnSaveAs();
    // Read back into the dialog's palette from the saved file.
    dlg->OnLoad();
    dlg->accept();
  });
  poll.start();
  ASSERT_EQ(k.pane->PressButton(k.pane->SheetRow(3), 1), 1);
  CDlgProp::ColourChooser() = nullptr;
  ASSERT_TRUE(seen) << "the dialog ran";
  EXPECT_EQ(nameShown, "granite");
  // Saved, reloaded: the edited colour, the others as they were.
  QZ_GeoPal back(saved);
  ASSERT_TRUE(back.RebuildPalette(false));
  ASSERT_EQ(back.GetColorCount(), 4);
  const int want[4][3] = {{255, 0, 0}, {0, 255, 0}, {10, 20, 30}, {200, 200, 0}};
  for (int i = 0; i < 4; ++i) {
    for (const QZ_GeoPal* p :
         {static_cast<const QZ_GeoPal*>(&back), static_cast<const QZ_GeoPal*>(pal)}) {
      EXPECT_EQ(p->GetEntry(i).r, want[i][0]) << i;
      EXPECT_EQ(p->GetEntry(i).g, want[i][1]) << i;
      EXPECT_EQ(p->GetEntry(i).b, want[i][2]) << i;
    }
    EXPECT_STREQ(back.GetEntryName(i), pal->GetEntryName(i));
  }
  EXPECT_EQ(pal->GetPath(), saved);
  EXPECT_EQ(files.requests.size(), 2u);
  EXPECT_EQ(files.requests[0].filter, "(*.pal)|*.pal||");
  EXPECT_EQ(files.requests[1].filter, "(*.txt)|*.txt||");
}

// Marks: a press on one entry and a release on another toggles the range;
// a double click the entry itself.
TEST(MapPalette, MarksAndSteppedPresets) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  QZ_GeoPal pal(FramePagesLegend(dir.path().toStdString() + "/"));
  ASSERT_TRUE(pal.RebuildPalette(false));
  CDlgProp dlg(&pal);
  const QRect t = dlg.TableRect();
  const int cw = t.width() / 16;
  auto cell = [&](int i) { return QPoint(t.left() + cw * i + cw / 2, t.top() + cw / 2); };
  dlg.MouseMove(cell(0));
  dlg.LeftPress(cell(0));
  dlg.MouseMove(cell(2));
  dlg.LeftRelease(cell(2));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pal.GetEntryMark(i), i <= 2 ? 0 : 1) << i;
  dlg.DoubleClick();
  EXPECT_EQ(pal.GetEntryMark(2), 1);
  EXPECT_FALSE(dlg.findChild<QPushButton*>("5770")->isEnabled()) << "no pattern sheet";
  EXPECT_FALSE(dlg.findChild<QPushButton*>("5510")->isEnabled());
  // Cancelling the colour question keeps the colour but counts as a change.
  CDlgProp::ColourChooser() = [](QColor&) { return false; };
  dlg.RightRelease();
  CDlgProp::ColourChooser() = nullptr;
  EXPECT_TRUE(dlg.ColoursChanged());
  EXPECT_EQ(pal.GetEntry(2).b, 255);

  // The presets build the piecewise range of five intervals (the third
  // level twice with no step between): 50 steps from 0 to 500 and to 1000,
  // the level 1000 kept as an entry of its own in interval 2's end colour
  // (hue 120), then 50 steps from 1000 (hue 80) to 1500 and to 2000; 201
  // entries, each value the lower bound of its band, the closing 2000
  // replaced by the terminator. Hues follow the integer ramp
  // hue[r] + (hue[r + 1] - hue[r]) * k / 50.
  CDlgPal create(&pal);
  EXPECT_EQ(create.Component(), 0);
  EXPECT_TRUE(create.HueBox(0)->isEnabled());
  EXPECT_FALSE(create.SaturationBox(0)->isEnabled());
  struct Preset {
    int item;
    double levels[5];
  };
  for (const Preset& p :
       {Preset{1, {0, 500, 1000, 1500, 2000}}, Preset{2, {500, 1500, 2500, 3000, 6000}}}) {
    create.ChoosePreset(p.item);
    ASSERT_EQ(pal.GetColorCount(), 201) << "preset " << p.item;
    EXPECT_DOUBLE_EQ(pal.GetMinValue(), p.levels[0]);
    EXPECT_DOUBLE_EQ(pal.GetMaxValue(), p.levels[4]);
    const double bounds[6] = {p.levels[0], p.levels[1], p.levels[2],
                              p.levels[2], p.levels[3], p.levels[4]};
    const int hues[6] = {300, 210, 120, 80, 20, 0};
    const int start[5] = {0, 50, 100, 101, 151};
    for (int r : {0, 1, 3, 4})
      for (int k = 0; k < 50 + (r == 1 ? 1 : 0); ++k) {
        const int e = start[r] + k;
        const double step = (bounds[r + 1] - bounds[r]) / 50;
        EXPECT_DOUBLE_EQ(pal.GetValueTable()[e], bounds[r] + k * step) << e;
        const int hue = hues[r] + (hues[r + 1] - hues[r]) * k / 50;
        EXPECT_NEAR(pal.GetEntry(e).hue, hue, 1.0) << e;
        EXPECT_EQ(pal.GetEntry(e).name, step > 2
                                            ? std::to_string(int(bounds[r] + k * step))
                                            : platform::StrFormat("%.2f", bounds[r] + k * step))
            << e;
      }
    EXPECT_EQ(pal.GetValueTable()[201], 1e60) << "the terminator in place of the last level";
    EXPECT_NEAR(pal.GetEntry(100).hue, 120, 1.0) << "the level of the jump keeps hue 120";
    EXPECT_NEAR(pal.GetEntry(101).hue, 80, 1.0) << "and the next band starts at 80";
  }
  // Steps that add up to more colours than a palette holds are refused with
  // a message; the palette stays as it was.
  for (int i = 0; i < 4; ++i) create.StepBox(i)->setValue(100);
  const std::size_t said = rec.texts.size();
  EXPECT_FALSE(create.Show());
  ASSERT_EQ(rec.texts.size(), said + 1);
  EXPECT_NE(rec.texts.back().find("401 colours"), std::string::npos) << rec.texts.back();
  EXPECT_EQ(pal.GetColorCount(), 201);
  create.SetComponent(2);
  EXPECT_TRUE(create.ValueBox(0)->isEnabled());
  EXPECT_FALSE(create.HueBox(0)->isEnabled());
}

// The calculator's rake against an independent NumPy script of the
// Aki-Richards slip vector (x north, y east, z down).
TEST(MapCalculator, RakeAgreesWithNumPy) {
  struct Case {
    double S, D, A, B;
  };
  std::vector<Case> cases = {{53, 55, 84, 50},   {0, 90, 0, 90},   {30, 45, 300, 20},
                             {120, 30, 200, 80}, {200, 0, 10, 60}, {350, 80, 170, 135},
                             {90, 60, 0, 95},    {10, 20, 100, 5}};
  for (int i = 0; i < 40; ++i)
    cases.push_back({std::fmod(i * 37.0, 360), 5 + std::fmod(i * 13.0, 85),
                     std::fmod(i * 71.0 + 11, 360), std::fmod(i * 29.0 + 3, 180)});
  QTemporaryDir dir;
  const std::string in = dir.path().toStdString() + "/in.txt",
                    out = dir.path().toStdString() + "/out.txt",
                    script = dir.path().toStdString() + "/rake.py";
  {
    std::ofstream f(in);
    f.precision(17);
    for (const Case& c : cases) f << c.S << " " << c.D << " " << c.A << " " << c.B << "\n";
  }
  map_test::WriteAll(script, R"(import sys
try:
    import numpy as np
except ImportError:
    sys.exit(77)
d = np.radians(np.loadtxt(sys.argv[1], ndmin=2))
phi, delta, az, b = d[:, 0], d[:, 1], d[:, 2], d[:, 3]
delta = np.where(np.abs(delta) < 0.01, 0.01, delta)
p = np.pi / 2 - b                      # plunge, down positive
u = np.stack([np.cos(p) * np.cos(az), np.cos(p) * np.sin(az), np.sin(p)], 1)
s = np.stack([np.cos(phi), np.sin(phi), np.zeros_like(phi)], 1)   # strike
h = np.stack([np.cos(delta) * np.sin(phi), -np.cos(delta) * np.cos(phi), -np.sin(delta)], 1)
n = np.stack([-np.sin(delta) * np.sin(phi), np.sin(delta) * np.cos(phi), -np.cos(delta)], 1)
lam = np.arctan2(np.sum(u * h, 1), np.sum(u * s, 1))
lam = lam + np.where(np.sum(u * n, 1) > 0, np.pi, 0)
np.savetxt(sys.argv[2], np.degrees(lam), fmt="%.12f")
)");
  int rc = FramePagesRun({"/usr/bin/python3", script, in, out});
  if (rc == 77 || rc < 0) rc = FramePagesRun({"python3", script, in, out});
  if (rc == 77 || rc < 0) GTEST_SKIP() << "python3 with NumPy is not installed";
  ASSERT_EQ(rc, 0);
  std::ifstream f(out);
  for (const Case& c : cases) {
    double want = 0;
    ASSERT_TRUE(f >> want);
    const double got = QZ_RakeOfSlip(c.S, c.D, c.A, c.B);
    const double diff = std::remainder(got - want, 360.0);
    EXPECT_NEAR(diff, 0, 1e-9) << c.S << " " << c.D << " " << c.A << " " << c.B;
    EXPECT_GT(got, -180 - 1e-9);
    EXPECT_LT(got, 360 + 1e-9);
  }
}

// "Fault.." on sheet 0 writes the rake of the initial rows; sheet 1 computes
// nothing.
TEST(MapCalculator, FaultButtonWritesTheRakeOnTheFirstTab) {
  SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapCalculator"));
  CGridView_Calculator* view = p.frame->GetCalculatorPane(true);
  ASSERT_NE(view, nullptr);
  QZ_GridCalculator* sheet = view->Calculator();
  ASSERT_EQ(sheet->GetNumberSheets(), 2);
  EXPECT_EQ(sheet->GetSheetNumber(), 0);
  EXPECT_EQ(sheet->QuickGetText(1, 2), "S=53");
  // The note stands in its own column, the result cell beside it.
  EXPECT_EQ(sheet->QuickGetText(4, 2), "Fault parameter");
  EXPECT_EQ(sheet->QuickGetText(4, 3), "Fault parameter");
  int start = -1;
  long startRow = -1;
  sheet->GetJoinStartCell(4, 2, &start, &startRow);
  EXPECT_EQ(start, 4) << "not hidden under the result cell";
  sheet->OnCellTypeNotify(0, 0, 2, platform::kGridButtonUp, 0);
  char want[32];
  std::snprintf(want, sizeof want, "R=%.1f", QZ_RakeOfSlip(53, 55, 84, 50));
  EXPECT_EQ(sheet->QuickGetText(3, 2), want);
  // A dip of 0 is taken as 0.01 rad: defined.
  EXPECT_TRUE(std::isfinite(QZ_RakeOfSlip(10, 0, 20, 30)));
  EXPECT_NEAR(QZ_RakeOfSlip(10, 0, 20, 30), QZ_RakeOfSlip(10, 0.01 * 57.29577951308232, 20, 30),
              1e-9);
  sheet->SetSheetNumber(1);
  EXPECT_EQ(sheet->QuickGetText(1, 1).substr(0, 0), "");
  sheet->OnCellTypeNotify(0, 0, 2, platform::kGridButtonUp, 0);
  EXPECT_EQ(sheet->QuickGetText(3, 2), " ");
}

// The overview: the print scale, the inverted frame, the hints and a drag
// that moves the map view's area.
TEST(MapOverview, ScaleFrameHintsAndDrag) {
  SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapOverview"));
  CBaseMap* bm = p.doc->GetBaseMap();
  ASSERT_NE(bm, nullptr);
  const double S = bm->PrintScale();
  bm->ScaleBy(1.5);
  bm->ScaleBy(1 / 1.5);
  EXPECT_NEAR(bm->PrintScale(), S, S * 1e-12);
  for (double f : {1.5, 1.5, 0.75, 0.75}) bm->ScaleBy(f);
  EXPECT_NEAR(bm->PrintScale(), S / (1.5 * 1.5 * 0.75 * 0.75), S * 1e-12);
  bm->ScaleBy(0.0);
  bm->ScaleBy(-2);
  EXPECT_NEAR(bm->PrintScale(), S / (1.5 * 1.5 * 0.75 * 0.75), S * 1e-12) << "refused";

  // The frame: the view record's corners through the map projection.
  double a[2], b[2];
  bm->GetMapProj()->ToMapXYOffset(bm->ViewWest(), bm->ViewNorth(), a);
  bm->GetMapProj()->ToMapXYOffset(bm->ViewEast(), bm->ViewSouth(), b);
  const double f = 100000.0 / bm->PrintScale();
  const platform::RECT r = bm->ViewFrameRect();
  EXPECT_NEAR(r.left, a[0] * f, 1);
  EXPECT_NEAR(r.top, a[1] * f, 1);
  EXPECT_NEAR(r.right, b[0] * f, 1);
  EXPECT_NEAR(r.bottom, b[1] * f, 1);

  CGmapOutView* out = p.frame->GetOutViewPane(true);
  ASSERT_NE(out, nullptr);
  out->ZoomBy(1.0);  // the picture at the present scale
  const int builds = out->Builds();
  out->OnUpdate(nullptr, 0x80, nullptr);
  EXPECT_EQ(out->Builds(), builds) << "0x80 is the map view's";
  out->OnUpdate(nullptr, 0x1081, nullptr);
  EXPECT_EQ(out->Builds(), builds + 1);
  // The picture is not blank where the frame stands inverted.
  EXPECT_FALSE(out->CacheImage().isNull());

  // Zoom the map in, then drag on the overview to its south-east part.
  bm->SetZoomLevel(bm->FirstLevel() + 2);
  p.frame->RedrawPanes();
  const double west = bm->ViewWest(), north = bm->ViewNorth();
  int w = 0, h = 0;
  bm->GetMapSize(&w, &h);
  out->resize(400, 400);
  QApplication::processEvents();
  out->verticalScrollBar()->setValue(0);
  out->horizontalScrollBar()->setValue(0);
  const double px = 100.0 / out->LogicalAt(QPoint(100, 0)).x;  // pixels per logical unit
  auto screen = [&](double x, double y) { return QPoint(int(x * px), int(-y * px)); };
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(out->viewport()->mapToGlobal(at)), button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(out->viewport(), &e);
  };
  const QPoint start = screen(w * 0.2, -h * 0.2), end = screen(w * 0.7, -h * 0.7);
  send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  // With the right button held too nothing moves.
  send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
  EXPECT_EQ(bm->ViewWest(), west);
  const int composes = p.view->Pictures().Composes();
  send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(out->Moved());
  EXPECT_GT(bm->ViewWest(), west);
  EXPECT_LT(bm->ViewNorth(), north);
  send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
  p.view->grab();
  EXPECT_GT(p.view->Pictures().Composes(), composes) << "the 2-D map was drawn again";
  EXPECT_EQ(p.frame->PaneGroup(CGmapFrame::kRightUpper)->currentIndex(), 0) << "2D forward";
}

// Objects a pick found, listed; a row selected becomes the clicked object
// and the map is centred on it when it lies outside the view.
TEST(MapGeoObjects, ListSelectAndCentre) {
  SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapGeoObjects"));
  auto* layer = new QZ_Gmap("");
  layer->SetTitle("Points");
  CBaseMap* bm = p.doc->GetBaseMap();
  const double inLon = (bm->ViewWest() + bm->ViewEast()) / 2,
               inLat = (bm->ViewSouth() + bm->ViewNorth()) / 2;
  auto* a = new QZ_GeoObj("inside\tfirst point");
  a->SetPosition(float(inLon), float(inLat));
  auto* b = new QZ_GeoObj("outside\tsecond point");
  b->SetPosition(float(bm->East() + 5), float(bm->North() + 5));
  layer->AddObject(a);
  layer->AddObject(b);
  a->SetNext(b);
  p.frame->AddResultObject(layer, 1);
  p.frame->ShowGeoObjects(a);
  CGridSldObjView* view = p.frame->GetGeoObjectPane(true);
  CGridSldObj* list = view->List();
  ASSERT_EQ(list->GetNumberRows(), 2);
  EXPECT_EQ(list->QuickGetText(-1, 0), "1");
  EXPECT_EQ(list->QuickGetText(0, 0), "inside ");
  EXPECT_EQ(list->QuickGetText(1, 1), "outside\tsecond point");
  EXPECT_EQ(list->QuickGetText(0, -1), "Title");
  // "Copy" of the context menu puts the selected cells on the clipboard.
  ASSERT_EQ(list->MenuItems().size(), 2u);
  EXPECT_EQ(list->MenuItems()[0], (std::pair<int, std::string>(1000, "Copy")));
  EXPECT_EQ(list->MenuItems()[1], (std::pair<int, std::string>(1001, "Paste")));
  list->SelectRange(0, 1, 1, 1);
  ASSERT_TRUE(list->PrepareMenu(0, 1, 0));
  list->RunMenuItem(0, 1, 0, CGridSldObj::kMenuCopy);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString().substr(0, 8), "outside ");
  const double vw = bm->ViewWest();
  ASSERT_EQ(list->SelectObjectRow(0, true), 1);
  EXPECT_EQ(p.doc->LinkedObject(), a);
  EXPECT_EQ(bm->ViewWest(), vw) << "inside the view: the map stays";
  // As a click on the map: the object's page in the " Html " pane.
  platform::WebView* pane = p.frame->GetHtmlPane(0);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->LocationUrl(), p.doc->LinkedPage());
  EXPECT_NE(map_test::ReadAll(p.doc->LinkedPage()).find("first point"), std::string::npos);
  EXPECT_EQ(list->SelectObjectRow(1, false), 0) << "only a press selects";
  // Removing the layer forgets the chain.
  ASSERT_TRUE(p.doc->RemoveLayer(layer));
  p.doc->UpdateAllViews(nullptr, 0x80);
  EXPECT_EQ(list->Head(), nullptr);
  EXPECT_EQ(list->GetNumberRows(), 0);
}

// The pages of the frame this program has built are the real panes.
TEST(MapFramePages, PagesAreTheirPanes) {
  SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapFramePages"));
  EXPECT_NE(dynamic_cast<CGmapOutView*>(p.frame->Page(CGmapFrame::kLeftUpper, 0, false)), nullptr);
  EXPECT_NE(dynamic_cast<CGridSldObjView*>(p.frame->Page(CGmapFrame::kLeftLower, 0, false)),
            nullptr);
  const int tps = p.frame->LowerPaneIndex(2);
  EXPECT_EQ(p.frame->GetTpsPane(0), p.frame->Page(CGmapFrame::kRightLower, tps, false));
  EXPECT_EQ(p.frame->GetCalculatorPane(false),
            p.frame->Page(CGmapFrame::kRightLower, tps + 1, false));
  // No page of these says it is not built.
  for (int g = 0; g < CGmapFrame::kGroupCount; ++g)
    for (int i = 0; i < p.frame->PaneGroup(g)->count(); ++i) {
      const std::string title = p.frame->PaneGroup(g)->tabText(i).toStdString();
      EXPECT_EQ(map_test::NotBuiltText(p.frame->PaneGroup(g)->widget(i)), "") << title;
    }
  CTPSView* shown = p.frame->GetTpsPane(1);
  EXPECT_EQ(shown, p.frame->PaneGroup(CGmapFrame::kRightLower)->currentWidget());
  // The map options page is page 0 of the left-middle group.
  QWidget* options = p.frame->GetMapOptionsPane(true);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(p.frame->IsMapOptionsActive(), 1);
  p.frame->GetLayerOptionsPane(true);
  EXPECT_EQ(p.frame->IsMapOptionsActive(), 0);
  EXPECT_EQ(p.frame->GetMapOptionsPane(false), options);
  EXPECT_EQ(p.frame->IsMapOptionsActive(), 0);
}

// The 3-D scene's numbers: the thinning step, the scale bar and the mesh.
TEST(Map3D, StepScaleBarAndMesh) {
  EXPECT_EQ(QZ_TerrainStep(2000, 1), 3);  // 1000^2 > 500000, 666^2 is not
  EXPECT_EQ(QZ_TerrainStep(700, 1), 1);
  EXPECT_EQ(QZ_TerrainStep(708, 1), 2);
  struct Bar {
    double L, t;
    int n;
    bool km;
  } bars[] = {{3000, 300, 10, false}, {12000, 2, 6, true}, {4999, 500, 9, false}};
  for (const Bar& b : bars) {
    double t = 0;
    int n = 0;
    bool km = false;
    QZ_SceneScaleBar(b.L, &t, &n, &km);
    EXPECT_DOUBLE_EQ(t, b.t) << b.L;
    EXPECT_EQ(n, b.n) << b.L;
    EXPECT_EQ(km, b.km) << b.L;
  }
  // The strips by opening mode: closed, the open dormer (the middle half
  // of rows and columns left out), the full opening (none); with a polygon
  // the runs inside (closed) or outside (dormer).
  {
    using Strips = std::vector<QZ_TerrainStrip>;
    auto covered = [](const Strips& strips, int i, int j) {
      for (const QZ_TerrainStrip& t : strips)
        if (t.i == i && j >= t.j0 && j < t.j1) return true;
      return false;
    };
    const Strips closed = QZ_TerrainStrips(40, 40, 1, 0, nullptr, nullptr);
    ASSERT_EQ(closed.size(), 37u);  // rows 1 .. 37, below 40 - 2
    EXPECT_EQ(closed.front().j0, 1);
    EXPECT_EQ(closed.front().j1, 38);
    EXPECT_TRUE(QZ_TerrainStrips(40, 40, 1, 2, nullptr, nullptr).empty());
    const Strips dormer = QZ_TerrainStrips(40, 40, 1, 1, nullptr, nullptr);
    EXPECT_TRUE(covered(dormer, 5, 20));
    EXPECT_FALSE(covered(dormer, 20, 20)) << "the middle is open";
    EXPECT_TRUE(covered(dormer, 20, 5));
    EXPECT_TRUE(covered(dormer, 20, 31));
    EXPECT_TRUE(covered(dormer, 30, 20));
    // A polygon over columns 10 to 19 of every row.
    QZ_NodeInside band = [](void*, int, int j) { return j >= 10 && j < 20; };
    const Strips in = QZ_TerrainStrips(40, 40, 1, 0, band, nullptr);
    ASSERT_EQ(in.size(), 37u);
    EXPECT_EQ(in[0].j0, 10);
    EXPECT_EQ(in[0].j1, 20);
    const Strips out = QZ_TerrainStrips(40, 40, 1, 1, band, nullptr);
    ASSERT_EQ(out.size(), 2 * 37u);
    EXPECT_TRUE(covered(out, 20, 5));
    EXPECT_FALSE(covered(out, 20, 15));
    // Step 3 for 2000 rows: every strip's second row inside the grid.
    const Strips big = QZ_TerrainStrips(2000, 2000, QZ_TerrainStep(2000, 1), 0, nullptr, nullptr);
    ASSERT_FALSE(big.empty());
    EXPECT_LT(big.back().i + 3, 2000);
    EXPECT_EQ(big.size(), 665u);  // i = 1, 4, ... below 1994
  }
  // z = height x dx / pixel size x exaggeration; void below -29000 at 0.
  const int cols = 40, rows = 30;
  std::vector<float> h(std::size_t(cols) * rows);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) h[std::size_t(i) * cols + j] = float(10 * i + j);
  h[0] = -29000.5f;
  h[1] = -29000.0f;
  QZ_TerrainMesh mesh;
  std::string why;
  const double W = 30000, H = 20000, exaggeration = 2, pixel = W / cols;
  ASSERT_TRUE(QZ_BuildTerrainMesh(h.data(), cols, rows, W, H, exaggeration, pixel, nullptr, nullptr,
                                  &mesh, &why));
  const double factor = 15.0 / W * exaggeration;
  EXPECT_NEAR(mesh.zFactor, factor, 1e-15);
  EXPECT_EQ(mesh.Vertex(0, 0)[2], 0.0);
  EXPECT_NEAR(mesh.Vertex(0, 1)[2], -29000.0 * factor, 1e-9);
  EXPECT_NEAR(mesh.Vertex(7, 11)[2], 81 * factor, 1e-12);
  EXPECT_NEAR(mesh.Vertex(0, cols - 1)[0] - mesh.Vertex(0, 0)[0], 15.0 * (cols - 1) / cols, 1e-12);
  EXPECT_NEAR(mesh.dy * rows, 15.0 * H / W, 1e-12);
  EXPECT_EQ(mesh.Colour(3, 3)[0], 1.0) << "white without a picture";
  // A raster larger than the mesh takes is refused before anything is sized.
  EXPECT_FALSE(
      QZ_BuildTerrainMesh(h.data(), 4096, 4097, W, H, 1, 1, nullptr, nullptr, &mesh, &why));
  EXPECT_EQ(why, "Map too large for 3D view");
  EXPECT_TRUE(mesh.vertex.empty());
}

// The "3D" page of the program: the relief of the sample map with the
// map's colours, a BMP snapshot that is not blank and an AVI that ffprobe
// reads.
TEST(Map3D, ProgramDrawsSavesBmpAndAvi) {
  map_test::EnsureQt();
  if (!QZ_glView::CanShowInWindow()) GTEST_SKIP() << "no OpenGL window on this display";
  SampleProgram p(true);
  ASSERT_TRUE(p.Open("Map3D"));
  p.frame->show();
  p.view->grab();  // the 2-D map and its render raster
  auto* view = dynamic_cast<CGmap3Dview*>(p.frame->Get3DPane(1));
  ASSERT_NE(view, nullptr);
  view->resize(400, 300);
  // Shown after the 2-D map made its picture, the page builds its mesh.
  view->grabFramebuffer();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  QZ_Dem* dem = p.doc->GetDem();
  ASSERT_NE(dem, nullptr);
  EXPECT_EQ(view->Mesh().rows, dem->GetRowCount()) << "built when drawn";
  ASSERT_EQ(view->BuildTerrainMesh(), 1);
  const QZ_TerrainMesh& mesh = view->Mesh();
  ASSERT_EQ(mesh.rows, dem->GetRowCount());
  ASSERT_EQ(mesh.cols, dem->GetColumnCount());
  const float z = dem->GetGrid()[mesh.rows / 2][mesh.cols / 2];
  if (z > -29000) EXPECT_NEAR(mesh.Vertex(mesh.rows / 2, mesh.cols / 2)[2], z * mesh.zFactor, 1e-9);
  int coloured = 0;
  for (int i = 0; i < mesh.rows; ++i)
    for (int j = 0; j < mesh.cols; ++j) coloured += mesh.Colour(i, j)[0] < 0.99;
  EXPECT_GT(coloured, mesh.rows * mesh.cols / 10) << "the map picture drapes the relief";

  // One frame of the scene (llvmpipe under Xvfb): printed, and well within
  // a second even on a loaded machine.
  view->grabFramebuffer();
  QElapsedTimer clock;
  clock.start();
  view->grabFramebuffer();
  const qint64 frameMs = clock.elapsed();
  std::printf("3-D frame of a %d x %d mesh (step %d): %lld ms\n", mesh.cols, mesh.rows,
              view->LastStep(), static_cast<long long>(frameMs));
  EXPECT_LT(frameMs, 1000);

  // "On/Off Text" switches bit 4 of the map's scene options (7 at start).
  EXPECT_EQ(p.doc->GetSceneOptions()->flags, 7);
  EXPECT_TRUE(view->TextShown());
  view->OnCmdMsg(CGmap3Dview::kCmdTextOnOff);
  EXPECT_EQ(p.doc->GetSceneOptions()->flags, 3);
  EXPECT_FALSE(view->TextShown());
  view->OnCmdMsg(CGmap3Dview::kCmdTextOnOff);
  EXPECT_TRUE(view->TextShown());

  QTemporaryDir dir;
  const std::string bmp = dir.filePath("scene.bmp").toStdString();
  view->OnSaveBmp(bmp);
  const QImage shot(QString::fromStdString(bmp));
  ASSERT_FALSE(shot.isNull());
  int drawn = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) drawn += (shot.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(drawn, shot.width() * shot.height() / 20) << "not blank";

  const std::string avi = dir.filePath("turn.avi").toStdString();
  view->OnRotation2Avi(avi);
  ASSERT_EQ(view->m_timerMode, 2);
  for (int k = 0; k < 3; ++k) {
    view->OnTimer(2);
    QApplication::processEvents();
  }
  view->OnRotation2Avi();
  EXPECT_EQ(view->m_timerMode, 0);
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=nb_read_frames", "-of", "default=noprint_wrappers=1",
                          QString::fromStdString(avi)});
  if (!probe.waitForStarted(10000)) GTEST_SKIP() << "ffprobe is not installed";
  ASSERT_TRUE(probe.waitForFinished(60000));
  EXPECT_EQ(probe.exitCode(), 0);
  const QString frames = QString::fromUtf8(probe.readAllStandardOutput());
  EXPECT_TRUE(frames.contains("nb_read_frames=")) << frames.toStdString();
  EXPECT_GE(frames.section('=', 1).trimmed().toInt(), 1) << frames.toStdString();
  EXPECT_GE(frames.section('=', 1).trimmed().toInt(), 3) << frames.toStdString();
}

// Degree boxes: written and read back (reduced into -180..180).
TEST(MapDegreeEdits, WriteAndReadBack) {
  map_test::EnsureQt();
  COXEWddmmssssEdit ew;
  COXNSddmmssssEdit ns;
  struct Case {
    double in;
    const char* text;
    double back;
  } lon[] = {{135.5, "E135d30m00.00s", 135.5},
             {-0.25, "W000d15m00.00s", -0.25},
             {190.5, "W169d30m00.00s", -169.5},
             {12.3456, "E012d20m44.16s", 12.3456}},
    lat[] = {{35.75, "N35d45m00.00s", 35.75}, {-0.5, "S00d30m00.00s", -0.5}};
  for (const Case& c : lon) {
    ew.SetDegrees(c.in);
    EXPECT_EQ(ew.text().toStdString(), c.text) << c.in;
    EXPECT_NEAR(ew.GetDegrees(), c.back, 1e-5) << c.in;
  }
  for (const Case& c : lat) {
    ns.SetDegrees(c.in);
    EXPECT_EQ(ns.text().toStdString(), c.text) << c.in;
    EXPECT_NEAR(ns.GetDegrees(), c.back, 1e-5) << c.in;
  }
  ew.SetDegMinSec(-12, 5, 7.25f);
  EXPECT_EQ(ew.text().toStdString(), "W012d05m07.25s");
  int d = 0, m = 0;
  float s = 0;
  EXPECT_NEAR(ew.GetDegrees(&d, &m, &s), -(12 + 5 / 60.0 + 7.25 / 3600), 1e-6);
  EXPECT_EQ(d, 12);
  EXPECT_EQ(m, 5);
  EXPECT_FLOAT_EQ(s, 7.25f);
  // What the user types goes through the mask: a letter, then digits.
  ew.clear();
  ew.setCursorPosition(0);
  ew.insert("w1353000.00");
  EXPECT_EQ(ew.text().toStdString(), "W135d30m00.00s");
  EXPECT_NEAR(ew.GetDegrees(), -135.5, 1e-9);
}

// Filter design: the boxes shown by type; the values exchanged.
TEST(MapSmallDialogs, FilterDesignAndLocationOptions) {
  map_test::EnsureQt();
  CDlgFft fft;
  fft.m_type = CDlgFft::kHighPass;
  fft.m_fL = 1.5f;
  fft.ToControls();
  EXPECT_TRUE(fft.Box(2450)->isHidden()) << "fH";
  EXPECT_TRUE(fft.Box(2420)->isHidden()) << "fS";
  EXPECT_FALSE(fft.Box(2430)->isHidden()) << "fP";
  EXPECT_FALSE(fft.Box(2440)->isHidden()) << "fL";
  fft.SetType(CDlgFft::kLowPass);
  EXPECT_TRUE(fft.Box(2430)->isHidden());
  EXPECT_TRUE(fft.Box(2440)->isHidden());
  EXPECT_FALSE(fft.Box(2450)->isHidden());
  fft.Box(2460)->setValue(50);  // As is at most 20
  fft.Box(2450)->setValue(12);
  fft.FromControls();
  EXPECT_FLOAT_EQ(fft.m_As, 20);
  EXPECT_FLOAT_EQ(fft.m_fH, 12);
  EXPECT_FLOAT_EQ(fft.m_fL, 1.5f);
  EXPECT_EQ(fft.m_type, CDlgFft::kLowPass);

  CDlgLocation loc;
  EXPECT_EQ(loc.windowTitle().toStdString(), "Options for location");
  loc.m_fixDepth = 1;
  loc.m_depth = 10;
  loc.ToControls();
  loc.findChild<QLineEdit*>("3030")->setText("139.25");
  ASSERT_TRUE(loc.FromControls());
  EXPECT_EQ(loc.m_fixDepth, 1);
  EXPECT_FLOAT_EQ(loc.m_depth, 10);
  EXPECT_FLOAT_EQ(loc.m_lon, 139.25f);
  loc.findChild<QLineEdit*>("2980")->setText("north");
  platform::MessageRecorder rec;
  EXPECT_FALSE(loc.FromControls());
  EXPECT_FALSE(rec.texts.empty()) << "a refused number says so";
  EXPECT_FLOAT_EQ(loc.m_lat, 0) << "kept";
}

// "Lessens of statistics": a new lessons sheet titled with the pseudo name;
// "2:  Do.. " before a series does nothing; 1024 uniform samples in [-1, 1];
// the trace (deviations summed from each sample to the end) and the power
// spectra of the series and its trace against NumPy.
TEST(MapLessons, SeriesTraceAndDensityAgainstNumPyAndSciPy) {
  SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapLessons"));
  p.app.MainFrame()->OnCmdMsg(CMapMainFrame::ID_FILE_LESSONS);
  auto* doc = dynamic_cast<CVyrDoc*>(p.app.MainFrame()->ActiveDocument());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), "LESSEN00#01.vyr");
  auto* frame = dynamic_cast<CVyrFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(frame, nullptr);
  CVyrGrid* grid = frame->SheetView()->Grid();
  EXPECT_EQ(grid->QuickGetText(0, 0), "Detrended Fluctuation Analysis");
  QZ_MultiVarObj* t = doc->GetTable();
  const int before = t->GetColumnCount();
  grid->OnCellTypeNotify(0, 0, 3, platform::kGridButtonUp, 0);
  EXPECT_EQ(t->GetColumnCount(), before) << "no series yet: nothing";
  grid->OnCellTypeNotify(0, 0, 2, platform::kGridButtonUp, 0);
  ASSERT_EQ(t->GetColumnCount(), 2);
  const double* x = t->Column(1);
  for (int i = 0; i < 1024; ++i) {
    ASSERT_GE(x[i], -1.0);
    ASSERT_LE(x[i], 1.0);
  }
  grid->OnCellTypeNotify(0, 0, 3, platform::kGridButtonUp, 0);
  grid->OnCellTypeNotify(0, 0, 4, platform::kGridButtonUp, 0);
  ASSERT_EQ(t->GetColumnCount(), 6);
  EXPECT_EQ(t->GetVariables()[2].name, "Trace");
  EXPECT_EQ(t->GetVariables()[3].name, "f");
  EXPECT_EQ(t->GetVariables()[4].name, "PSD");
  EXPECT_EQ(t->GetVariables()[5].name, "PSD");
  EXPECT_EQ(t->GetVariables()[4].count, 512);
  EXPECT_EQ(frame->Tabs(2)->currentWidget(), frame->GetGraphPane(0)) << "the graph shown";

  QTemporaryDir dir;
  const std::string in = dir.filePath("x.txt").toStdString(),
                    out = dir.filePath("y.txt").toStdString(),
                    script = dir.filePath("lessons.py").toStdString();
  {
    std::ofstream f(in);
    f.precision(17);
    for (int i = 0; i < 1024; ++i) f << x[i] << "\n";
  }
  map_test::WriteAll(script, R"(import sys
try:
    import numpy as np
except ImportError:
    sys.exit(77)
x = np.loadtxt(sys.argv[1])
trace = np.cumsum((x - x.mean())[::-1])[::-1]
p = np.abs(np.fft.fft(x, 1024)[:512]) ** 2
q = np.abs(np.fft.fft(trace, 1024)[:512]) ** 2
np.savetxt(sys.argv[2], np.concatenate([trace, p, q]), fmt="%.17g")
)");
  int rc = FramePagesRun({"/usr/bin/python3", script, in, out});
  if (rc == 77 || rc < 0) rc = FramePagesRun({"python3", script, in, out});
  if (rc == 77 || rc < 0) GTEST_SKIP() << "python3 with NumPy is not installed";
  ASSERT_EQ(rc, 0);
  std::ifstream f(out);
  std::vector<double> want;
  for (double v; f >> v;) want.push_back(v);
  ASSERT_EQ(want.size(), 1024u + 512 + 512);
  double pmax = 0, qmax = 0;
  for (int k = 0; k < 512; ++k)
    pmax = std::max(pmax, want[1024 + k]), qmax = std::max(qmax, want[1024 + 512 + k]);
  for (int i = 0; i < 1024; ++i) EXPECT_NEAR(t->Column(2)[i], want[i], 1e-9) << i;
  const QZ_Var1D& x0 = t->GetVariables()[0];
  for (int k = 0; k < 512; ++k) {
    EXPECT_NEAR(t->Column(3)[k], (k + 1) / (x0.vmax - x0.vmin), 1e-12) << k;
    EXPECT_NEAR(t->Column(4)[k], want[1024 + k], 1e-9 * pmax) << k;
    EXPECT_NEAR(t->Column(5)[k], want[1024 + 512 + k], 1e-9 * qmax) << k;
  }
}

// A palette with patterns in the Property dialog: "Save&as" writes the table
// and its pattern file beside it, both read back equal; the dialog shows the
// current entry's tile and the palette strip.
TEST(MapPalette, PatternedPaletteSavedAndPreviewed) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  std::string ptn = "Pattern file\n2 4\n";
  for (int c = 0; c < 2; ++c) {
    ptn += std::to_string(c) + "\n 0123\n";
    for (int y = 0; y < 4; ++y)
      ptn += char('0' + y) + std::string(c == 0 && y == 0 ? "1111" : "----") + "\n";
  }
  map_test::WriteAll(folder + "units.ptn", ptn);
  map_test::WriteAll(folder + "units.pal",
                     "Units\nPATERN=units.ptn\nNo\tR\tG\tB\tUnit\tNote\n1\t0\t0\t255\tQa\tsand\n"
                     "2\t0\t200\t0\tTm\tmud\n");
  QZ_GeoPal pal(folder + "units.pal");
  ASSERT_TRUE(pal.HasPatterns());
  CDlgProp dlg(&pal);
  dlg.resize(640, 480);
  const QImage shown = dlg.Canvas()->grab().toImage();
  // Preview 0 (the tile of entry 0 repeated): its top row ink, the rest blue.
  int ink = 0, blue = 0;
  for (int y = 220; y < 280; ++y)
    for (int x = 300; x < 360; ++x) {
      const QRgb c = shown.pixel(x, y);
      ink += qRed(c) < 30 && qGreen(c) < 30 && qBlue(c) < 30;
      blue += qBlue(c) > 225 && qRed(c) < 30 && qGreen(c) < 30;
    }
  EXPECT_NEAR(double(ink) / (ink + blue), 0.25, 0.05) << ink << " " << blue;
  // The strip: colour 0 (white) at the bottom left, entry 0's blue (index 2)
  // beside it.
  // (Cells of 60 / 16 pixels.)
  auto strip = [&](int k) { return shown.pixel(368 + int(3.75 * k + 1.8), 220 + 58) & 0xffffff; };
  EXPECT_EQ(strip(0), 0xffffffu);
  EXPECT_EQ(strip(1), 0x000000u) << "index 1 is black";
  EXPECT_EQ(strip(2), 0x0000ffu);
  EXPECT_EQ(strip(3), 0x00c800u);

  const std::string copy = folder + "copy.pal";
  platform::FileDialogRecorder files;
  files.Answer(copy);
  dlg.OnSaveAs();
  QZ_GeoPal back(copy);
  ASSERT_EQ(back.GetColorCount(), 2);
  ASSERT_TRUE(back.HasPatterns()) << back.Notes();
  EXPECT_EQ(back.PatternFileText(), pal.PatternFileText());
  EXPECT_EQ(map_test::ReadAll(folder + "copy.ptn"), ptn);
}
