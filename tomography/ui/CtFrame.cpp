/*
 * Builds the working window of a CT document: a parameter sheet on the left, tabbed panes for the
 * slices, the OpenGL scene, the profile, its data table and a graph, and the menu that goes with
 * them. Edits and button presses in the sheet write straight into the document's volume and
 * wavelet settings, and a hinted update then tells the views what to redraw. Spectrum and wavelet
 * pictures reach the graph pane as callbacks that read the document when they draw. The sheet's
 * row numbers are shared by the code that lays out the page and the code that reads it, so they
 * have to change together.
 */
#include "tomography/ui/CtFrame.h"

#include <QSplitter>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

#include "app/CGraphView.h"
#include "app/GlDraw.h"
#include "app/QZ_Icosphere.h"
#include "app/Templates.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "numerics/Var1DEx.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainFrame.h"
#include "tomography/ui/CtDoc.h"
#include "tomography/ui/CtPrepDlg.h"

#include <GL/gl.h>

using platform::StrFormat;

// ------------------------------------------------------------------ sheet

namespace {

// The position of a line is the number Press tests for row 8, so entries cannot be reordered
// without changing the branches there.
constexpr const char* kCtDoChoices =
    "0: Save head\n1: Save\n2: Rotate clockwise 90\n3: LR Mirror\n4: FB Mirror\n5: UD Mirror\n";
// The positions are the glMode values that RenderGL branches on.
constexpr const char* kCtGlChoices =
    "0: Volume\n1: Cylinder\n2: Vertical face\n3: 3 faces\n4: Sphere\n5: Sphere (fine)\n";
constexpr const char* kCtWindowChoices = "0: PARZEN\n1: SQUARE\n2: WELCH\n";
constexpr const char* kCtMotherChoices =
    "0: MexicanHat\n1: Gabor-Real\n2: Gabor-Image\n3: Gabor-Power\n4: Harr\n5: Shannon\n"
    "6: Morlet-Real\n7: Morlet-Image\n8: Morlete-Power\n9 :Orma-Vosk\n";
// Entry k stands for 1 << k sub levels; BuildPage and Press convert between the two.
constexpr const char* kCtSubLevelChoices = "0: 1\n1: 2\n2: 4\n3: 8\n4: 16\n5:32\n";

std::string CtFirstLine(const char* choices) {
  const std::string s(choices);
  return s.substr(0, s.find('\n'));
}

// Cuts one line off the front per index step and returns the next one with its number prefix:
// index 2 of the mother list gives "2: Gabor-Image". A negative index gives the first line.
std::string CtChoiceLine(const char* choices, int index) {
  std::string s(choices);
  for (int i = 0; i < index; ++i) {
    const size_t p = s.find('\n');
    if (p == std::string::npos) return CtFirstLine(choices);
    s = s.substr(p + 1);
  }
  return s.substr(0, s.find('\n'));
}

// One line per palette in type order, so that the list position can be used directly as the
// palette type.
std::string CtPaletteChoices(const QZ_Pal1C& p) {
  std::string s;
  for (int i = 0; i < QZ_Pal1C::kPaletteCount; ++i) s += p.GetPaletteName(i) + "\n";
  return s;
}

// The first number of a range text, or false.
bool CtFirstNumber(const std::string& text, float& v) {
  float a = 0, b = 0, c = 0;
  // The output is left untouched when the text holds no number, so the caller's value survives a
  // false return.
  if (ParseRangeTextF(text.c_str(), a, b, c) < 1) return false;
  v = a;
  return true;
}

}  // namespace

CDPCT_Grid::CDPCT_Grid(QWidget* parent) : QZ_GridFit(parent) {}

CDPCTimgDoc* CDPCT_Grid::Doc() const {
  QZ_Frame* f = Frame();
  return f ? dynamic_cast<CDPCTimgDoc*>(f->GetDoc()) : nullptr;
}

// The sheet sits several widgets below its frame, so the parents are searched upwards. The result
// is null while the grid has no frame above it, and Doc passes that on to its callers.
QZ_Frame* CDPCT_Grid::Frame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<QZ_Frame*>(w)) return f;
  return nullptr;
}

// The hint chooses who reacts. 0x8001 follows a cursor change, 2 a new profile, and 0x8043 a
// change of the data or its display. Only the last contains the 0x40 bit that the OpenGL view
// waits for, and none of them is 0, which would rebuild the sheet.
void CDPCT_Grid::Update(long hint) {
  if (CDPCTimgDoc* d = Doc()) d->UpdateAllViews(nullptr, hint, nullptr);
}

