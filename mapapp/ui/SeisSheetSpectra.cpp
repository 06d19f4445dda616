// The Wave tab's functions on waveforms (automatic P picks, the FFT of the
// current trace) and its spectrum rows: the spectral settings the
// "Spectrum" page draws with, written from the event layer's record and
// read back into it when edited.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QPointer>
#include <memory>

#include "core/MultiVar.h"
#include "earth/gmap/GmapEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/RayleighWave.h"
#include "numerics/Wavelet.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "mapapp/ui/SeisSpcView.h"
#include "platform/NumberText.h"
#include "platform/FileDialog.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Grid.h"
#include "waveform/SacHeader.h"
#include "waveform/SpectrumSettings.h"
#include "waveform/WaveData.h"
#include "waveform/WaveSpectrumPlot.h"

namespace {

// In each of these lists the number that opens an entry is the value the handlers work with:
// ParseChoiceNumber turns the chosen text into an index, and the switch statements and clamps
// below act on that index. Reordering or renumbering entries therefore changes what a choice does,
// not just how it looks.
constexpr const char* kSeisSpecFunctions = "0: P-pickup by AIC\n1: FFT\n2: Evaluate response\n";
constexpr const char* kSeisSpecWindows = "0: Parzen\n1: Squar\n2: Welch\n";
constexpr const char* kSeisSpecPhases =
    "0: Select phase\n1: P (with caution)\n2: S-Lg (preferred)\n3: Full (with caution)\n";
constexpr const char* kSeisSpecStatistics = "0: Mean\n1: Median\n";
constexpr const char* kSeisSpecRupture = "0: Circular crack (1976)\n1: Circular source (1973)\n";
// Index 0 to 2 here stands for fitModel 2 to 4: BuildSpectrumRows subtracts 2 to select the entry
// and OnSpectrumRowNotify adds 2 when storing it.
constexpr const char* kSeisSpecFits = "0: Mo, Fc\n1: Mo, Fc, n\n2: Mo, Fc, Q0, Alfa\n";
// The entry number goes unchanged into componentBits, where 3 (Both) is 1 and 2 combined. The band
// list works the same way with bandBits.
constexpr const char* kSeisSpecComponents =
    "0: Select component\n1: H-Comp. (preferred)\n2: V-Component\n3: Both\n";
constexpr const char* kSeisSpecEstimators = "0: AR-Spectrum\n1: FFT-Spectrum\n";
constexpr const char* kSeisSpecBands = "0: Select BAND\n1: Wide\n2: Short\n3: Both\n";
constexpr const char* kSeisSpecTables =
    "0: Current trace\n1: E(R)-selected station\n2: N(T)-selected station\n3: Z-selected "
    "station\n";
// RunSpectrumWork splits these numbers into groups: 0 to 2 work on the loaded set and fill rows 34
// to 36, 3 to 5 start the background run over the library, and 6 and 7 only fill the result table.
constexpr const char* kSeisSpecWorks =
    "0: Fit current trace\n1: Fit current event\n2: Amp spect of current event\n3: Test run "
    "(10 events)\n4: Full run over all events\n5: Full run (save data for each ecent)\n6: dS, "
    "Fc (Vr)\n7: SE(Q0,Alfa)\n";
constexpr const char* kSeisSpecShowWavelets = "0:None\n1:Main levels\n2:All\n";
constexpr const char* kSeisSpecPalettes = "0:Red-Blue\n1:Gray sclae\n2:R-Y-G-B\n3:Rainbow\n";
constexpr const char* kSeisSpecRayleighMethods = "0:Uz->Dilatancy\n1:Ux,Uy,Uz=>CFS\n";

// The first two numbers after the first "=" (from the start without one);
// how many were read.
int SeisSpecPair(const char* text, double* a, double* b) {
  // Null text counts as no number at all, the same result as text without digits.
  if (!text) return 0;
  // Starting behind the "=" keeps digits of the label out of the result: in "Qp0,Qp/Qs=60,2.00"
  // the first number would otherwise be the 0 of "Qp0". For "A=-1,1" the pair is -1 and 1.
  const char* p = std::strchr(text, '=');
  p = p ? p + 1 : text;
  double* out[2] = {a, b};
  int k = 0;
  while (*p && k < 2) {
    while (*p && !(std::isdigit((unsigned char)*p) || *p == '-' || *p == '+' || *p == '.')) ++p;
    if (!*p) break;
    // A sign belongs to the number behind it, so a hyphen does not work as a separator: "1-10"
    // reads as 1 and -10.
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // A lone sign or dot passes the scan above but is no number; stepping over that one character
    // keeps the loop from stalling on it.
    if (end == p) {
      ++p;
      continue;
    }
    *out[k++] = v;
    p = end;
  }
  // With fewer than two numbers the unread outputs keep the caller's values, so callers must look
  // at the count before they use b.
  return k;
}

// Runs f with the sheet switched to tab, then switches back.
template <class F>
void SeisSpecOnTab(CGridSeis& sheet, int tab, F f) {
  // The cell calls inside f name only a column and a row and so mean the current tab. Reads and
  // writes of Wave tab cells that can be triggered while another tab is in front go through here.
  const int was = sheet.GetSheetNumber();
  if (was != tab) sheet.SetSheetNumber(tab);
  f();
  if (was != tab) sheet.SetSheetNumber(was);
}

// Reads the number right behind key. The fallback covers only null text or a missing key; when the
// key is there but no number follows, atof gives 0. With the key "sm=", "Taper=0.10, nP_sm=5"
// gives 5.
double SeisSpecAfter(const char* text, const char* key, double fallback) {
  const char* at = text ? std::strstr(text, key) : nullptr;
  return at ? std::atof(at + std::strlen(key)) : fallback;
}

}  // namespace

