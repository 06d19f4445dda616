// The earth-model layer: its option rows and the commands their buttons send.
#include "earth/gmap/GmapEarth.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "core/Tokens.h"
#include "earth/FK.h"
#include "earth/CAP.h"
#include "earth/LayeredEarth.h"
#include "earth/PointSource.h"
#include "platform/DC.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/StrFormat.h"
#include "maplayers/LayerHost.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace {

// Keeps the earth-model layer's settings in a table of option rows and carries out the commands
// their buttons send. The constructor fills the rows. RunOption looks up the row of a command,
// copies the rows into the inversion object and acts on the selected item, handing the longer jobs
// to QuickInversion and MakeSynthetics. The rows are the state shared by all of this: later
// commands read folders, sampling interval and source values from them, and a command that changes
// a row after the copy must also update the inversion object if it goes on to use that value. File
// dialogs, message boxes and the host's callbacks are called directly from the commands.
constexpr double kGmapEarthNone = -2e50;

// Whole multiples of the sampling interval in milliseconds, as file names carry them.
int GmapEarthMs(double dt) { return int(std::floor(float(dt * 1000.0) + 0.5f)); }

// The final separator is kept, so a file name can be appended directly: "a/b/m.vel" gives "a/b/".
// A path without a separator gives an empty string.
std::string GmapEarthFolderOf(const std::string& path) {
  const size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// The row whose button sends a command.
int GmapEarthRowOf(int command) {
  // These pairs mirror the value2 that the constructor gives each button row: row 11 carries 4, so
  // command 4 leads back to row 11. Both places must change together. A command that is not listed
  // yields row 0.
  switch (command) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 11;
    case 10: return 18;
    case 12: return 20;
    case 15: return 22;
    case 16: return 24;
    case 17: return 26;
    case 18: return 27;
    case 22: return 31;
    default: return 0;
  }
}

}  // namespace

// One host record is shared by all layers of this type. Its callbacks may be unset, so the callers
// here test each one before using it.
QZ_GmapEarthHost& QZ_GmapEarth::Host() {
  static QZ_GmapEarthHost host;
  return host;
}

// Rewrites the whole row. The text argument goes to kind, which serves as an item list, a number
// format, a value list or a folder, depending on the row. As type goes back to 0, any other type
// has to be set after this call.
void QZ_GmapEarth::SetRowText(int row, const char* label, const char* hint, const char* text,
                              double v1, double v2) {
  QZ_OptionRow& r = header.rows[row];
  r.label = label;
  r.hint = hint;
  r.kind = text;
  r.value = v1;
  r.value2 = v2;
  r.type = 0;
}