// Writes the whole page from the document's present state. The function, window and mother lists
// are not stored as positions there, so a rebuild sets them back to their first entry.
void CDPCT_Grid::BuildPage() {
  CDPCTimgDoc* d = Doc();
  if (!d) return;
  QZ_Mat3D& v = *d->GetVolume();
  const QZ_WaveletSettings& w = d->WaveletSettings();
  SetupSheet(60, 7);
  LockColumns(3);
  SetTitleRow(0, "3D Matrix", 1, 0);
  SetTextRow(2, " ", "Pitch,um", "Dim,mm", "Grid");
  const char* axes[3] = {"X:", "Y:", "Z:"};
  const char* helps[3] = {"X(Right)-axis", "Y(Down)-axis", "Z(Deep)-axis"};
  // The pitches are in micrometres and the sizes in millimetres, hence the factor 0.001 below: 512
  // samples at 40 um show as 20.5 mm.
  const float pitch[3] = {v.header.dx, v.header.dy, v.header.dz};
  const int n[3] = {v.Nx(), v.Ny(), v.Nz()};
  for (int i = 0; i < 3; ++i)
    SetParamRow(3 + i, axes[i], StrFormat("%.1f", pitch[i]).c_str(),
                StrFormat("%.1f", n[i] * pitch[i] * 0.001).c_str(), StrFormat("%d", n[i]).c_str(),
                helps[i]);
  SetParamRow(6, "Title:", v.palette.name.c_str(), nullptr, nullptr, "Title");
  SetParamRow(7, "Rotate..", StrFormat("Az=%g", v.rotation).c_str(), "Ay=0", "-", "Rotate");
  SetButtonCell(0, 7, "Rotate..");
  SetParamRow(8, "Do..", nullptr, nullptr, nullptr, "Do selected function");
  SetButtonCell(0, 8, "Do..");
  SetDropListCell(1, 8, kCtDoChoices, CtFirstLine(kCtDoChoices).c_str());
  SetTitleRow(10, "Visualization options", 1, 0);
  const int cursor[3] = {v.cx, v.cy, v.cz};
  for (int i = 0; i < 3; ++i) {
    SetParamRow(11 + i, axes[i], StrFormat("%d", cursor[i]).c_str(), "<..", ">..",
                "Set currect iX");
    SetButtonCell(2, 11 + i, "<..");
    SetButtonCell(3, 11 + i, ">..");
  }
  SetParamRow(14, "R,mm", StrFormat("R=%.1f", v.radius).c_str(),
              StrFormat("nZ_L=%d", v.firstSlice).c_str(), StrFormat("nZ_U=%d", v.endSlice).c_str(),
              "R<0 for cylinder cut");
  SetParamRow(15, "CT:", StrFormat("%.0f", v.palette.vmin).c_str(),
              StrFormat("%.0f", v.palette.vmax).c_str(), nullptr, "Set range of CT value");
  SetParamRow(16, "Pallete", nullptr, nullptr, nullptr, "Select a pallte for colorbar");
  SetDropListCellByIndex(1, 16, CtPaletteChoices(v.palette).c_str(), v.palette.type);
  SetParamRow(17, "3D OpenGL", nullptr, nullptr, nullptr, "Type of 3D OpenGL plot");
  // Clamped so that a glMode outside the six list entries cannot select a line that does not
  // exist.
  SetDropListCellByIndex(1, 17, kCtGlChoices, std::clamp<int>(v.glMode, 0, 5));
  SetParamRow(18, "Zoom", StrFormat("%.1f", v.scale).c_str(), "Refresh..", nullptr,
              "Refresh plots");
  SetButtonCell(2, 18, "Refresh..");
  SetTitleRow(25, "Profile", 1, 0);
  SetParamRow(26, "p1:", StrFormat("%.1f", v.p0.x).c_str(), StrFormat("%.1f", v.p0.y).c_str(),
              StrFormat("%.1f", v.p0.z).c_str(), "X,Y,Z of P1");
  SetParamRow(27, "p2:", StrFormat("%.1f", v.p1.x).c_str(), StrFormat("%.1f", v.p1.y).c_str(),
              StrFormat("%.1f", v.p1.z).c_str(), "SX,Y,Z of P2");
  SetParamRow(28, "Create..", "-", "-", "-", "Create profile");
  SetButtonCell(0, 28, "Create..");
  SetTitleRow(30, "PSD", 1, 0);
  SetParamRow(31, "Window", nullptr, nullptr, nullptr, "Data Window");
  SetDropListCell(1, 31, kCtWindowChoices, CtFirstLine(kCtWindowChoices).c_str());
  SetParamRow(32, "PSD.", nullptr, nullptr, nullptr, "PSD range");
  SetDropListCell(0, 33, "0: Freq\n1: Waveleng\n", "0: Freq");
  SetCellText(4, 33, "Frequency range");
  SetParamRow(34, "Option", nullptr, nullptr, nullptr, "Draw options");
  SetCheckCell(1, 34, "log X", 0);
  SetParamRow(35, "Draw..", "W=15cm ", "H=12cm", "x0,y0=2,1", "Size and offset");
  SetButtonCell(0, 35, "Draw..");
  SetTitleRow(40, "Wvelet", 1, 0);
  SetParamRow(41, "Mother", nullptr, nullptr, nullptr, "Type of mother wvelet");
  SetDropListCell(1, 41, kCtMotherChoices, CtFirstLine(kCtMotherChoices).c_str());
  SetParamRow(42, "Sigma", StrFormat("%.1f", w.gaborWidth).c_str(), nullptr, nullptr,
              "1-10, Sigma");
  SetParamRow(43, "Max Level:", StrFormat("%d", w.maxLevel).c_str(), nullptr, nullptr,
              "4-10, the maximum level");
  // Finds the list position for the sub level count: 4 gives 2, and a count between powers such as
  // 3 rounds up to 2 as well. The limit of 5 matches the last entry of the list.
  int doublings = 0;
  while (doublings < 5 && (1 << doublings) < w.subLevels) ++doublings;
  SetParamRow(44, "Sub level", nullptr, nullptr, nullptr, "sub level");
  SetDropListCellByIndex(1, 44, kCtSubLevelChoices, doublings);
  SetParamRow(45, "Create..", nullptr, nullptr, nullptr, "Create wavelets");
  SetButtonCell(0, 45, "Create..");
  SetCheckCell(0, 46, "Show colorbar", w.showImage);
  SetCellText(4, 46, "Check to show colorbar");
  SetCheckCell(0, 47, "Show main levels", w.showCurves);
  SetCellText(4, 47, "Check to show wavelet of main levels");
  SetCheckCell(0, 48, "Show sub levels", w.showEveryScale);
  SetCellText(4, 48, "Check to show wavelet of sub levels");
  SetParamRow(49, "Amplitude", StrFormat("%.2f", w.vmin).c_str(), StrFormat("%.2f", w.vmax).c_str(),
              nullptr, "Min, max of amplitude range");
  SetParamRow(50, "Pallete", nullptr, nullptr, nullptr, "Select a pallte for colorbar");
  // The names come from the volume's palette object, but the selected entry is the wavelet's own
  // palette type; the two choices are independent.
  SetDropListCellByIndex(1, 50, CtPaletteChoices(v.palette).c_str(), w.paletteType);
  SetParamRow(51, "Draw..", StrFormat("%d mm", w.plotWidth).c_str(),
              StrFormat("%d mm", w.plotHeight).c_str(), nullptr, "Draw options");
  SetButtonCell(0, 51, "Draw..");
}

bool CDPCT_Grid::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  // The base class finishes the edit first, so a corrected value that OnCellEdited writes back is
  // the last text put in the cell.
  const bool r = QZ_GridFit::OnEditFinish(col, row, text, cancelled);
  if (!cancelled) OnCellEdited(col, row, text.c_str());
  return r;
}

