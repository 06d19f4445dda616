// The dispersion-model sheet.
#include "rockphysics/ui/LdmSheet.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/CGraphView.h"
#include "core/DataVar.h"
#include "core/LemFile.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "core/TextReader.h"
#include "maplayers/Dem.h"
#include "maplayers/DemEx.h"
#include "numerics/Rand.h"
#include "platform/FileDialog.h"
#include "platform/CLocale.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/RockFluid.h"
#include "rockphysics/WaveFlowModels.h"
#include "rockphysics/ui/BaseParSheet.h"
#include "rockphysics/ui/RockFrame.h"

namespace {
// Fallback plot list for the CFM page, used when no CRM model could be made. The number before the
// colon is the plot choice that ends up in Dispatch: "03:Qp(Sw,f)" is choice 3, which Dispatch
// turns into family 3 - 2 = 1. Renumbering an entry here therefore means changing Dispatch too.
constexpr const char* kPlots =
    "00:[V,Q](Sw)\n01:[V,Q](f)\n02:Vp(Sw,f)\n03:Qp(Sw,f)\n04:logQp(Sw,f)\n05:Vs(Sw,f)\n06:Qs(Sw,f)"
    "\n";
constexpr const char* kPlotHelp = "Vp, Qp versus Sw/Frequency/b";
}  // namespace

// Builds the four fixed models of the sheet and hands them the rock-fluid set of the record, so
// record must not be null and must have such a set. The random-medium model crm_ is not made here:
// it depends on the type chosen on the CFM page and comes from CreateCrackModel.
SP_GridLDM::SP_GridLDM(SP_FitFrame* frame, SP_GridBasePar* record, QWidget* parent)
    : QZ_GridFit(parent), frame_(frame), record_(record) {
  QZ_RockFluidSet* s = record_->RockFluid();
  bisq_ = std::make_unique<QZ_ElasticLDM_BISQ>();
  white_ = std::make_unique<QZ_ElasticLDM_White>();
  twoFluid_ = std::make_unique<QZ_ElasticLDM_TwoFluid>();
  triphase_ = std::make_unique<QZ_ElasticLDM_Triphase>();
  for (QZ_ElasticLDM* m : std::initializer_list<QZ_ElasticLDM*>{bisq_.get(), white_.get(),
                                                                twoFluid_.get(), triphase_.get()})
    m->SetRockFluid(s);
}

// Deleting the models held by unique_ptr needs their complete types, which this source file
// includes.
SP_GridLDM::~SP_GridLDM() = default;

// The tab numbers given here are the page numbers used by the switch in OnCellTypeNotify, by
// CollectValues and by the help keys, so pages must keep the same order in all of them. The page
// builders leave their own sheet selected, hence the return to sheet 0 at the end.
void SP_GridLDM::BuildPages() {
  SetTabWidth(280);
  AddTab(" CFM ", 0);
  AddTab(" White ", 1);
  AddTab(" BISQ ", 2);
  AddTab(" Lu, Lo", 3);
  SetNumberSheets(4);
  BuildCfmPage();
  BuildWhitePage();
  BuildBisqPage();
  BuildTwoFluidPage();
  SetSheetNumber(0);
}

