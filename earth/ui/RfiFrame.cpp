/*
 * Opens receiver-function projects and runs their H-K scan and neighbourhood search from a sheet,
 * with views for traces, output and tables around it. The document owns the project object and the
 * table. A button click reaches CGridRFI::Command, which starts long work as a background job with
 * the document's busy flag and the sheet's stepping_ set; the finishing callback clears both
 * before it shows results. While busy is set the output view does not touch the project. The
 * search has a fixed order: initialization, first sample, then single steps or a run that chains
 * itself until it is paused or done.
 */
#include "earth/ui/RfiFrame.h"

#include <QMdiArea>
#include <QPointer>
#include <QSplitter>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <array>
#include <functional>
#include <vector>
#include <cstring>

#include "app/AboutBox.h"
#include "app/CGraphView.h"
#include "app/GridHostView.h"
#include "app/Templates.h"
#include "app/WaveView.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/TablePlot.h"
#include "core/TextReader.h"
#include "core/DataVar.h"
#include "core/Tokens.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/DrawCheck.h"
#include "earth/ReceiverFunct.h"
#include "platform/FileDialog.h"
#include "platform/JobControl.h"
#include "platform/MessageBox.h"
#include "platform/NumberText.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Document.h"
#include "platform/ui/View.h"
#include "waveform/WaveDataSac.h"

using platform::StrFormat;

// ---------------------------------------------------------------- document

CLunaveDoc::CLunaveDoc() : table(std::make_unique<QZ_MultiVarObj>()) { table->Allocate(100, 1000); }

// A step still running works on the object: it is asked to stop and waited
// for before the object goes.
CLunaveDoc::~CLunaveDoc() {
  if (busy) platform::BackgroundJob::Abandon();
}

// The project is built in a local object and moved into the document only after it has been read
// in full, so a failure at any point leaves an already open project in place.
bool CLunaveDoc::OnOpenDocument(const std::string& path) {
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path);
  if (!f) {
    platform::MessageBox::Show("Cannot open " + path + ".");
    return false;
  }
  char first[256], second[256];
  // The second data line decides the kind of project. ReadProject later receives the same open
  // file, from which these two lines have been taken.
  if (!ReadDataLine(first, f, 256) || !ReadDataLine(second, f, 256)) {
    platform::MessageBox::Show(path +
                               " is no receiver-function project: it has fewer than two "
                               "data lines.");
    return false;
  }
  std::unique_ptr<QZ_ReceiverFunct> rf;
  // The longer name must be tested first: "RFI" is also found inside "RFI_S", so in the other
  // order such a project would be opened as the plain kind.
  if (std::strstr(second, "RFI_S"))
    rf = std::make_unique<QZ_ReceiverFunct_S>();
  else if (std::strstr(second, "RFI"))
    rf = std::make_unique<QZ_ReceiverFunct>();
  else {
    platform::MessageBox::Show(path +
                               " is no receiver-function project: its second data line "
                               "names neither \"RFI\" nor \"RFI_S\".");
    return false;
  }
  rf->projectPath = path;
  if (!rf->ReadProject(f)) {
    platform::MessageBox::Show("Cannot read the project " + path + ":\n" + rf->LastError());
    return false;
  }
  // The known model's receiver functions stand in the predicted traces from
  // the start (they were flat until a search ran); the plain kind only,
  // whose model rows are those of the known model.
  if (rf->kind != 2 && rf->reference.size() == std::size_t(rf->nd) &&
      std::any_of(rf->reference.begin(), rf->reference.end(), [](float v) { return v != 0; })) {
    // Misfit gets a copy, so the reference model stays as read whatever the call does with its
    // argument.
    std::vector<float> known = rf->reference;
    rf->Misfit(known.data(), true);
  }
  // From here the document owns the object, and the one it held before is destroyed. Views must
  // fetch the project again through the document, which the update below makes them do.
  receiverFunct = std::move(rf);
  SetPathName(path);
  UpdateAllViews(nullptr, kRfiHintOpened);
  return true;
}

// ---------------------------------------------------------------- output view

CRFIview::CRFIview(QWidget* parent) : QZ_View(parent) {
  m_hintMask = kRfiHintOut;
  m_xMargin = 2000;
  m_yMargin = -1500;
  m_pageSize = {16000, 12000};
  m_scrollSize = {25000, 19000};
  // The bars stay, so that fitting the picture to the pane does not change
  // the pane's size again (bars coming and going would refit it for ever).
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SetFitToPane(true);
}

void CRFIview::OnInitialUpdate() {
  QZ_View::OnInitialUpdate();
  RebuildCache();
}

// Hints outside the mask set in the constructor are ignored.
void CRFIview::OnUpdate(platform::View*, long hint, void*) {
  if (!AcceptsHint(hint)) return;
  // While a step works on the search the last picture stays.
  auto* doc = dynamic_cast<CLunaveDoc*>(GetDocument());
  if (!doc || !doc->busy) RebuildCache();
  viewport()->update();
}

// The job's thread may be changing the object while busy is set, so nothing is read from it then.
void CRFIview::DrawContent(platform::DC& dc) {
  auto* doc = dynamic_cast<CLunaveDoc*>(GetDocument());
  if (!doc || !doc->RF() || doc->busy) return;
  doc->RF()->Draw(&dc, m_xMargin, m_yMargin, m_pageSize.cx, m_pageSize.cy);
}

// ---------------------------------------------------------------- RFI sheet

namespace {

// The number of a cell's text (after its "=" when it has one), read as
// typed: false with a message naming the cell when it is no number, or no
// whole number where one is wanted.
bool RfiCellNumber(const std::string& cellText, const char* what, bool whole, double* value) {
  // "Ns0=100" is read as "100", and a text without "=" is read whole. The value is written on
  // success only, so the caller's variable keeps its content after a refusal.
  const size_t eq = cellText.find('=');
  const std::string text = eq == std::string::npos ? cellText : cellText.substr(eq + 1);
  const platform::TypedNumber n = platform::ReadTypedNumber(text, false);
  if (!n.ok) {
    platform::MessageBox::Show(StrFormat("%s: \"%s\" %s", what, text.c_str(), n.reason.c_str()));
    return false;
  }
  // The limit of 1e9 lets callers cast to int without overflow. A NaN fails the comparison with
  // its own floor, and an infinity fails the limit, so neither passes as a whole number.
  if (whole && (n.value != std::floor(n.value) || std::fabs(n.value) > 1e9)) {
    platform::MessageBox::Show(StrFormat("%s: \"%s\" is no whole number.", what, text.c_str()));
    return false;
  }
  *value = n.value;
  return true;
}

}  // namespace

