/*
 * Shows a layered earth model on one sheet page and drives two outside Green-function programs
 * from the other. Attach must come first: it stores the layer and builds both pages, and most
 * handlers do nothing without a model. The grid's notifications enter at OnCellTypeNotify and go
 * to the handler of the page that is selected. The model flows one way, from the layer into the
 * cells through FillModelRows, while the Green page's cells are themselves the store, read by
 * fixed row and column when an input file is written. Methods that switch pages put the former
 * page back.
 */
#include "earth/ui/EarthSheet.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/QZ_Frame.h"
#include "core/Range.h"
#include "core/TextReader.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "platform/DynamicLibrary.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "platform/StrFormat.h"

using platform::StrFormat;

namespace {

// Part of each page's title text; ShowHelp finds the document by looking for the "?=" mark in the
// clicked cell.
const char* const kHelp = "?=\"../Lunavex_Earth.pdf\"";
// The leading numbers are the case labels of the switch in OnModelPageCommand, so an entry can't
// be renumbered here alone.
const char* const kModelList =
    "0: Load\n1: Save\n2: ISPEI91\n3: Sichuan\n4: ctSC\n5: Dianxi\n6: 4-lay VEHS\n";
const char* const kShowList = "0: Draw TT\n1: Draw Profile\n";
// BuildGreenPage repeats the first entry, trailing blank included, as the starting choice. Choice
// 0 leads to EdGreen_Maro and any other number to PsGreen_Maro.
const char* const kGreenModels =
    "0: Green function (elastic) \n1: Green function (visco-elastic)\n";
const char* const kCrust = "0: Oceanic\n1: Continental\n";
// The bytes run blue, green, red from the top, so 0x88 = 136 is the blue part.
constexpr platform::GridColor kProgramRow = 0x88FFFF;  // RGB(255,255,136)

// The two outside programs: the name, its setting and the dialog texts.
struct GreenProgram {
  const char* name;
  const char* setting;
  const char* ask;
  const char* filter;
};
// The order matters: index 0 is the elastic program and index 1 the visco-elastic one, as
// OnGreenPageCommand picks them from the model choice.
const GreenProgram kPrograms[2] = {
    {"EdGreen_Maro", "EdGreenPath", "Specify EdGreen_Maro.exe file!", "(EdGreen*)|EdGreen*||"},
    {"PsGreen_Maro", "PsGreenPath", "Specify PsGreen_Maro.exe file!", "(PsGreen*)|PsGreen*||"},
};

// With the error_code overload a path that can't be examined counts as no file instead of
// throwing.
bool IsFile(const std::string& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

// The program named by its setting, else the one beside ours, else the one
// the user points at (remembered); empty when the user gives none.
std::string GreenProgramPath(int which) {
  const GreenProgram& g = kPrograms[which];
  std::string p = platform::Profile::GetString("Settings", g.setting, "");
  if (IsFile(p)) return p;
  // Folder and name are joined with no separator between them, so the folder has to end in one.
  const std::string own = platform::DynamicLibrary::ProgramFolder() + g.name;
  if (IsFile(own)) return own;
  p = platform::FileDialog::AskOpen(g.ask, g.filter);
  // A cancelled dialog or a path that is no regular file leaves the stored setting as it was.
  if (!IsFile(p)) return {};
  platform::Profile::SetString("Settings", g.setting, p);
  return p;
}

}  // namespace

QZ_GridEarth::QZ_GridEarth(QWidget* parent) : QZ_GridFit(parent) {}

QZ_GridEarth::~QZ_GridEarth() = default;

// The numbers given to the tabs are the sheet numbers used everywhere else here: 0 for the model
// page, 1 for the Green page.
void QZ_GridEarth::OnSetup() {
  QZ_GridFit::OnSetup();
  SetTabWidth(280);
  AddTab("Earth model", 0);
  AddTab("Green Function", 1);
  SetNumberSheets(2);
  SetSheetNumber(0);
}

// Releases and clicks on header rows, whose numbers are negative, don't reach the base class.
void QZ_GridEarth::OnSH_LClicked(int col, long row, bool pressed) {
  if (row >= 0 && pressed) QZ_GridFit::OnSH_LClicked(col, row, pressed);
}

bool QZ_GridEarth::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  if (!cancelled) OnCellEdited(col, row, text.c_str());
  return true;
}