void SP_GridLDM::BuildCfmPage() {
  // The cell calls below carry no page number and act on the selected sheet, so the page must be
  // selected before anything is laid out.
  SetSheetNumber(0);
  SetupSheet(30, 5);
  SetColWidth(1, 120);
  SetColWidth(2, 120);
  const QZ_RockFluidSet& s = *record_->RockFluid();
  SetTitleRow(1, "Continuous Random Media model\n(Mueller and Gurevich, 2005; Toms et al., 2007)",
              2, 0);
  SetParamRow(2, "CRM Model:", nullptr, nullptr, "Selection of randon model");
  SetDropListCell(1, 2, "1:Gauss\n2:Exponential\n3:Fractal\n", "1:Gauss");
  // The rock-fluid set holds lengths in metres while the cells show centimetres: 0.02 m is shown
  // as 2. OnCellEdited and CfmCommand apply the reverse factor 0.01, so the two factors must stay
  // a pair.
  SetParamRow(3, "SCL, cm", platform::StrFormat("%g", s.correlationDistance * 100).c_str(),
              "0.01, 10, *=2", "cm, Spatial Correlation Distance of patchy distribution");
  SetParamRow(4, "SScut, cm", platform::StrFormat("%g", s.cutOff * 100).c_str(), "-",
              "cm, Small-Scale cut off distance of patchy distribution");
  SetParamRow(5, "Hurst", platform::StrFormat("%g", s.hurst).c_str(), "0.05, 0.95, 0.05",
              "(0,1) Hurst exponent of the fractal model");
  SetParamRow(6, "B(r)..", "r_max= 2cm", "-", "Show correlation function");
  SetButtonCell(0, 6, "B(r)..");
  SetCellText(3, 7, "Incorporate Squirt model");
  SetParamRow(8, "Create", nullptr, nullptr,
              "Create/Recreate specified CRM model with given parameters");
  SetButtonCell(1, 8, "Create..");
  // The check mark is taken from the model that exists before CreateCrackModel replaces it two
  // lines down; on a first build there is none and the box starts clear.
  SetCheckCell(0, 7, "+Squirt", crm_ && crm_->partner ? 1 : 0);
  // Type 1 matches the "1:Gauss" shown in row 2. The call also fills the plot list in row 9 from
  // the model's own menu, so the general list is needed just when no model results.
  CreateCrackModel(1);
  if (!crm_) SetDropListCell(0, 9, kPlots, "00:[V,Q](Sw)");
  SetButtonCell(2, 9, "Draw...");
  SetCellText(3, 9, kPlotHelp);
  // Realisations of the random medium, fractal terrain and scan data.
  SetTitleRow(15, "Realization", 1, 0);
  SetParamRow(16, "Amplitude", "-1, 1", "-0.2, 0.2",
              "min, max, of the flunctuations for realization and plot");
  SetParamRow(17, "1D..", "L= 5cm", "nG=1024", "Create and Show 2 1D realisations");
  SetParamRow(18, "PSD..", "Auto. Cor..", "-", "Show Power Spectal Density");
  SetParamRow(19, "2D..", "L= 5cm", "nG=1024", "Create and Show a 2D realisation");
  SetParamRow(20, "3D..", "L= 2cm", "nG=512", "Create and Show a 3D realisation");
  SetParamRow(22, "Fractal terrain", "hScal=1.0", "fH=0.5", "Parameters for 1D fractal terrain.");
  SetParamRow(23, "Create", "1D..", "2D..", "Create fractal terrain");
  SetParamRow(24, "PSD..", "Auto. Cor..", "-", "Show Power Spectal Density");
  SetParamRow(25, "2F1..", "a=1.0, b=1.8, c=0.5", "x=0, 5",
              "Test the Gaussian hypergeometric function 2F1");
  SetTitleRow(28, "Surface scan/CT scan data", 1, 0);
  SetParamRow(29, "Load..", " ", " ", "Load data from xyz/lem file");
  // Column and row of cells whose text was written above and which now become buttons with that
  // same text, for example (1, 23) keeps "1D..". The rows must therefore be filled before this
  // loop runs.
  for (auto [c, r] : {std::pair{0, 17L},
                      {0, 18L},
                      {1, 18L},
                      {0, 19L},
                      {0, 20L},
                      {1, 23L},
                      {2, 23L},
                      {0, 24L},
                      {1, 24L},
                      {0, 25L},
                      {0, 29L}}) {
    const std::string name = QuickGetText(c, r);
    SetButtonCell(c, r, name.c_str());
  }
}

void SP_GridLDM::BuildWhitePage() {
  SetSheetNumber(1);
  SetupSheet(20, 5);
  SetColWidth(1, 100);
  SetColWidth(2, 100);
  const QZ_RockFluidSet& s = *record_->RockFluid();
  SetTitleRow(0, "White's 3D and 1D patchy-saturation models\n(White, 1975; Dutta and Ode, 1979)",
              2, 0);
  SetParamRow(1, "", platform::StrFormat("%g", s.shellRadius * 100).c_str(), "0.1,1.0,0.1",
              "(cm) Outer radio of the saturated spherical shells");
  // The numbers 0 and 1 before the colons go straight into white_->Variant, 0 for the 3D form and
  // 1 for the 1D form. Variants 2 and 3 are not in this list; the Draw buttons of rows 12 and 17
  // set them.
  SetDropListCell(0, 1, "0: 3D, b=\n1: 1D, h=\n", "0: 3D, b=");
  SetParamRow(2, "dRa=.", "", nullptr, "(cm) Inner radio of the saturated spherical shells");
  SetButtonCell(0, 2, "dRa=.");
  SetCheckCell(0, 4, "+Squirt", 0);
  SetCellText(3, 4, "Incorporate Squirt model");
  SetTitleRow(10, "Self-simillar WDO model", 1, 0);
  SetParamRow(11, "b0, b1", "0.01", "1", "(cm) minimum and maximum patch size");
  SetTitleRow(15, "Diffusion model\n(Rice and Cleary, 1976)", 2, 0);
  SetParamRow(16, "Dm=.", "", nullptr, "(m/s) Diffusivity F(Ks, Ku, K, G, perm, Visc");
  SetButtonCell(0, 16, "Dm=.");
  const std::string whitePlots = white_->GetPlotMenuText();
  // One plot list and Draw button for each of the three model groups on this page; WhiteCommand
  // tells them apart by these rows, 7, 12 and 17.
  for (long r : {7L, 12L, 17L}) {
    SetDropListCell(0, r, whitePlots.c_str(), "00:[V,Q](Sw)");
    SetButtonCell(2, r, "Draw...");
    SetCellText(3, r, kPlotHelp);
  }
  // These two cells hold results, written by the "dRa=." and "Dm=." buttons, so typing into them
  // is turned off.
  SetCellEditable(1, 2, 0);
  SetCellEditable(1, 16, 0);
}