// Derives the defaults from the first trace of the loaded set, so it needs a layer and at least
// one trace; without them the settings stay as they are.
void CGridSeis::ResetSpectrumSettings() {
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = WaveData();
  if (!layer || !set || set->GetTraceCount() <= 0) return;
  const QZ_WaveTrace& t = *set->GetTrace(0);
  const QZ_SacHeader* h = t.GetSacHeader();
  // The header's sampling interval wins when it is positive; otherwise the trace's own interval is
  // used.
  const double delta = h && h->delta > 0 ? h->delta : t.GetDelta();
  // Adding 0.5 before floor rounds to the nearest whole rate, so an interval stored as a float
  // slightly off 0.01 s still gives 100, and 0.025 s gives 40. An interval of zero or less falls
  // back to 100.
  const int rate = delta > 0 ? int(std::floor(1.0 / delta + 0.5)) : 100;
  // -12345 is the SAC mark for an undefined header value, so a magnitude is taken from user0 only
  // above it; otherwise 3.0 is used.
  const float magnitude = h && h->user0 > -12345 ? h->user0 : 3.0f;
  QZ_SpectrumSettings& s = layer->GetSpectrumSettings();
  QZ_SpectrumSettings::Reset(s, rate, magnitude);
  // These three are set after Reset so that they override what it put there. Window 2 is the Welch
  // entry of kSeisSpecWindows.
  s.window = 2;
  s.componentChoice = 0;
  s.hvRatio = 0;
}

// Lays out labels, lists, checks and buttons from the settings record, then leaves the number
// cells to WriteSpectrumRows and the wavelet, FTAN and Rayleigh rows to BuildMoreWaveRows. The
// column and row numbers used here are the same ones the edit and notify handlers switch on, so a
// moved cell has to be moved there too.
void CGridSeis::BuildSpectrumRows() {
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return;
  const QZ_SpectrumSettings& s = layer->GetSpectrumSettings();
  SetButtonCell(0, 6, "Run..");
  SetDropListCellByIndex(1, 6, kSeisSpecFunctions, 0);
  SetCellText(3, 6, "");
  SetCellText(4, 6, "Functions on waveforms");
  SetTitleRow(21, "Spectrum based utilities", 1, 0);
  SetCellText(0, 22, "FFT Window");
  SetDropListCellByIndex(1, 22, kSeisSpecWindows, s.window);
  SetCheckCell(2, 22, "Normalize", s.normalize);
  SetCellText(3, 22, " ");
  SetCellText(4, 22, "Select FFT window type");
  SetCellText(0, 23, "Ranges");
  SetCellText(4, 23, "minum & maximum of PSD, PSD ratioo, and Frequence");
  SetCheckCell(0, 24, "H/V ratio", s.hvRatio);
  SetCheckCell(1, 24, "PSD by FFT", s.psdByFft);
  SetCheckCell(2, 24, "PSD by AR", s.psdByAr);
  // The order of the two labels matters: OnSpectrumRowNotify takes radio index 0 as Frequency and
  // anything else as Wavenumber.
  SetRadioCell(3, 24, "Frequency\nWavenumber\n", s.frequencyAxis ? "Frequency" : "Wavenumber", 2);
  SetCellText(4, 24, "Check to show PSD by FFT/AR method");
  SetCellText(0, 25, " ");
  SetCheckCell(1, 25, "Match peaks", s.matchPeaks);
  SetCheckCell(2, 25, "Log X", s.logX);
  SetCellText(4, 25, "Match peaks: shift peaks for calculating PSD ratio");
  SetButtonCell(0, 26, "Do..");
  SetDropListCellByIndex(1, 26, kSeisSpecTables, 0);
  SetButtonCell(3, 26, "Refresh..");
  SetCellText(4, 26, "Component spectra of the selected stations; redraw the Spectrum page");
  SetCellText(0, 28, "Vel. Rbs");
  SetCellText(4, 28, "km, Velocity of P-wave, S-wave, and Lg wave");
  SetCellText(0, 29, "Time windows");
  SetCellText(4, 29, "time windows for P and S-lg phases");
  SetCellText(0, 30, "Phase");
  // The clamps here and in the rows below only keep the selected index inside its list; the stored
  // setting is not changed by them.
  SetDropListCellByIndex(2, 30, kSeisSpecPhases, std::clamp(s.phase, 0, 3));
  SetDropListCellByIndex(3, 30, kSeisSpecStatistics, std::clamp(s.statistic, 0, 1));
  SetCellText(4, 30, "Select phases for spectrum analysis based on f^2 model");
  SetCellText(0, 31, "Rupture Model");
  SetDropListCellByIndex(2, 31, kSeisSpecRupture, std::clamp(s.ruptureModel, 0, 1));
  // fitModel 2, 3 and 4 select entries 0, 1 and 2; a value outside that range shows the nearest
  // entry.
  SetDropListCellByIndex(3, 31, kSeisSpecFits, std::clamp(s.fitModel - 2, 0, 2));
  SetCellText(4, 31, "Calculate rupture dimension (km) from selected model");
  SetCellText(0, 32, " ");
  SetDropListCellByIndex(1, 32, kSeisSpecComponents, std::clamp(s.componentBits, 0, 3));
  SetDropListCellByIndex(2, 32, kSeisSpecEstimators, std::clamp(s.estimator, 0, 1));
  SetDropListCellByIndex(3, 32, kSeisSpecBands, std::clamp(s.bandBits, 0, 3));
  SetCellText(4, 32, "Traces of the fitting picture");
  SetCellText(0, 33, "Q, Fit_range");
  SetCellText(4, 33, "Q (<0 using Q defined in SACs or staion), Q(f)=Q0*f^Alfa, Qp/Qs for f>1Hz");
  SetCellText(0, 34, "Mo, Mw, fc");
  SetCellText(4, 34, "Mo, fc (corner frequency)");
  SetCellText(0, 35, "gam, n:");
  SetCellText(4, 35, "gama: 1/2 Brune/Boatwrite, n: HF fall-off rate");
  SetCellText(0, 36, "Sdrop,rupD");
  SetCellText(4, 36, "dS=Mo*(fc/(0.42Vs))^3, MPa");
  SetButtonCell(0, 37, "Do..");
  SetDropListCellByIndex(1, 37, kSeisSpecWorks, 1);
  SetCellText(3, 37, " ");
  SetCellText(4, 37, "Select a work");
  // These rows take typed numbers in all three value columns, each with its own case in
  // SpectrumRowEdited. Rows 30 and 31 open only column 1, because their columns 2 and 3 hold
  // lists.
  for (long r : {23L, 28L, 29L, 33L, 34L, 35L})
    for (int c = 1; c <= 3; ++c) SetCellEditable(c, r, 1);
  SetCellEditable(1, 30, 1);
  SetCellEditable(1, 31, 1);
  // The number cells are filled by the same method that runs after an edit, so a fresh sheet and
  // an edited one show the same formats.
  WriteSpectrumRows();
  BuildMoreWaveRows();
}

