// The waveform sheet: tab set-up, the routing of cell events to the tab
// handlers (SeisSheetEvent.cpp, SeisSheetStation.cpp, SeisSheetWave.cpp,
// SeisSheetHypo.cpp, SeisSheetCap.cpp), edited cells, the context menu, the
// help links and the sheet's view.
#include "mapapp/ui/SeisSheet.h"

#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "app/LunaveApp.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheetCells.h"
#include "platform/MessageBox.h"
#include "waveform/WaveData.h"

// ---------------------------------------------------------------- access

QZ_GmapSeisEvt* CGridSeis::EventLayer() const { return doc_ ? doc_->SeismicEventLayer() : nullptr; }

// Null without a document or an event layer, since EventLayer() then gives null. The handlers
// below therefore test the result before they reach for stations or traces.
QZ_WaveData* CGridSeis::WaveData() const {
  QZ_GmapSeisEvt* layer = EventLayer();
  return layer ? layer->GetWaveData() : nullptr;
}

// The frame is looked up through the parent chain at each call and no pointer to it is kept. The
// result is null while the sheet sits outside a waveform window, so callers test it.
CSeisFrame* CGridSeis::Frame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<CSeisFrame*>(w)) return f;
  return nullptr;
}

void CGridSeis::Send(long hint) {
  if (doc_) doc_->UpdateAllViews(nullptr, hint);
}

// The text is stored before the box opens, so LastMessage() already returns it while the box is
// still on screen.
void CGridSeis::Say(const std::string& text) {
  message_ = text;
  platform::MessageBox::Show(text);
}

// ---------------------------------------------------------------- set-up

void CGridSeis::OnSetup() {
  QZ_GridFit::OnSetup();
  SetTabWidth(320);
  SetNumberSheets(5);
  AddTab("Event", kEventTab);
  AddTab("Station", kStationTab);
  AddTab("Wave", kWaveTab);
  AddTab("Hypo, Mech", kHypoTab);
  AddTab("gCAP", kCapTab);
  // Counting down leaves tab 0, "Event", as the current sheet when the loop ends.
  for (int s = 4; s >= 0; --s) {
    SetSheetNumber(s);
    SetupSheet(20, 5);
  }
}

void CGridSeis::RebuildSheets() {
  BuildWaveSheet();
  BuildTemplateSection(false);
  BuildHypoSheet();
  BuildCapSheet();
}

// ---------------------------------------------------------------- routing

int CGridSeis::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  // The base class sees every notification first. Negative rows stop at the next line, so the tab
  // handlers get row numbers from 0 up by this route.
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (row < 0) return 0;
  switch (GetSheetNumber()) {
    case kEventTab: OnEventSheetNotify(id, col, row, msg, param); break;
    case kStationTab: OnStationSheetNotify(id, col, row, msg, param); break;
    case kWaveTab: OnWaveSheetNotify(id, col, row, msg, param); break;
    case kHypoTab: OnHypoSheetNotify(id, col, row, msg, param); break;
    case kCapTab: OnCapSheetNotify(id, col, row, msg, param); break;
    default: break;
  }
  return 1;
}

void CGridSeis::OnSH_LClicked(int col, long row, bool pressed) {
  if (row < 0 || !pressed) return;
  QZ_GridFit::OnSH_LClicked(col, row, pressed);
  if (GetSheetNumber() != kStationTab || row < kFirstRow) return;
  // Stations start at kFirstRow: a click on row 12 means station 2. A click on the station that is
  // already current selects nothing again.
  const int i = int(row - kFirstRow);
  QZ_WaveData* set = WaveData();
  if (set && i < int(set->stations.size()) && i != currentStation_) SelectStation(i);
}

bool CGridSeis::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  if (cancelled) return true;
  if (GetSheetNumber() == kStationTab && row >= kFirstRow && col == 5) {
    // "Wei5": the P and S weights of the station, each from 0 to 1.
    double a = 0, b = 0;
    SeisSheetTwoNumbers(text.c_str(), &a, &b);
    // An empty text passes, so the weights can be cleared. A second number of 1.2 is refused, and
    // because of the early return the station keeps its old weight text.
    if (!text.empty() && (a < 0 || a > 1 || b < 0 || b > 1)) {
      Say("Enter a number btween 0.0 to 1.0!!");
      return false;
    }
  }
  OnCellEdited(col, row, text.c_str());
  return true;
}