void SP_GridLDM::BuildBisqPage() {
  SetSheetNumber(2);
  SetupSheet(20, 5);
  SetColWidth(1, 100);
  SetColWidth(2, 100);
  SetTitleRow(0, "Biot and SQuirt models for calculation of velocity and attenuation.", 1, 0);
  // The order of the names is the variant number: the notification delivers 0 to 4 and BisqCommand
  // stores it unchanged. The group occupies rows 1 to 5, the same rows that receive the notes
  // below.
  SetRadioCell(0, 1, "Biot\nSquirt\nBISQ\nBISQ_DA\nBISQ_MJ\n", "Biot", 5);
  static const char* notes[5] = {
      "Biot model, \nApplicable to saturated rocks at any frequency.",
      "Squirt model, \nApplicable to saturated rocks at any frequency.",
      "Biot-SQuirt model, \nApplicable to saturated rocks at any frequency.",
      "Reformulated BISQ model, \nfor rock at high pressure with compliant cracks closed "
      "(Dvorkin et al., 1995)",
      "Extended Mavko-Jizba squirt model, \nfor rock at high pressure with compliant cracks closed "
      "(Gurevich et al., 2010)"};
  for (int i = 0; i < 5; ++i) SetCellText(1, 1 + i, notes[i]);
  SetParamRow(7, "Tortuosity", "3", " ", ">1, Tortuosity parameter");
  SetParamRow(8, "R", "1e-3", "R=1e-5, 1, *=1.2", "(m) chracteristic squirt-flow length");
  // Keeps the model in step with the radio group, which starts on "Biot", its entry 0.
  bisq_->variant = 0;
  // Items 21 and 22 are added to the model's own menu here and are handled by number in
  // BisqCommand.
  SetDropListCell(0, 10, (bisq_->GetPlotMenuText() + "21: P(F)|model\n22: S(F)|model\n").c_str(),
                  "00:[V,Q](Sw)");
  SetButtonCell(2, 10, "Draw...");
  SetCellText(3, 10, kPlotHelp);
}

void SP_GridLDM::BuildTwoFluidPage() {
  SetSheetNumber(3);
  SetupSheet(25, 5);
  SetColWidth(1, 100);
  SetColWidth(2, 100);
  SetTitleRow(0,
              "Linear Dynamic Model of porous media saturated by two immiscible fluids\n(Lo, "
              "Sposito and Majer, 2005)",
              2, 0);
  static const char* names[6] = {"Mww", "Msw", "Mnn", "Msn", "Mwn", "Xialf"};
  static const char* values[6] = {"2.0", "1.0", "0.8", "0.4", "0.2", "1e-2"};
  // Rows 1 to 5 follow the order of the names; CollectValues reads them back by the same positions
  // into Mww, Msw, Mnn, Msn and Mwn, so reordering one list without the other would swap moduli
  // silently.
  for (int i = 0; i < 5; ++i) SetParamRow(1 + i, names[i], values[i], "", "(GMa) ");
  SetParamRow(6, names[5], values[5], "", "Kds=n(w)*n(n)*Xialf*Kcp ");
  SetParamRow(7, "Kcp,Kds...", "?", "?", "Kcp, Kds (MPa): resulted");
  SetButtonCell(0, 7, "Kcp,Kds...");
  SetDropListCell(0, 8, twoFluid_->GetPlotMenuText().c_str(), "00:[V,Q](Sw)");
  SetButtonCell(2, 8, "Draw...");
  SetTitleRow(11,
              "Linear Dynamic Model of porous media saturated by two immiscible fluids\n(Lo, "
              "Sposito and Majer, 2006)",
              2, 0);
  SetParamRow(12, "Pc...", "?", "?", "Pc, Dpc/Dsn, MPa: cappillary pressure");
  SetButtonCell(0, 12, "Pc...");
  SetDropListCell(0, 13, triphase_->GetPlotMenuText().c_str(), "00:[V,Q](Sw)");
  SetButtonCell(2, 13, "Draw...");
  SetTitleRow(15, "Darcy_Brinkman_Bio\n(Sheng and Zhou, 1988)", 2, 0);
  SetParamRow(16, "F(f)...", "x=100", "f=1,1e6,*=1.5", " ");
  SetButtonCell(0, 16, "F(f)...");
  SetParamRow(17, "F(x)...", "x=1,1000,*=1.5", "f=1000", " ");
  SetButtonCell(0, 17, "F(x)...");
  for (long r : {16L, 17L})
    for (int c = 1; c <= 2; ++c) SetCellEditable(c, r, 0);
}