CGridRFI::CGridRFI(CRfiFrame* frame, QWidget* parent) : QZ_GridFit(parent), frame_(frame) {}

CGridRFI::~CGridRFI() {
  // timer_ has three states: 0 for no run, a positive Qt timer id for a run about to start, and -1
  // for a run whose iteration is under way. Only a positive value may be passed to killTimer.
  if (timer_ > 0) killTimer(timer_);
}

CLunaveDoc* CGridRFI::Doc() const { return frame_ ? frame_->RfiDoc() : nullptr; }
QZ_ReceiverFunct* CGridRFI::RF() const { return Doc() ? Doc()->RF() : nullptr; }

// Rewrites the whole sheet from the project. Texts that were typed but not taken over, such as a
// sample count before initialization, go back to the project's values. Callers also use this to
// undo a refused edit.
void CGridRFI::BuildSheet() {
  QZ_ReceiverFunct* rf = RF();
  if (!rf) return;
  SetupSheet(60, 5);
  for (int c = 0; c < 4; ++c) SetColWidth(c, 100);
  SetColWidth(4, 360);
  SetTitleRow(0, "Receiver Functions", 1, 0);
  SetTextRow(1, "Step-1", "Load inv...", "", "Load input file");
  std::string list = "Add\n";
  // The entries are file names, and OnCellTypeNotify finds the record again by comparing the same
  // name, so both places must shorten the path in the same way.
  for (const QZ_RFRecord& r : rf->records) list += GetFileNamePart(r.path, false) + "\n";
  QZ_RFRecord* cur = rf->GetRF(rf->currentRF);
  SetChoiceRow(2, "Waves", list.c_str(), cur ? GetFileNamePart(cur->path, false).c_str() : "Add",
               "Observed Receive functions");
  if (cur) {
    SetParamRow(3, "c, a", StrFormat("c=%f", cur->waterLevel).c_str(),
                StrFormat("a=%f", cur->gauss).c_str(),
                "c: Min. amplitude level, a: Gaussian high-cut filter");
    SetParamRow(4, "inc, W", StrFormat("%2.0f", cur->angle).c_str(),
                StrFormat("%3.1f", cur->weight).c_str(), "Incident angle and Weight");
    SetParamRow(5, "Time Window", StrFormat("%4.1f", cur->begin).c_str(),
                StrFormat("%4.1f", cur->end).c_str(), "Time window for inversion");
  }
  // The display settings live in the traces, so rows 6 and 7 are filled only once these exist.
  if (rf->traces) {
    QZ_WaveDisplay& d = rf->traces->GetDisplay();
    SetParamRow(6, "Ascl", StrFormat("%g", d.amplitudeScale).c_str(), nullptr,
                "Set amplitude scale");
    SetButtonCell(2, 6, "Redraw..");
    // Stored in hundredths of a millimetre and shown in millimetres: 12000 appears as 120.
    // OnCellEdited multiplies by 100 on the way back.
    SetParamRow(7, "Plot Area", StrFormat("%d", d.drawingWidth / 100).c_str(),
                StrFormat("%d", d.traceHeight / 100).c_str(), "Dimension of plot area in mm");
  }
  SetButtonRow3(8, "->GSE(INT)..", "->GSEICM6)..", "->SAC...", nullptr, "Save to file");
  SetTitleRow(10, "Pre-processes, one layer crust model", 1, 0);
  // Column 0 is a label and an input at once: the H-K command reads the three numbers after its
  // "=", which is why this cell is made editable below.
  SetParamRow(11, "Vp,Qp,Qs=6.20,1450,600", "K=1.5, 2.0, 0.01", "H=20, 50, 0.5",
              "Mean parameters or their ranges of the crust");
  SetParamRow(12, "Vp,Qp,Qs=8.04,1450,600", "K=1.80", "-", "Semi-infinite layer");
  SetCellEditable(0, 11, 1);
  SetCellEditable(0, 12, 1);
  SetTextRow(13, "H-K..", " ", "Redraw..", "Run H-K scanning to find mean K and H");
  SetButtonCell(0, 13, "H-K..");
  if (QZ_MultiVarObj* t = Doc()->GetTable()) {
    QZ_Pal1C pal;
    std::string names;
    for (int i = 0; i < QZ_Pal1C::kPaletteCount; ++i) names += pal.GetPaletteName(i) + "\n";
    (void)t;
    // ChoosePalette takes the type from the first character of the chosen entry, so it relies on
    // names that begin with their number.
    SetDropListCell(1, 13, names.c_str(), pal.GetPaletteName(0).c_str());
  }
  SetTextRow(18, "P.Space", StrFormat("layers=%d", rf->layerCount).c_str(),
             StrFormat("dim=%d", rf->nd).c_str(), "Parameter space");
  SetTitleRow(20, "Neighbourhood algorithm", 1, 0);
  SetTextRow(21, "Step-2", "Load..", "Save..",
             "Load/save Neighbourhood Algorithm input options file");
  SetChoiceRow(22, "Algorithm", "0:NA\n1:MC\n", "0:NA",
               " Neighbourhood Algorithm input options file");
  SetParamRow(23, "Iteration", StrFormat("%d", rf->itmax).c_str(),
              rf->iteration ? StrFormat("%d", rf->iteration).c_str() : "-",
              "Maximum number of iterations");
  SetParamRow(24, "Samples", StrFormat("Ns0=%d", rf->nsi).c_str(),
              StrFormat("Ns =%d", rf->ns).c_str(),
              "Ns0, Ns, (2~10 x dim) Sample size for the first and other iterations");
  SetParamRow(25, "Cells", StrFormat("Nr=%d", rf->nr).c_str(), "-",
              "Nr, (0.1~1 x dim) Number of cells to re-sample");
  SetCheckRow(26, "Random", "Generator", nullptr, "Use Quasi random number generator");
  SetChoiceRow(28, "Output opts", "0:Silent\n1:Summary\n2Summary+models\n", "1:Summary",
               "Type of initial sample (0=random;1=read in a NAD file)");
  SetCheckRow(29, "Modes", "Timing", "Debug", "On/Off timing and debug modes");
  SetTextRow(31, "Step-3", "Initialization..", " ", "Initialize NA routines");
  SetButtonCell(1, 31, "Initialization..");
  // These rows appear after a successful initialization, since the steps behind them need its
  // result.
  if (runRowsAdded) {
    SetTextRow(32, "Step-4", "Random..", "Load..", "Generate or read in starting models");
    SetTextRow(33, "Step-5", "Step..", Running() ? "Pause..." : "Run...",
               "Start Neighbourhood Algorithm");
    SetTextRow(35, "Z(itr)", "All models..", "Best models.. ", "Show misfits vs iter#");
    SetTextRow(42, "Best model", " ", " ", "Best model and its misfit");
    SetButtonCell(1, 32, "Random..");
    SetButtonCell(1, 33, "Step..");
    SetButtonCell(2, 33, Running() ? "Pause..." : "Run...");
    SetButtonCell(1, 35, "All models..");
    SetButtonCell(2, 35, "Best models.. ");
    if (rf->iteration > 0) {
      SetCellInt(1, 42, rf->bestIndex);
      SetCellText(2, 42, StrFormat("%g", rf->bestMisfit).c_str());
    }
  }
  SetTextRow(43, "Best model", "[P. RF] =..", "=>[O. RF] ..", " ");
  SetButtonCell(1, 43, "[P. RF] =..");
  SetButtonCell(2, 43, "=>[O. RF] ..");
  if (rf->kind == 2)
    SetTextRow(44, "H, km", "VSt, VSb", "Vp/Vs");
  else
    SetTextRow(44, "H, km", "Vs", "Vp/Vs");
  // Once an iteration exists the best model is shown, before that the known one. If the vector is
  // shorter than nd, a null pointer is passed and the middle of the search ranges appears instead.
  const std::vector<float>& m = rf->iteration > 0 ? rf->bestModel : rf->reference;
  FillModelRows(m.size() >= (size_t)rf->nd && rf->nd > 0 ? m.data() : nullptr);
  RedrawAll();
}

