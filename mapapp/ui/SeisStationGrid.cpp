// The trace-information sheet: its field table, the tabs, edits and the
// column-wise paste.
#include "mapapp/ui/SeisStationGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QVBoxLayout>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mapapp/ui/SeisFrame.h"
#include "waveform/WaveData.h"

// Shows the trace headers of a waveform set as a sheet, one row per trace, and writes edited or
// pasted cells back into those headers. The index in this table is the field number used
// throughout: FieldOf turns a column of the current tab into it, FieldText formats that field and
// SetField parses it back. Both switches and the kFirstField and kColumns ranges depend on this
// order, so a row inserted here shifts all of them. Setup must run before the sheet has rows,
// because it takes the set that the later handlers read through set_.
const CStationGrid::Field CStationGrid::kFields[kFieldCount] = {
    {"*NOTE", "", true},
    {"*LINE-ID", "", true},
    {"*CHANNEL_NUMBER", "9999", true},
    {"*DESCALE", "", true},
    {"MIN", "", false},
    {"MAX", "", false},
    {"AVG", "", false},
    {"*S.INTERVAL", "", true},
    {"*DELAY", "", true},
    {"*SAMPLES", "999999", false},
    {"*SKEW", "", false},
    {"*STACK", "9999", false},
    {"*FORMAT", "9", false},
    {"*RCV-X", "", true},
    {"*RCV-Y", "", true},
    {"*RCV-Z", "", true},
    {"*SOU-X", "", true},
    {"*SOU-Y", "", true},
    {"*SOU-Z", "", true},
    {"SOU-MAG", "", true},
    {"PICKUP-P", "", true},
    {"S/N_P", "99", true},
    {"AMPPICKUP", "", true},
    {"PICKUP-S", "", true},
    {"S/N_S", "99", true},
    {"DRAWSIZE", "", true},
    {"UNIT", "", true},
    {"TIME_BEGIN", "", true},
};

namespace {

std::string StaGridF(const char* fmt, double v) {
  char c[64];
  std::snprintf(c, sizeof c, fmt, v);
  return c;
}

// A number of the whole text (blanks around allowed); false for anything else.
bool StaGridNumber(const std::string& text, double* v) {
  const char* s = text.c_str();
  char* end = nullptr;
  *v = std::strtod(s, &end);
  // strtod leaves end at the start when it finds no number, so an empty or blank text fails here.
  // What follows the number may only be blanks: "12 " passes, "12abc" does not.
  if (end == s) return false;
  while (*end && std::isspace((unsigned char)*end)) ++end;
  return *end == 0;
}

}  // namespace

std::string CStationGrid::FieldText(const QZ_WaveTrace& t, int f) {
  const QZ_WaveTraceHeader& h = t.hdr;
  switch (f) {
    case 0: return h.note;
    case 1: return h.lineId;
    case 2: return std::to_string(h.traceNumber);
    // The exponent form keeps small factors readable: 0.0000001 gives 1.000000e-07, where %f would
    // give 0.000000.
    case 3: return StaGridF("%e", h.ampFactor);
    case 4: return StaGridF("%lf", h.minimum);
    case 5: return StaGridF("%lf", h.maximum);
    case 6: return StaGridF("%lf", h.mean);
    case 7: return StaGridF("%lf", h.delta);
    case 8: return StaGridF("%f", float(h.startTime));
    case 9: return std::to_string(h.sampleCount);
    case 10: return StaGridF("%f", float(h.skew));
    case 11: return std::to_string(h.stackCount);
    case 12: return std::to_string(h.dataFormat);
    case 13: return StaGridF("%f", float(h.rx));
    case 14: return StaGridF("%f", float(h.ry));
    case 15: return StaGridF("%f", float(h.rz));
    case 16: return StaGridF("%f", float(h.sx));
    case 17: return StaGridF("%f", float(h.sy));
    case 18: return StaGridF("%f", float(h.sz));
    case 19: return StaGridF("%f", float(h.magnitude));
    case 20: return std::to_string(h.pickP);
    case 21: return StaGridF("%f", float(h.pickPValue));
    case 22: return StaGridF("%f", float(h.ampPick));
    // pickS is an integer shown with decimals, so 1200 appears as 1200.000000. SetField accepts
    // that form, since it parses a real number and then cuts it to an integer.
    case 23: return StaGridF("%f", double(h.pickS));
    case 24: return StaGridF("%f", float(h.pickSValue));
    case 25: return StaGridF("%f", float(h.sizeFactor));
    case 26: return h.unit;
    case 27: return StaGridF("%f", float(h.beginJulian));
    default: return {};
  }
}