void CGridSeis::BuildMoreWaveRows() {
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return;
  const QZ_WaveletSettings& w = layer->GetWaveletSettings();
  using platform::StrFormat;
  SetCellText(0, 15, "Sigma(s, 1-10)");
  SetCellText(1, 15, StrFormat("%g", w.gaborWidth).c_str());
  SetCellText(2, 15, "-");
  SetCellText(3, 15, "time unit, Sigma in Gabor");
  SetCellEditable(1, 15, 1);
  SetCheckCell(0, 17, "Hatch", w.showImage);
  SetCellText(0, 18, "Show wavelets");
  // Two flags are folded into one list: showEveryScale selects 2 whatever showCurves holds,
  // showCurves alone selects 1, and neither selects 0. OnMoreWaveRowNotify does the reverse.
  SetDropListCellByIndex(1, 18, kSeisSpecShowWavelets,
                         w.showEveryScale ? 2 : (w.showCurves ? 1 : 0));
  SetCellText(3, 18, "Option for showing wavelets");
  SetCellText(0, 19, "Opt.");
  SetCellText(1, 19, StrFormat("A=%g,%g", w.vmin, w.vmax).c_str());
  SetCellEditable(1, 19, 1);
  SetDropListCellByIndex(2, 19, kSeisSpecPalettes, std::clamp(w.paletteType, 0, 3));
  SetButtonCell(3, 19, "Refresh..");
  SetCellText(4, 19, "Visualiztion options and refreshing");
  SetTitleRow(41, "FTAN-diafram, Group velocity spectrum.", 1, 0);
  SetCellText(0, 42, "Ranges");
  SetCellText(1, 42, "T=1, 50s");
  SetCellText(2, 42, "Vg=1.8, 3.8km/s");
  SetCellText(3, 42, "D=0, 100");
  SetCellText(4, 42, "Ranges of each variable");
  SetCellText(0, 43, " ");
  SetButtonCell(1, 43, "Refresh");
  SetCellText(2, 43, "");
  SetCellText(3, 43, "Redraw the FTAN-diafram");
  SetTitleRow(45,
              "Strain/Stress by Rayleigh wave. (Fundamental mode of a half-space; "
              "Aki & Richards, Quantitative Seismology, 2002, 7.2)",
              1, 0);
  SetCellText(0, 46, "Velocities");
  SetCellText(1, 46, "Vp=8.7km/s");
  SetCellText(2, 46, "Vs=5.0km/s");
  SetCellText(3, 46, "Vr=3.5km/s");
  SetCellText(4, 46, "Velocity of P-wave, S-wave, and Rayleigh wave");
  SetCellText(0, 47, "Peoriod");
  SetCellText(1, 47, "T=30s");
  SetCellText(2, 47, "Omg=");
  SetCellText(3, 47, "Kx=");
  SetCellText(4, 47, "Give T, Omg=2Pi/T, Kx=2Pi/(Vr*T)");
  SetCellText(0, 48, "Options");
  SetCellText(1, 48, "D=0,20km");
  SetCellText(2, 48, "u=-5,5cm");
  SetCellText(3, 48, "s=-10,10kPa");
  SetCellText(4, 48, "Parameters for visualization, maximum of depth, displacement, and stress");
  SetButtonCell(0, 49, "Do..");
  SetDropListCellByIndex(1, 49, kSeisSpecRayleighMethods, 0);
  SetCellText(3, 49, "");
  SetCellText(4, 49, "Select method");
  for (int c = 1; c <= 3; ++c) {
    SetCellEditable(c, 42, 1);
    for (long r = 46; r <= 48; ++r) SetCellEditable(c, r, 1);
  }
}

// Takes typed text for the two wavelet cells of column 1, sigma in row 15 and the amplitude range
// in row 19. Returns true only when the value was stored; a refused text leaves the settings
// untouched and brings up a message.
bool CGridSeis::WaveletRowEdited(int col, long row, const char* text) {
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer || col != 1 || !text) return false;
  QZ_WaveletSettings& w = layer->GetWaveletSettings();
  double a = 0, b = 0;
  const int k = SeisSpecPair(text, &a, &b);
  bool ok = false;
  // Both limits are allowed, so 1 and 10 pass while 0.5 and 11 are refused. Further numbers in the
  // text are ignored.
  if (row == 15 && k >= 1 && std::isfinite(a) && a >= 1 && a <= 10) {
    w.gaborWidth = float(a);
    ok = true;
  } else if (row == 19 && k == 2 && std::isfinite(a) && std::isfinite(b) && b > a) {
    w.vmin = float(a), w.vmax = float(b);
    ok = true;
  }
  if (!ok)
    Say(row == 15 ? "Sigma is a number from 1 to 10 (s)."
                  : "The amplitude range is two numbers, the smaller first (A=-1,1).");
  SeisSpecOnTab(*this, kWaveTab, [&] {
    using platform::StrFormat;
    // The cell is rewritten from the settings whether or not the edit was accepted, so a refused
    // text gives way to the value still in force and an accepted one takes the standard format.
    if (row == 15) SetCellText(1, 15, StrFormat("%g", w.gaborWidth).c_str());
    if (row == 19) SetCellText(1, 19, StrFormat("A=%g,%g", w.vmin, w.vmax).c_str());
  });
  if (ok) Send(0x40000);
  return ok;
}