QZ_GmapEarth::QZ_GmapEarth() : QZ_Gmap("") {
  earthModel = std::make_unique<QZ_Earth_LayEHS>(320000.0, 320000.0);
  capInversion = std::make_unique<QZ_CAP>();
  // The model is set before its name is read below, as the captions of rows 0 and 4 are built from
  // that name.
  earthModel->SetModelFourLayer();
  SetTitle("Earth Model");
  ResetOptionRows();
  header.varCount = 0;
  header.rowCount = 0;
  const std::string name = earthModel->name;
  // Marks a value slot that the row does not use.
  const double N = kGmapEarthNone;
  SetRowText(0, "Seperate", ("Earth::" + name).c_str(), "", 0, N);
  SetRowText(1, "Model", "Select earth model",
             "0: EHS-Elastic Half Space\n1: LEHS-Layered Elastic Half Space\n2: LVHS-Layered "
             "Visco-Elastic Half Space\n",
             0, 1);
  SetRowText(2, "Do..", "Load, Select Buildin model",
             "0: Load V-model[type=1]\n1: ctSCbasin[type=1]\n2: A 4-layer model[type=1]\n3: "
             "ISPEI91[type=1]\n4: Sichuan[type=1]\n5: Dianxi[type=1]\n6: Save\n7: Quick CAP: "
             "Seed/SACs/evt [type=1]\n8: Quick CAP: SAC [type=1]\n9: FMS by S/P ratio [type=1]\n",
             0, 2);
  // For button rows the last argument is the command number that RunOption receives and
  // GmapEarthRowOf maps back to the row.
  SetRowText(3, "Do..", "Draw model; Draw Trvel time; Tp vs Ts-p; Vp/Vs hist.",
             "0: Draw model[type=1] \n1: T, D (Hr=0.0)[type=1] \n2: T, D (Hr=2.5)[type=1] \n3: T, "
             "D (Hr=25.0)[type=1] \n4: Tp, dtdz[type=1] \n5: Refine-Spline[type=1] \n6: For test "
             "[type=1] \n",
             0, 3);
  SetRowText(4, "Seperate", ("Green function:: " + name).c_str(), "", 0, N);
  SetRowText(5, "Hs,km", "[No space] Source depth in km", "Hs=0,25,+=5", 0, N);
  SetRowText(6, "R,km", "[No space] Station distance in km", "R=0,300,+=1", 0, N);
  SetRowText(7, "dT, N", "Sampling interval in sec, Number of samples (2^n)", "###", 0.16, 1024);
  SetRowText(8, "sigma, taper", "sigma(2-3), taper(0-1: low-pass filter", "##.#", 2.0, 0.3);
  SetRowText(9, "f1, f2", "Hz, f1<f2, High-pass filter", "##.#", 0, 0);
  SetRowText(10, "dk, kmx", "dk(0.1-0.4), kmx(10-30), wavenumber", "##.#", 0.3, 15);
  SetRowText(11, "Run..", "Create Green functions",
             "0: F-K(1Hs, 1R) \n1: F-K(lib) \n2: Specify Lib folder \n", 0, 4);
  // The text "Not defined!" is compared literally in RunOption to find out whether a folder has
  // been chosen, so it must stay the same in both places. The same holds for row 23.
  SetRowText(12, "//GrnLib", "Father folder of green function files", "Not defined!", 0, N);
  SetRowText(13, "Seperate", "Calculate synthetic seismograms", "", 0, N);
  SetRowText(14, "Strike, Rup.Dir", "Strike, Rupture direction((0-360)", "##.#", 35, -1);
  SetRowText(15, "dip, Rake", "Dip and Rake of the fault", "##.#", 90, 0);
  SetRowText(16, "Lo, La", "Location", "###.####", 90, 0);
  SetRowText(17, "Hs", "Hs(km), Mw", "##.#", 3.0, 5.0);
  SetRowText(18, "Do..", "Sources function", "0: Trapezoid [type=1] \n1: SAC file [type=1]\n", 0,
             10);
  float rise = 0;
  // The magnitude 5.0 is the one row 17 starts with, so rows 17 and 19 agree from the beginning.
  const float duration = SourceDurationFromMagnitude(5.0f, &rise, 0.0f);
  SetRowText(19, "Dura., Rise", "Parameters defined the source time function", "##.#", duration,
             rise);
  SetRowText(20, "Run..", "Create displacment or velocity seismograms",
             "0: Az=0,355,+=5 (dis.)\n1: Hs=... (dis.)\n2: R=...  (dis.)\n3: Az=0,355,+=5 "
             "(vel.)\n4: Hs=... (vel.)\n5: R=...  (vel.)\n6: Selected stations(dis.)\n7: Selected "
             "stations(vel.)\n",
             0, 12);
  SetRowText(21, "Seperate", "Mechanism solution by CAP+alfa", "", 0, N);
  SetRowText(22, "DO..", "Specify folder of SAC files",
             "0: Specify folder for SACs\n1: Add Seed file\n2: Load SAC files\n3: Shows SAC "
             "files\n4: Rotate NE to RT\n5: Resampling\n6: Save to a new folder\n",
             0, 15);
  SetRowText(23, "//SAC folder", "Folder of SAC files", "Not defined!", 0, N);
  SetRowText(24, "DO..", "Verify/create green function files",
             "0: Verify Lib of Green funcion\n1: Add grnfuns(DC & ISO)\n", 0, 16);
  SetRowText(25, "nS, nG_x", "nS: Number of stations, nG_x: number of Green functions to be made",
             "###", 0, 0);
  SetRowText(26, "Run..", "Do mechanism solution.",
             "0: Create input file \n1: CAP(grid search) \n2: Lunch Halvect.exe\n", 0, 17);
  SetRowText(
      27, "Do..", "Show results.",
      "0: Radiaton vs Az [type=1] \n1: Draw beachball of given SDR \n2: Show CAP results (page "
      "1)\n3: Show CAP results (page 2)\n4: Show CAP results (page 3)\n5: Show CAP results (page "
      "4)\n6: Show CAP results (page 5)\n7: Save CAP results to CAP_in\n8: Show CAP results "
      "(Missfit vs H)\n9: Show CAP results (AIC vs H)\n10: Time shifts vs Az\n11: Show BootStrap "
      "Results [type=1]\n12: Add the best result to CMP file\n13: Rupt. dir. by gCAP [type=1]\n14: "
      "Rupt. dir. by ref. evt [type=1]\n15: Rupt. vel. by (Doppler) [type=1]\n16: Rupt. vel. by "
      "(Doppler) S- and surface waves[type=1]\n17: Radiation on surface (100x100)\n18: Radiation "
      "on surface (200x200)\n",
      8, 18);
  SetRowText(28, "3D plot", "3D options.",
             "0: P(Sphere)\n1: Sv(Sphere) \n2: Sh(Sphere) \n3: S(Sphere) \n4: S(Sphere) \n5: P(3D) "
             "\n6: Sv(3D) \n7: Sh(3D) \n8: S(3D) \n9: S(3D) \n",
             0, 20);
  SetRowText(29, "3D opt", "SD options.",
             "0: none +\n1: + vector \n2: + nodals \n3: + vector & nodals\n", 0, 21);
  SetRowText(30, "Redraw..", "Range of depth plot", "##.#", 0, 20);
  SetRowText(31, "OK..", "Other options.",
             "0: Order by S-R distance\n1: Order by S-R Azimuth\n2: On  radiation color scale\n3: "
             "Off radiation color scale\n",
             0, 22);
  // The types come last because SetRowText resets them to 0.
  header.rows[5].type = 4;
  for (int r : {6, 7, 8, 9, 10, 14, 15, 16, 17, 19, 25, 30}) header.rows[r].type = 3;
  // The rows above run from 0 to 31. Other methods address them by fixed index, so a row inserted
  // in the middle means renumbering those uses as well.
  header.rowCount = 32;
  helpDoc = "Lunavex_Earth.pdf";
}