bool CStationGrid::SetField(QZ_WaveTrace& t, int f, const std::string& text) {
  // Also stops the -1 that FieldOf returns for a column without a field, before it can index the
  // table.
  if (f < 0 || f >= kFieldCount || !kFields[f].editable) return false;
  QZ_WaveTraceHeader& h = t.hdr;
  if (f == 0 || f == 1 || f == 26) {
    char* dst = f == 0 ? h.note : f == 1 ? h.lineId : h.unit;
    const std::size_t size = f == 0 ? sizeof h.note : f == 1 ? sizeof h.lineId : sizeof h.unit;
    // The text fields are fixed arrays in the header. snprintf cuts a longer text to the array's
    // size and still ends it with a zero.
    std::snprintf(dst, size, "%s", text.c_str());
    return true;
  }
  const std::string mask = kFields[f].mask;
  if (!mask.empty()) {
    // Digits only (a point for the S/N values), at most the mask's length.
    std::string digits;
    // Blanks do not count towards the mask's length, but a sign or a point does: "-999" just fills
    // "9999".
    for (char c : text)
      if (!std::isspace((unsigned char)c)) digits += c;
    // The S/N fields get seven characters beyond their two-character mask, so "12.345678" with its
    // nine characters still fits.
    if (digits.empty() || digits.size() > mask.size() + (f == 21 || f == 24 ? 7 : 0)) return false;
  }
  double v = 0;
  // Parses the original text, not the copy without blanks, so "1 2" passes the length check but is
  // refused here.
  if (!StaGridNumber(text, &v)) return false;
  // The range is checked before the cast because converting an out-of-range double to an integer
  // is undefined in C++. A fraction is cut towards zero: 12.9 is stored as 12.
  auto i16 = [&](int16_t* dst) {
    if (v < -32768 || v > 32767) return false;
    *dst = int16_t(v);
    return true;
  };
  auto i32 = [&](int32_t* dst) {
    if (v < -2147483648.0 || v > 2147483647.0) return false;
    *dst = int32_t(v);
    return true;
  };
  switch (f) {
    case 2: return i16(&h.traceNumber);
    case 3: h.ampFactor = v; return true;
    case 7:
      // Written as a negation so that NaN is refused along with zero and negative intervals.
      if (!(v > 0)) return false;
      h.delta = v;
      return true;
    case 8: h.startTime = v; return true;
    case 13: h.rx = v; return true;
    case 14: h.ry = v; return true;
    case 15: h.rz = v; return true;
    case 16: h.sx = v; return true;
    case 17: h.sy = v; return true;
    case 18: h.sz = v; return true;
    case 19: h.magnitude = v; return true;
    case 20: return i32(&h.pickP);
    case 21: h.pickPValue = v; return true;
    case 22: h.ampPick = v; return true;
    case 23: return i32(&h.pickS);
    case 24: h.pickSValue = v; return true;
    case 25: h.sizeFactor = v; return true;
    case 27: h.beginJulian = v; return true;
    default: return false;
  }
}

void CStationGrid::Setup(CSeisFrame* frame) {
  // The set is borrowed from the frame, so Setup has to be called again when the frame loads
  // another one. Without a set the tabs get no trace rows.
  set_ = frame ? frame->WaveData() : nullptr;
  AddFont("Times", 16, 400);
  semibold_ = AddFont("Times", 16, 600);
  EmptyMenu();
  AddMenuItem(1000, "Set column by calculator");
  AddMenuItem(kMenuCopy, "Copy");
  AddMenuItem(kMenuPaste, "Paste");
  AddMenuItem(1010, "Calculates velocities");
  EnableMenu(true);
  SetNumberSheets(3);
  AddTab("Trace Info", 0);
  AddTab("Sampling", 1);
  AddTab("Source-Receiver-Pickup", 2);
  SetTabWidth(320);
  for (int s = 0; s < 3; ++s) FillSheet(s);
  // FillSheet makes the sheet it fills the current one, so the loop ends on the last tab and the
  // first has to be selected again.
  SetSheetNumber(0);
}