// Handles the lists, checks and buttons of the wavelet rows as well as the rows from 41 on that
// OnSpectrumRowNotify hands over. It returns 1 on every path, also for cells it does nothing with.
int CGridSeis::OnMoreWaveRowNotify(int col, long row, long msg, intptr_t param) {
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return 1;
  QZ_WaveletSettings& w = layer->GetWaveletSettings();
  if (msg == platform::kGridDropListSelect && param) {
    const int i = ParseChoiceNumber(reinterpret_cast<const char*>(param));
    if (row == 18 && col == 1) {
      // Choice 0 clears both flags, 1 sets only showCurves, and 2 sets both, which matches how
      // BuildMoreWaveRows picks the entry.
      w.showCurves = i > 0;
      w.showEveryScale = i > 1;
      Send(0x40000);
    }
    if (row == 19 && col == 2) {
      w.paletteType = std::clamp(i, 0, 3);
      Send(0x40000);
    }
    return 1;
  }
  if (msg == platform::kGridCheckChanged && row == 17 && col == 0) {
    w.showImage = param ? 1 : 0;
    Send(0x40000);
    return 1;
  }
  if (msg == platform::kGridButtonClick && row == 19 && col == 3) {
    // The hatch flag and the amplitude range as the cells hold them.
    std::string range;
    // The range is read from the cell at the moment of the click. If it does not hold two rising
    // numbers the stored range stays, without a message, and the redraw hint still goes out.
    SeisSpecOnTab(*this, kWaveTab, [&] { range = QuickGetText(1, 19); });
    double a = 0, b = 0;
    if (SeisSpecPair(range.c_str(), &a, &b) == 2 && b > a) w.vmin = float(a), w.vmax = float(b);
    Send(0x40000);
    return 1;
  }
  if (msg == platform::kGridButtonClick && row == 43 && col == 1) {
    Say("The FTAN diagram has no drawing in this window; its ranges stay in row 42.");
    return 1;
  }
  if (msg == platform::kGridButtonClick && row == 49 && col == 0) {
    RunRayleighProfile();
    return 1;
  }
  return 1;
}

// Fills the frame's document table with a depth profile and brings the table to the front. It
// returns false without a table, and false with a message when DepthProfile refuses.
bool CGridSeis::RunRayleighProfile() {
  CSeisFrame* frame = Frame();
  QZ_MultiVarObj* table = frame ? frame->GetDocTable() : nullptr;
  if (!table) return false;
  QZ_RayleighWave wave;
  if (!wave.DepthProfile(table, 50.0f)) {
    Say("The Rayleigh-wave profile needs c < Vs < Vp.");
    return false;
  }
  frame->ShowTable();
  return true;
}

// Runs one file or trace utility by its entry number. Every entry, also 15, which works on the
// layer's files, needs a loaded set with at least one trace. A folder passed in replaces the
// folder dialog.
bool CGridSeis::RunMoreFileUtility(int entry, const std::string& folderGiven) {
  QZ_WaveData* set = WaveData();
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!set || !layer || set->GetTraceCount() <= 0) return false;
  // Gives a folder that ends in "/", so a file name can be appended directly, or an empty string
  // when no folder was chosen, which the caller takes as a cancel.
  auto folderFor = [&](const char* title) {
    std::string f = folderGiven.empty() ? platform::FileDialog::AskFolder(title, {}) : folderGiven;
    if (!f.empty() && f.back() != '/') f += '/';
    return f;
  };
  switch (entry) {
    case 2:
    case 3: {
      if (entry == 2) {
        QZ_GmapEarth* earth = EarthLayer();
        const double dt = earth ? earth->header.rows[7].value : 0;
        // Written as !(dt > 0) so that a NaN is refused along with zero and negative values; the
        // finite test then catches infinity.
        if (!(dt > 0) || !std::isfinite(dt)) {
          Say("The earth model has no Green-function sampling interval (its dt row).");
          return false;
        }
        set->Resample(float(dt));
      } else {
        double a = 0, b = 0;
        SeisSpecOnTab(*this, kWaveTab, [&] {
          // Row 0 holds the start in column 1 and the length in column 2. The number behind "=" is
          // taken first; a cell without "=" is read again as a plain number, so "T=5" and "5" both
          // give 5.
          a = SeisSpecAfter(QuickGetText(1, 0).c_str(), "=", 0);
          b = SeisSpecAfter(QuickGetText(2, 0).c_str(), "=", 0);
          const std::string ta = QuickGetText(1, 0), tb = QuickGetText(2, 0);
          if (!std::strchr(ta.c_str(), '=')) a = std::atof(ta.c_str());
          if (!std::strchr(tb.c_str(), '=')) b = std::atof(tb.c_str());
        });
        // One trace with a SAC header is enough to go on; only a set with none is turned away.
        bool anyHeader = false;
        for (const auto& t : set->traces) anyHeader = anyHeader || t->GetSacHeader();
        if (!anyHeader) {
          Say("Cut works on traces with a SAC header; this set has none.");
          return false;
        }
        if (!(b > 0) || !std::isfinite(a) || !std::isfinite(b)) {
          Say("Cut needs a window length above 0 s in row 0.");
          return false;
        }
        // The second cell is a length, not an end time: start 10 and length 30 cut from 10 to 40
        // s. A negative start is allowed, but a length of zero or less was refused above.
        set->CutWindow(a, a + b);
      }
      // Shared ending of resampling and cutting. The display window is kept in sample numbers,
      // which no longer mean the same times once the samples have changed, so it is set up anew
      // before the scale rows are written and the views are told.
      set->InitDisplay();
      ++set->modified;
      UpdateScaleRows();
      Send(kSeisHintChanged);
      return true;
    }
    case 6:
    case 7: {
      QZ_GmapEarth* earth = EarthLayer();
      if (!earth) return false;
      const std::string folder = folderFor("Select folder for saving SAC files.");
      if (folder.empty()) return false;
      // Entries 6 and 7 differ only in the last argument. A count of zero or less is reported as
      // nothing written.
      if (earth->WriteTracesToSac(set, folder, 0, entry == 7) <= 0) {
        Say("No SAC file was written into " + folder +
            " (no selected station with SAC headers, or the folder cannot be written).");
        return false;
      }
      return true;
    }
    case 15: return layer->CorrectSacsFiles() > 0;
    default: return false;
  }
}