QZ_GmapEarth::~QZ_GmapEarth() = default;

// Row 17 holds depth and magnitude together, so editing either one recomputes duration and rise
// time from the magnitude and replaces values typed into row 19. Changes to other rows return 0
// and have no effect here.
int QZ_GmapEarth::OnOptionChanged(int row) {
  if (row != 17) return 0;
  float rise = 0;
  const float duration = SourceDurationFromMagnitude(float(header.rows[17].value2), &rise, 0.0f);
  header.rows[19].value = duration;
  header.rows[19].value2 = rise;
  refreshRows[0] = 19;
  return 1;
}

// Runs at the start of every RunOption call, which makes the rows the master copy: source values
// changed by an earlier command are lost unless CopyBackSource wrote them to the rows.
void QZ_GmapEarth::CopyRowsToInversion() {
  QZ_CAP& c = *capInversion;
  // The source record is created on the first command. CopyBackSource and MakeSynthetics
  // dereference it without a test and so depend on this having run.
  if (!c.source) c.source = std::make_unique<QZ_SourcePar>();
  QZ_SourcePar& s = *c.source;
  const QZ_OptionRow* r = header.rows;
  s.strike = float(r[14].value);
  s.ruptureDirection = float(r[14].value2);
  s.dip = float(r[15].value);
  s.rake = float(r[15].value2);
  s.longitude = r[16].value;
  s.latitude = r[16].value2;
  s.sourceDepth = r[17].value;
  // The rows offer no isotropic or CLVD part, so each command starts from a pure double couple.
  s.iso = s.clvd = 0;
  c.params.dt = float(r[7].value);
  c.params.mw = float(r[17].value2);
  c.params.sourceFromSac = int(r[18].value);
  c.params.duration = float(r[19].value);
  c.params.riseTime = float(r[19].value2);
  c.greenFolders[0] = r[12].kind;
  c.sacFolder = r[23].kind;
}

// The reverse of CopyRowsToInversion for the mechanism, location and depth. Rupture direction and
// magnitude are left alone, so rows 14 and 17 keep their second values.
void QZ_GmapEarth::CopyBackSource() {
  const QZ_SourcePar& s = *capInversion->source;
  header.rows[14].value = s.strike;
  header.rows[15].value = s.dip;
  header.rows[15].value2 = s.rake;
  header.rows[16].value = s.longitude;
  header.rows[16].value2 = s.latitude;
  header.rows[17].value = s.sourceDepth;
}

// Common end of the model commands: the captions take the current model's name and row 1 is set to
// item 1, the layered elastic half space. Without a table the rows are still updated and only the
// plot is left out.
void QZ_GmapEarth::ModelTail(QZ_MultiVarObj* table) {
  header.rows[0].hint = "Earth::" + earthModel->name;
  header.rows[1].value = 1;
  header.rows[4].hint = "Green function::" + earthModel->name;
  if (table) earthModel->PlotModel(*table);
}

// Passes a member function for the host to draw with. Without a host callback the request is
// dropped silently.
void QZ_GmapEarth::ShowPage(QZ_EarthPageFn page) {
  if (Host().showGraphPage) Host().showGraphPage(page, this);
}

void QZ_GmapEarth::Show3D() {
  if (Host().showRadiation3D) Host().showRadiation3D(this);
}

// The sampling interval is part of the name, so each interval has its own library: 0.16 s gives
// "GreenFun_dt0160ms/". Row 12 must already end in a separator, as none is added here.
std::string QZ_GmapEarth::GreenFolder() const {
  return platform::StrFormat("%sGreenFun_dt%04dms/", header.rows[12].kind.c_str(),
                             GmapEarthMs(header.rows[7].value));
}