void CDPCT_Grid::OnCellEdited(int col, long row, const char* text) {
  CDPCTimgDoc* d = Doc();
  if (!d) return;
  QZ_Mat3D& v = *d->GetVolume();
  // A null text means that the caller has none at hand, and the cell itself is read.
  const std::string t = text ? std::string(text) : QuickGetText(col, row);
  // The title is free text, so it has to be handled before the test that drops entries without a
  // number.
  if (row == 6) {
    v.palette.name = t;
    return;
  }
  float x = 0;
  if (!CtFirstNumber(t, x)) return;  // edits without a number are ignored
  if (row >= 3 && row <= 5) {
    float* pitch[3] = {&v.header.dx, &v.header.dy, &v.header.dz};
    const int n[3] = {v.Nx(), v.Ny(), v.Nz()};
    *pitch[row - 3] = x;
    // The size follows from the count and the new pitch: 400 samples at 50 um give 20.0. No update
    // is sent here, so the views show the change with their next redraw.
    QuickSetText(2, row, StrFormat("%.1f", n[row - 3] * x * 0.001));
  } else if (row >= 11 && row <= 13) {
    // The entry is first limited to the 16-bit range, because converting a float outside it is
    // undefined. ClampCursor then brings it into the volume, and the cell shows the value that was
    // really kept.
    std::int16_t* c[3] = {&v.cx, &v.cy, &v.cz};
    *c[row - 11] = static_cast<std::int16_t>(std::clamp<float>(x, -32768, 32767));
    v.ClampCursor();  // the drawings index the volume with it
    QuickSetText(1, row, StrFormat("%d", *c[row - 11]));
    // Rows 11, 12 and 13 give modes 0, 1 and 2, so the slice view turns to the plane across the
    // edited axis.
    v.displayMode = int(row - 11);
    Update(0x8001);
  } else if (row == 14) {
    if (col == 1) v.radius = x;
    // RenderGL stops before endSlice, so the slice count itself is a valid upper limit. These
    // values are stored without an update and show after a refresh.
    if (col == 2) v.firstSlice = static_cast<std::int16_t>(std::clamp<float>(x, 0, v.Nz()));
    if (col == 3) v.endSlice = static_cast<std::int16_t>(std::clamp<float>(x, 0, v.Nz()));
    v.ClampCursor();
  } else if (row == 15) {
    // The range must not be empty or reversed, so the other end gives way: entering a minimum of
    // 500 while the maximum is 300 moves the maximum to 501. Entering a maximum pushes the minimum
    // down by the same rule.
    if (col == 1) {
      v.palette.vmin = x;
      if (!(v.palette.vmax > x)) {
        v.palette.vmax = x + 1;
        QuickSetText(2, 15, StrFormat("%.0f", v.palette.vmax));
      }
    } else if (col == 2) {
      v.palette.vmax = x;
      if (!(v.palette.vmin < x)) {
        v.palette.vmin = x - 1;
        QuickSetText(1, 15, StrFormat("%.0f", v.palette.vmin));
      }
    }
    // Called after the pair has been put in order, so the palette never receives a reversed range
    // from here.
    v.palette.SetValueRange(v.palette.vmin, v.palette.vmax);
  }
}

int CDPCT_Grid::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  // Acts on the release of the button and ignores the header rows, which have negative numbers.
  if (row < 0 || msg != platform::kGridButtonUp) return 0;
  Press(col, row);
  return 1;
}