// Writes the settings into the number cells of the current tab. SpectrumRowEdited parses these
// same texts, so the labels are part of the format: the first "=" must come right before the first
// number, and "er=", "sm=", "N>=" and "rc>=" are searched for literally.
void CGridSeis::WriteSpectrumRows() {
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return;
  const QZ_SpectrumSettings& s = layer->GetSpectrumSettings();
  using platform::StrFormat;
  auto put = [this](int c, long r, const std::string& t) { SetCellText(c, r, t.c_str()); };
  put(1, 23, StrFormat("PSD=%2d, %2d", s.psdDecadeMin, s.psdDecadeMax));
  put(2, 23, StrFormat("R=%2d, %2d", s.ratioDecadeMin, s.ratioDecadeMax));
  // The cell keeps fewer digits than the setting: the upper frequency is shown as a whole number,
  // and an edit of this cell stores both limits as they stand in the text.
  put(3, 23, StrFormat("F=%4.2f, %4.0f", s.frequencyMin, s.frequencyMax));
  put(1, 28, StrFormat("%.2f, %.2f", s.vp, s.vs));
  put(2, 28, StrFormat("Vg=%.2f", s.vg));
  put(3, 28, StrFormat("Rbs=%.1f", s.rbs));
  put(1, 29, StrFormat("P=%.2f, %.2f", s.pWindowStart, s.pWindowEnd));
  put(2, 29, StrFormat("S=%.2f, %.2f", s.sWindowStart, s.sWindowEnd));
  put(3, 29, StrFormat("Taper=%.2f, nP_sm=%d", s.taper, s.smoothingPoints));
  put(1, 30, StrFormat("Rmx=%.0f", s.rmx));
  put(1, 31, StrFormat("Vr=%.2fVs", s.vrVs));
  put(1, 33, StrFormat("Qp0,Qp/Qs=%.0f,%.2f", s.qp0, s.qpQs));
  put(2, 33, StrFormat("Alfa=%.2f", s.alpha));
  put(3, 33, StrFormat("Ffit=%.2f, %.1f", s.fitBandLow, s.fitBandHigh));
  // Log moment is not stored but derived from Mw as 1.5 * (Mw + 6.03): Mw 3.97 shows as 15.00. The
  // edit case for this cell uses the inverse, so both formulas must change together.
  put(1, 34, StrFormat("logMo=%.2f", 1.5 * (s.mw[0] + 6.03)));
  put(2, 34, StrFormat("Mw=%.2f", s.mw[0]));
  // Only element 0 is shown here, so after a fit this replaces the three-value texts that
  // RunSpectrumWork put into rows 34 and 35. Row 36 is not touched and keeps the last fit's
  // results.
  put(3, 34, StrFormat("fc=%.2f", s.fc[0]));
  put(1, 35, StrFormat("gama=%.1f", s.gamma));
  put(2, 35, StrFormat("n=%.1f", s.n));
  put(3, 35, StrFormat("SN>=%.1f, nTrc>=%d", s.snMin, s.minimumTraces));
}