int QZ_GmapEarth::RunOption(QZ_GeoProj* proj, int command, QZ_MultiVarObj* table) {
  QZ_RangeF depthList(header.rows[5].kind, 100);
  QZ_RangeF distanceList(header.rows[6].kind, 500);
  // The lists hold `count` values (the vectors may be longer).
  const std::vector<float> depths(
      depthList.values.begin(),
      depthList.values.begin() +
          std::clamp<long>(depthList.count, 0, long(depthList.values.size())));
  const std::vector<float> distances(
      distanceList.values.begin(),
      distanceList.values.begin() +
          std::clamp<long>(distanceList.count, 0, long(distanceList.values.size())));
  // An empty list falls back to 0, so commands needing a single depth or distance still get a
  // number.
  const float firstDepth = depths.empty() ? 0.0f : depths[0];
  const float firstDistance = distances.empty() ? 0.0f : distances[0];
  // Has to precede the switch, and also the use of source below, which may not exist before this
  // call.
  CopyRowsToInversion();
  // May be null when the host has no callback or no active set. The commands that change waveforms
  // check for this first.
  QZ_WaveData* waves = Host().activeWaveData ? Host().activeWaveData() : nullptr;
  // The source record shows the loaded waveform set (its stations on the
  // mechanism check).
  capInversion->source->waveSet = waves;
  // Command 30 has no button row of its own, so its item is fixed at 0 rather than looked up.
  const int item = command == 30 ? 0 : int(header.rows[GmapEarthRowOf(command)].value);
  const char* kVelFilter = "(*.vel)|*.vel||";
  const char* kOutFilter = "(*CAP_out*.txt)|*CAP_out*.txt||";
  switch (command) {
    case 2: {
      if (item == 0) {
        const std::string path = AskOpenPath("Load from velocity model file", kVelFilter);
        if (path.empty()) return 0;
        // Row 12 and modelFilePath change only after the file has been read, so a cancelled dialog
        // or a failed read leaves both as they were.
        if (!earthModel->ReadModelFile(path)) {
          platform::MessageBox::Show("The file holds no velocity model: " + path,
                                     platform::MB_OK | platform::MB_ICONEXCLAMATION);
          return 0;
        }
        modelFilePath = path;
        // The folder of the velocity model also becomes the parent folder of its Green functions.
        header.rows[12].kind = GmapEarthFolderOf(path);
        refreshRows[0] = 4;
        refreshRows[1] = 12;
        ModelTail(table);
        return 5;
      }
      if (item >= 1 && item <= 5) {
        switch (item) {
          case 1: earthModel->SetModelCtSc(); break;
          case 2: earthModel->SetModelFourLayer(); break;
          case 3: earthModel->SetModelIasp91(); break;
          case 4: earthModel->SetModelScMean(); break;
          default: earthModel->SetModelDxMean(); break;
        }
        // A built-in model has no file whose folder could be used, so the parent folder is asked
        // for.
        header.rows[12].kind = AskOutputFolder(
            "Select father folder of Green function files of the build-in velocity model.");
        refreshRows[0] = 12;
        ModelTail(table);
        return 5;
      }
      if (item == 7 || item == 8) return QuickInversion(item, depths, table);
      if (item == 9) {
        const std::string green = AskOutputFolder("Specify folder of Green function files");
        const std::string sacs = AskOutputFolder("Specify folder of SACs files");
        QZ_SynthContext ctx;
        ctx.LoadSacSets(green, sacs, table);
        return 5;
      }
      if (item == 6) {
        const std::string path = AskSavePath("Save to velocity model file", kVelFilter);
        if (path.empty()) return 0;
        if (!earthModel->WriteModelFile(path)) {
          platform::MessageBox::Show("The velocity model could not be written: " + path,
                                     platform::MB_OK | platform::MB_ICONEXCLAMATION);
          return 0;
        }
        // The saved file becomes the current model file, while the Green function folder in row 12
        // stays as it is.
        modelFilePath = path;
        ModelTail(table);
        return 5;
      }
      return 0;
    }
    case 3: {
      // Every item of this command draws into the table, so nothing can be done without one. The
      // result is 4 after a plot and 0 otherwise.
      if (!table) return 0;
      std::vector<float> hs = depths;
      const int nd = int(distances.size());
      switch (item) {
        case 0: return earthModel->PlotModel(*table) ? 4 : 0;
        case 1:
        case 2:
        case 3: {
          // Items 1, 2 and 3 differ only in this depth: 0, 2.5 and 25 km, as in their menu texts.
          const float hr = item == 1 ? 0.0f : item == 2 ? 2.5f : 25.0f;
          return PlotTravelTimes(table, hs.data(), int(hs.size()), distances.data(), hr, nd) ? 4
                                                                                             : 0;
        }
        case 4:
          return PlotTravelTimeDerivatives(table, hs.data(), int(hs.size()), distances.data(),
                                           25.0f, nd)
                     ? 4
                     : 0;
        case 5: return earthModel->RefineBySpline(*table, 3, 0) ? 4 : 0;
        case 6: return PlotTravelTimeTerms(table, firstDepth, 2.5f, distances.data(), nd) ? 4 : 0;
        default: return 0;
      }
    }
    case 4: {
      if (item == 0) {
        platform::WaitCursor wait;
        // One depth and one distance are passed as arrays of length 1. The library item below
        // passes all depths, and the distances as the text of row 6 instead of an array.
        WriteFkInputFile(&firstDepth, 1, &firstDistance, 1, nullptr, false);
        return 0;
      }
      if (item == 1) {
        platform::WaitCursor wait;
        WriteFkInputFile(depths.data(), int(depths.size()), nullptr, 0, header.rows[6].kind.c_str(),
                         false);
        return 0;
      }
      // Reached by any item other than 0 and 1.
      header.rows[12].kind = AskOutputFolder("Select father folder of Green function files.");
      refreshRows[0] = 12;
      return 1;
    }
    case 10:
      // Rise time comes before duration in this call, the reverse of their order in row 19.
      if (item == 0)
        return SourceFunctionTable(table, header.rows[7].value, header.rows[19].value2,
                                       header.rows[19].value)
                   ? 4
                   : 0;
      AskOpenPath("Load source time function from SAC file", "(*.sac)|*.sac||");
      return 0;
    case 15:
      if (item == 0) {
        header.rows[23].kind = AskOutputFolder("Specify folder for original SAC files.");
        refreshRows[0] = 23;
        return 1;
      }
      if (item == 2) {
        platform::MessageBox::Show("Load all SAC files in " + header.rows[23].kind,
                                   platform::MB_OK);
        platform::WaitCursor wait;
        const int n = LoadSacFolder(1023);
        platform::MessageBox::Format(platform::MB_OK, "%d files been loaded!", n);
        return 0;
      }
      if (item == 1) {
        const std::string path =
            AskOpenPath("Specify a seed file for adding to the SAC folder.", "(*.seed)|*.seed||");
        if (path.empty()) return 0;
        AddWaveFile(path, 1, 0);
        refreshRows[0] = 14;
        return 1;
      }
      if (item == 3) {
        ShowSacFolder();
        return 1;
      }
      // The items below work on the active waveform set and do nothing without one. The items
      // above must stay ahead of this test, since loading and adding files has to work while no
      // set exists yet.
      if (!waves) return 0;
      if (item == 4) {
        waves->RotateToRT();
        platform::MessageBox::Show("Seismograms have been rotated to RTZ coordinates!",
                                   platform::MB_OK);
        return 0;
      }
      if (item == 5) {
        const double dt = header.rows[7].value;
        waves->Resample(float(dt));
        platform::MessageBox::Format(
            platform::MB_OK, "Seismograms have been resampled with sampling interval dt=%.4fs!",
            dt);
        return 0;
      }
      if (item == 6) {
        const std::string folder =
            AskOutputFolder("Select folder for Rotated and Resampled SAC files.");
        if (folder.empty()) return 0;
        WriteTracesToSac(waves, folder, 0, false);
        // Row 23 moves on to the new folder, so a CAP input file made afterwards refers to the
        // rotated and resampled traces and not to the originals.
        header.rows[23].kind = folder;
        refreshRows[0] = 23;
        return 1;
      }
      return 0;
    case 16:
      if (header.rows[12].kind == "Not defined!") {
        platform::MessageBox::Show("You have to load velocity model before this operation!",
                                   platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return 0;
      }
      if (item == 0) {
        int nS = 0, nG = 0;
        // The library is checked first and the to-do list read after that. The counts of stations
        // and of Green functions to be made then go to row 25.
        VerifyGreenLibrary(firstDepth, &nS, &nG);
        ReadGreenToDoList(depths.data(), int(depths.size()), true);
        header.rows[25].value = nS;
        header.rows[25].value2 = nG;
      } else {
        ReadGreenToDoList(depths.data(), int(depths.size()), false);
        // After this item the count of functions to be made is set to zero, while the station
        // count stays.
        header.rows[25].value2 = 0;
      }
      refreshRows[0] = 25;
      return 1;
    case 17: {
      if (item == 0) {
        if (header.rows[23].kind == "Not defined!") {
          platform::MessageBox::Show("You have to specify the SAC folder before this operation!",
                                     platform::MB_OK | platform::MB_ICONEXCLAMATION);
          return 0;
        }
        // Puts the CAP folder beside the SAC folder: "ev/SAC/" gives "ev/SAC/../CAP/", which is
        // "ev/CAP/".
        const std::string folder = header.rows[23].kind + "../CAP/";
        const std::string name = WriteCapInputFile(folder, firstDepth, waves);
        // Failure is reported through the name, which is then either empty or the word "null".
        if (name.empty() || name == "null")
          platform::MessageBox::Show("Failed to create CAP input file!",
                                     platform::MB_OK | platform::MB_ICONEXCLAMATION);
        else
          platform::Shell::Open(folder + name);
        return 0;
      }
      if (item == 1) {
        const std::string path =
            AskOpenPath("Specify CAP input file!", "(*CAP*.txt)|*CAP_inp*.txt||");
        if (path.empty()) return 0;
        platform::WaitCursor wait;
        const int rc = capInversion->Run(path, false, -10, -999, -1, nullptr);
        if (rc < 0) {
          const std::string why = capInversion->LastError();
          // If the inversion gives no reason, the input path is shown instead, so the message is
          // never left without detail.
          platform::MessageBox::Show("The CAP inversion failed: " + (why.empty() ? path : why),
                                     platform::MB_OK | platform::MB_ICONEXCLAMATION);
        } else if (!capInversion->ResultPath().empty()) {
          // Replaced only when the run reports a result file. Otherwise the path from an earlier
          // command stays.
          capOutPath = capInversion->ResultPath();
        }
        return 0;
      }
      if (item == 2) StartHalvect("", header.rows[12].kind);
      return 0;
    }
    case 18: {
      // Only item 12 fills cmtPath, so clearing it here keeps an earlier choice from carrying over
      // into other result items. Command 30 does not pass through here, and a redraw therefore
      // finds the path unchanged.
      cmtPath.clear();
      if (item == 0) {
        const QZ_SourcePar& s = *capInversion->source;
        return RadiationTable(0, 0, s.strike, s.dip, s.rake, 45, table);
      }
      if (item == 1) {
        ShowPage(&QZ_GmapEarth::DrawMechanismCheck);
        Show3D();
        return 0;
      }
      if (item >= 2 && item <= 6) {
        capOutPath = AskOpenPath("Specify CAP out file", kOutFilter);
        if (capOutPath.empty()) return 0;
        // Items 2 to 6 become pages 0 to 4, so item 4, "page 3", is index 2.
        capResultPage = item - 2;
        ShowPage(&QZ_GmapEarth::DrawCapResultPage);
        Show3D();
        return 0;
      }
      if (item == 7) {
        capOutPath = AskOpenPath("Specify CAP out file", kOutFilter);
        if (capOutPath.empty()) return 0;
        SaveCapResultsToInput();
        return 0;
      }
      if (item == 8 || item == 9) {
        capOutPath = AskOpenPath("Specify one of the CAP out files", kOutFilter);
        if (capOutPath.empty()) return 0;
        // The flag is a member and persists, so command 30 redraws the same kind of curve: 0 for
        // misfit, 1 for AIC.
        aicCurve = item == 9 ? 1 : 0;
        ShowPage(&QZ_GmapEarth::DrawCapDepthSearch);
        Show3D();
        // Brings the source record into the rows. Without this the next command would overwrite
        // the record with the old row values.
        CopyBackSource();
        refreshRows[0] = 14;
        refreshRows[1] = 15;
        refreshRows[2] = 16;
        return 1;
      }
      if (item == 10) {
        capOutPath = AskOpenPath("Specify one of the CAP out files", kOutFilter);
        if (capOutPath.empty()) return 0;
        ShowPage(&QZ_GmapEarth::DrawCapTimeShifts);
        return 1;
      }
      if (item == 11) {
        const std::string path =
            AskOpenPath("Specify one of the CAP out files", "(CAP_Boot*.txt)|*CAP_Boot*.txt||");
        if (path.empty() || !table) return 0;
        ReadCapBootstrapList(path, table);
        Show3D();
        CopyBackSource();
        refreshRows[0] = 14;
        refreshRows[1] = 15;
        refreshRows[2] = 16;
        return 1;
      }
      if (item == 12) {
        // No CAP result file is asked for here, so capOutPath remains whatever an earlier item or
        // inversion run set.
        cmtPath = AskOpenPath("Specify a CMT file", "(*.cmt)|*.cmt||");
        if (cmtPath.empty()) return 0;
        ShowPage(&QZ_GmapEarth::DrawCapDepthSearch);
        return 1;
      }
      if (item == 13 || item == 15 || item == 16) {
        const std::string path =
            AskOpenPath("Load CAP input file", "CAP_inp*.txt(*.txt)|*CAP_inp*.txt||");
        if (path.empty() || !table) return 0;
        platform::WaitCursor wait;
        // Items 15 and 16 share one scan and differ only in the last argument, which is 1 for S
        // and surface waves.
        return item == 13 ? ScanRuptureDirection(path, table)
                          : ScanRuptureVelocity(path, table, item == 16 ? 1 : 0);
      }
      if (item == 14) {
        const std::string t =
            AskOpenPath("Specify the CAP_out file of target Eq.", "(CAP_out*.txt)|*CAP_out*.txt||");
        if (t.empty()) return 0;
        const std::string r = AskOpenPath("Specify the CAP_out file of reference Eq.",
                                          "(CAP_out*.txt)|*CAP_out*.txt||");
        if (r.empty() || !table) return 0;
        // The target event comes first and the reference event second, in the order the dialogs
        // ask for them.
        return CompareWithReferenceEvent(t, r, table);
      }
      if (item == 17 || item == 18) {
        const int n = item == 17 ? 100 : 200;
        QZ_Gmap* grid = MakeRadiationGrid(proj, n, n);
        if (!grid) return 0;
        grid->SetPath("_new_");
        // The host owns the grid once its callback returns true. If there is no callback or it
        // declines, the grid is still ours and is deleted here.
        if (!Host().addResultLayer || !Host().addResultLayer(grid)) delete grid;
        return 0;
      }
      return 0;
    }
    case 12: return MakeSynthetics(item, depths, distances, proj);
    case 22:
      // The four items form two independent pairs: 0 and 1 set the station order, 2 and 3 the
      // colour scale, and choosing from one pair leaves the other as it was.
      if (item == 0 || item == 1) stationOrder = item;
      if (item == 2 || item == 3) radiationColourScale = item == 2 ? 1 : 0;
      return 0;
    case 30:
      // Redraws from the members as they stand, without a file dialog, so it follows a command
      // that has already set the result path.
      ShowPage(&QZ_GmapEarth::DrawCapDepthSearch);
      Show3D();
      return 0;
    default: return 0;
  }
}

// Goes from raw recordings to a CAP input file in one command: model, waveform files, rotation,
// resampling, Green function check, input file, start of the inversion program. Each step uses
// folders or data left by the one before, so their order matters. Item 7 collects event files one
// by one, and item 8 takes an existing SAC folder.
int QZ_GmapEarth::QuickInversion(int item, const std::vector<float>& depths,
                                 QZ_MultiVarObj* table) {
  const std::string vel = AskOpenPath("Load from velocity model file", "(*.vel)|*.vel||");
  if (vel.empty()) return 0;
  if (!earthModel->ReadModelFile(vel)) {
    platform::MessageBox::Show("The file holds no velocity model: " + vel,
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  modelFilePath = vel;
  header.rows[12].kind = GmapEarthFolderOf(vel);
  // RunOption copied the rows before row 12 changed, so the new folder has to be handed to the
  // inversion object here.
  capInversion->greenFolders[0] = header.rows[12].kind;
  std::string eventFolder;
  if (item == 7) {
    // Repeats until the user declines to add more. Cancelling a file dialog ends the whole
    // command, even if files were added in earlier rounds. The event folder is that of the last
    // file chosen.
    for (;;) {
      const std::string path =
          AskOpenPath("Specify a seed/SACs/evt file for adding to the SAC folder.",
                      "(*.seed;*.sacs;*.evt)|*.seed;*.sacs;*.evt||");
      if (path.empty()) return 0;
      eventFolder = GmapEarthFolderOf(path);
      header.rows[23].kind = eventFolder + "SAC_ORG/";
      std::error_code ec;
      // The error_code form reports through ec instead of throwing. A folder that already exists
      // is not an error.
      std::filesystem::create_directories(header.rows[23].kind, ec);
      AddWaveFile(path, 3, 1);
      if (platform::MessageBox::Show("Add more files!", platform::MB_YESNO) != platform::IDYES)
        break;
    }
    platform::MessageBox::Show("Seed has been converted to SAC, you may have a look over \n" +
                                   header.rows[23].kind + "\n" +
                                   "and delete SAC files of bad quality or incomplete!",
                               platform::MB_OK);
  } else {
    const std::string folder = AskOutputFolder("Select folder of original SAC files");
    if (folder.empty()) return 0;
    header.rows[23].kind = folder;
    AddWaveFile(folder, 1, 0);
    // Drops the final separator and then takes the folder above: "ev/SAC/" becomes "ev/SAC" and
    // then "ev/". The chosen folder is expected to end in a separator.
    eventFolder = GmapEarthFolderOf(folder.substr(0, folder.size() - 1));
  }
  // The magnitude the phase file gave (row 14 keeps the rupture direction).
  capInversion->params.mw = eventMagnitude;
  // The argument depends on the magnitude: above 4.0 it is 1, while 4.0 itself and anything
  // smaller give 3. The magnitude must therefore be set before the load.
  LoadSacFolder(capInversion->params.mw > 4.0f ? 1 : 3);
  // Fetched again because the load has just run. The pointer RunOption holds was taken before it.
  QZ_WaveData* waves = Host().activeWaveData ? Host().activeWaveData() : nullptr;
  if (!waves) return 0;
  waves->RotateToRT();
  const double dt = header.rows[7].value;
  header.rows[7].value2 = 1024;
  waves->Resample(float(dt));
  waves->RemoveMean(5, 25, -1);
  waves->SortStations(2);
  // The interval in hundredths of a second, used in both folder names: 0.16 s gives 16, hence
  // "SAC_RTZ16/" and "CAP16_DC/". Adding 0.5 keeps a product such as 15.999 from being cut to 15.
  const int k = int(std::floor(dt * 100 + 0.5));
  header.rows[23].kind = platform::StrFormat("%sSAC_RTZ%02d/", eventFolder.c_str(), k);
  std::error_code ec;
  std::filesystem::create_directories(header.rows[23].kind, ec);
  // Row 23 now names the processed folder, and the inversion object needs the same path before the
  // input file is written.
  capInversion->sacFolder = header.rows[23].kind;
  WriteTracesToSac(waves, header.rows[23].kind, 0, false);
  const float first = depths.empty() ? 0.0f : depths[0];
  // The counts are not wanted here, so null pointers are passed and row 25 keeps its old numbers.
  VerifyGreenLibrary(first, nullptr, nullptr);
  ReadGreenToDoList(depths.data(), int(depths.size()), true);
  const std::string capFolder = platform::StrFormat("%sCAP%02d_DC/", eventFolder.c_str(), k);
  // The input file is written for a depth of 5 km whatever row 5 holds. The depths to search go to
  // the program as the Hs list appended below.
  const std::string name = WriteCapInputFile(capFolder, 5.0f, waves);
  if (name.empty() || name == "null") {
    platform::MessageBox::Show("Failed to create CAP input file!",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
  } else {
    platform::Shell::Open(capFolder + name);
    StartHalvect(capFolder + name + ";Hs=1,2,3,4,5,6,7,8,9?", header.rows[12].kind);
  }
  // No single row is named, since rows 7, 12 and 23 have changed and ModelTail also alters rows 0,
  // 1 and 4.
  refreshRows[0] = -1;
  ModelTail(table);
  return 5;
}

// Items 0 to 2 give displacement and 3 to 5 velocity, each group stepping through azimuth, depth
// or distance with the other two held fixed. Items 6 and 7 do the same for the stations selected
// on the map. All of them work through the shared source record, so its folders and source time
// function are set before the first run.
int QZ_GmapEarth::MakeSynthetics(int item, const std::vector<float>& depths,
                                 const std::vector<float>& distances, QZ_GeoProj* region) {
  QZ_SourcePar& s = *capInversion->source;
  const QZ_OptionRow* r = header.rows;
  const double dt = r[7].value;
  s.greenFolder = GreenFolder();
  // Takes rise time first and duration second, while row 19 stores them the other way round.
  s.SetTrapezoidSource(float(r[19].value2), float(r[19].value), dt);
  s.outFolder = AskOutputFolder("Select folder for synthetic seismogram files.");
  // -1 selects displacement, for items 0, 1, 2 and 6. The velocity items 3, 4, 5 and 7 get 0.
  s.outputKind = (item == 0 || item == 1 || item == 2 || item == 6) ? -1 : 0;
  s.duration = r[19].value;
  s.riseTime = r[19].value2;
  // The record refers to no station of a map document here.
  s.station = nullptr;
  const float mw = float(r[17].value2), strike = float(r[14].value), dip = float(r[15].value),
              rake = float(r[15].value2);
  const float firstDistance = distances.empty() ? 0.0f : distances[0];
  // Makes the seismograms for one azimuth, depth and distance. It leaves its depth and file names
  // in the source record, so after a loop the record describes the last run.
  auto one = [&](float az, float hs, float dist) {
    s.greenBase = QZ_FK::GreenFileName(hs, 0, dist, 0, 1);
    // Depth is written in hundredths and distance in tenths of a kilometre: azimuth 35, depth 3
    // and distance 50 give "syn_Az035_dhs00300hr00000_x00500".
    s.outBase = platform::StrFormat("syn_Az%03d_dhs%05dhr%05d_x%05d", int(az), int(hs * 100), 0,
                                    int(dist * 10));
    s.sourceDepth = hs;
    return s.RunDoubleCouple(az, mw, strike, dip, rake, nullptr);
  };
  int made = 0;
  if (item == 0 || item == 3) {
    // 72 azimuths, from 0 to 355 in steps of 5. 360 is left out because it would repeat 0.
    for (int az = 0; az <= 355; az += 5)
      made += one(float(az), float(r[17].value), firstDistance) > 0;
  } else if (item == 1 || item == 4) {
    // Depths come from the list in row 5 at azimuth 0 and the first distance. The distance loop
    // below instead keeps the depth of row 17.
    for (float hs : depths) made += one(0, hs, firstDistance) > 0;
  } else if (item == 2 || item == 5) {
    for (float d : distances) made += one(0, float(r[17].value), d) > 0;
  }
  // Only runs that return more than 0 are counted, so a partly filled library gives no message.
  // Items 6 and 7 report for themselves below.
  if (item <= 5 && made == 0)
    platform::MessageBox::Show(
        "No synthetic seismogram was made: no Green functions in " + s.greenFolder,
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
  if (item == 6 || item == 7) {
    // The selected stations of the map that holds the layer; a host
    // without stations (Lunavex) makes none.
    std::unique_ptr<QZ_WaveDataSAC_Ex> set(
        host ? host->MakeStationSynthetics(region, &s, mw, strike, dip, rake, r[16].value,
                                           r[16].value2, float(r[17].value))
             : nullptr);
    // The record keeps no reference to a station of the map's layer.
    s.station = nullptr;
    // Without a host, or when it returns no set, the command ends without a message.
    if (!set) return 0;
    if (set->recordCount > 1) {
      // The first record's header supplies the date and time for the file name of the whole set.
      const QZ_SacHeader& h = set->sacHeaders[0];
      int month = 0, day = 0;
      // SAC headers store the day of the year: day 60 becomes 1 March in 2023 but 29 February in
      // 2024, so the year is needed too.
      DayOfYearToDate(h.nzjday, h.nzyear, month, day);
      const std::string path =
          platform::StrFormat("%sSyn_S%03.0fD%02.0fR%03.0f_%04d%02d%02d_%02d%02d%02d.sacs",
                              s.outFolder.c_str(), double(strike), double(dip), double(rake),
                              int(h.nzyear), month, day, int(h.nzhour), int(h.nzmin), int(h.nzsec));
      set->WriteSacsFile(path);
    } else {
      platform::MessageBox::Show(
          "No synthetic seismogram was made: no selected station inside the map, or no Green "
          "functions in " +
              s.greenFolder,
          platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }
  }
  return 0;
}
