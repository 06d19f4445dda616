// Double-difference relocation of the seismic-event layer: its settings and
// the steps of the relocation page, and dt.cc from a folder of event sets.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "core/TextReader.h"
#include "earth/LayeredEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/hypodd/HypoDD.h"
#include "mapapp/hypodd/HypoDDFiles.h"
#include "platform/CLocale.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveXcorr.h"

// Creates the settings on first use and refreshes folder, file names and velocity model at every
// call, so the steps fetch them here instead of keeping the pointer. The layer keeps ownership of
// what is returned.
QZ_D2* QZ_GmapSeisEvt::GetD2() {
  if (!d2_) {
    d2_ = std::make_unique<QZ_D2>();
    d2Model_ = std::make_unique<QZ_HypoDDModel>();
    // Taken over only at creation; a later change of the layer's maxDist does not reach the
    // settings.
    d2_->maxDist = maxDist;
  }
  // The layer's own working folder, never the process's current one: the
  // folder of the event file read, and once Step-1 wrote its files, theirs
  // (with the input names).
  if (hypoddStationPath.empty()) d2_->workingFolder = relocationFolder;
  if (!hypoddStationPath.empty()) {
    d2_->workingFolder = HypoDDFolderOf(hypoddStationPath);
    d2_->stationFile = hypoddStationPath.substr(hypoddStationPath.find_last_of('/') + 1);
    // A phase file beside the station file is stored by name alone, one in another folder with its
    // full path. A path without a slash also works, since find_last_of then gives npos and npos +
    // 1 is 0.
    if (!hypoddPhasePath.empty())
      d2_->phaseFile = HypoDDFolderOf(hypoddPhasePath) == d2_->workingFolder
                           ? hypoddPhasePath.substr(hypoddPhasePath.find_last_of('/') + 1)
                           : hypoddPhasePath;
  }
  // The layered model of the linked earth model, as tops and P velocities.
  d2Model_->top.clear();
  d2Model_->vp.clear();
  if (earthModel) {
    // Takes one entry beyond layerCount when the vector holds it, and never reads past the
    // vector's end.
    const int n = std::min(earthModel->layerCount + 1, int(earthModel->layers.size()));
    for (int i = 0; i < n; ++i) {
      const QZ_EarthLayer& L = earthModel->layers[std::size_t(i)];
      // Leaves out layers whose velocity is zero, negative or NaN. Tops and velocities are added
      // in pairs, so the two lists keep the same length.
      if (!(L.vp[QZ_EarthLayer::kLayer] > 0)) continue;
      d2Model_->top.push_back(float(L.topDepth));
      d2Model_->vp.push_back(float(L.vp[QZ_EarthLayer::kLayer]));
    }
  }
  // Points into the layer's own model, or is null when no usable layer was found.
  d2_->velocityModel = d2Model_->top.empty() ? nullptr : d2Model_.get();
  return d2_.get();
}

int QZ_GmapSeisEvt::RelocationStep1(const std::string& folder, const QZ_GeoProj* proj,
                                    const std::vector<QZ_Vector2D>* polygon) {
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
    error_ = "No working folder: " + folder;
    return 0;
  }
  if (!WriteHypoDDStationFile(HypoDDJoin(folder, "station.dat"), proj, polygon)) return 0;
  if (!WriteHypoDDPhaseFile(HypoDDJoin(folder, "phase.pha"), proj, polygon)) return 0;
  // Called for its side effect: the settings take up the folder and names of the Step-1 files.
  GetD2();
  return 1;
}

// Guard at the start of Steps 2 to 4b. It goes through GetD2, so the folder it tests is the
// current one, and it leaves the reason in error_ when there is none.
bool QZ_GmapSeisEvt::HasRelocationFolder() {
  if (!GetD2()->workingFolder.empty()) return true;
  error_ = "No working folder: read an event file or write the Step-1 files first";
  return false;
}

int QZ_GmapSeisEvt::RelocationStep2() {
  if (!HasRelocationFolder()) return 0;
  QZ_D2* d2 = GetD2();
  std::string message;
  const int n =
      QZ_HypoDDSteps::PairEvents(*d2, eventsWritten, stationsWritten, largestPickCount, &message);
  // Stored on failure as well, so the link count always belongs to the latest run.
  relocationLinkCount = n;
  if (n < 1) error_ = message;
  return n;
}