// Returning false refuses the edit. The White page validates its patch size before storing it,
// while edits on the CFM page are passed to OnCellEdited; edits elsewhere are accepted here and
// read from the cells later.
bool SP_GridLDM::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  if (cancelled) return true;
  double v = 0;
  // On the White page the patch size b is typed in cm in row 1's value cell
  // (the first number of a range as well); b must be above 0.
  if (GetSheetNumber() == 1 && row == 1 && col == 1) {
    // The scan alone would let "inf" and "nan" through, so finiteness is tested as well. The value
    // is stored in metres: "0.5" becomes 0.005, and a range such as "0.1,1.0,0.1" gives 0.001.
    if (platform::ScanC(text.c_str(), "%lf", &v) != 1 || !std::isfinite(v) || !(v > 0)) {
      platform::MessageBox::Show(platform::StrFormat(
          "The patch size b must be a number above 0 cm: \"%s\" is refused and b stays %g cm.",
          text.c_str(), record_->RockFluid()->shellRadius * 100));
      return false;
    }
    record_->RockFluid()->shellRadius = v * 0.01;
  } else if (GetSheetNumber() == 0)
    OnCellEdited(col, row, text.c_str());
  return true;
}

// Copies an edited CFM parameter into the rock-fluid set; a null text means that the cell's
// present text is to be read. Text without a number, or with a first number that is not finite,
// leaves the set unchanged. For a range the first number counts: "2, 10" in row 3 stores 0.02 m.
void SP_GridLDM::OnCellEdited(int col, long row, const char* text) {
  std::string own;
  if (!text) {
    own = QuickGetText(col, row);
    text = own.c_str();
  }
  double a, b, step;
  if (GetSheetNumber() != 0 || col != 1 || ParseRangeText(text, a, b, step) < 1 ||
      !std::isfinite(a))
    return;
  QZ_RockFluidSet& s = *record_->RockFluid();
  if (row == 3) s.correlationDistance = a * 0.01;
  if (row == 4) s.cutOff = a * 0.01;
  if (row == 5) s.hurst = a;
}

void SP_GridLDM::ShowPlot() { frame_->ShowTable(); }

// Prepares the frame's table for a new plot. It can return null, so callers test the result before
// plotting, and it has to run before the code that fetches the table with GetDocTable.
QZ_MultiVarObj* SP_GridLDM::Table() {
  // Room for the widest model tables (15 columns, families up to 40 curves).
  return frame_->PrepareTable(41, 2000);
}

// Draws the seven plots common to the models of the sheet. Choice 0 sweeps saturation at the
// current frequency, choice 1 sweeps frequency at the current Sw, and 2 to 6 become families 0 to
// 4 over both ranges. False means nothing was plotted, and the callers that test it then skip
// ShowPlot.
bool SP_GridLDM::Dispatch(QZ_ElasticLDM& m, int c) {
  QZ_RockFluidSet& s = *record_->RockFluid();
  QZ_MultiVarObj* t = Table();
  if (!t) return false;
  const double f = s.frequency, Sw = s.Sw;
  if (c == 0)
    m.PlotVsSaturation(t, f, s.saturationRange.c_str());
  else if (c == 1)
    m.PlotVsFrequency(t, Sw, s.frequencyRange.c_str());
  else if (c >= 2 && c <= 6)
    m.PlotFamilies(t, s.saturationRange.c_str(), s.frequencyRange.c_str(), c - 2);
  else
    return false;
  return true;
}

// Brings the BISQ and two-fluid models up to date with their cells. It acts just for the page in
// front, so bisq_ keeps its last tortuosity and R when the CFM or White page uses it as the squirt
// model.
void SP_GridLDM::CollectValues() {
  const int page = GetSheetNumber();
  if (page == 2) {
    bisq_->tortuosity = GetCellValue(1, 7, "=", true);
    bisq_->R = GetCellValue(1, 8, "=", true);
  } else if (page == 3) {
    double* m[5] = {&twoFluid_->Mww, &twoFluid_->Msw, &twoFluid_->Mnn, &twoFluid_->Msn,
                    &twoFluid_->Mwn};
    // The cells are scaled by 1e9, so the "2.0" in row 1 reaches the model as 2e9. Xialf in row 6
    // is passed on unscaled.
    for (int i = 0; i < 5; ++i) *m[i] = GetCellValue(1, 1 + i, "=", true) * 1e9;
    twoFluid_->Xialf = GetCellValue(1, 6, "=", true);
  }
}

// Replaces the random-medium model; crm_ takes ownership and the former model is deleted. The
// factory may give null, so users of crm_ test it. The squirt partner is not set here, which is
// why the Create and Draw buttons assign it themselves.
void SP_GridLDM::CreateCrackModel(int type) {
  crm_.reset(CreateRandomMediumModel(type, record_->RockFluid()));
  if (crm_) SetDropListCell(0, 9, crm_->GetPlotMenuText().c_str(), crm_->PlotItem(0).c_str());
}