// Writes one edited cell back into the layer or its loaded set. The meaning of a cell depends on
// the current tab, so the sheet must still stand on the tab that was edited when this runs.
void CGridSeis::OnCellEdited(int col, long row, const char* text) {
  std::string own;
  // A null text means "take what the cell now shows". The string lives in own, because text points
  // into it until the end of the method.
  if (!text) {
    own = QuickGetText(col, row);
    text = own.c_str();
  }
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return;
  double a = 0, b = 0;
  SeisSheetTwoNumbers(text, &a, &b);
  QZ_EventWaveSettings& t = layer->templ;
  switch (GetSheetNumber()) {
    case kEventTab:
      if (row >= kFirstRow) return EventRowEdited(col, row, text);
      if (col == 3 && row == 3) t.format = ParseChoiceNumber(text);
      if (row == 4 && col == 1) t.minSN = float(a);
      if (row == 4 && col == 2) t.maxDistance = float(a);
      if (row == 4 && col == 3) t.minMagnitude = float(a);
      if (row == 5 && col == 1) t.samplingRate = int(a);
      if (row == 5 && col == 2) t.secondsBefore = float(a);
      if (row == 5 && col == 3) t.secondsAfter = float(a);
      break;
    case kStationTab: {
      QZ_WaveData* set = layer->GetWaveData();
      if (!set) return;
      // The factor typed in (1,1) is applied by "set.. " and "to all..".
      if (row == 1 && col == 1) return;
      const long i = row - kFirstRow;
      if (i < 0 || i >= long(set->stations.size())) return;
      CStationObj* s = set->stations[size_t(i)].get();
      if (col == 1) s->pTime = float(a);
      if (col == 2) s->sTime = float(a);
      if (col == 3) s->pAmplitude = float(a);
      if (col == 4) s->sAmplitude = float(a);
      // The weight text is cut to its first 31 characters.
      if (col == 5) s->weightText = std::string(text).substr(0, 31);
      set->modified = 1;
      break;
    }
    case kWaveTab: {
      QZ_WaveData* set = layer->GetWaveData();
      if (!set || set->GetTraceCount() <= 0) return;
      if (row >= 21) {
        // A refused spectrum edit gets its rows written again from the settings, so that the cell
        // doesn't go on showing a value that was not taken.
        if (!SpectrumRowEdited(col, row, text)) WriteSpectrumRows();
        return;
      }
      if (row == 15 || row == 19) {
        WaveletRowEdited(col, row, text);
        return;
      }
      QZ_WaveDisplay& d = set->display;
      const double delta = set->GetTrace(0)->GetDelta();
      if (row == 0 && delta > 0) {
        // The window length is kept when its start moves. At 0.01 s per sample, typing 2 over a
        // window of samples 0 to 1000 gives 200 to 1200. Column 2 is the length in seconds: 5 then
        // ends the window 500 samples after its start.
        const int64_t length = d.lastSample - d.firstSample;
        if (col == 1) {
          d.firstSample = std::max<int64_t>(0, SeisSheetRound(a / delta));
          d.lastSample = d.firstSample + length;
        }
        if (col == 2 && a > 0) d.lastSample = d.firstSample + SeisSheetRound(a / delta);
      }
      if (row == 1 && col == 1 && a > 0) {
        // A typed scale is the user's: the traces are drawn with it.
        d.amplitudeScale = float(SeisSheetAfter(text, "=", a));
        d.normalisation = 0;
        // The mode list goes back to entry 0 together with normalisation, so that the row and the
        // drawing agree on the typed scale.
        OnTab(kWaveTab, [&] { SetDropListCellByIndex(2, 1, kSeisSheetScaleModes, 0); });
      }
      // Sizes are stored in hundredths of the typed unit, truncated to whole numbers: 120.5
      // becomes 12050.
      if (row == 2 && col == 1 && a > 0) d.drawingWidth = int(100 * a);
      if (row == 2 && col == 2 && a > 0) d.drawingHeight = int(100 * a);
      UpdateScaleRows();
      Send(kSeisHintChanged);
      break;
    }
    case kCapTab:
      if (col == 3 && row == 5) CapMagnitudeEdited(text);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------- shared by the tabs

// The layered model the picker uses: the event layer's link, else the
// document's earth-model layer (made on first use).
QZ_Earth_LayEHS* CGridSeis::PickingModel() const {
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return nullptr;
  // The link is made once and then found in layer->earthModel. The result can still be null, so
  // callers have to test it.
  if (!layer->earthModel && doc_) doc_->LinkEarthModel(layer);
  return layer->earthModel;
}

// ---------------------------------------------------------------- menu, help

bool CGridSeis::OnMenuStart(int col, long row, int section) {
  EmptyMenu();
  if (section == platform::kGridSectionCells) {
    AddMenuItem(kMenuCopy, "Copy");
    AddMenuItem(kMenuPaste, "Paste");
  } else if (section == platform::kGridSectionSideHeading && GetSheetNumber() == kStationTab &&
             row >= kFirstRow) {
    AddMenuItem(kMenuSelectAll, "Select all stations");
    AddMenuItem(kMenuUnselectAll, "Unselect all stations");
    AddMenuItem(kMenuUnselectFollowing, "Unselect following stations");
  }
  (void)col;
  return true;
}

void CGridSeis::OnMenuCommand(int col, long row, int section, int item) {
  QZ_WaveData* set = WaveData();
  if (!set) return;
  if (item == kMenuCopy || item == kMenuPaste)
    return QZ_GridFit::OnMenuCommand(col, row, section, item);
  if (item != kMenuSelectAll && item != kMenuUnselectAll && item != kMenuUnselectFollowing) return;
  // "Unselect following" begins with the clicked row itself: a click on row 13 clears station 3
  // and those after it. The other two commands begin at station 0.
  const long from = item == kMenuUnselectFollowing ? std::max(0L, row - kFirstRow) : 0;
  for (long i = from; i < long(set->stations.size()); ++i)
    set->stations[size_t(i)]->selected = item == kMenuSelectAll ? 1 : 0;
  // The check cells are rewritten for all stations from the set, as far as the sheet has rows, and
  // then the wave views are told.
  OnTab(kStationTab, [&] {
    for (long i = 0; i < long(set->stations.size()) && kFirstRow + i < GetNumberRows(); ++i)
      SetCheckCell(0, kFirstRow + i, set->stations[size_t(i)]->station.c_str(),
                   set->stations[size_t(i)]->selected);
  });
  Send(kSeisHintWaves);
}

// Takes the word after "?=", past leading blanks and quotes, up to the next separator. A cell
// ending in ?="CAP.pdf" gives the page CAP.pdf without an anchor, while a page Pick.htm asked for
// from row 12 gets the anchor #_012.
std::string CGridSeis::HelpReference(const std::string& cell, long row) {
  const std::size_t at = cell.find("?=");
  if (at == std::string::npos) return {};
  std::size_t p = at + 2;
  while (p < cell.size() && (cell[p] == ' ' || cell[p] == '"' || cell[p] == '\'')) ++p;
  std::size_t end = p;
  while (end < cell.size() && std::string(" ,;\t\r\n\"'<").find(cell[end]) == std::string::npos)
    ++end;
  const std::string word = cell.substr(p, end - p);
  if (word.empty()) return {};
  // Only a page name: no folders, no scheme, no query.
  for (char c : word)
    if (!(std::isalnum((unsigned char)c) || c == '_' || c == '-' || c == '.')) return {};
  // Single dots are needed for the extension, but two in a row could climb out of the help folder.
  if (word.find("..") != std::string::npos) return {};
  std::string up = word;
  for (char& c : up) c = char(std::toupper((unsigned char)c));
  const bool html = (up.size() >= 3 && up.compare(up.size() - 3, 3, "HTM") == 0) ||
                    (up.size() >= 4 && up.compare(up.size() - 4, 4, "HTML") == 0);
  char c[300];
  if (html)
    std::snprintf(c, sizeof c, "Lunavex_Seismogram/%s#_%03ld", word.c_str(), row);
  else
    std::snprintf(c, sizeof c, "Lunavex_Seismogram/%s", word.c_str());
  return c;
}

void CGridSeis::ShowHelp(int col, long row) {
  // A negative column stands for the row as a whole, and the link is then looked for in column 0.
  const std::string ref = HelpReference(QuickGetText(col < 0 ? 0 : col, row), row);
  if (ref.empty()) return;
  reference_ = CLunaveApp::WebBaseAddress() + ref;
  if (CSeisFrame* frame = Frame()) frame->OpenReference(reference_, 0);
}

// ---------------------------------------------------------------- view

CGridSeisView::CGridSeisView(QWidget* parent) : QZ_GridHostView(new CGridSeis(), parent) {
  setObjectName(QStringLiteral("SeisSheet"));
  QZ_GridHostView::Sheet()->CreateGrid();
}

// The cast holds because the constructor hands the base class a CGridSeis.
CGridSeis* CGridSeisView::Sheet() const {
  return static_cast<CGridSeis*>(QZ_GridHostView::Sheet());
}

void CGridSeisView::OnInitialUpdate() {
  Sheet()->SetDocument(dynamic_cast<CTerrovaDoc*>(GetDocument()));
  Sheet()->RebuildSheets();
}

void CGridSeisView::OnUpdate(platform::View*, long hint, void*) {
  // Hint 0 and hints with the sheet bit rebuild the tabs; others are left to the other views, so
  // an edit that sends one of those doesn't rebuild the cells being worked on.
  if (hint != 0 && !(hint & kSeisHintSheet)) return;
  // The document is set before the rebuild because the build methods reach the layer and the set
  // through it. A document of another type casts to null, and the lookups then return null.
  Sheet()->SetDocument(dynamic_cast<CTerrovaDoc*>(GetDocument()));
  Sheet()->RebuildSheets();
}

void CGridSeisView::RefreshCurrentEventRow() { Sheet()->RefreshCurrentEventRow(); }