void QZ_GridEarth::OnCellEdited(int col, long row, const char* text) {
  // Edits never change the model; the Green page is read when a file is
  // written.
  if (GetSheetNumber() == 0 && text) QZ_RangeF range(text, 50);
  (void)col, (void)row;
}

bool QZ_GridEarth::OnMenuStart(int, long, int) {
  EmptyMenu();
  return false;
}

void QZ_GridEarth::OnMenuCommand(int col, long row, int section, int item) {
  if (!layer || !layer->GetEarthModel()) return;
  if (item == kMenuCopy || item == kMenuPaste) QZ_GridFit::OnMenuCommand(col, row, section, item);
}

// Called with a cell position; a negative column falls back to column 0. Without a "?=" mark in
// the cell, or without an owner, nothing opens.
void QZ_GridEarth::ShowHelp(int col, long row) {
  if (col < 0) col = 0;
  const std::string name = GetKeyWord(QuickGetText(col, row), "?=", "");
  if (name.empty() || !owner) return;
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  const bool html =
      upper.size() >= 3 && (upper.compare(upper.size() - 3, 3, "HTM") == 0 ||
                            (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, "HTML") == 0));
  // HTML documents get an anchor made from the row: "guide.htm" asked for at row 7 opens
  // "Lunavex_Seismogram/guide.htm#_007". The test ignores case, and other names, such as a PDF, go
  // without an anchor.
  owner->OpenReference(html ? StrFormat("Lunavex_Seismogram/%s#_%03d", name.c_str(), int(row))
                            : StrFormat("Lunavex_Seismogram/%s", name.c_str()),
                       0);
}

// The three pointers are kept but not owned, so they must stay valid while the sheet is in use.
// The Green page comes first because building the model page ends in FillModelRows, which writes
// the model name on both pages; it also leaves page 0 selected.
void QZ_GridEarth::Attach(QZ_Frame* ownerFrame, QZ_GmapEarth* earthLayer, QZ_MultiVarObj* table) {
  owner = ownerFrame;
  layer = earthLayer;
  table_ = table;
  BuildGreenPage();
  BuildModelPage();
}

void QZ_GridEarth::BuildModelPage() {
  if (!layer || !layer->GetEarthModel()) return;
  SetSheetNumber(0);
  SetupSheet(50, 5);
  const int widths[5] = {100, 100, 100, 100, 300};
  for (int c = 0; c < 5; ++c) SetColWidth(c, widths[c]);
  SetTitleRow(0, StrFormat("Earth model. %s", kHelp).c_str(), 1, 0);
  SetChoiceRow(2, "Do..", kModelList, "6: 4-lay VEHS", "Load, Save, select build-in models");
  SetChoiceRow(3, "Show..", kShowList, "1: Draw Profile", "Visualization Utilities");
  SetTextRow(10, "H(top)", "Vp,km/s", "Vs,km/s", "Vp/Vs", "Ro, Qp, Qs, EtaK, EtaM, Alpha");
  // A check box where the Vs title was; nothing reads it.
  SetCheckCell(2, 10, "Vs", 0);
  FillModelRows();
}