int SP_GridLDM::CfmCommand(int col, long row, long msg, intptr_t param) {
  QZ_RockFluidSet& s = *record_->RockFluid();
  // These three values are read again on every cell message of this page, ahead of the commands,
  // so plots and random fields below work with what the cells show, in metres.
  s.correlationDistance = GetCellValue(1, 3, nullptr, false) * 0.01;
  s.cutOff = GetCellValue(1, 4, nullptr, false) * 0.01;
  s.hurst = GetCellValue(1, 5, nullptr, false);
  const bool up = msg == platform::kGridButtonUp;
  if (row == 2 && col == 1 && msg == platform::kGridDropListSelect) {
    // For a drop-list selection, param carries a pointer to the chosen text; "2:Exponential" gives
    // model number 2. A null pointer is read as an empty text.
    const char* text = reinterpret_cast<const char*>(param);
    const int n = ParseChoiceNumber(text ? text : "");
    // Selecting the kind that already exists keeps the model as it is; the Create button in row 8
    // rebuilds it regardless.
    if (!crm_ || crm_->kind != n) {
      CreateCrackModel(n);
      if (crm_ && Table()) {
        crm_->PlotVsFrequency(frame_->GetDocTable(), s.Sw, s.frequencyRange.c_str());
        ShowPlot();
      }
    }
    return 1;
  }
  if (row == 6 && col == 0 && up) {
    if (crm_ && Table()) {
      crm_->PlotCorrelation(frame_->GetDocTable(), GetCellValue(1, 6, "=", true));
      ShowPlot();
    }
    return 1;
  }
  const bool squirt = GetCellValue(0, 7, nullptr, false) == 1;
  if (row == 8 && col == 1 && msg == platform::kGridButtonClick) {
    CreateCrackModel(GetCellChoice(1, 2));
    if (crm_) {
      // The partner is a plain pointer to the sheet's own BISQ model, not a copy, so the crack
      // model does not own it and uses the variant, tortuosity and R last set on the BISQ page.
      crm_->partner = squirt ? bisq_.get() : nullptr;
      if (Table()) {
        crm_->PlotVsFrequency(frame_->GetDocTable(), s.Sw, s.frequencyRange.c_str());
        ShowPlot();
      }
    }
    return 1;
  }
  // Button releases from row 15 down belong to the realisations, terrain and scan part. The
  // distances and Hurst exponent have just been stored above, and FieldCommand relies on that.
  if (row >= 15 && up) return FieldCommand(col, row);
  if (row == 9 && col == 2 && msg == platform::kGridButtonClick && crm_) {
    crm_->partner = squirt ? bisq_.get() : nullptr;
    const int c = GetCellChoice(0, 9);
    bool shown = false;
    if (c <= 6) {
      shown = Dispatch(*crm_, c);
    } else if (c <= 16 && Table()) {
      const std::string scl = QuickGetText(2, 3);
      // Choices 7 to 11 are families 0 to 4 over saturation and 12 to 16 are families 0 to 4 over
      // frequency, so choice 13 is family 1 of the second group. Both step through the correlation
      // distances listed in row 3, column 2.
      if (c <= 11)
        crm_->PlotFamiliesVsSaturation(frame_->GetDocTable(), s.frequency,
                                       s.saturationRange.c_str(), scl.c_str(), c - 7);
      else
        crm_->PlotFamiliesVsFrequency(frame_->GetDocTable(), s.Sw, s.frequencyRange.c_str(),
                                      scl.c_str(), c - 12);
      shown = true;
    }
    if (shown) ShowPlot();
    return 1;
  }
  return 1;
}

int SP_GridLDM::WhiteCommand(int col, long row, long msg, intptr_t param) {
  QZ_RockFluidSet& s = *record_->RockFluid();
  const bool up = msg == platform::kGridButtonUp;
  if (row == 1 && col == 0 && msg == platform::kGridDropListSelect) {
    const char* text = reinterpret_cast<const char*>(param);
    white_->Variant = ParseChoiceNumber(text ? text : "");
    return 1;
  }
  // Uses the radius stored by OnEditFinish, not the cell text, and converts the result from metres
  // to centimetres for display.
  if (row == 2 && col == 0 && up) {
    SetCellNumber(1, 2, 100 * WhiteInnerRadius(s.Sw, s.shellRadius));
    return 1;
  }
  if (row == 16 && col == 0 && up) {
    SetCellNumber(1, 16, HydraulicDiffusivity(s));
    return 1;
  }
  if (col != 2 || !up) return 1;
  bool shown = false;
  if (row == 7) {
    // The squirt option and the 3D or 1D variant are read again at each draw. This matters for
    // Variant, because rows 12 and 17 leave 2 or 3 behind in the same white_ object.
    white_->SquirtModel = GetCellValue(0, 4, nullptr, false) == 1 ? bisq_.get() : nullptr;
    const int c = GetCellChoice(0, 7);
    white_->Variant = GetCellChoice(0, 1);
    const std::string bText = QuickGetText(2, 1);
    // The table is taken just for choices 7 to 19, so an unknown choice leaves the previous plot
    // alone. It also makes the last else below mean exactly choice 19.
    QZ_MultiVarObj* t = c >= 7 && c <= 19 ? Table() : nullptr;
    if (c <= 6) {
      shown = Dispatch(*white_, c);
    } else if (t) {
      shown = true;
      if (c <= 11)
        white_->PlotPatchFamiliesVsSw(t, s.frequency, s.saturationRange.c_str(), bText.c_str(),
                                      c - 7);
      else if (c <= 16)
        white_->PlotPatchFamiliesVsFrequency(t, s.Sw, s.frequencyRange.c_str(), bText.c_str(),
                                             c - 12);
      else if (c == 17)
        white_->PlotVelocityChangeFamilies(t, s.saturationRange.c_str());
      else if (c == 18)
        white_->PlotAttenuationFamilies(t, s.saturationRange.c_str());
      else
        white_->PlotVsPatchSize(t, s.Sw, s.frequency, bText.c_str());
    }
  } else if (row == 12) {
    white_->Variant = 2;
    // Patch sizes are typed in centimetres: the initial "0.01" and "1" become 0.0001 m and 0.01 m.
    white_->b0 = GetCellValue(1, 11, nullptr, false) * 0.01;
    white_->b1 = GetCellValue(2, 11, nullptr, false) * 0.01;
    shown = Dispatch(*white_, GetCellChoice(0, 12));
  } else if (row == 17) {
    white_->Variant = 3;
    shown = Dispatch(*white_, GetCellChoice(0, 17));
  }
  if (shown) ShowPlot();
  return 1;
}