// The model is stored in blocks of layerCount values: thickness, Vs, Vp/Vs, or for kind 2
// thickness, Vs at top, Vs at bottom, Vp/Vs. With 3 layers the second one (i = 1) is m[1], m[4],
// m[7], and for kind 2 also m[10]. The caller's array must hold 3 or 4 full blocks.
void CGridRFI::FillModelRows(const float* m) {
  QZ_ReceiverFunct* rf = RF();
  if (!rf) return;
  const int n = rf->layerCount;
  // Declared outside the branch because m points into it until the loop below has finished.
  std::vector<float> mid;
  if (!m) {
    mid.resize((size_t)rf->nd);
    // The midpoint of each parameter's range: limits of 2 and 4 give 3.
    for (int i = 0; i < rf->nd; ++i) mid[i] = 0.5f * (rf->rangeMin[i] + rf->rangeMax[i]);
    m = mid.data();
  }
  for (int i = 0; i < n; ++i) {
    const long row = 45 + i;
    // The leading "=" in the kind 2 text is needed, as the typed-model command reads the two
    // velocities after it.
    if (rf->kind == 2)
      SetParamRow(row, StrFormat("%g", m[i]).c_str(),
                  StrFormat("=%5.3f, %5.3f", m[n + i], m[2 * n + i]).c_str(),
                  StrFormat("%g", m[3 * n + i]).c_str());
    else
      SetParamRow(row, StrFormat("%g", m[i]).c_str(), StrFormat("%g", m[n + i]).c_str(),
                  StrFormat("%g", m[2 * n + i]).c_str());
    SetCellEditable(0, row, 1);
  }
}

namespace {
// Set by OnCellEdited when it refuses the typed text: the cell keeps its own.
bool g_rfiEditRefused = false;
}  // namespace

// OnCellEdited has no return value, so a refusal comes back through the flag. It is cleared first,
// or an earlier refusal would also reject this edit.
bool CGridRFI::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  g_rfiEditRefused = false;
  if (!cancelled) OnCellEdited(col, row, text.c_str());
  return !g_rfiEditRefused;
}

// Applies an edit to the project at once, but for the record and display rows only. The search
// settings in rows 23 to 25 are not taken here; the initialization command reads them from their
// cells.
void CGridRFI::OnCellEdited(int col, long row, const char* text) {
  QZ_ReceiverFunct* rf = RF();
  if (!rf || !text) return;
  if (Doc()->busy) {
    if (frame_) frame_->ShowStatusText("An iteration is running: the edit is not applied.", 0);
    // Rebuilding replaces the typed text by the value still in force.
    BuildSheet();
    return;
  }
  QZ_RFRecord* cur = rf->GetRF(rf->currentRF);
  const bool applies = (row == 3 || row == 4 || row == 6 || row == 7) && (col == 1 || col == 2);
  if (!applies) return;
  double value = 0;
  if (!RfiCellNumber(text, CellName(col, row).c_str(), false, &value)) {
    BuildSheet();  // the cell shows the value kept
    return;
  }
  const float v = (float)value;
  if (cur && row == 3 && col == 1) cur->waterLevel = v;
  if (cur && row == 3 && col == 2) {
    // The Gaussian width enters every synthetic as exp(-w^2 / (4 a^2)):
    // a <= 0 has none (the SAC reader keeps only a > 0 as well).
    if (v > 0 && std::isfinite(v)) {
      cur->gauss = v;
    } else {
      platform::MessageBox::Show(
          StrFormat("The Gaussian width a must be above 0: a stays %g.", double(cur->gauss)));
      g_rfiEditRefused = true;
      BuildSheet();  // the cell shows the value kept
      return;
    }
  }
  if (cur && row == 4 && col == 1) {
    // Both ends are excluded. A newly added record carries 90, which this test would refuse, so it
    // stands for an angle not yet given.
    if (v > 0 && v < 90) {
      cur->angle = v;
    } else {
      platform::MessageBox::Show("The incidence angle must lie between 0 and 90 degrees.");
      g_rfiEditRefused = true;  // the cell keeps the angle
    }
  }
  if (cur && row == 4 && col == 2) cur->weight = v;
  if (rf->traces && row == 6 && col == 1) rf->traces->GetDisplay().amplitudeScale = v;
  if (rf->traces && row == 7 && col == 1) {
    QZ_WaveDisplay& d = rf->traces->GetDisplay();
    // The horizontal scale follows the width, so the same stretch of time fills the new area:
    // going from 12000 to 15000 multiplies it by 1.25. The lower bound of 1 keeps the division
    // valid when the width was 0.
    const int old = std::max(1, d.drawingWidth);
    d.drawingWidth = (int)(v * 100);
    d.horizontalScale *= (float)d.drawingWidth / old;
  }
  if (rf->traces && row == 7 && col == 2) rf->traces->GetDisplay().traceHeight = (int)(v * 100);
}