// Parses one edited number cell into the settings, then rewrites all number cells and sends the
// hint. Each refusal comes before anything is assigned, so false means the settings are unchanged.
bool CGridSeis::SpectrumRowEdited(int col, long row, const char* text) {
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return false;
  QZ_SpectrumSettings& s = layer->GetSpectrumSettings();
  double a = 0, b = 0;
  // After a fit a cell may read "Mw=3.10(2.90,3.30)"; the cases for Mw, fc and n use only the
  // first number, so such a text can be edited in place.
  const int k = SeisSpecPair(text, &a, &b);
  if (k == 0) return false;
  auto finite = [](double v) { return std::isfinite(v); };
  if (!finite(a) || (k > 1 && !finite(b))) return false;
  // Row and column are packed into one case label: row 23, column 1 is 231. This stays unique as
  // long as columns are below 10.
  switch (row * 10 + col) {
    case 231:
      if (k < 2 || !(b > a)) return false;
      // The decade limits are whole numbers, and the cast drops the fraction toward zero: -3.7
      // becomes -3.
      s.psdDecadeMin = int(a), s.psdDecadeMax = int(b);
      break;
    case 232:
      if (k < 2 || !(b > a)) return false;
      s.ratioDecadeMin = int(a), s.ratioDecadeMax = int(b);
      break;
    case 233:
      // Unlike the decade ranges, which may be negative, the frequency range must also start above
      // zero.
      if (k < 2 || !(b > a) || !(a > 0)) return false;
      s.frequencyMin = float(a), s.frequencyMax = float(b);
      break;
    case 281:
      s.vp = float(a);
      // Here and in the other two-number cells below, a single number changes only the first value
      // and leaves the second as it was.
      if (k > 1) s.vs = float(b);
      break;
    case 282: s.vg = float(a); break;
    case 283: s.rbs = float(a); break;
    case 291:
      s.pWindowStart = float(a);
      if (k > 1) s.pWindowEnd = float(b);
      break;
    case 292:
      s.sWindowStart = float(a);
      if (k > 1) s.sWindowEnd = float(b);
      break;
    case 293:
      // Both values are looked up by label, not by position. A missing label gives the default
      // (0.1 for the taper, 0 for the smoothing points) and not the previous value. The taper is
      // held to 0 to 0.5, so "Taper=0.8" stores 0.5.
      s.taper = float(std::clamp(SeisSpecAfter(text, "er=", 0.1), 0.0, 0.5));
      s.smoothingPoints = std::max(0, int(SeisSpecAfter(text, "sm=", 0)));
      break;
    case 301: s.rmx = float(a); break;
    case 311: s.vrVs = float(a); break;
    case 331:
      s.qp0 = float(a);
      // Zero is ignored for the ratio, which keeps its previous value, while qp0 from the same
      // text is still stored.
      if (k > 1 && b != 0) s.qpQs = float(b);
      break;
    case 332: s.alpha = float(a); break;
    case 333:
      s.fitBandLow = float(a);
      if (k > 1) s.fitBandHigh = float(b);
      break;
    case 341:
    case 342: {
      // Both cells end up in mw[0]; column 1 is converted from log moment, so 15.00 gives 15 * 2 /
      // 3 - 6.03 = 3.97.
      s.mw[0] = float(col == 1 ? a * 2 / 3 - 6.03 : a);
      // A new magnitude also resets the corner frequency and the fall-off rate: Mw 4 gives fc 1,
      // Mw 1 gives 10 and Mw 7 gives 0.1, with n back at 2. A wanted fc or n must therefore be
      // typed after the magnitude.
      s.fc[0] = float(std::pow(10.0, (4 - double(s.mw[0])) / 3));
      s.n = s.nFit[0] = 2;
      break;
    }
    case 343:
      if (!(a > 0)) return false;
      s.fc[0] = float(a);
      break;
    case 351: s.gamma = float(a); break;
    // n and nFit[0] are kept equal because WriteSpectrumRows shows the first and RunSpectrumWork
    // the second in the same cell.
    case 352: s.n = s.nFit[0] = float(a); break;
    case 353:
      // Looked up by label like the taper cell: a missing label gives 2.0 and 3, and at least one
      // trace is required whatever is typed.
      s.snMin = float(SeisSpecAfter(text, "N>=", 2.0));
      s.minimumTraces = std::max(1, int(SeisSpecAfter(text, "rc>=", 3)));
      break;
    default: return false;
  }
  // Rewriting every number cell, not just the edited one, brings values derived from the edit into
  // view, such as the fc that follows from a new Mw.
  WriteSpectrumRows();
  Send(kSeisHintSpectrum);
  return true;
}

// Stores choices, checks and the radio setting, and starts the work of the two "Do.." buttons. It
// returns 1 on every path.
int CGridSeis::OnSpectrumRowNotify(int col, long row, long msg, intptr_t param) {
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return 1;
  if (row >= 41) return OnMoreWaveRowNotify(col, row, msg, param);
  QZ_SpectrumSettings& s = layer->GetSpectrumSettings();
  // Assumed true and cleared by each branch that stores no drawing setting, so the single Send at
  // the end goes out only after a real change of one.
  bool changed = true;
  if (msg == platform::kGridDropListSelect && param) {
    const int i = ParseChoiceNumber(reinterpret_cast<const char*>(param));
    switch (row * 10 + col) {
      case 221: s.window = std::clamp(i, 0, 2); break;
      case 302: s.phase = std::clamp(i, 0, 3); break;
      case 303: s.statistic = std::clamp(i, 0, 1); break;
      case 312: s.ruptureModel = std::clamp(i, 0, 1); break;
      case 313: s.fitModel = std::clamp(i, 0, 2) + 2; break;
      case 321: s.componentBits = std::clamp(i, 0, 3); break;
      case 322: s.estimator = std::clamp(i, 0, 1); break;
      case 323: s.bandBits = std::clamp(i, 0, 3); break;
      // The lists beside the "Do.." buttons, rows 26 and 37, end up here: choosing an entry starts
      // nothing, and the cell is read when the button is clicked.
      default: changed = false;
    }
  } else if (msg == platform::kGridCheckChanged) {
    const int on = param ? 1 : 0;
    switch (row * 10 + col) {
      case 222: s.normalize = on; break;
      case 240: s.hvRatio = on; break;
      case 241: s.psdByFft = on; break;
      case 242: s.psdByAr = on; break;
      case 251: s.matchPeaks = on; break;
      case 252: s.logX = on; break;
      default: changed = false;
    }
  } else if (msg == platform::kGridRadioChanged && row == 24 && col == 3) {
    s.frequencyAxis = param == 0 ? 1 : 0;
  } else if (msg == platform::kGridButtonClick && row == 37 && col == 0) {
    int entry = 1;
    SeisSpecOnTab(*this, kWaveTab, [&] { entry = ParseChoiceNumber(QuickGetText(1, 37).c_str()); });
    // RunSpectrumWork sends its own hint when a fit succeeds, so none is sent from here.
    RunSpectrumWork(entry);
    changed = false;
  } else if (msg == platform::kGridButtonClick && row == 26 && col == 0) {
    int choice = 0;
    SeisSpecOnTab(*this, kWaveTab,
                  [&] { choice = ParseChoiceNumber(QuickGetText(1, 26).c_str()); });
    // The choice is stored even when no table follows. Choice 0, the current trace, only updates
    // the setting; 1 to 3 also compute the component table.
    s.componentChoice = std::clamp(choice, 0, 3);
    changed = false;
    CSeisFrame* frame = Frame();
    QZ_WaveData* set = WaveData();
    if (choice > 0 && frame && set && frame->GetDocTable()) {
      if (set->ComponentSpectraTable(s, frame->GetDocTable()))
        frame->ShowTable();
      else
        Say("No selected station has a trace of that component.");
    }
  } else if (msg == platform::kGridButtonClick && row == 26 && col == 3) {
    if (CSeisFrame* frame = Frame()) frame->GetSpectrumPane(1);
  } else {
    changed = false;
  }
  if (changed) Send(kSeisHintSpectrum);
  return 1;
}