// The row and column of each input cell here are repeated in GreenInput, so moving a row means
// changing both.
void QZ_GridEarth::BuildGreenPage() {
  if (!layer || !layer->GetEarthModel()) return;
  SetSheetNumber(1);
  SetupSheet(50, 5);
  const int widths[5] = {100, 100, 180, 100, 300};
  for (int c = 0; c < 5; ++c) SetColWidth(c, widths[c]);
  LockColumns(3);
  SetTitleRow(0, StrFormat("Making green functions for layered half-space. %s", kHelp).c_str(), 1,
              0);
  SetChoiceRow(3, "Model", kGreenModels, "0: Green function (elastic) ", "Select a model");
  // In rows 5 to 7 the range in column 2 (from, to, step) is what GreenInput takes.
  SetParamRow(5, "Sou_H, km", "10", "1.0,   25.0, +=1.0", "Source depth(>0.0))");
  SetParamRow(6, "Obs_H, km", "10", "0.0,   20.0, +=1.0", "Observation depth");
  SetParamRow(7, "Obs_R, km", "50", "0.0, 1000.0, +=2.5", "Observation distance");
  SetParamRow(8, "Ratio_dR ", "4.0", nullptr,
              "Ratio (>= 1.0) between max. and min. sampling interval (1.0 for equidistant "
              "sampling)");
  // The crust list shares the row of the sampling ratio; its number, 1 for continental, becomes
  // the continental value of the input.
  SetDropListCell(2, 8, kCrust, "1: Continental");
  // The numbers are read after the "=", so both prefixes must stay. 5478.75 days are 15 years of
  // 365.25 days.
  SetParamRow(9, "Time", "nT=16", "T=5478.75", "Number of time samples & time window [days]");
  SetParamRow(10, "Accuracy", "0.025", nullptr,
              "Relative accuracy of the wave-number integration (suggested: 0.1 - 0.01)");
  SetCellText(2, 10, "0.1-0.01");
  // The cell only shows the suggested range and is locked, since the value used is the one in
  // column 1.
  SetCellEditable(2, 10, 0);
  SetParamRow(11, "Gravity", "0.0", "0.0-1.0",
              "Factor [0,1] for including influence of earth's gravity");
  SetParamRow(14, "Inp file", nullptr, nullptr, "Create/Edit input file for EDGRN or PSGRN");
  SetButtonCell(1, 14, "Create..");
  for (long r : {16L, 18L}) {
    SetTextRow(r, "GrnFuns:");
    QuickSetBackColor(0, r, kProgramRow);
    JoinCells(1, r, 2, r);
  }
  SetButtonCell(1, 16, "Run edgrn_maro..");
  SetCellText(3, 16, "Run (multi) edgrn_maro/psgrn_maro to make greenfunctions");
  SetButtonCell(1, 18, "Combine..");
  SetCellText(3, 18, "Combine green fuctions seperatedly calculated for different depth");
}

// Copies the layer's model into the cells, and must run after each change of the model. The
// selected page is restored at the end, because this may be called while either page is showing.
void QZ_GridEarth::FillModelRows() {
  QZ_Earth_LayEHS* m = layer ? layer->GetEarthModel() : nullptr;
  if (!m) return;
  const int current = GetSheetNumber();
  for (int s = 0; s < 2; ++s) {
    SetSheetNumber(s);
    SetTitleRow(1, m->name.c_str(), 1, 0);
  }
  layer->header.rows[0].hint = "Earth::" + m->name;
  layer->header.rows[4].hint = "Green function::" + m->name;
  SetSheetNumber(0);
  // The index of the last layer shown, not a count: layerCount 4 with 5 stored entries gives n = 4
  // and fills rows 11 to 15. The size is cast before 1 is taken off, so an empty list gives -1 and
  // all rows are blanked.
  const int n = std::min<int>(m->layerCount, int(m->layers.size()) - 1);
  // Thirty rows, 11 to 40, are written whatever the model's size, so a shorter model leaves
  // nothing of the longer one before it. Layers past the thirtieth are not shown.
  for (int i = 0; i <= 29; ++i) {
    const long row = 11 + i;
    if (i <= n) {
      const QZ_EarthLayer& L = m->layers[size_t(i)];
      SetTextRow(row, "");
      SetCellNumber(0, row, L.topDepth);
      SetCellNumber(1, row, L.vp[0]);
      SetCellNumber(2, row, L.vs[0]);
      // A layer without shear velocity, such as a liquid one, shows 0 instead of a division by
      // zero.
      SetCellNumber(3, row, L.vs[0] != 0 ? double(float(L.vp[0] / L.vs[0])) : 0.0);
      SetCellText(4, row,
                  StrFormat("%5.2f, %4.0f, %4.0f, %4.2e, %4.2e, %4.2f", L.density[0], L.qp[0],
                            L.qs[0], L.Eta_k, L.Eta_m, L.Alfa)
                      .c_str());
    } else {
      SetTextRow(row, " ", " ", " ", " ", " ");
    }
    SetCellEditable(0, row, 1);
  }
  SetSheetNumber(current);
}