void CGridRFI::ShowTable() {
  if (frame_) frame_->ShowTable();
}

// Shows what the project holds as its best model; callers run ShowBestModel on the project first.
// The iteration must already have filled bestModel, because its data goes to FillModelRows
// unchecked.
void CGridRFI::BestModelRefresh() {
  QZ_ReceiverFunct* rf = RF();
  if (!rf) return;
  SetCellInt(1, 42, rf->bestIndex);
  SetCellText(2, 42, StrFormat("%g", rf->bestMisfit).c_str());
  FillModelRows(rf->bestModel.data());
  RedrawAll();
  // The hint is a set of bits, 28 being 4 + 8 + 16, and the views compare it with their own bits
  // to decide whether to refresh.
  Doc()->UpdateAllViews(nullptr, 28);
}

void CGridRFI::ChoosePalette(const std::string& text) {
  // Text that doesn't begin with a digit is ignored; otherwise that one digit, 0 to 9, is the
  // palette type.
  if (!Doc() || text.empty() || text[0] < '0' || text[0] > '9') return;
  Doc()->GetTable()->SetPaletteType(text[0] - '0');
  ShowTable();
}

int CGridRFI::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0 || row < 0 || !RF()) return 0;
  if (msg == 3) Command(col, row);
  if (msg == 53 || msg == 101) {
    if (row == 13 && col == 1) ChoosePalette(QuickGetText(col, row));
    // Choosing "Add" opens the file dialog through the same command as the cell beside the list.
    if (row == 2 && col == 1 && QuickGetText(1, 2) == "Add") Command(2, 2);
    if (row == 2 && col == 1) {
      QZ_ReceiverFunct* rf = RF();
      // The search doesn't stop at a match, so among records with equal file names the last one
      // becomes current. A text that matches none leaves the current record unchanged.
      for (int i = 0; i < rf->GetRFCount(); ++i)
        if (GetFileNamePart(rf->records[(size_t)i].path, false) == QuickGetText(1, 2))
          rf->currentRF = i;
      BuildSheet();
    }
  }
  return 1;
}