int QZ_GmapSeisEvt::RelocationStep3(const std::string& sacsFolder) {
  if (!HasRelocationFolder()) return 0;
  QZ_D2* d2 = GetD2();
  const std::string control = HypoDDJoin(d2->workingFolder, "cc_2_dt.inp");
  std::error_code ec;
  // The control file is created with default parameters only when it is missing; an existing one,
  // perhaps edited by the user, is kept.
  if (!std::filesystem::exists(control, ec) && !WriteCc2DtInput(control, QZ_Cc2DtPar())) {
    error_ = "Cannot create " + control;
    return 0;
  }
  const int n = MakeCrossCorrelationDtFiles(control, sacsFolder);
  if (n < 1 && error_.empty()) error_ = "No dt.cc was made (no event sets or no event.sel)";
  // With correlation times the relocation uses both kinds of data.
  if (n > 0) d2->dataType = 3;
  return n;
}

int QZ_GmapSeisEvt::RelocationStep4a(int numdat) {
  if (!HasRelocationFolder()) return 0;
  QZ_D2* d2 = GetD2();
  std::string message;
  if (!QZ_HypoDDSteps::WriteRelocationControl(*d2, eventsWritten, stationsWritten, numdat,
                                              &message)) {
    error_ = message;
    return 0;
  }
  return 1;
}

int QZ_GmapSeisEvt::RelocationStep4b(std::string* relocPath) {
  if (!HasRelocationFolder()) return 0;
  QZ_D2* d2 = GetD2();
  std::string message;
  // A result below 1 means failure, and only then is the message copied to error_.
  const int r = QZ_HypoDDSteps::Relocate(*d2, relocPath, &message);
  if (r < 1) error_ = message;
  return r;
}

int QZ_GmapSeisEvt::MakeCrossCorrelationDtFiles(const std::string& control,
                                                const std::string& folder) {
  error_.clear();
  return CrossCorrelationDtFiles(control, folder, &error_, nullptr);
}

// Works on its arguments alone and reports through why instead of error_, so it can run apart from
// the layer with a job. The sets come from folder, while event.sel is read from, and dt.cc written
// to, the folder of the control file.
int QZ_GmapSeisEvt::CrossCorrelationDtFiles(const std::string& control, const std::string& folder,
                                            std::string* why, platform::JobControl* job) {
  std::vector<std::string> names;
  std::error_code ec;
  // Errors go to ec instead of being thrown. A folder that cannot be opened thus ends as an empty
  // list and is reported as having no event sets.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || it->is_directory(ec)) continue;
    // The length test comes first because size() - 5 would wrap around for shorter names. The
    // comparison is case-sensitive, so ".SACS" is not taken.
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".sacs") != 0) continue;
    names.push_back(name);
  }
  // A stable order whatever the file system lists first.
  std::sort(names.begin(), names.end());
  if (names.size() > 5000) {
    platform::Log(platform::LogLevel::Warning, "%d event sets in %s: the first 5000 are used",
                  int(names.size()), folder.c_str());
    // Cut after sorting, so an unchanged folder gives the same 5000 sets on every run.
    names.resize(5000);
  }
  if (names.empty()) {
    if (why) *why = "No event sets (*.sacs) in " + folder;
    return 0;
  }
  QZ_Cc2DtPar par;
  ReadCc2DtInput(control, par);
  const std::string base = HypoDDFolderOf(control);
  QZ_WaveXcorr x;
  const int n = x.WriteDtCcPairs(folder, names, HypoDDJoin(base, "event.sel"),
                                 HypoDDJoin(base, "dt.cc"), par, job);
  if (n < 1 && why) *why = "Cannot read " + HypoDDJoin(base, "event.sel") + " or write dt.cc";
  return n;
}

// ---------------------------------------------------------------------------
// Event-set correction of one deployment of three-component stations.