int SP_GridLDM::BisqCommand(int col, long row, long msg, intptr_t param) {
  QZ_RockFluidSet& s = *record_->RockFluid();
  if (col == 0 && row >= 1 && row <= 5 && msg == platform::kGridRadioChanged) {
    // A number outside 0 to 4 is ignored and the former variant stays, so variant keeps to the
    // five entries of the radio group.
    if (param >= 0 && param <= 4) bisq_->variant = static_cast<int>(param);
    return 1;
  }
  if (row != 10 || col != 2 || msg != platform::kGridButtonClick) return 1;
  const int c = GetCellChoice(0, 10);
  if (c <= 6) {
    Dispatch(*bisq_, c);
  } else if (QZ_MultiVarObj* t = Table()) {
    // Choice 7 draws the selected variant over the squirt lengths listed after "=" in row 8.
    // Choices 21 and 22 are the two added in BuildBisqPage, and the flag c == 22 picks the second
    // of them.
    if (c == 7)
      bisq_->PlotVsSquirtLength(t, bisq_->variant, s.frequency,
                                GetCellTextAfter(2, 8, "=").c_str());
    else if (c == 21 || c == 22)
      bisq_->PlotVariantsVsFrequency(t, s.frequencyRange.c_str(), c == 22);
  }
  ShowPlot();
  return 1;
}

int SP_GridLDM::TwoFluidCommand(int col, long row, long msg, intptr_t) {
  QZ_RockFluidSet& s = *record_->RockFluid();
  const bool up = msg == platform::kGridButtonUp, click = msg == platform::kGridButtonClick;
  if (row == 7 && col == 0 && click) {
    QZ_LDMResult r;
    // A nonzero return means the model could not be computed, and "?" replaces any older numbers
    // so they cannot be taken for the present state. On success the values shown come from the
    // members Kcp and Kds, not from r. The moduli were refreshed by CollectValues before this
    // handler ran.
    if (twoFluid_->ComputeModel(s.frequency, s.Sw, &r, nullptr, nullptr) != 0) {
      SetCellText(1, 7, "?");
      SetCellText(2, 7, "?");
    } else {
      SetCellNumber(1, 7, twoFluid_->Kcp * 0.001);
      SetCellNumber(2, 7, twoFluid_->Kds * 0.001);
    }
    return 1;
  }
  if (row == 8 && col == 2 && click) {
    if (Dispatch(*twoFluid_, GetCellChoice(0, 8))) ShowPlot();
    return 1;
  }
  if (row == 12 && col == 0 && up) {
    QZ_LDMResult r;
    // Same pattern as row 7, with Pc and PcSlope read from the three-phase model after the call.
    if (triphase_->ComputeModel(s.frequency, s.Sw, &r, nullptr, nullptr) != 0) {
      SetCellText(1, 12, "?");
      SetCellText(2, 12, "?");
    } else {
      SetCellNumber(1, 12, triphase_->Pc * 0.001);
      SetCellNumber(2, 12, triphase_->PcSlope * 0.001);
    }
    return 1;
  }
  if (row == 13 && col == 2 && up) {
    if (Dispatch(*triphase_, GetCellChoice(0, 13))) ShowPlot();
    return 1;
  }
  if ((row == 16 || row == 17) && col == 0 && up) {
    // A local base-class model is enough for these tables and leaves the page's own models
    // untouched. Row 16 holds x fixed and sweeps frequency; row 17 holds the frequency fixed and
    // sweeps x, so the roles of columns 1 and 2 are exchanged.
    QZ_ElasticLDM plain;
    QZ_MultiVarObj* t = Table();
    if (!t) return 1;
    if (row == 16)
      plain.TabulateDbbVsFrequency(t, GetCellValue(1, 16, "=", true),
                                   GetCellTextAfter(2, 16, "=").c_str());
    else
      plain.TabulateDbbVsDistance(t, GetCellValue(2, 17, "=", true),
                                  GetCellTextAfter(1, 17, "=").c_str());
    ShowPlot();
    return 1;
  }
  return 1;
}