// Carries out the button at the given cell. Apart from the pause, every command is refused while a
// job runs, because the job works on the same project object without a lock here.
void CGridRFI::Command(int col, long row) {
  CLunaveDoc* doc = Doc();
  QZ_ReceiverFunct* rf = RF();
  if (!doc || !rf) return;
  // "Pause..." is honoured while an iteration runs: the run ends after it.
  if (row == 33 && col == 2 && timer_ != 0) {
    // This has to come before the busy test, or a run could not be paused while it iterates.
    // StopRun sets timer_ to 0, and AfterIteration then finds no run to continue.
    StopRun();
    return;
  }
  if (stepping_ || doc->busy) {
    if (frame_) frame_->ShowStatusText("An iteration is running: wait or Stop it first.", 0);
    return;
  }
  const char* filter = "Receive function File(*.ri;*.ti;*.sac)|*.ri;*.ti;*.sac||";
  if (row == 2 && col == 2) {
    const std::string p = platform::FileDialog::AskOpen("Load Receive Function", filter);
    if (p.empty()) return;
    if (!rf->AddObservedRF(p)) {
      platform::MessageBox::Show("Cannot add " + p + ": " + rf->LastError());
      return;
    }
    // Hint 0 makes every sheet host rebuild, which brings the new record into the list of waves.
    doc->UpdateAllViews(nullptr, 0);
    // The file carries no incidence angle: until one is typed the record's
    // misfit is the bad-fit mark.
    platform::MessageBox::Show(
        GetFileNamePart(p, false) +
        " is added with the incidence angle 90: type its angle (0 to 90 degrees) in row "
        "\"inc, W\"; until then its misfit is 1e10.");
  } else if (row == 6 && col == 2) {
    doc->UpdateAllViews(nullptr, kRfiHintWaves);
  } else if (row == 8 && col >= 1 && col <= 3) {
    const std::string p = platform::FileDialog::AskSave("Save Predicated Receive Function", filter);
    if (p.empty()) return;
    // The three buttons share this branch and the chosen path is all that is passed on; which
    // button was pressed is not.
    if (!rf->SavePredictedRF(p)) platform::MessageBox::Show(rf->LastError());
  } else if (row == 13 && col == 0) {
    QZ_RFLayer in[2];
    float vp = 0, qp = 0, qs = 0;
    const std::string crust = GetCellTextAfter(0, 11, "=");
    const std::string mantle = GetCellTextAfter(0, 12, "=");
    float mvp = 0, mqp = 0, mqs = 0, mk = 0;
    // The scan must yield all three numbers for each layer. Writing the tests as !(x > 0) refuses
    // NaN along with zero and negative values.
    if (platform::ScanC(crust.c_str(), "%f,%f,%f", &vp, &qp, &qs) != 3 ||
        platform::ScanC(mantle.c_str(), "%f,%f,%f", &mvp, &mqp, &mqs) != 3 ||
        platform::ScanC(GetCellTextAfter(1, 12, "=").c_str(), "%f", &mk) != 1 || !(vp > 0) ||
        !(mvp > 0) || !(mk > 0)) {
      platform::MessageBox::Show(
          "H-K: the crust and half-space rows need \"Vp,Qp,Qs=v,q,q\" and "
          "\"K=k\" with positive numbers.");
      return;
    }
    // The crust's thickness, Vs and Vp/Vs stay 0 here because the scan receives their ranges as
    // text; only its Vp and the two Q values are fixed.
    in[0] = QZ_RFLayer{0, 0, 0, qp, qs};
    in[0].vp = vp;
    // The half-space velocity Vs is derived from Vp and K: 8.04 / 1.80 gives about 4.47 km/s.
    in[1] = QZ_RFLayer{0, mvp / mk, mk, mqp, mqs};
    // Copied out of the cells now, since the job runs on another thread and must not read the
    // grid.
    const std::string kr = QuickGetText(1, 11), hr = QuickGetText(2, 11);
    // The scan fills a table of its own off the window's thread; the panes
    // keep showing the document's table until the new one takes its place.
    auto fresh =
        std::make_shared<std::unique_ptr<QZ_MultiVarObj>>(std::make_unique<QZ_MultiVarObj>());
    // The job uses this plain pointer. It stays valid because the finishing callback holds a share
    // in fresh, which owns the table.
    QZ_MultiVarObj* table = fresh->get();
    // Capacity and palette are taken over, so the new table can replace the document's without
    // changing how it is drawn.
    table->Allocate(doc->GetTable()->GetColumnCapacity(), doc->GetTable()->GetRowCapacity());
    table->SetPaletteType(doc->GetTable()->GetPalette()->type);
    doc->busy = true;
    QPointer<CGridRFI> self(this);
    auto cols = std::make_shared<int>(0);
    // A shared copy, because the job goes on after this function has returned and the local array
    // is gone.
    auto layers =
        std::make_shared<std::array<QZ_RFLayer, 2>>(std::array<QZ_RFLayer, 2>{in[0], in[1]});
    stepping_ = true;
    // The first function runs on the job's thread and touches the project, its own table and the
    // captured copies. The second deals with the sheet and the frame, so all updates of the window
    // belong there.
    const bool on = platform::BackgroundJob::Start(
        "H-K scan",
        [rf, table, layers, kr, hr, cols](platform::JobControl& job) {
          job.SetText("kappa rows");
          *cols = rf->HKappaGrid(table, layers->data(), hr.c_str(), kr.c_str(), &job);
        },
        [self, cols, fresh](const platform::JobOutcome& o) {
          // The pointer turns null when the sheet is deleted before the job ends; nothing of it
          // may be used then.
          if (!self) return;
          CLunaveDoc* d = self->Doc();
          if (d) d->busy = false;
          self->stepping_ = false;
          if (o.stopped) {
            if (self->frame_)
              self->frame_->ShowStatusText("H-K: stopped by the user; the table is as it was.", 0);
            return;
          }
          // Zero columns means the two range texts produced no grid; the document's table has not
          // been touched at this point.
          if (!o.error.empty() || *cols == 0) {
            platform::MessageBox::Show("H-K: the ranges give no grid.");
            return;
          }
          if (!d) return;
          // After the swap fresh holds the former table and destroys it with the last copy of the
          // callback.
          std::swap(d->table, *fresh);
          // The flag must be set before ShowTable, which reads it to decide whether the marked H-K
          // drawing is installed.
          if (self->frame_) self->frame_->SetHKGridShown(true);
          self->ShowTable();  // the panes take the new table before the old one goes
          if (self->frame_ && d->RF())
            self->frame_->ShowStatusText(
                StrFormat("H-K: the least misfit %g at H = %g km, K = %g", d->RF()->hkBestMisfit,
                          d->RF()->hkBestH, d->RF()->hkBestKappa),
                0);
        },
        this);
    // When no job was started the finishing callback will not reset the flags, and every later
    // command would be refused.
    if (!on) {
      doc->busy = false;
      stepping_ = false;
    }
  } else if (row == 31 && col == 1) {
    double it = 0, nsi = 0, ns = 0, nr = 0;
    // All four cells are read before any is stored, so one bad entry leaves the project's settings
    // unchanged.
    if (!RfiCellNumber(QuickGetText(1, 23), "Iteration", true, &it) ||
        !RfiCellNumber(QuickGetText(1, 24), "Samples Ns0", true, &nsi) ||
        !RfiCellNumber(QuickGetText(2, 24), "Samples Ns", true, &ns) ||
        !RfiCellNumber(QuickGetText(1, 25), "Cells Nr", true, &nr))
      return;
    rf->itmax = (int)it;
    rf->nsi = (int)nsi;
    rf->ns = (int)ns;
    rf->nr = (int)nr;
    if (!rf->NA_initialize()) {
      platform::MessageBox::Show(rf->LastError());
      return;
    }
    // Set before BuildSheet, which adds the rows of the later steps according to it.
    runRowsAdded = true;
    BuildSheet();
    // BuildSheet has just shown the known or best model; after initialization the rows are to show
    // the middle of the search ranges instead.
    FillModelRows(nullptr);
  } else if (row == 32 && col == 1 && rf->initialised) {
    // Both flags are set before the job starts, so nothing else on this thread can begin to use
    // the project in between.
    doc->busy = true;
    stepping_ = true;
    QPointer<CGridRFI> self(this);
    const bool on = platform::BackgroundJob::Start(
        "Neighbourhood search", [rf](platform::JobControl&) { rf->InitialSample(); },
        [self](const platform::JobOutcome&) {
          if (!self) return;
          if (CLunaveDoc* d = self->Doc()) d->busy = false;
          self->stepping_ = false;
          QZ_ReceiverFunct* rf = self->RF();
          if (!rf) return;
          // ShowBestModel updates the project first; BestModelRefresh then copies the result to
          // the sheet and informs the views.
          rf->ShowBestModel();
          self->SetCellInt(2, 23, rf->iteration);
          self->BestModelRefresh();
        },
        this);
    if (!on) doc->busy = stepping_ = false;
  } else if (row == 33 && col == 1) {
    StepOnce(false);
  } else if (row == 33 && col == 2) {
    if (timer_) {
      StopRun();
    } else if (rf->iteration >= 1 && rf->iteration < rf->itmax) {
      // A run needs the first sample, so iteration must be at least 1 and still below itmax. The
      // zero timer lets this click be finished first; the event loop then calls timerEvent, which
      // starts the first iteration.
      timer_ = startTimer(0);
      SetButtonCell(2, 33, "Pause...");
      RedrawAll();
    }
  } else if (row == 35 && col >= 1 && col <= 2) {
    // The table is about to hold misfits, so the H-K drawing is switched off before it is shown.
    if (frame_) frame_->SetHKGridShown(false);
    rf->FillMisfitTable(doc->GetTable(), col == 1 ? 0 : 1);
    ShowTable();
  } else if (row == 43 && col == 1) {
    // Rebuilds a parameter vector from the model rows in the block layout that FillModelRows uses.
    // The first unreadable cell ends the command before Misfit is called, so the predicted traces
    // stay as they were.
    std::vector<float> m((size_t)rf->nd);
    const int n = rf->layerCount;
    for (int i = 0; i < n; ++i) {
      const std::string layer = StrFormat("Layer %d", i + 1);
      double h = 0, a = 0, b = 0, k = 0;
      if (!RfiCellNumber(QuickGetText(0, 45 + i), (layer + " H").c_str(), false, &h)) return;
      if (rf->kind == 2) {
        float fa = 0, fb = 0;
        const std::string t = GetCellTextAfter(1, 45 + i, "=");
        // For kind 2 one cell holds both velocities: "=3.200, 3.600" gives 3.2 at the top of the
        // layer and 3.6 at its bottom.
        if (platform::ScanC(t.c_str(), "%f,%f", &fa, &fb) != 2) {
          platform::MessageBox::Show(layer + ": \"" + t + "\" is not \"Vs top, Vs bottom\".");
          return;
        }
        a = fa, b = fb;
      } else if (!RfiCellNumber(QuickGetText(1, 45 + i), (layer + " Vs").c_str(), false, &a)) {
        return;
      }
      if (!RfiCellNumber(QuickGetText(2, 45 + i), (layer + " Vp/Vs").c_str(), false, &k)) return;
      m[i] = (float)h;
      m[n + i] = (float)a;
      if (rf->kind == 2) {
        m[2 * n + i] = (float)b;
        m[3 * n + i] = (float)k;
      } else {
        m[2 * n + i] = (float)k;
      }
    }
    // The second argument is the one used when a project is opened, so the typed model's predicted
    // traces replace those shown.
    const float mf = rf->Misfit(m.data(), true);
    if (frame_) frame_->ShowStatusText(StrFormat("Misfit of the typed model: %g", mf), 0);
    doc->UpdateAllViews(nullptr, 12);
  } else if (row == 43 && col == 2) {
    rf->CopyPredictedToObserved();
    doc->UpdateAllViews(nullptr, 12);
  }
}

