// The dispersion-model sheet.
#include "rockphysics/ui/LdmSheet.h"

#include <cmath>

#include "core/Range.h"
#include "platform/CLocale.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/RockFluid.h"
#include "rockphysics/ui/BaseParSheet.h"
#include "rockphysics/ui/RockFrame.h"

namespace {
constexpr const char* kPlots =
    "00:[V,Q](Sw)\n01:[V,Q](f)\n02:Vp(Sw,f)\n03:Qp(Sw,f)\n04:logQp(Sw,f)\n05:Vs(Sw,f)\n06:Qs(Sw,f)"
    "\n";
constexpr const char* kPlotHelp = "Vp, Qp versus Sw/Frequency/b";
}  // namespace

SP_GridLDM::SP_GridLDM(SP_FitFrame* frame, SP_GridBasePar* record, QWidget* parent)
    : QZ_GridFit(parent), frame_(frame), record_(record) {}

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
  SetSheetNumber(0);
  SetupSheet(30, 5);
  SetColWidth(1, 120);
  SetColWidth(2, 120);
  const QZ_RockFluidSet& s = *record_->RockFluid();
  SetTitleRow(1, "Continuous Random Media model\n(Mueller and Gurevich, 2005; Toms et al., 2007)",
              2, 0);
  SetParamRow(2, "CRM Model:", nullptr, nullptr, "Selection of randon model");
  SetDropListCell(1, 2, "1:Gauss\n2:Exponential\n3:Fractal\n", "1:Gauss");
  SetParamRow(3, "SCL, cm", platform::StrFormat("%g", s.correlationDistance * 100).c_str(),
              "0.01, 10, *=2", "cm, Spatial Correlation Distance of patchy distribution");
  SetParamRow(4, "SScut, cm", platform::StrFormat("%g", s.cutOff * 100).c_str(), "-",
              "cm, Small-Scale cut off distance of patchy distribution");
  SetParamRow(5, "Hurst", platform::StrFormat("%g", s.hurst).c_str(), "0.05, 0.95, 0.05",
              "(0,1) Hurst exponent of the fractal model");
  SetParamRow(6, "B(r)..", "r_max= 2cm", "-", "Show correlation function");
  SetButtonCell(0, 6, "B(r)..");
  SetCheckCell(0, 7, "+Squirt", 0);
  SetCellText(3, 7, "Incorporate Squirt model");
  SetParamRow(8, "Create", nullptr, nullptr,
              "Create/Recreate specified CRM model with given parameters");
  SetButtonCell(1, 8, "Create..");
  SetDropListCell(0, 9, kPlots, "00:[V,Q](Sw)");
  SetButtonCell(2, 9, "Draw...");
  SetCellText(3, 9, kPlotHelp);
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
  for (long r : {7L, 12L, 17L}) {
    SetDropListCell(0, r, kPlots, "00:[V,Q](Sw)");
    SetButtonCell(2, r, "Draw...");
    SetCellText(3, r, kPlotHelp);
  }
  SetCellEditable(1, 2, 0);
  SetCellEditable(1, 16, 0);
}

void SP_GridLDM::BuildBisqPage() {
  SetSheetNumber(2);
  SetupSheet(20, 5);
  SetColWidth(1, 100);
  SetColWidth(2, 100);
  SetTitleRow(0, "Biot and SQuirt models for calculation of velocity and attenuation.", 1, 0);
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
  SetDropListCell(0, 10,
                  (std::string(kPlots) + "07:[V,Q](R)\n21: P(F)|model\n22: S(F)|model\n").c_str(),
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
  for (int i = 0; i < 5; ++i) SetParamRow(1 + i, names[i], values[i], "", "(GMa) ");
  SetParamRow(6, names[5], values[5], "", "Kds=n(w)*n(n)*Xialf*Kcp ");
  SetParamRow(7, "Kcp,Kds...", "?", "?", "Kcp, Kds (MPa): resulted");
  SetButtonCell(0, 7, "Kcp,Kds...");
  SetDropListCell(0, 8, kPlots, "00:[V,Q](Sw)");
  SetButtonCell(2, 8, "Draw...");
  SetTitleRow(11,
              "Linear Dynamic Model of porous media saturated by two immiscible fluids\n(Lo, "
              "Sposito and Majer, 2006)",
              2, 0);
  SetParamRow(12, "Pc...", "?", "?", "Pc, Dpc/Dsn, MPa: cappillary pressure");
  SetButtonCell(0, 12, "Pc...");
  SetDropListCell(0, 13, kPlots, "00:[V,Q](Sw)");
  SetButtonCell(2, 13, "Draw...");
  SetTitleRow(15, "Darcy_Brinkman_Bio\n(Sheng and Zhou, 1988)", 2, 0);
  SetParamRow(16, "F(f)...", "x=100", "f=1,1e6,*=1.5", " ");
  SetButtonCell(0, 16, "F(f)...");
  SetParamRow(17, "F(x)...", "x=1,1000,*=1.5", "f=1000", " ");
  SetButtonCell(0, 17, "F(x)...");
  for (long r : {16L, 17L})
    for (int c = 1; c <= 2; ++c) SetCellEditable(c, r, 0);
}

bool SP_GridLDM::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  if (cancelled) return true;
  double v = 0;
  // On the White page the shell radius is typed in cm (the first number of a range as well).
  if (GetSheetNumber() == 1 && row == 1 && platform::ScanC(text.c_str(), "%lf", &v) == 1 &&
      std::isfinite(v))
    record_->RockFluid()->shellRadius = v * 0.01;
  else if (GetSheetNumber() == 0)
    OnCellEdited(col, row, text.c_str());
  return true;
}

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

void SP_GridLDM::Unavailable() {
  platform::MessageBox::Show("The wave-induced-flow models are not available in this version.");
}

int SP_GridLDM::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0) return 0;
  const int page = GetSheetNumber();
  QZ_RockFluidSet& s = *record_->RockFluid();
  if (page == 1 && msg == platform::kGridButtonUp && col == 0 && row == 2) {
    SetCellNumber(1, 2, 100 * WhiteInnerRadius(s.Sw, s.shellRadius));
    return 1;
  }
  if (page == 1 && msg == platform::kGridButtonUp && col == 0 && row == 16) {
    SetCellNumber(1, 16, HydraulicDiffusivity(s));
    return 1;
  }
  // Every model command: the models are not in this version.
  const bool draw = msg == platform::kGridButtonUp && QuickGetCellType(col, row) == ButtonType();
  if (draw && page >= 0 && page <= 3) Unavailable();
  return 1;
}