// Runs the function chosen by its number in kSeisSpecFunctions on the displayed part of the
// traces. False means nothing was produced.
bool CGridSeis::RunWaveFunction(int entry) {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0) return false;
  const QZ_WaveDisplay& d = set->display;
  // The window comes from the display in samples. The start is held at 0 or above and the length
  // at 1 or above, so the functions below get no negative start and no empty window.
  const int start = int(std::max<int64_t>(0, d.firstSample));
  const int length = int(std::max<int64_t>(1, d.lastSample - d.firstSample));
  switch (entry) {
    case 0: {
      const int picked = set->PickAllArAic(start, length, 5);
      if (picked <= 0) {
        Say("No trace holds enough samples in the window for the AIC picker.");
        return false;
      }
      // The stations take the P time of their vertical trace (else of their
      // first picked trace): the pick's SAC T1, or its time from the trace
      // start without a header; the station table shows them.
      for (std::size_t i = 0; i < set->stations.size(); ++i) {
        CStationObj* st = set->stations[i].get();
        const QZ_WaveTrace* best = nullptr;
        for (const auto& t : set->traces) {
          // A pick index of zero or less means the trace has no pick.
          if (t->station != st || t->hdr.pickP <= 0) continue;
          // The first picked trace is kept until a vertical one turns up; once a Z channel is
          // held, later traces do not replace it.
          if (!best || (t->hdr.channel[2] == 'Z' && best->hdr.channel[2] != 'Z')) best = t.get();
        }
        // A station without any picked trace keeps the P time it had.
        if (!best) continue;
        const QZ_SacHeader* h = best->GetSacHeader();
        // Without a header the sample index is turned into time: pick 250 at 0.01 s with a start
        // time of 10 s gives 12.5 s.
        st->pTime = h ? h->t1 : float(best->hdr.pickP * best->GetDelta() + best->GetStartTime());
        WriteStationRow(int(i), st, true);
      }
      ++set->modified;
      RefreshPickRows();
      Send(0x60000);
      return true;
    }
    case 1: {
      // The FFT table of the current trace over the display window.
      CSeisFrame* frame = Frame();
      QZ_MultiVarObj* table = frame ? frame->GetDocTable() : nullptr;
      const int c = set->GetCurrentTraceIndex();
      // The current index is checked against the set because it may be negative or beyond the last
      // trace.
      if (!table || c < 0 || c >= set->GetTraceCount()) return false;
      const QZ_WaveTrace& t = *set->GetTrace(c);
      const int n = t.GetSampleCount();
      // The display window can reach past the end of this trace: with 1000 samples, start 800 and
      // length 500, only 200 are used. A start behind the end gives a count below 1 and is
      // refused.
      const int count = std::min(length, n - start);
      if (!t.GetSamples() || count < 1) {
        Say("The window holds too few samples for a spectrum.");
        return false;
      }
      if (!table->TraceSpectrum(t.GetSamples(), start, count)) return false;
      frame->ShowTable();
      return true;
    }
    case 2:
      Say("\"2: Evaluate response\" has no action in this window: the instrument response "
          "is read with the SAC files.");
      return false;
    default: return false;
  }
}

// Runs one entry of the "Select a work" list. Library runs only start here and report later from
// their own job; the other works finish before the return, and false means no result.
bool CGridSeis::RunSpectrumWork(int entry) {
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = WaveData();
  CSeisFrame* frame = Frame();
  if (!layer || !set || set->GetTraceCount() <= 0) return false;
  // Entry 3 becomes a row limit of 10 with mode 0, entry 4 no limit with mode 1, and entry 5 no
  // limit with mode -1. A mode other than 0 asks for a results file.
  if (entry >= 3 && entry <= 5)
    return RunLibrarySpectra(entry == 3 ? 10 : 0, entry == 5 ? -1 : entry == 4 ? 1 : 0);
  if (!((entry >= 0 && entry <= 2) || entry == 6 || entry == 7)) return false;
  QZ_SpectrumSettings& s = layer->GetSpectrumSettings();
  // Only entry 0 names a trace; -1 stands for the whole event, and it has to be set each time
  // because the settings record keeps the index of the previous work.
  s.traceIndex = entry == 0 ? set->GetCurrentTraceIndex() : -1;
  QZ_MultiVarObj* table = frame ? frame->GetDocTable() : nullptr;
  if (entry == 6 || entry == 7) {
    if (!table) return false;
    const int done =
        entry == 6 ? set->RuptureVelocitySweep(s, table) : set->AttenuationErrorGrid(s, table);
    if (done <= 0) return false;
    frame->ShowTable();
    return true;
  }
  // The fit leaves its results in the same settings record, from which the cells below are filled;
  // the return value is the number of traces used.
  const int used = set->SpectraQAndSiteTerms(s, table, entry == 2 ? 1 : 0);
  if (used <= 0) {
    Say("No trace passed the selection, S/N and fit tests.");
    return false;
  }
  using platform::StrFormat;
  // Each cell shows element 0 of its result with elements 1 and 2 in brackets. The fitted values
  // stay in the settings, so they are also what the next edit starts from.
  SeisSpecOnTab(*this, kWaveTab, [&] {
    auto put = [this](int c, long r, const std::string& t) { SetCellText(c, r, t.c_str()); };
    put(2, 34, StrFormat("Mw=%.2f(%.2f,%.2f)", s.mw[0], s.mw[1], s.mw[2]));
    put(3, 34, StrFormat("fc=%.2f(%.2f,%.2f)", s.fc[0], s.fc[1], s.fc[2]));
    put(2, 35, StrFormat("n=%.2f(%.2f,%.2f)", s.nFit[0], s.nFit[1], s.nFit[2]));
    put(1, 36, StrFormat("dS=%.2f(%.2f,%.2f)", s.stressDrop[0], s.stressDrop[1], s.stressDrop[2]));
    put(2, 36,
        StrFormat("rDim=%.2f(%.2f,%.2f)", s.ruptureDimension[0], s.ruptureDimension[1],
                  s.ruptureDimension[2]));
    put(3, 36, StrFormat("nSta=%d", s.traceCount));
  });
  if (frame) {
    frame->GetSpectrumPane(1);
    Send(kSeisHintSpectrum);
    frame->ShowTable();
  }
  return true;
}