// Ends the run but not an iteration already under way. That one finishes normally, and its
// callback sees timer_ at 0 and starts no other. Calling this without a run only resets the
// button.
void CGridRFI::StopRun() {
  if (timer_ > 0) killTimer(timer_);
  timer_ = 0;
  SetButtonCell(2, 33, "Run...");
  RedrawAll();
}

// Runs one iteration as a job and returns at once; a second call before it has ended does nothing.
// fromTimer tells AfterIteration whether the step belongs to a run, which may continue, or was
// asked for singly.
void CGridRFI::StepOnce(bool fromTimer) {
  CLunaveDoc* doc = Doc();
  QZ_ReceiverFunct* rf = RF();
  if (!doc || !rf || stepping_) return;
  stepping_ = true;
  doc->busy = true;
  // Written by the job and read by the finishing callback after it; shared so that it outlives
  // this call.
  auto result = std::make_shared<int>(0);
  QPointer<CGridRFI> self(this);
  const bool on = platform::BackgroundJob::Start(
      "Neighbourhood search",
      [rf, result](platform::JobControl& c) {
        c.SetProgress(rf->iteration, rf->itmax);
        *result = rf->Iterate();
      },
      [self, result, fromTimer](const platform::JobOutcome& o) {
        if (!self) return;
        if (CLunaveDoc* d = self->Doc()) d->busy = false;
        self->stepping_ = false;
        // A Stop asked as the iteration ended ends the run too.
        if (o.stopped || o.stopAsked) {
          self->StopRun();
          // A stopped iteration has no result to show. If the stop was only asked for but the
          // iteration was completed, its result is still shown below, and no further one follows.
          if (o.stopped) return;
        }
        self->AfterIteration(*result, fromTimer);
      },
      this);
  if (!on) {
    stepping_ = false;
    doc->busy = false;
    // Otherwise timer_ would stay at -1 and the sheet would go on showing a run that no longer
    // exists.
    if (fromTimer) StopRun();
  }
}

void CGridRFI::AfterIteration(int result, bool fromTimer) {
  QZ_ReceiverFunct* rf = RF();
  if (!rf) return;
  SetCellInt(2, 23, rf->iteration);
  // The cell itself remembers which best model is on show, and a higher index counts as a new one.
  // The test for the blank makes the first result appear even when its index is 0.
  const int shown = (int)GetCellValue(1, 42, nullptr, false);
  if (shown < rf->bestIndex || QuickGetText(1, 42) == " ") {
    rf->ShowBestModel();
    BestModelRefresh();
  }
  if (fromTimer) {
    if (frame_) frame_->SetHKGridShown(false);
    rf->FillMisfitTable(Doc()->GetTable(), 1);
    ShowTable();
    // A result of 0 from Iterate ends the run early; otherwise it ends when itmax is reached.
    if (result == 0 || rf->iteration >= rf->itmax) {
      StopRun();
    } else if (timer_) {
      // The next iteration at once: a job runs all through the run, so the
      // read-out stays and a Stop always finds the run.
      RedrawAll();
      // Marks the run as alive without a Qt timer. StepOnce can start again here because the
      // callback cleared stepping_ before calling this method.
      timer_ = -1;
      StepOnce(true);
      return;
    }
  }
  RedrawAll();
}

void CGridRFI::timerEvent(QTimerEvent* e) {
  if (e->timerId() != timer_) return;
  // A zero timer would fire again and again during the iteration, so it serves for the first step
  // alone; AfterIteration starts the following ones directly.
  killTimer(timer_);
  timer_ = -1;  // running, the next tick armed after the iteration
  StepOnce(true);
}

// ---------------------------------------------------------------- station sheet

CGridStation::CGridStation(CRfiFrame* frame, QWidget* parent) : QZ_GridFit(parent), frame_(frame) {}

void CGridStation::BuildSheet() {
  // Emptied before the test, so that without a document no rows of an earlier one remain.
  SetRowCount(0);
  if (!frame_ || !frame_->RfiDoc()) return;
  SetupSheet(20, 5);
  for (int c = 0; c < 4; ++c) SetColWidth(c, 120);
  SetColWidth(4, 360);
  SetHeaderRow(-1, "ID", "Pn(t,w)", "P(t,w)", "S(t,w)", "Station");
  currentRow = 0;
  RedrawAll();
}