// Entry point for cell messages. The base class handles the message first, then CollectValues
// refreshes the models, and the page handler runs last because its commands compute with those
// values. A negative column is not a cell and ends the call with 0.
int SP_GridLDM::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0) return 0;
  CollectValues();
  switch (GetSheetNumber()) {
    case 0: return CfmCommand(col, row, msg, param);
    case 1: return WhiteCommand(col, row, msg, param);
    case 2: return BisqCommand(col, row, msg, param);
    case 3: return TwoFluidCommand(col, row, msg, param);
    default: return 1;
  }
}

void SP_GridLDM::ShowHelp(int col, long row) {
  static const char* kKeys[4] = {"cfm", "white", "bisq", "lulo"};
  const int page = GetSheetNumber();
  // A page number outside the table falls back to the first key.
  OpenSheetHelp(frame_, *this, col, row, kKeys[page >= 0 && page < 4 ? page : 0], 3, "Qam_Petrane");
}

namespace {
// Grid sizes of the realisation rows: the integer after "=", within what a
// grid and the generators take.
int GridSize(const std::string& text) {
  // "nG=1024" gives 1024, and a bare "512" is read from its start. Text without an integer gives
  // 0, which the size check in FieldCommand then refuses with a message.
  const size_t p = text.find('=');
  int n = 0;
  if (platform::ScanC(p == std::string::npos ? text.c_str() : text.c_str() + p + 1, "%d", &n) != 1)
    return 0;
  return n;
}
}  // namespace

// Sets the colour range of the grid and shows it in graph pane 1; false means there is no such
// pane. With fixedRange the limits d0 and d1 are used, otherwise the lowest and highest height
// found.
bool SP_GridLDM::ShowGrid(QZ_Dem& dem, bool fixedRange, float d0, float d1) {
  float lo = 1e30f, hi = -1e30f;
  const float* z = dem.GetHeights();
  // Widened before multiplying, so the node count of a large grid does not overflow int.
  const std::size_t count = std::size_t(dem.GetColumnCount()) * dem.GetRowCount();
  for (std::size_t k = 0; k < count; ++k) lo = std::min(lo, z[k]), hi = std::max(hi, z[k]);
  dem.header.vmin = fixedRange ? d0 : lo;
  dem.header.vmax = fixedRange ? d1 : hi;
  // A flat grid would give a range of zero width: heights all equal to 3 are shown over 3 to 4
  // instead. The negated test also catches limits that are not numbers.
  if (!(dem.header.vmax > dem.header.vmin)) dem.header.vmax = dem.header.vmin + 1;
  CGraphView* g = frame_->GetGraphPane(1);
  if (!g) return false;
  g->ShowDemImage(&dem, record_ ? &record_->HatchPalette() : nullptr);
  return true;
}