// The base class handles the message first. What the handlers return, 1 for handled and 0 for
// ignored, goes back to the grid.
int QZ_GridEarth::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (row < 0) return 0;
  // The parameter is taken as text for the drop-list message alone; with other messages it may
  // hold something else and must not be read as a pointer.
  const char* choice = msg == platform::kGridDropListSelect && param
                           ? reinterpret_cast<const char*>(param)
                           : nullptr;
  return GetSheetNumber() == 0 ? OnModelPageCommand(col, row, msg)
                               : OnGreenPageCommand(col, row, msg, choice);
}

// Picking an entry in column 1 has no effect by itself; the button in column 0 reads the choice
// and carries it out.
int QZ_GridEarth::OnModelPageCommand(int col, long row, long msg) {
  QZ_Earth_LayEHS* m = layer ? layer->GetEarthModel() : nullptr;
  if (!m || col != 0 || msg != platform::kGridButtonClick) return 0;
  if (row == 2) {
    switch (GetCellChoice(1, 2)) {
      case 0: {
        const std::string p =
            platform::FileDialog::AskOpen("Load from velocity model file", "(*.txt)|*.txt||");
        if (p.empty()) return 0;
        m->ReadModelFile(p);
        break;
      }
      case 1: {
        const std::string p =
            platform::FileDialog::AskSave("Save to velocity model file", "(*.txt)|*.txt||");
        if (!p.empty()) m->WriteModelFile(p);
        // Saving leaves the model as it was, so it skips the refill that loading and the built-in
        // models go on to.
        return 1;
      }
      case 2: m->SetModelIasp91(); break;
      case 3: m->SetModelScMean(); break;
      case 4: m->SetModelCtSc(); break;
      case 5: m->SetModelDxMean(); break;
      case 6: m->SetModelFourLayer(); break;
      default: return 0;
    }
    FillModelRows();
    return 1;
  }
  if (row == 3) {
    const int item = GetCellChoice(1, 3);
    if (item != 0 && item != 1) {
      platform::MessageBox::Show("Under construction!", platform::MB_OK);
      return 1;
    }
    if (!table_) return 0;
    if (item == 0) {
      // Depths and distances are fixed here and don't come from cells.
      QZ_RangeF depths("=2, 20, +=5", 50);
      QZ_RangeF distances("1, 200, +=1", 50);
      layer->PlotTravelTimes(table_, depths.values.data(), depths.count, distances.values.data(),
                             0.0f, distances.count);
    } else {
      m->PlotModel(*table_);
    }
    if (owner) owner->ShowTable();
    return 1;
  }
  return 0;
}

// Reads whichever page is selected, so the caller must select page 1 first, as both writers do.
// The unit and log flag are needed by GetCellRange but not passed on.
QZ_StaticGreenInput QZ_GridEarth::GreenInput() const {
  QZ_StaticGreenInput p;
  float unit = 1;
  bool isLog = false;
  GetCellRange(2, 5, p.srcFrom, p.srcTo, p.srcStep, unit, isLog);
  GetCellRange(2, 6, p.obsFrom, p.obsTo, p.obsStep, unit, isLog);
  GetCellRange(2, 7, p.distFrom, p.distTo, p.distStep, unit, isLog);
  p.continental = GetCellChoice(2, 8);
  p.samples = int(GetCellValue(1, 9, "=", true));
  p.window = std::atof(GetCellTextAfter(2, 9, "=").c_str());
  p.accuracy = GetCellValue(1, 10, "=", true);
  p.gravity = GetCellValue(1, 11, "=", true);
  return p;
}