bool CGridStation::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  (void)row;
  if (cancelled || (col != 2 && col != 4)) return true;
  float v = 0;
  // Both bounds are accepted: 0.0 and 1.0 pass, 1.01 is refused and the cell keeps its former
  // content.
  if (platform::ScanC(text.c_str(), "%f", &v) != 1 || v < 0.0f || v > 1.0f) {
    platform::MessageBox::Show("Enter a number btween 0.0 to 1.0!!");
    return false;
  }
  return true;
}

void CGridStation::OnSH_LClicked(int col, long row, bool pressed) {
  QZ_GridFit::OnSH_LClicked(col, row, pressed);
  if (!pressed || row < 0) return;
  // The former row is coloured first and the new one after it, so clicking the current row again
  // still leaves it green.
  if (currentRow >= 0)
    QuickSetBackColor(-1, currentRow, platform::GridColor(platform::RGB(255, 128, 128)));
  currentRow = row;
  QuickSetBackColor(-1, row, platform::GridColor(platform::RGB(0, 255, 0)));
  GotoCell(0, row);
  RedrawRow(row);
}

// ---------------------------------------------------------------- frame

namespace {

// Puts a grid into a view and refills it through a function given by the frame, which lets one
// class serve both the station sheet and the inversion sheet.
class RfiSheetHost : public QZ_GridHostView {
public:
  RfiSheetHost(platform::Grid* g, long bit, std::function<void()> build)
      : QZ_GridHostView(g), bit_(bit), build_(std::move(build)) {}
  void OnInitialUpdate() override { build_(); }
  void OnUpdate(platform::View*, long hint, void*) override {
    // Hint 0 concerns every view; any other value is a set of bits, and the sheet is rebuilt when
    // its own bit is among them.
    if (hint == 0 || (hint & bit_)) build_();
  }

private:
  long bit_;
  std::function<void()> build_;
};

class RfiWaveView : public CWaveView {
public:
  QZ_WaveData* GetWaveData() const override {
    // Looked up on each call and not kept, because opening another project replaces the object
    // that owns the traces.
    auto* d = dynamic_cast<CLunaveDoc*>(GetDocument());
    // A step off the window's thread never writes the traces: they may be
    // drawn meanwhile.
    return d && d->RF() ? d->RF()->traces.get() : nullptr;
  }
};

}  // namespace

CRfiFrame::CRfiFrame(QWidget* parent) : QZ_Frame(parent) {
  OnCommand(57664, [this] {
    CAbout box(
        "Lunavex::RFI\nReceiver functions of a layered crust: synthetics, H-kappa scans "
        "and a neighbourhood-algorithm inversion.",
        std::string(), this);
    box.exec();
  });
}

CRfiFrame::~CRfiFrame() {
  // The sheet may be null if the window's creation failed early. Ending the run here keeps its
  // last callback from starting another iteration.
  if (sheet_) sheet_->StopRun();
}

CLunaveDoc* CRfiFrame::RfiDoc() { return dynamic_cast<CLunaveDoc*>(GetActiveDocument()); }
QZ_Doc* CRfiFrame::GetDoc() { return RfiDoc(); }

// Builds the panes: traces above the output tabs on the left, the sheets on the right. Any view
// that can't be created makes the whole call fail.
bool CRfiFrame::OnCreateClient(platform::CreateContext& ctx) {
  int W = 1200;
  if (QMdiArea* area = mdiArea()) W = std::max(400, area->width());
  auto* main = new QSplitter(Qt::Horizontal, this);
  auto* leftCol = new QSplitter(Qt::Vertical, main);
  waves_ = static_cast<CWaveView*>(CreateView(ctx, [] { return new RfiWaveView(); }));
  if (!waves_) return false;
  leftCol->addWidget(waves_);
  left_ = new QTabWidget(leftCol);
  right_ = new QTabWidget(main);
  out_ = static_cast<CRFIview*>(CreateView(ctx, [] { return new CRFIview(); }));
  waveTab_ = static_cast<CWaveView*>(CreateView(ctx, [] { return new RfiWaveView(); }));
  graph_ = static_cast<CGraphView*>(CreateView(ctx, [] { return new CGraphView(); }));
  auto* html =
      static_cast<platform::WebView*>(CreateView(ctx, [] { return new platform::WebView(); }));
  if (!out_ || !waveTab_ || !graph_ || !html) return false;
  // The tables' graphs (the H-K grid, the misfits) show whole in their pane,
  // with room above for the colour map's upper axis and its title.
  graph_->m_yMargin = -2500;
  graph_->SetFitToPane(true);
  left_->addTab(out_, QStringLiteral("OUT"));
  left_->addTab(waveTab_, QStringLiteral("Wave"));
  left_->addTab(graph_, QStringLiteral("X-Ys"));
  left_->addTab(html, QStringLiteral(" Html "));
  // Each grid exists before its host view, which receives the pointer when it is constructed.
  stations_ = new CGridStation(this);
  platform::View* sh = CreateView(ctx, [this] {
    return new RfiSheetHost(stations_, kRfiHintStations, [this] { stations_->BuildSheet(); });
  });
  sheet_ = new CGridRFI(this);
  platform::View* rh = CreateView(ctx, [this] {
    return new RfiSheetHost(sheet_, kRfiHintSheet, [this] { sheet_->BuildSheet(); });
  });
  data_ = static_cast<CGridViewData*>(CreateView(ctx, [] { return new CGridViewData(); }));
  if (!sh || !rh || !data_) return false;
  right_->addTab(sh->Widget(), QStringLiteral("STAs"));
  right_->addTab(rh->Widget(), QStringLiteral("RFI"));
  right_->addTab(data_, QStringLiteral("DATA sheet"));
  stations_->CreateGrid();
  sheet_->CreateGrid();
  leftCol->setSizes({320, 480});
  // The second half is taken as the remainder, so an odd width loses nothing: 1201 splits into 600
  // and 601.
  main->setSizes({W / 2, W - W / 2});
  left_->setCurrentIndex(0);
  right_->setCurrentIndex(1);  // the sheet that drives the inversion
  setWidget(main);
  SetActiveView(out_);
  return true;
}

CGridViewData* CRfiFrame::GetDataPane(int activate) {
  // The pane is returned whether or not it is brought to the front, and is null until the window
  // has been built.
  if (activate && data_) right_->setCurrentWidget(data_);
  return data_;
}