// Runs the function of a button row. Values are read from the cells at the moment of the press,
// and rows without a function fall to the default branch.
void CDPCT_Grid::Press(int col, long row) {
  CDPCTimgDoc* d = Doc();
  if (!d) return;
  QZ_Mat3D& v = *d->GetVolume();
  switch (row) {
    case 7: {
      const float a = GetCellValue(1, 7, "=", false);
      // Rotating resamples nothing when the angle in the cell is the one already stored, so a
      // repeated press has no effect.
      if (a != v.rotation) {
        v.Rotate(a);
        Update(0x8043);
      }
      return;
    }
    case 8: {
      const int what = GetCellChoice(1, 8);
      if (what == 0) {
        if (!v.WriteHeader())
          platform::MessageBox::Show(v.LastError(), platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
      }
      if (what == 1) {
        const std::string p =
            platform::FileDialog::AskSave("Svae Mat3 data to file", "(*.lm3)|*.lm3||", "", "lm3");
        // An empty path means the dialog was cancelled, which is not reported as an error.
        if (!p.empty() && !v.SaveFile(p))
          platform::MessageBox::Show(v.LastError(), platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
      }
      if (what == 2) v.Turn90();
      if (what == 3) v.FlipX();
      if (what == 4) v.FlipY();
      if (what == 5) v.FlipZ();
      if (what >= 2 && what <= 5) {
        // These operations can change the sizes and the cursor, and the hint sent below does not
        // rebuild the sheet, so the page is written again here.
        BuildPage();
        Update(0x8043);
      }
      return;
    }
    case 11:
    case 12:
    case 13: {
      std::int16_t* c[3] = {&v.cx, &v.cy, &v.cz};
      const int n[3] = {v.Nx(), v.Ny(), v.Nz()};
      const int k = int(row - 11);
      // Steps the cursor and wraps at both ends: with 100 slices, 99 goes on to 0 and 0 goes back
      // to 99. The max below keeps an empty axis at 0 instead of -1.
      int i = *c[k] + (col == 2 ? -1 : 1);
      if (i >= n[k]) i = 0;
      if (i < 0) i = std::max(n[k] - 1, 0);
      *c[k] = static_cast<std::int16_t>(i);
      QuickSetText(1, row, StrFormat("%d", i));
      v.displayMode = k;
      Update(0x8001);
      return;
    }
    case 18:
      v.palette.SetType(GetCellChoice(1, 16));
      v.palette.UpdateRange();
      v.scale = GetCellValue(1, 18, "=", false);
      // The negated comparison also catches a value that is not a number, along with zero and
      // negative entries.
      if (!(v.scale > 0)) v.scale = 1.0f;
      v.glMode = static_cast<std::int16_t>(GetCellChoice(1, 17));
      Update(0x8043);
      return;
    case 28:
      // Both end points are taken from the sheet here; editing their cells does not change the
      // volume before this button is pressed.
      v.p0 = QZ_Vector3D(double(GetCellValue(1, 26, nullptr, false)),
                         double(GetCellValue(2, 26, nullptr, false)),
                         double(GetCellValue(3, 26, nullptr, false)));
      v.p1 = QZ_Vector3D(double(GetCellValue(1, 27, nullptr, false)),
                         double(GetCellValue(2, 27, nullptr, false)),
                         double(GetCellValue(3, 27, nullptr, false)));
      v.MakeProfile(d->GetTable());
      // ShowTable brings the data page to the front, which is why the profile page has to be
      // selected again at the end.
      if (QZ_Frame* f = Frame()) f->ShowTable();
      Update(2);
      ShowSpectrum();
      // The profile the user asked for comes to the front; its table is the
      // page beside it.
      if (auto* f = dynamic_cast<CDPCTimgFrame*>(Frame()))
        if (QTabWidget* t = f->Tabs(1)) t->setCurrentIndex(0);
      return;
    case 35:
      ShowSpectrum();
      return;
    case 45: {
      QZ_WaveletSettings& w = d->WaveletSettings();
      // Stores the whole list line, such as "1: Gabor-Real", whereas ResetWaveletSettings stores a
      // bare name, so CreateWaveletByName receives both forms.
      w.name = CtChoiceLine(kCtMotherChoices, GetCellChoice(1, 41));
      w.gaborWidth = GetCellValue(1, 42, nullptr, false);
      w.maxLevel = std::clamp(int(GetCellValue(1, 43, nullptr, false)), 1, QZ_Wavelet::kMaxLevel);
      // The clamp keeps the shift valid even if the list returns a negative choice. Entry 3 gives
      // 8 sub levels.
      w.subLevels = 1 << std::clamp(GetCellChoice(1, 44), 0, 5);
      // The transform has to exist before the picture is asked for, because the callback draws
      // nothing without one. The Draw button skips this step and shows the last transform with new
      // drawing options.
      d->AnalyseProfile();
      ShowWavelet();
      return;
    }
    case 51:
      ShowWavelet();
      return;
    default:
      return;
  }
}

void CDPCT_Grid::ShowSpectrum() {
  CDPCTimgDoc* d = Doc();
  if (!d) return;
  // The volume hands out its profile as const, but the spectra are stored inside the profile, so
  // the cast is needed to fill them.
  if (auto* p = const_cast<QZ_Var1D_ex*>(d->GetVolume()->Profile()); p && p->count > 0)
    p->ComputeSpectra(GetCellChoice(1, 31), 1);
  // The callback keeps a plain pointer to the document and reads the profile at each drawing, so
  // the document has to outlive its use in the graph pane.
  if (QZ_Frame* f = Frame())
    if (CGraphView* g = f->GetGraphPane(1)) g->SetDrawCallback(&DrawSpectrumCallback, d);
}

void CDPCT_Grid::ShowWavelet() {
  CDPCTimgDoc* d = Doc();
  if (!d) return;
  QZ_WaveletSettings& w = d->WaveletSettings();
  w.showImage = QuickGetNumber(0, 46) != 0 || QuickGetText(0, 46).find("1") == 0 ? w.showImage : 0;
  GetCellFloat2(1, 49, w.vmin, w.vmax, false);
  // The second column decides the upper end, replacing whatever the call above put into vmax.
  w.vmax = GetCellValue(2, 49, nullptr, false);
  w.paletteType = GetCellChoice(1, 50);
  w.plotWidth = int(GetCellValue(1, 51, nullptr, false));
  w.plotHeight = int(GetCellValue(2, 51, nullptr, false));
  if (QZ_Frame* f = Frame())
    if (CGraphView* g = f->GetGraphPane(1)) g->SetDrawCallback(&DrawWaveletCallback, d);
}

void CDPCT_Grid::DrawSpectrumCallback(void* doc, platform::DC& dc, int, int, int, int height) {
  auto* d = static_cast<CDPCTimgDoc*>(doc);
  auto* p = d ? const_cast<QZ_Var1D_ex*>(d->GetVolume()->Profile()) : nullptr;
  if (!p || (p->fftSpectrum.empty() && p->arSpectrum.empty())) return;
  // The axes span the spectrum's own bands and powers: from the first band
  // to the Nyquist one, and the decades its values reach (open ranges put
  // the wavelengths up to 1e15 and the powers in no decade at all).
  const int m = p->segment > 0 ? p->segment : std::max(1, p->count / 4);
  // Splits the range up to the Nyquist frequency into m bands. For 400 samples at a spacing of 0.1
  // and no segment length, m is 100 and dk is 0.05, so band 100 lies at 5, which is 0.5 / 0.1.
  const double dk = p->dx > 0 ? 0.5 / (m * p->dx) : 0.0;
  // The AR spectrum's bands are finer (half the samples per band).
  const int t = std::max(1, p->count / 2);
  const double dk2 = p->dx > 0 ? 0.5 / (t * p->dx) : 0.0;
  // The axis starts at the finer of the two band widths when an AR spectrum exists; in the example
  // above that is 0.025 instead of 0.05.
  const double kLow = p->arSpectrum.empty() ? dk : std::min(dk, dk2);
  // Starting with the limits crossed makes lo > hi the sign that no usable value was found, and
  // the decades then stay at their fallback of 0 to 1.
  double lo = 1e300, hi = -1e300;
  for (std::size_t i = 2; i < p->fftSpectrum.size() && i < std::size_t(std::max(m, 0)); ++i) {
    // The small addend keeps the logarithm finite: a power of zero counts as -9. The AR values
    // below are used as they stand, without a logarithm.
    const double v = std::log10(double(p->fftSpectrum[i]) + 1e-9);
    lo = std::min(lo, v), hi = std::max(hi, v);
  }
  for (std::size_t i = 2; i < p->arSpectrum.size() && i < std::size_t(std::max(p->count / 2, 0));
       ++i)
    if (std::isfinite(p->arSpectrum[i]))
      lo = std::min(lo, p->arSpectrum[i]), hi = std::max(hi, p->arSpectrum[i]);
  int dLow = 0, dHigh = 0;
  if (lo <= hi && std::isfinite(lo) && std::isfinite(hi)) {
    // Rounds outwards to whole decades, so values from -3.2 to 1.4 give an axis from -4 to 2. The
    // limits of 30 keep extreme values from stretching it.
    dLow = int(std::floor(std::max(lo, -30.0)));
    dHigh = int(std::ceil(std::min(hi, 30.0)));
  }
  // Equal limits would give an axis without height, for example when all values are exactly 2; it
  // then runs from 2 to 3.
  if (dHigh <= dLow) dHigh = dLow + 1;
  // The wavelength axis starts at the decade below the shortest wavelength
  // (the drawing rounds the band it is given to the nearest decade).
  const double shortest = m * dk > 0 ? 1.0 / (m * dk) : 1.0;
  // With a highest band of 5 the shortest wavelength is 0.2, whose logarithm rounds down to -1, so
  // kHigh becomes 10 and the axis starts at 0.1.
  const double kHigh = std::pow(10.0, -std::floor(std::log10(shortest)));
  p->DrawSpectra(dc, 2000, -2000, 20000, height, float(kLow), float(kHigh), dLow, dHigh, false,
                 true);
}

void CDPCT_Grid::DrawWaveletCallback(void* doc, platform::DC& dc, int, int, int, int) {
  auto* d = static_cast<CDPCTimgDoc*>(doc);
  if (!d) return;
  const QZ_Var1D_ex* p = d->GetVolume()->Profile();
  // There is no wavelet until the Create button has run an analysis, so an early Draw leaves the
  // pane without a picture.
  if (!p || p->count <= 0 || !d->Wavelet()) return;
  d->Wavelet()->Draw(dc, 2000, -2000, d->WaveletSettings(), true);
}

// The sheet's cell types (buttons, lists) and fonts exist only once the grid
// is created: without it every button of the page is plain text.
CDPCT_GridView::CDPCT_GridView() : QZ_GridHostView(new CDPCT_Grid()) { Sheet()->CreateGrid(); }

CDPCT_Grid* CDPCT_GridView::Sheet() const {
  // The cast holds because the constructor hands the base class a CDPCT_Grid.
  return static_cast<CDPCT_Grid*>(QZ_GridHostView::Sheet());
}

void CDPCT_GridView::OnInitialUpdate() {
  QZ_GridHostView::OnInitialUpdate();
  // The page may already have been built by an update that came first; building it again would
  // throw away list choices.
  if (!built_) {
    built_ = true;
    Sheet()->BuildPage();
  }
}

void CDPCT_GridView::OnUpdate(platform::View* sender, long hint, void* object) {
  QZ_GridHostView::OnUpdate(sender, hint, object);
  // Hint 0 is treated as a new document state and rebuilds the page. Other hints leave the cells
  // alone, so that entries not yet applied are not lost.
  if (!built_ || hint == 0) {
    built_ = true;
    Sheet()->BuildPage();
  }
}

// --------------------------------------------------------------- OpenGL view

CGLview::CGLview() {
  OnCommand(ID_CT_SPIN, [this] { ToggleSpin(); });
  OnUpdateCommand(ID_CT_SPIN, [this](platform::CmdUI& ui) {
    ui.Enable();
    ui.SetCheck(spin_ ? 1 : 0);
  });
  OnCommand(ID_CT_ROTATION_AVI, [this] {
    // In timer mode 2 the command goes straight to the toggle without asking for a file name.
    if (m_timerMode == 2) return ToggleAviCapture("");
    const std::string p = platform::FileDialog::AskSave("Save 3D snapshots to AVI file",
                                                        "AVI file (*.avi)|*.avi||", "", "avi");
    if (!p.empty()) ToggleAviCapture(p);
  });
  OnCommand(ID_CT_SNAPSHOT_BMP, [this] {
    const std::string p = platform::FileDialog::AskSave("Save 3D snapshot to bmp file",
                                                        "Bitmap file (*.bmp)|*.bmp||", "", "bmp");
    if (!p.empty() && !SaveBmpSnapshot(p))
      platform::MessageBox::Show("The 3D snapshot could not be written to " + p,
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
  });
}

CDPCTimgDoc* CGLview::GetDoc() const { return dynamic_cast<CDPCTimgDoc*>(GetDocument()); }

void CGLview::SetBoxFromVolume() {
  CDPCTimgDoc* d = GetDoc();
  if (!d) return;
  const QZ_Mat3D& v = *d->GetVolume();
  if (v.Nx() < 1 || v.Nz() < 1) return;
  // The box is centred on the origin, so rotations turn the volume about its middle.
  m_xMin = -v.SizeX() / 2;
  m_xMax = v.SizeX() / 2;
  m_yMin = -v.SizeY() / 2;
  m_yMax = v.SizeY() / 2;
  m_zMin = -v.SizeZ() / 2;
  m_zMax = v.SizeZ() / 2;
  const float span = std::max(m_xMax - m_xMin, m_zMax - m_zMin);
  // Scales the larger of the X and Z extents to 10 scene units: 20 by 40 gives 0.25. Y does not
  // enter, and an empty extent falls back to 1.
  m_scale = span > 0 ? 10.0f / span : 1.0f;
  m_shiftX = m_shiftY = 0;
}

int CGLview::InitGL() {
  const int r = QZ_glView::InitGL();
  // Runs after the base class has initialised, so the limits taken from the volume are the ones
  // that remain.
  SetBoxFromVolume();
  return r;
}

void CGLview::OnUpdate(platform::View*, long hint, void*) {
  // Reacts to a full update or to hints with the 0x40 bit. Moving the cursor sends 0x8001 and does
  // not redraw the scene, which spares a costly rendering for each step.
  if (hint != 0 && !(hint & 0x40)) return;
  SetBoxFromVolume();
  // Draws with a stride of 4 samples to respond quickly; the spin timer asks for stride 1.
  DrawScene(4);
}

void CGLview::OnTimer(int id) {
  // One degree per tick; at 15 ms a full turn takes at least 5.4 seconds.
  m_rotZ += 1.0f;
  Redraw(1);
  QZ_glView::OnTimer(id);
}

void CGLview::ToggleSpin() {
  spin_ = !spin_;
  if (spin_)
    SetTimer(1, 15);
  else
    KillTimer(1);
}

// Nothing is prepared in advance, since RenderGL sends the geometry anew at each drawing.
bool CGLview::BuildScene() {
  ShowStatus("Creating 3D data...");
  ShowStatus("3D data Created!");
  return true;
}

void CGLview::DrawScene(int step) {
  // Outside a paint it only asks for a redraw with the same stride, so the OpenGL calls below run
  // within painting.
  if (!InPaint()) return Redraw(step);
  CDPCTimgDoc* d = GetDoc();
  if (DrawingFlag() || !d) return;
  QZ_Mat3D& v = *d->GetVolume();
  if (v.Nx() < 1 || v.Nz() < 1 || v.IsEmpty()) return;
  // Blocks a nested drawing until the end of the method. A return added between here and the reset
  // would leave the flag set and stop all later drawings.
  DrawingFlag() = true;
  const float s = m_scale;
  const float X0 = s * m_xMin, X1 = s * m_xMax, Y0 = s * m_yMin, Y1 = s * m_yMax, Z0 = s * m_zMin,
              Z1 = s * m_zMax;
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  // OpenGL applies these to a vertex in reverse order: the turn about Z comes first, then Y and X,
  // and the shift away from the eye last.
  glTranslatef(m_shiftX, m_shiftY, -m_eyeDistance);
  glRotatef(m_rotX, 1, 0, 0);
  glRotatef(m_rotY, 0, 1, 0);
  glRotatef(m_rotZ, 0, 0, 1);
  glColor3f(0, 0, 1);
  for (float z : {Z0, Z1}) {
    glBegin(GL_LINE_STRIP);
    glVertex3f(X0, Y0, z);
    glVertex3f(X1, Y0, z);
    glVertex3f(X1, Y1, z);
    glVertex3f(X0, Y1, z);
    glVertex3f(X0, Y0, z);
    glEnd();
  }
  // A radius under 0.1, negative ones included, shows the full box with three axes. A larger one
  // marks a cylinder, which keeps the two end outlines and a single arrow.
  const bool box = v.radius < 0.1f;
  if (box) {
    glBegin(GL_LINES);
    for (float x : {X0, X1})
      for (float y : {Y0, Y1}) {
        glVertex3f(x, y, Z0);
        glVertex3f(x, y, Z1);
      }
    glEnd();
    GlDrawArrow(X1, Y0, Z0, float(-QZ_PI_2), 0, 1);
    GlDrawArrow(X0, Y1, Z0, 0, 0, 1);
    GlDrawArrow(X0, Y0, Z1, 0, float(QZ_PI_2), 1);
  } else {
    GlDrawArrow(X1, Y0, Z0, float(-QZ_PI_2), 0, 1);
  }
  // Volumes with "CAP" in their name get the axis letters S, D and R instead of X, Y and Z.
  const bool cap = v.name.find("CAP") != std::string::npos;
  if (cap) glColor3f(0, 0, 1);
  GlDrawText(X1 + 1.2, Y0, Z0, cap ? "S" : "X", 0.3f, 24, true);
  if (box) {
    GlDrawText(X0, Y1 + 1.2, Z0, cap ? "D" : "Y", 0.3f, 24, true);
    GlDrawText(X0, Y0, Z1 + 1.2, cap ? "R" : "Z", 0.3f, 24, true);
  }
  v.RenderGL(s, m_xMin, m_yMin, m_zMin, m_xMax, m_yMax, m_zMax, step, m_rotZ, m_rotX);
  glPopMatrix();
  glFinish();
  DrawingFlag() = false;
}

// --------------------------------------------------------------- frame

CDPCTimgFrame::CDPCTimgFrame(QWidget* parent) : QZ_Frame(parent) {
  // "Prepare processing": the main window's dialog.
  OnCommand(ID_CT_PREPARE, [this] { QZ_OpenCtPreparationDialog(this); });
}

bool CDPCTimgFrame::OnCreateClient(platform::CreateContext& ctx) {
  // Used when there is no main window to take a size from.
  QSize client(1200, 800);
  if (platform::Application* app = platform::Application::Instance())
    if (platform::MainFrame* m = app->GetMainFrame()) client = m->size();
  const int cx = client.width(), cy = client.height();
  outer_ = new QSplitter(Qt::Horizontal, this);
  nested_ = new QSplitter(Qt::Vertical);
  for (int i = 0; i < 3; ++i) {
    tabs_[i] = new QTabWidget();
    tabs_[i]->setDocumentMode(true);
    tabs_[i]->setTabPosition(QTabWidget::South);
  }
  sheet_ = static_cast<CDPCT_GridView*>(CreateView(ctx, [] { return new CDPCT_GridView(); }));
  platform::View* slice = CreateView(ctx);
  platform::View* prof = CreateView(ctx, [] { return new CDPCTimgProfView(); });
  platform::View* data = CreateView(ctx, [] { return new CGridViewData(); });
  platform::View* graph = CreateView(ctx, [] { return new CGraphView(); });
  platform::View* gl = nullptr;
  // Without a window able to show OpenGL there is no 3D page and Get3DPane returns null; this does
  // not count as a failure in the test below.
  if (QZ_glView::CanShowInWindow()) gl = CreateView(ctx, [] { return new CGLview(); });
  if (!sheet_ || !slice || !prof || !data || !graph) return false;
  // The spectrum and wavelet pictures show whole in their pane.
  if (auto* g = dynamic_cast<CGraphView*>(graph)) g->SetFitToPane(true);
  outer_->addWidget(sheet_->Widget());
  outer_->addWidget(tabs_[0]);
  outer_->addWidget(nested_);
  nested_->addWidget(tabs_[1]);
  nested_->addWidget(tabs_[2]);
  tabs_[0]->addTab(slice->Widget(), QStringLiteral("2D"));
  if (gl) tabs_[0]->addTab(gl->Widget(), QStringLiteral("3D"));
  tabs_[1]->addTab(prof->Widget(), QStringLiteral("Prof"));
  tabs_[1]->addTab(data->Widget(), QStringLiteral("Data"));
  tabs_[2]->addTab(graph->Widget(), QStringLiteral("Graph"));
  // For a client of 1200 by 800 the columns are 360, 360 and 480 wide and the right-hand rows 320
  // and 480 high. The minimums keep panes usable in a small window.
  const int col = std::max(int(cx * 0.3), 200);
  outer_->setSizes({col, col, std::max(cx - 2 * col, 200)});
  const int row = std::max(int(cy * 0.4), 50);
  nested_->setSizes({row, std::max(cy - row, 50)});
  for (QTabWidget* t : tabs_) t->setCurrentIndex(0);
  setWidget(outer_);
  SetActiveView(slice);
  return true;
}

// Looks a page up by its position, so the numbers used by the getters below depend on the order in
// which OnCreateClient adds the tabs. A missing page gives null, and a non-zero activate also
// brings the page to the front.
QWidget* CDPCTimgFrame::Page(int container, int index, int activate) const {
  QTabWidget* t = Tabs(container);
  if (!t || index >= t->count()) return nullptr;
  if (activate) t->setCurrentIndex(index);
  return t->widget(index);
}

QZ_Doc* CDPCTimgFrame::GetDoc() {
  // The slice page knows the document even while another view is active; the active document
  // serves as a fallback.
  if (auto* v = dynamic_cast<platform::View*>(Page(0, 0, 0)))
    if (auto* d = dynamic_cast<QZ_Doc*>(v->GetDocument())) return d;
  return dynamic_cast<QZ_Doc*>(GetActiveDocument());
}

CGridViewData* CDPCTimgFrame::GetDataPane(int activate) {
  return dynamic_cast<CGridViewData*>(Page(1, 1, activate));
}

CGraphView* CDPCTimgFrame::GetGraphPane(int activate) {
  return dynamic_cast<CGraphView*>(Page(2, 0, activate));
}

QZ_glView* CDPCTimgFrame::Get3DPane(int activate) {
  return dynamic_cast<QZ_glView*>(Page(0, 1, activate));
}

QZ_MultiVarObj* CDPCTimgFrame::GetDocTable() {
  QZ_Doc* d = GetDoc();
  return d ? d->GetTable() : nullptr;
}

void CDPCTimgFrame::ShowTable() {
  QZ_MultiVarObj* t = GetDocTable();
  if (!t) return;
  CGraphView* graph = GetGraphPane(0);
  // The data page is brought forward and is also given the graph pane, which receives the same
  // table without being activated.
  if (CGridViewData* data = GetDataPane(1)) data->SetTable(t, graph);
  if (graph) graph->SetTable(t);
}

// ------------------------------------------------------------- the volume in GL

int QZ_Mat3D::RenderGL(float s, float xmin, float ymin, float zmin, float xmax, float ymax,
                       float zmax, int step, float angleZ, float angleX) {
  if (!block) return 1;
  const int nx = header.nx, ny = header.ny, nz = header.nz;
  // Sample spacing in millimetres, from a pitch in micrometres; the s factor later turns
  // millimetres into scene units.
  const double ex = header.dx * 0.001, ey = header.dy * 0.001, ez = header.dz * 0.001;
  // A radius below 0.001, negative ones included, switches the cylinder cut off by making the
  // limit larger than real distances.
  const double r2 = radius < 0.001f ? 1e10 : double(radius) * radius;
  // The curved and vertical surfaces need a usable radius, so a missing one becomes a quarter of
  // the X size: 512 samples of 0.04 mm give 5.12 mm.
  const double r = radius > ex ? radius : ex * nx * 0.25;
  const float ux = float(ex * s), uy = float(ey * s), uz = float(ez * s);
  // The cursor lines at the end are placed by these indices, so they are brought into the volume
  // first.
  ClampCursor();
  auto colour = [&](double value, float factor = 1.0f) {
    float rgb[3];
    palette.ValueToGLColor(float(value), rgb, factor);
    glColor3fv(rgb);
  };
  // Converts a position from the centre to sample indices: with 512 samples of 0.04 mm, X = 1.02
  // gives 25.5 + 256, so index 281. The caller must skip the point on false, as the indices then
  // lie outside the volume.
  auto inside = [&](double X, double Y, int& i, int& j) {
    i = static_cast<int>(X / ex + nx / 2);
    j = static_cast<int>(Y / ey + ny / 2);
    return i >= 0 && i < nx && j >= 0 && j < ny;
  };
  bool cursor = true;
  const int mode = glMode;
  if (mode == 0) {
    // A stride of 0 would keep the loops below from advancing.
    step = std::max(step, 1);
    long cubes = 0;
    glBegin(GL_QUADS);
    for (int z = firstSlice; z < endSlice && cursor; z += step)
      for (int y = ny - 1; y >= 0 && cursor; y -= step)
        for (int x = 0; x < nx; x += step) {
          const double v = voxels[z][y][x];
          // Values outside the palette range are left out, so the range set in the sheet also
          // decides which material is visible.
          if (v < palette.vmin || v > palette.vmax) continue;
          const double u = (x - nx / 2) * ex, w = (y - ny / 2) * ey;
          if (u * u + w * w > r2) continue;
          // Limits the number of cubes, with a lower bound for coarse drawings. At stride 4 a
          // volume of 512 x 512 x 400 has at most 1,638,400 and stays below it. Clearing cursor
          // ends the outer loops too, and the cursor lines are then not drawn.
          if ((step > 1 && cubes > 2000000) || cubes > 10000000) {
            cursor = false;
            break;
          }
          ++cubes;
          colour(v);
          // The cubes keep the size of one sample whatever the stride, so a coarse drawing shows
          // gaps between them.
          const float x0 = float(x * ex * s + s * xmin), y0 = float(y * ey * s + s * ymin),
                      z0 = float(z * ez * s + s * zmin), x1 = x0 + ux, y1 = y0 + uy, z1 = z0 + uz;
          const float f[6][12] = {
              {x0, y0, z0, x1, y0, z0, x1, y1, z0, x0, y1, z0},
              {x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y1, z1},
              {x0, y0, z0, x1, y0, z0, x1, y0, z1, x0, y0, z1},
              {x0, y1, z0, x1, y1, z0, x1, y1, z1, x0, y1, z1},
              {x0, y0, z0, x0, y1, z0, x0, y1, z1, x0, y0, z1},
              {x1, y0, z0, x1, y1, z0, x1, y1, z1, x1, y0, z1},
          };
          for (const auto& q : f)
            for (int k = 0; k < 4; ++k) glVertex3f(q[3 * k], q[3 * k + 1], q[3 * k + 2]);
        }
    glEnd();
  } else if (mode == 1) {
    // Neighbouring points lie about three samples apart along the circle at stride 1. With a
    // radius of 5.12 mm and samples of 0.04 mm, one turn takes 256 steps.
    const double a = ex * QZ_PI * step / r;
    // Each strip also reads the slice at z + step, so the loop ends early enough to keep that
    // index below endSlice.
    for (int z = firstSlice; z < endSlice - step; z += step) {
      glBegin(GL_QUAD_STRIP);
      for (double t = -step; t < QZ_2PI; t += a) {
        const double X = r * std::cos(t), Y = r * std::sin(t);
        int i, j;
        if (!inside(X, Y, i, j)) continue;
        const float h = float(z * ez * s + s * zmin);
        colour(voxels[z][j][i]);
        glVertex3f(float(X * s), float(Y * s), h);
        colour(voxels[z + step][j][i]);
        glVertex3f(float(X * s), float(Y * s), h + uz);
      }
      glEnd();
    }
  } else if (mode == 2 || mode == 3) {
    // Draws a vertical plane through the axis, from one side of the circle to the other. At angle
    // 0 it runs from X = -r to X = r. Samples outside the volume are skipped.
    auto section = [&](double phi) {
      const double ax = -r * std::cos(phi), ay = -r * std::sin(phi);
      const double dx = -2 * ax, dy = -2 * ay, len = std::hypot(dx, dy);
      if (!(len > 0)) return;
      for (int z = firstSlice; z < endSlice - step; z += step) {
        glBegin(GL_QUAD_STRIP);
        for (double t = 0; t < len; t += ex) {
          const double X = ax + dx / len * t, Y = ay + dy / len * t;
          int i, j;
          if (!inside(X, Y, i, j)) continue;
          const float h = float(z * ez * s + s * zmin);
          colour(voxels[z][j][i]);
          glVertex3f(float(X * s), float(Y * s), h);
          colour(voxels[z + step][j][i]);
          glVertex3f(float(X * s), float(Y * s), h + uz);
        }
        glEnd();
      }
    };
    // In mode 2 the plane is turned against the scene's rotation about Z, so it keeps facing the
    // same way while the data under it changes.
    const double phi = mode == 2 ? -angleZ * QZ_PI / 180.0 : 0.0;
    section(phi);
    if (mode == 2) {
      cursor = false;
    } else {
      section(phi + QZ_PI_2);
      // The horizontal face lies at the middle slice and does not follow the cursor.
      const int k = nz / 2;
      for (int x = 0; x < nx - step; x += step) {
        glBegin(GL_QUAD_STRIP);
        for (int y = x % 2; y < ny - step; y += step) {
          const float xs = float(x * ex * s + s * xmin), ys = float(y * ey * s + s * ymin);
          if (std::sqrt(double(xs) * xs + double(ys) * ys) > std::fabs(r) * s) continue;
          const float h = float(k * ez * s + s * zmin);
          colour(voxels[k][y][x]);
          glVertex3f(xs, ys, h);
          colour(voxels[k][y + step][x + step]);
          glVertex3f(xs + uz, ys, h);
        }
        glEnd();
      }
    }
  } else if (mode == 4 || mode == 5) {
    const QZ_Vector3D view(-angleZ - 90.0, double(-angleX));
    // Number of samples in a disc of this radius, used to match the mesh to the data. Each level
    // has four times the triangles: a radius of 1 mm with 0.04 mm samples gives about 1963, hence
    // level 5, and level 4 for a coarse drawing.
    const double n = QZ_PI * r * r / (ex * ey);
    int level = 0;
    while (std::pow(4.0, level + 1) < n && level < 7) ++level;
    if (step > 1 && level > 0) --level;
    std::vector<QZ_Triangle4F> mesh;
    BuildIcosphere(mesh, level);
    glBegin(GL_TRIANGLES);
    for (const QZ_Triangle4F& tri : mesh)
      for (const QZ_Float4* u : {&tri.a, &tri.b, &tri.c}) {
        const double shade = u->x * view.x + u->y * view.y + u->z * view.z;
        const double px3 = u->x * r, py3 = u->y * r, pz3 = u->z * r;
        // Clamped rather than skipped, because leaving out one vertex would shift the grouping of
        // all following triangles. Parts of the sphere outside the volume take the value at its
        // edge.
        const int i = std::clamp(static_cast<int>(px3 / ex + nx / 2), 0, nx - 1);
        const int j = std::clamp(static_cast<int>(py3 / ey + ny / 2), 0, ny - 1);
        const int k = std::clamp(static_cast<int>(pz3 / ez + nz / 2), 0, nz - 1);
        colour(voxels[k][j][i], float(shade));
        glNormal3f(u->x, u->y, u->z);
        glVertex3f(float(px3 * s), float(py3 * s), float(pz3 * s));
      }
    glEnd();
  }
  // Three lines cross at the cursor and run the full length of the box. They are left out for the
  // single turning face and for a volume drawing that was cut short.
  if (cursor) {
    const float cxs = float(cx * ex * s + s * xmin), cys = float(cy * ey * s + s * ymin),
                czs = float(cz * ez * s + s * zmin);
    glColor3f(0, 0, 0);
    glBegin(GL_LINES);
    glVertex3f(s * xmin, cys, czs);
    glVertex3f(s * xmax, cys, czs);
    glVertex3f(cxs, s * ymin, czs);
    glVertex3f(cxs, s * ymax, czs);
    glVertex3f(cxs, cys, s * zmin);
    glVertex3f(cxs, cys, s * zmax);
    glEnd();
  }
  return 1;
}

// ------------------------------------------------------------- the template row

namespace {

platform::Document* NewCtDoc() { return new CDPCTimgDoc(); }
platform::MdiChildFrame* NewCtFrame() { return new CDPCTimgFrame(); }
platform::View* NewCtView() { return new CDPCTimgView(); }

void UseCtRow(QZ_TemplateRow& row) {
  row.newDoc = &NewCtDoc;
  row.newFrame = &NewCtFrame;
  row.newView = &NewCtView;
  using platform::MenuItem;
  // The handlers are spread over the window: the slice view answers the View menu, the frame
  // answers Tools and the OpenGL view the 3D menu. Export and the copy commands are registered by
  // both the slice and the profile view.
  row.menu = {
      MenuItem::Popup("&File",
                      {MenuItem::Command(platform::ID_FILE_OPEN, "&Open...", "Ctrl+O"),
                       MenuItem::Command(platform::ID_FILE_SAVE, "&Save", "Ctrl+S"),
                       MenuItem::Command(platform::ID_FILE_SAVE_AS, "Save &As..."),
                       MenuItem::Command(platform::ID_FILE_CLOSE, "&Close"), MenuItem::Separator(),
                       MenuItem::Command(ID_CT_EXPORT, "Export..."),
                       MenuItem::Command(platform::ID_APP_EXIT, "E&xit")}),
      MenuItem::Popup("&Edit", {MenuItem::Command(ID_CT_COPY_DIB, "&Copy as DIB"),
                                MenuItem::Command(ID_CT_COPY_EMF, "&Copy as EMF")}),
      MenuItem::Popup("&View",
                      {MenuItem::Command(ID_CT_YZ, "YZ"), MenuItem::Command(ID_CT_XZ, "XZ"),
                       MenuItem::Command(ID_CT_XY, "XY"), MenuItem::Command(ID_CT_CUT, "3D Cut"),
                       MenuItem::Command(ID_CT_VOLUME, "Volume"),
                       MenuItem::Command(ID_CT_CYLINDER, "Cylinder surface"),
                       MenuItem::Separator(), MenuItem::Command(ID_CT_NEXT, "Next"),
                       MenuItem::Command(ID_CT_AUTOPLAY, "Auto play")}),
      MenuItem::Popup("&Tools", {MenuItem::Command(ID_CT_PREPARE, "Prepare processing")}),
      MenuItem::Popup("&3D", {MenuItem::Command(ID_CT_SPIN, "Spin"),
                              MenuItem::Command(ID_CT_ROTATION_AVI, "Rotation 2 AVI"),
                              MenuItem::Command(ID_CT_SNAPSHOT_BMP, "Snapshot to BMP...")}),
  };
}

// Constructed during static initialisation, which registers UseCtRow for this document type
// without an explicit call elsewhere in this code.
const QZ_TemplateRegistration kCtRow(QZ_TemplateId::Dpct, &UseCtRow);

}  // namespace