// Collects everything the run needs in one shared record, lets a background job fill it, and
// writes the table and the summary when the job ends. True means that the job was started, not
// that it gave a result.
bool CGridSeis::RunLibrarySpectra(int rowLimit, int mode, const std::string& ps0Given) {
  QZ_GmapSeisEvt* layer = EventLayer();
  CSeisFrame* frame = Frame();
  if (!layer || !frame || !frame->GetDocTable()) return false;
  // Asked before any dialog, so the user does not choose a results file for a run that cannot
  // start.
  if (platform::BackgroundJob::Refuse()) return false;
  // Shared ownership is needed because this method returns while the job is still working; the
  // record lives until both callbacks have let go of it.
  auto run = std::make_shared<QZ_SourceSpectraRun>();
  run->folder = layer->templ.folder;
  // Without a library folder of the Event tab: the folder of the loaded set.
  if (run->folder.empty() && WaveData()) {
    const std::string& p = WaveData()->filePath;
    const size_t slash = p.find_last_of('/');
    // The slash is kept: "/data/ev1/a.sac" gives "/data/ev1/". A path without any slash leaves the
    // folder empty and leads to the message below.
    if (slash != std::string::npos) run->folder = p.substr(0, slash + 1);
  }
  if (run->folder.empty()) {
    Say("The event library has no folder: set it in the Event tab first.");
    return false;
  }
  if (run->folder.back() != '/') run->folder += '/';
  run->settings = layer->GetSpectrumSettings();
  run->rowLimit = rowLimit;
  run->mode = mode;
  // The local magnitudes as the Event tab computes them.
  run->mlSnLimit = layer->templ.minSN;
  if (mode != 0) {
    run->ps0Path = ps0Given.empty() ? platform::FileDialog::AskSave("PS0 file for saving results",
                                                                    "(*.ps0)|*.ps0||", {}, "ps0")
                                    : ps0Given;
    // A cancelled dialog: the table is computed but nothing is saved.
    if (run->ps0Path.empty()) run->mode = 0;
  }
  // The sheet can be destroyed while the job runs. QPointer then turns null, and the final
  // callback returns without touching it.
  QPointer<CGridSeis> self(this);
  return platform::BackgroundJob::Start(
      "Source spectra of the library",
      [run](platform::JobControl& job) {
        // The work step gets only the shared record and the job control, no sheet or frame; cells
        // and table are left to the final callback.
        QZ_GmapSeisEvt::SourceSpectraAndMagnitudes(*run, nullptr, &job);
      },
      [self, run](const platform::JobOutcome& o) {
        if (!self) return;
        CSeisFrame* f = self->Frame();
        // Frame and table are looked up again here instead of being carried over from the start,
        // since the run may have lasted long enough for them to change.
        QZ_MultiVarObj* table = f ? f->GetDocTable() : nullptr;
        if (!o.error.empty()) {
          self->Say("The source-spectrum run failed: " + o.error);
          return;
        }
        // A missing frame gives a null table and ends here, which is why f can be used without a
        // check further down.
        if (!table || !QZ_GmapSeisEvt::SourceSpectraTable(*run, table)) {
          self->Say("The result table cannot hold the run.");
          return;
        }
        std::string text =
            platform::StrFormat("Source spectra: %d event(s) of %d set(s)%s.", run->rows, run->sets,
                                run->stopped || o.stopped ? ", stopped by the user" : "");
        if (!run->skipped.empty()) {
          text += platform::StrFormat(" %d set(s) gave no row:", int(run->skipped.size()));
          // The count in the heading is the full number, but only the first 8 are listed: 12
          // skipped sets give "12 set(s)", 8 lines and "...". The magnitude notes below work the
          // same way with 4.
          const size_t shown = std::min<size_t>(run->skipped.size(), 8);
          for (size_t i = 0; i < shown; ++i) text += "\n" + run->skipped[i];
          if (shown < run->skipped.size()) text += "\n...";
        }
        if (!run->mlNotes.empty()) {
          text += platform::StrFormat("\n%d row(s) without a local magnitude:",
                                      int(run->mlNotes.size()));
          const size_t shown = std::min<size_t>(run->mlNotes.size(), 4);
          for (size_t i = 0; i < shown; ++i) text += "\n" + run->mlNotes[i];
          if (shown < run->mlNotes.size()) text += "\n...";
        }
        // This is the run's own error text, apart from the job failure handled above: it is added
        // to the summary, and the rows that were computed are still shown.
        if (!run->error.empty()) text += "\n" + run->error;
        self->Say(text);
        if (run->rows > 0) f->ShowTable();
      },
      this);
}