int QZ_GmapSeisEvt::ReadSacsCorrectionFile(const std::string& path,
                                           std::vector<QZ_SacsCorrection>& out, std::string* why) {
  // The table is read completely or not at all: one bad line or a 65th station empties out and
  // returns 0, so no caller works with half a table.
  out.clear();
  QZ_TextReader reader;
  if (!reader.Open(path)) {
    if (why) *why = "Cannot open " + path;
    return 0;
  }
  char line[256];
  int lineNo = 0;
  while (reader.ReadDataLine(line, 256)) {
    ++lineNo;
    char name[256];
    QZ_SacsCorrection c;
    const int n = platform::ScanC(line, "%255s %f %f %f %f", name, &c.value, &c.gain[0], &c.gain[1],
                                  &c.gain[2]);
    // A line such as "OT2 1200 0.612 0.578 0.649" passes. The negated comparisons also refuse NaN
    // gains, while the value may be zero or negative as long as it is finite.
    if (n != 5 || std::strlen(name) > 7 || !(c.gain[0] > 0) || !(c.gain[1] > 0) ||
        !(c.gain[2] > 0) || !std::isfinite(c.value)) {
      if (why)
        *why = "Line " + std::to_string(lineNo) + " of " + path +
               " is not \"station value gain1 gain2 gain3\" with positive gains";
      out.clear();
      return 0;
    }
    if (out.size() >= 64) {
      if (why) *why = path + " lists more than 64 stations";
      out.clear();
      return 0;
    }
    c.station = name;
    out.push_back(c);
  }
  if (out.empty() && why) *why = path + " lists no station";
  return int(out.size());
}

std::vector<QZ_SacsCorrection> QZ_GmapSeisEvt::DefaultSacsCorrections() {
  // Gains relative to 0.596046 per component; BA1 has a value but no gains
  // of its own, so its components keep their scale.
  static const struct {
    const char* station;
    float value, g0, g1, g2;
  } kTable[] = {{"OT2", 1200, 0.612f, 0.578f, 0.649f},
                {"OT1", 38, 0.611f, 0.567f, 0.589f},
                {"HAL", 58, 0.6f, 0.536f, 0.592f},
                {"STJ", 40, 0.609f, 0.654f, 0.576f},
                {"SCH", 63, 0.591f, 0.609f, 0.608f},
                {"RI2", 86, 0.531f, 0.609f, 0.637f},
                {"BA1", 500, 0.596046f, 0.596046f, 0.596046f}};
  std::vector<QZ_SacsCorrection> out;
  for (const auto& r : kTable) {
    QZ_SacsCorrection c;
    c.station = r.station;
    c.value = r.value;
    c.gain[0] = r.g0, c.gain[1] = r.g1, c.gain[2] = r.g2;
    out.push_back(c);
  }
  return out;
}