void CStationGrid::FillSheet(int sheet) {
  SetSheetNumber(sheet);
  EnableMultiSelect(true);
  SetTH_Height(24);
  SetSH_Width(80);
  // Row r always stands for traces[r]. The edit and paste handlers rely on this, so adding,
  // removing or reordering traces needs a refill.
  const long rows = set_ ? long(set_->traces.size()) : 0;
  SetNumberCols(kColumns[sheet], false);
  SetNumberRows(rows, false);
  QuickSetText(-1, -1, "Trc:#");
  for (long r = 0; r < rows; ++r) {
    char c[16];
    std::snprintf(c, sizeof c, "%04ld", r + 1);
    QuickSetText(-1, r, c);
  }
  // The fourth column of the first sheet is no header field and is filled separately below. The
  // sheets therefore show fields 0 to 2, 3 to 12 and 13 to 25.
  const int shown = sheet == 0 ? 3 : kColumns[sheet];
  for (int col = 0; col < shown; ++col) {
    const int f = kFirstField[sheet] + col;
    QuickSetText(col, -1, kFields[f].title);
    for (long r = 0; r < rows; ++r) {
      QuickSetText(col, r, FieldText(*set_->traces[size_t(r)], f));
      if (!kFields[f].editable) {
        QuickSetFont(col, r, semibold_);
        QuickSetTextColor(col, r, 0x0000FF);
      }
    }
  }
  if (sheet == 0) {
    SetColWidth(0, 200);
    SetColWidth(1, 240);
    SetColWidth(2, 120);
    SetColWidth(3, 320);
    QuickSetText(3, -1, "Additional information");
    for (long r = 0; r < rows; ++r) {
      char c[40];
      // The cast to 16 bits keeps a negative channel at four hex digits: -1 prints as ffff, not
      // ffffffff.
      std::snprintf(c, sizeof c, "ChnTableNo: %04x",
                    unsigned(uint16_t(set_->traces[size_t(r)]->hdr.winChannel)));
      QuickSetText(3, r, c);
      QuickSetTextColor(3, r, 0x000080);
    }
  }
  RedrawAll();
}

int CStationGrid::FieldOf(int col) const {
  const int s = GetSheetNumber();
  if (s < 0 || s > 2 || col < 0) return -1;
  if (s == 0 && col == 3) return -1;
  if (col >= kColumns[s]) return -1;
  // On the second tab, column 4 gives 3 + 4 = 7, the sampling interval.
  return kFirstField[s] + col;
}

bool CStationGrid::OnEditStart(int col, long row) {
  const int f = FieldOf(col);
  return set_ && row >= 0 && row < long(set_->traces.size()) && f >= 0 && kFields[f].editable;
}

bool CStationGrid::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  if (cancelled || !set_ || row < 0 || row >= long(set_->traces.size())) return true;
  QZ_WaveTrace& t = *set_->traces[size_t(row)];
  const int f = FieldOf(col);
  // The trace keeps a field the text does not parse into; the cell shows
  // what the trace holds.
  SetField(t, f, text);
  set_->modified = 1;
  return true;
}

bool CStationGrid::OnMenuStart(int, long, int) { return true; }

void CStationGrid::OnMenuCommand(int col, long row, int, int item) {
  if (item == kMenuCopy) {
    CopySelected();
    return;
  }
  if (item != kMenuPaste || !set_) return;
  const int f = FieldOf(col);
  if (f < 0 || !kFields[f].editable || row < 0) return;
  const QString text = QApplication::clipboard()->text();
  if (text.isEmpty()) return;
  // The grid takes the clipboard text first and the cells are then read back through SetField, so
  // pasted values meet the same mask and range checks as typed ones. A cell that fails them leaves
  // its trace's field as it was.
  PasteText(col, row, text.toStdString());
  for (long r = row; r < long(set_->traces.size()); ++r)
    SetField(*set_->traces[size_t(r)], f, QuickGetText(col, r));
  set_->modified = 1;
}

void CStationGrid::OnTabSelected(long id) {
  if (id < 0 || id > 2) return;
  SetSheetNumber(int(id));
  RedrawAll();
}

CDlgStation::CDlgStation(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Trace information"));
  setObjectName(QStringLiteral("DlgStation"));
  setModal(false);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  grid_ = new CStationGrid();
  grid_->CreateGrid();
  // The grid is created without a parent; adding it to the layout makes it a child of the dialog,
  // which then deletes it. It holds no traces until Setup is called on it.
  layout->addWidget(grid_);
  resize(900, 650);
}