// Runs the buttons from row 15 down on the CFM page. The field parameters are put together once at
// the top from row 16 and the rock-fluid set, then the row picks the branch. A branch that fails
// or is cancelled returns 1 like the others, since the message has been dealt with.
int SP_GridLDM::FieldCommand(int col, long row) {
  QZ_RockFluidSet& s = *record_->RockFluid();
  // The starting values equal the texts the page is built with, "-1, 1" and "-0.2, 0.2". The first
  // pair limits the generated field, the second is the display range handed to ShowGrid.
  float a0 = -1, a1 = 1, d0 = -0.2f, d1 = 0.2f;
  GetCellFloat2(1, 16, a0, a1, false);
  GetCellFloat2(2, 16, d0, d1, false);
  QZ_RandFieldParams p;
  p.kind = QuickGetText(1, 2);
  p.min = a0, p.max = a1;
  p.shortCut = float(s.cutOff), p.scl = float(s.correlationDistance), p.hurst = float(s.hurst);
  // True means refused, with the message already shown, so callers just return. Sizes below 2 are
  // refused too, which covers the 0 that GridSize gives for unreadable text.
  auto tooLarge = [](int n, int most) {
    if (n >= 2 && n <= most) return false;
    platform::MessageBox::Show(
        platform::StrFormat("The grid size must be 2 to %d nodes.", most).c_str());
    return true;
  };
  if (row == 17 || row == 18) {
    // Row 18 has no length or size of its own; its spectrum and correlation buttons use L and nG
    // of row 17, and so describe a series with the settings shown there.
    const float L = GetCellValue(1, 17, "=", true);
    const int n = GridSize(QuickGetText(2, 17));
    if (tooLarge(n, 65536)) return 1;
    QZ_MultiVarObj* t = frame_->PrepareTable(4, n + 2);
    if (!t) return 1;
    QZ_Rand_SpatialCorrelated G(p);
    if (row == 17)
      G.SeriesTable(t, L, n);
    else if (col == 0)
      G.PowerSpectrumTable(t, L, n);
    else
      G.CorrelationTable(t, L, n);
    // The table was prepared with n + 2 rows, so the row count is set to what the generator really
    // filled.
    t->dataRowCount = t->vars[0].count;
    ShowPlot();
  } else if (row == 19 || row == 20) {
    const float L = GetCellValue(1, row, "=", true);
    const int n = GridSize(QuickGetText(2, row));
    // The limit applies to one side of a square grid: 4096 already means 16,777,216 nodes, whereas
    // the one-dimensional series above may have 65536.
    if (tooLarge(n, 4096)) return 1;
    QZ_Rand_SpatialCorrelated G(p);
    QZ_DemEx grid;
    QZ_Dem dem;
    if (!grid.FillRandomField(&G, L, n) || !grid.FrameToDem(0, dem)) {
      platform::MessageBox::Show("The random field could not be made: " + grid.LastError());
      return 1;
    }
    // Row 19 is coloured over the fixed plot range of row 16, row 20 over its own lowest and
    // highest value.
    ShowGrid(dem, row == 19, d0, d1);
  } else if (row == 23 && (col == 1 || col == 2)) {
    // The terrain row has no size cell, so the node count comes from row 17; height scale and H
    // come from row 22.
    const int n = GridSize(QuickGetText(2, 17));
    const float hs = GetCellValue(1, 22, "=", false), H = GetCellValue(2, 22, "=", false);
    if (tooLarge(n, col == 1 ? 65536 : 4096)) return 1;
    if (col == 1) {
      QZ_MultiVarObj* t = frame_->PrepareTable(4, n + 2);
      if (!t) return 1;
      QZ_Rand_Fract_BM::ProfileTable(hs, H, n, n, t);
      t->dataRowCount = t->vars[0].count;
      ShowPlot();
    } else {
      // the surface is made on the largest power of two not above n
      QZ_DemEx grid;
      QZ_Dem dem;
      if (!grid.FillFractalTerrain(nullptr, hs, H, n, n, 0, 0) || !grid.FrameToDem(0, dem)) {
        platform::MessageBox::Show("The fractal terrain could not be made: " + grid.LastError());
        return 1;
      }
      ShowGrid(dem, false, 0, 0);
    }
  } else if (row == 25 && col == 0) {
    // The hypergeometric table is a method of the random-medium model, so without one there is
    // nothing to call. The fallbacks a, b, c and x0, x1 repeat the texts written by BuildCfmPage.
    if (!crm_) return 1;
    const std::string text = QuickGetText(1, 25);
    const double a = GetKeyFloat(text, "a=", 1.0f), b = GetKeyFloat(text, "b=", 1.8f),
                 c = GetKeyFloat(text, "c=", 0.5f);
    double x0 = 0, x1 = 5;
    GetCellDouble2(2, 25, x0, x1, true);
    QZ_MultiVarObj* t = frame_->PrepareTable(4, 201);
    if (!t) return 1;
    crm_->PlotHypergeometric(t, a, b, c, x0, x1);
    ShowPlot();
  } else if (row == 29 && col == 0) {
    platform::FileDialogRequest open;
    open.filter = "(*.xyz;*.lem)|*.xyz;*.lem||";
    const platform::FileDialogResult in = platform::FileDialog::Ask(open);
    if (!in.ok || in.path().empty()) return 1;
    QZ_DemEx scan;
    QZ_Dem dem;
    // Reading and conversion share one message: the reader's own reason is added when it has one,
    // otherwise just the file name is given.
    if (!scan.ReadScanFile(in.path()) || !scan.FrameToDem(0, dem)) {
      platform::MessageBox::Show(
          scan.LastError().empty() ? platform::StrFormat("%s cannot be read.", in.path().c_str())
                                   : platform::StrFormat("%s cannot be read: %s", in.path().c_str(),
                                                         scan.LastError().c_str()));
      return 1;
    }
    // The range already in the grid header is passed as the fixed range, so ShowGrid keeps it and
    // does not replace it with the extremes of the heights.
    ShowGrid(dem, true, dem.header.vmin, dem.header.vmax);
    platform::FileDialogRequest save;
    save.kind = platform::FileDialogRequest::Save;
    save.filter = "(*.lem)|*.lem||";
    save.defaultExt = "lem";
    const platform::FileDialogResult out = platform::FileDialog::Ask(save);
    // Saving is optional: cancelling the second dialog skips the write without a message and the
    // scan stays on display. What gets written is the scan object, not the grid made for the
    // picture.
    if (out.ok && !out.path().empty() && !scan.WriteLemFile(out.path(), 4, 0, 0))
      platform::MessageBox::Show(
          platform::StrFormat("%s could not be written.", out.path().c_str()));
  }
  return 1;
}