// The values are collected while page 1 is selected, and the user's page is back before the file
// is written. Both writers differ only in the function that formats the file.
int QZ_GridEarth::WriteEdgrnInput(const std::string& path) {
  QZ_Earth_LayEHS* m = layer ? layer->GetEarthModel() : nullptr;
  if (!m) return 0;
  const int current = GetSheetNumber();
  SetSheetNumber(1);
  const QZ_StaticGreenInput p = GreenInput();
  SetSheetNumber(current);
  return WriteEdgrnInputFile(path, m, p);
}

int QZ_GridEarth::WritePsgrnInput(const std::string& path) {
  QZ_Earth_LayEHS* m = layer ? layer->GetEarthModel() : nullptr;
  if (!m) return 0;
  const int current = GetSheetNumber();
  SetSheetNumber(1);
  const QZ_StaticGreenInput p = GreenInput();
  SetSheetNumber(current);
  return WritePsgrnInputFile(path, m, p);
}

int QZ_GridEarth::OnGreenPageCommand(int col, long row, long msg, const char* choice) {
  if (!layer || !layer->GetEarthModel()) return 0;
  const int model = GetCellChoice(1, 3);
  if (row == 3 && msg == platform::kGridDropListSelect) {
    // The message's own text is preferred over the cell, since it names the entry just picked.
    const int item = choice ? ParseChoiceNumber(choice) : model;
    SetButtonCell(1, 16, item == 0 ? "Run EdGreen_Maro.." : "Run PsGreen_Maro..");
    RedrawRow(16);
    return 1;
  }
  if (msg != platform::kGridButtonClick || col != 1) return 0;
  if (row == 14) {
    const std::string p = platform::FileDialog::AskSave(
        model == 0 ? "Create input file for EdGreen_Maro" : "Create input file for PsGreen_Maro",
        "(*.txt;*.inp)|*.txt;*.inp||");
    // An empty path ends the test before either writer is called, so a cancelled dialog is logged
    // but creates nothing.
    if (p.empty() || (model == 0 ? WriteEdgrnInput(p) : WritePsgrnInput(p)) != 0)
      platform::Log(platform::LogLevel::Warning, "no static Green-function input file written");
    std::string why;
    if (!p.empty() && !platform::Shell::Open(p, &why))
      platform::Log(platform::LogLevel::Warning, "the text editor did not open %s: %s", p.c_str(),
                    why.c_str());
    return 1;
  }
  if (row == 16) {
    const std::string input =
        platform::FileDialog::AskOpen("Specify input file", "(*.inp;*.txt)|*.txt;*.inp||");
    if (input.empty()) return 0;
    const int which = model == 0 ? 0 : 1;
    const std::string program = GreenProgramPath(which);
    if (program.empty()) {
      platform::MessageBox::Show(
          StrFormat("%s was not started: no program was given.", kPrograms[which].name),
          platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return 1;
    }
    // The program is started in the input file's folder, so relative file names resolve there and
    // not beside this program.
    const std::string folder = std::filesystem::path(input).parent_path().string();
    std::string why;
    if (!platform::Shell::Start(program, {input}, folder, &why)) {
      platform::Log(platform::LogLevel::Warning, "%s did not start: %s", program.c_str(),
                    why.c_str());
      platform::MessageBox::Show(
          StrFormat("%s could not be started: %s", kPrograms[which].name, why.c_str()),
          platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }
    return 1;
  }
  return 0;
}

// The sheet is a child of the dialog, so Qt deletes it together with the dialog. Zero margins let
// it fill the whole client area.
CDlgEarth::CDlgEarth(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Lithology model and Green functions");
  setModal(false);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  sheet_ = new QZ_GridEarth(this);
  box->addWidget(sheet_);
  sheet_->CreateGrid();
  resize(900, 600);
}

CDlgEarth::~CDlgEarth() = default;