CGraphView* CRfiFrame::GetGraphPane(int activate) {
  if (activate && graph_) left_->setCurrentWidget(graph_);
  return graph_;
}

QZ_MultiVarObj* CRfiFrame::GetDocTable() {
  CLunaveDoc* d = RfiDoc();
  return d ? d->GetTable() : nullptr;
}

namespace {

// The display value of the node whose value is nearest v (-1: no node).
int RfiNearestNode(const QZ_Var1D& var, double v) {
  // The result is an index that fits both values and display, hence the limit to the smaller of
  // the two lengths. Of two equally near nodes the first is kept: among 20, 20.5 and 21 the value
  // 20.75 gives index 1.
  const int n = std::min<int>(var.count, int(var.display.size()));
  int best = -1;
  for (int i = 0; i < n && var.values; ++i)
    if (best < 0 || std::fabs(var.values[i] - v) < std::fabs(var.values[best] - v)) best = i;
  return best;
}

// The H-K grid as the table draws it, and at its least misfit a ringed
// mark with "H km, kappa" beside it (inside the map: left of the mark when
// the right half has no room).
void RfiDrawHKGrid(void* data, platform::DC& dc, int x, int y, int width, int height) {
  // The pointer is the frame that ShowTable handed over with the callback.
  auto* frame = static_cast<CRfiFrame*>(data);
  CLunaveDoc* doc = frame ? frame->RfiDoc() : nullptr;
  QZ_MultiVarObj* t = doc ? doc->GetTable() : nullptr;
  if (!t) return;
  QZ_TablePlot::Draw(*t, dc, x, y, width, height, 1);
  QZ_ReceiverFunct* rf = doc->RF();
  // The grid is drawn in any case; the mark is added only if the table is a colour map of H
  // against Vp/Vs, since other tables pass through the same pane.
  if (!rf || QZ_TablePlot::Choose(*t) != QZ_TablePlot::kColourMap || t->vars.empty() ||
      t->positionVar.name != "H" || t->vars[0].name != "Vp/Vs")
    return;
  const QZ_Var1D &hs = t->positionVar, &ks = t->vars[0];
  const int i = RfiNearestNode(hs, rf->hkBestH), r = RfiNearestNode(ks, rf->hkBestKappa);
  const double xr = hs.displayMax - hs.displayMin, yr = ks.displayMax - ks.displayMin;
  // Without nodes there is no place for the mark, and a display range of zero would be divided by
  // below.
  if (i < 0 || r < 0 || xr == 0 || yr == 0) return;
  // Scales the node's place in the display range to the map: for a range of 20 to 50, a node at
  // 35, x = 2000 and width = 12000 this gives 2000 + 15 * 12000 / 30 = 8000.
  const int px = int(x + (hs.display[std::size_t(i)] - hs.displayMin) * width / xr);
  // The vertical axis points upward and y is the top edge, so the lowest value lies at y - height.
  const int py = int(y - height + (ks.display[std::size_t(r)] - ks.displayMin) * height / yr);
  platform::DrawCheckFrameScope inside(dc, x, y, x + width, y - height, "H-K grid");
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 40, platform::RGB(0, 0, 0)));
    platform::BrushSelect brush(dc, platform::Brush(platform::RGB(255, 255, 255)));
    dc.Ellipse(px - 300, py + 300, px + 300, py - 300);
    dc.MoveTo(px - 200, py);
    dc.LineTo(px + 200, py);
    dc.MoveTo(px, py - 200);
    dc.LineTo(px, py + 200);
  }
  const std::string text = StrFormat("%g km, %g", rf->hkBestH, rf->hkBestKappa);
  const platform::SIZE ext = dc.GetTextExtent(text);
  // The label goes to the right if 400 units of gap and the text still fit. With the edge at
  // 14000, a mark at 13000 and a text 1500 wide, 14900 is too far, so it is set right-aligned,
  // ending at 12600.
  const bool right = px + 400 + ext.cx <= x + width;
  // The text's top edge is held between the map's top and one text height above its bottom. The
  // limits are in order only while the text is no taller than the map.
  const int ty = std::clamp(py + ext.cy / 2, y - height + ext.cy, y);
  const unsigned oldAlign =
      dc.SetTextAlign(platform::TA_TOP | (right ? platform::TA_LEFT : platform::TA_RIGHT));
  const int oldMode = dc.SetBkMode(platform::OPAQUE);
  const COLORREF oldBk = dc.SetBkColor(platform::RGB(255, 255, 255));
  dc.TextOut(right ? px + 400 : px - 400, ty, text);
  // The three settings go back to what they were, in reverse order, because the drawing surface is
  // used by others after this.
  dc.SetBkColor(oldBk);
  dc.SetBkMode(oldMode);
  dc.SetTextAlign(oldAlign);
}

}  // namespace

// Gives the document's current table to the data sheet and the graph, then shows the graph's tab.
// It must be called after the table object is replaced, since both panes would otherwise keep the
// old one.
void CRfiFrame::ShowTable() {
  QZ_MultiVarObj* t = GetDocTable();
  if (!t || !data_ || !graph_) return;
  data_->SetTable(t, graph_);
  graph_->SetTable(t);
  if (hkShown_) graph_->SetDrawCallback(&RfiDrawHKGrid, this);
  GetGraphPane(1);
}

// ---------------------------------------------------------------- template row

namespace {
platform::Document* NewRfiDoc() { return new CLunaveDoc(); }
platform::MdiChildFrame* NewRfiFrame() { return new CRfiFrame(); }

// Fills the template row with the functions that create the document and its window, and with the
// menu.
void UseRfi(QZ_TemplateRow& row) {
  row.newDoc = &NewRfiDoc;
  row.newFrame = &NewRfiFrame;
  using platform::MenuItem;
  row.menu = {MenuItem::Popup(
      "&File", {MenuItem::Command(platform::ID_FILE_OPEN, "&Open...", "Ctrl+O"),
                MenuItem::Command(platform::ID_FILE_CLOSE, "&Close"), MenuItem::Separator(),
                MenuItem::Command(platform::ID_APP_EXIT, "E&xit")})};
}

// Constructed during the program's static initialization, which enters UseRfi for this template id
// without a call from elsewhere.
const QZ_TemplateRegistration kRfiRow(QZ_TemplateId::RuzOza, &UseRfi);
}  // namespace