// Writes each readable set of input under the same name to output and returns how many were
// written. Sets that cannot be read or written are passed over without a message. The report lists
// the station names that the table does not cover, once each and in sorted order.
int QZ_GmapSeisEvt::CorrectSacsFolder(const std::string& input, const std::string& output,
                                      const std::vector<QZ_SacsCorrection>& table,
                                      std::string* report) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(input, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || it->is_directory(ec)) continue;
    if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".sacs") == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::set<std::string> unmatched;
  int written = 0;
  const double kRef = 0.596046;  // the gains are relative to 10^7 / 2^24
  const double r6 = std::sqrt(6.0), r3 = std::sqrt(3.0), r2 = std::sqrt(2.0);
  for (const std::string& name : names) {
    QZ_WaveDataSAC_Ex w;
    if (w.ReadSacsFile(HypoDDJoin(input, name)) < 1 || w.recordCount < 1) continue;
    // Former traces 18 to 21 go.
    for (int k = 0; k < 4 && w.recordCount > 18; ++k) {
      std::free(w.sacData[18]);
      w.sacData.erase(w.sacData.begin() + 18);
      w.sacHeaders.erase(w.sacHeaders.begin() + 18);
      --w.recordCount;
    }
    const int top = std::min(w.recordCount, 18);
    auto stationOf = [&](int i) -> int {
      const std::string kstnm(w.sacHeaders[i].kstnm, strnlen(w.sacHeaders[i].kstnm, 8));
      // The table name may occur anywhere in kstnm, and the first entry that fits wins, so the
      // table's order matters when one name is contained in another.
      for (std::size_t s = 0; s < table.size(); ++s)
        if (kstnm.find(table[s].station) != std::string::npos) return int(s);
      unmatched.insert(kstnm.substr(0, kstnm.find_last_not_of(' ') + 1));
      return -1;
    };
    for (int i = 0; i < top; ++i) {
      const int s = stationOf(i);
      if (s < 0) continue;
      QZ_SacHeader& h = w.sacHeaders[i];
      h.stel = -h.stel;
      h.unused63 = h.unused64 = table[s].value;
      // The field holds exactly 8 characters, padded with blanks and without a terminating zero.
      std::memcpy(h.kinst, "XYZ     ", 8);
    }
    for (int i = 0; i < top;) {
      const int s = stationOf(i);
      // The first record of a triple decides its station. An unknown station is skipped as a whole
      // triple; for a known one with a record or its data missing, the search moves on by a single
      // record.
      if (s < 0 || i + 2 >= w.recordCount || !w.sacData[i] || !w.sacData[i + 1] ||
          !w.sacData[i + 2]) {
        i += s < 0 ? 3 : 1;
        continue;
      }
      float* u = w.sacData[i];
      float* v = w.sacData[i + 1];
      float* x = w.sacData[i + 2];
      // The three components may differ in length; only the samples common to them are changed.
      const int n =
          std::min({w.sacHeaders[i].npts, w.sacHeaders[i + 1].npts, w.sacHeaders[i + 2].npts});
      // For OT2 the first factor is 0.612 / 0.596046, about 1.027; the gains of BA1 give exactly
      // 1.
      const double f0 = table[s].gain[0] / kRef, f1 = table[s].gain[1] / kRef,
                   f2 = table[s].gain[2] / kRef;
      for (int k = 0; k < n; ++k) {
        const double U = u[k] * f0, V = v[k] * f1, W = x[k] * f2;
        // A triple starting at index 0 to 2 is only scaled. Later ones are also turned from three
        // symmetric sensor axes to orthogonal ones: equal inputs of 1 give 0, 0 and about 1.732.
        // The rotation keeps the overall amplitude. U, V and W are computed first because the
        // results overwrite the inputs.
        if (i > 2) {
          u[k] = float((2 * U - V - W) / r6);
          v[k] = float((r3 * V - r3 * W) / r6);
          x[k] = float((r2 * U + r2 * V + r2 * W) / r6);
        } else {
          u[k] = float(U), v[k] = float(V), x[k] = float(W);
        }
      }
      i += 3;
    }
    // WriteSacsFile returns 0 on success, unlike ReadSacsFile, whose result is tested for at least
    // 1.
    if (w.WriteSacsFile(HypoDDJoin(output, name)) == 0) ++written;
  }
  if (report) {
    report->clear();
    for (const std::string& s : unmatched) *report += (report->empty() ? "" : ", ") + s;
  }
  return written;
}

// Asks for the folders and the table, then runs CorrectSacsFolder. Cancelling any of the dialogs
// returns 0 before a file is written, and a correction file that cannot be used ends the same way
// after its reason is shown.
int QZ_GmapSeisEvt::CorrectSacsFiles() {
  const std::string input = platform::FileDialog::AskFolder("Path of original SACs files");
  if (input.empty()) return 0;
  const std::string output =
      platform::FileDialog::AskFolder("Path for outputing corrected SACs files");
  if (output.empty()) return 0;
  const int answer = platform::MessageBox::Show(
      "Correct with the table of the seven stations OT2, OT1, HAL, STJ, SCH, RI2 and BA1? "
      "(No: choose a correction file of \"station value gain1 gain2 gain3\" lines.)",
      platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
  if (answer == platform::IDCANCEL) return 0;
  std::vector<QZ_SacsCorrection> table;
  if (answer == platform::IDYES) {
    table = DefaultSacsCorrections();
  } else {
    const std::string file = platform::FileDialog::AskOpen(
        "Station corrections (station value gain1 gain2 gain3)", "Text file (*.txt)|*.txt||");
    if (file.empty()) return 0;
    std::string why;
    if (ReadSacsCorrectionFile(file, table, &why) < 1) {
      platform::MessageBox::Show(why);
      return 0;
    }
  }
  std::string unmatched;
  const int n = CorrectSacsFolder(input, output, table, &unmatched);
  // A message appears only when some station had no correction; otherwise the returned count is
  // the sole result.
  if (!unmatched.empty())
    platform::MessageBox::Show("Corrected " + std::to_string(n) +
                               " event sets; stations without a correction were left as they "
                               "are: " +
                               unmatched);
  return n;
}
