// The earth-model layer's side of the Green-function library: the FK input
// file, the Halvect start, the check of the library against the SAC folder
// and the SAC folder handed to the active document.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/TextReader.h"
#include "core/Tokens.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "platform/AtomicFile.h"
#include "platform/DynamicLibrary.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"

namespace fs = std::filesystem;

namespace {

// Rounds to the nearest millisecond, halves upwards: 0.05 gives 50 and 0.0125 gives 13. The step
// through float drops the tiny excess that a float dt shows once widened to double.
int GreenLibMs(double dt) { return int(std::floor(float(dt * 1000.0) + 0.5f)); }

// The error_code form does not throw: a missing file, an unreadable path and a directory all
// answer false.
bool GreenLibExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Lines of the library check: written whole, or not at all.
bool GreenLibWrite(const std::string& path, const std::string& text) {
  platform::AtomicFile out;
  if (!out.Open(path, "w")) return false;
  out.Write(text);
  return out.Commit();
}

}  // namespace

// A dt of 0.05 gives FK_inp_dt0050ms.txt. Intervals that round to the same millisecond, such as
// 0.0101 and 0.0104, share one name and so one file.
std::string QZ_GmapEarth::FkInputName(float dt) {
  return platform::StrFormat("FK_inp_dt%04dms.txt", GreenLibMs(dt));
}

// Builds the one argument Halvect is started with: two depths and the distance text 100 give
// FK_inp_dt0050ms.txt;Hs=10.0,15.0?100. If the input file carries the distances, a fixed phrase
// takes the place of the question mark and text. A null distanceText leaves the bare question
// mark.
std::string QZ_GmapEarth::HalvectParameterText(const std::string& fkName, const float* depths,
                                               int depthCount, bool fileHasDistances,
                                               const char* distanceText) {
  std::string p = fkName;
  if (depthCount > 0) {
    p += platform::StrFormat(";Hs=%.1f", depths[0]);
    for (int i = 1; i < depthCount; ++i) p += platform::StrFormat(",%.1f", depths[i]);
  }
  if (fileHasDistances)
    p += "R=defined_in_the_INP_file";
  else
    p += std::string("?") + (distanceText ? distanceText : "");
  return p;
}

// The stored path comes first, then a copy beside the program, and the user is asked only if
// neither exists. A stored path whose file has gone is passed over. Only the user's answer is
// saved to the profile; an empty answer is returned as it is and means no program.
std::string QZ_GmapEarth::HalvectProgram() {
  std::string p = platform::Profile::GetString("Settings", "HalvectPath", "");
  if (!p.empty() && GreenLibExists(p)) return p;
  const std::string own = platform::DynamicLibrary::ProgramFolder() + "Halvect";
  if (GreenLibExists(own)) return own;
  p = AskOpenPath("Specify Halvect.exe file!", "(Halvect)|Halvect*||");
  if (!p.empty()) platform::Profile::SetString("Settings", "HalvectPath", p);
  return p;
}

bool QZ_GmapEarth::StartHalvect(const std::string& parameterText, const std::string& folder) {
  const std::string program = HalvectProgram();
  if (program.empty()) {
    platform::MessageBox::Show("Halvect was not started: no program was given.",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  std::vector<std::string> args;
  // The whole parameter text is one element of the list, so its semicolons and question mark are
  // not separate arguments.
  if (!parameterText.empty()) args.push_back(parameterText);
  std::string why;
  // The placeholder for an unset folder must not be used as a real path, so it becomes an empty
  // working folder.
  const std::string work = folder == "Not defined!" ? std::string() : folder;
  if (!platform::Shell::Start(program, args, work, &why)) {
    platform::Log(platform::LogLevel::Warning, "Halvect did not start: %s", why.c_str());
    platform::MessageBox::Show("Halvect could not be started: " + why,
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

// The numbers come from fixed rows of the option table: 7 gives nums, 8 sigma and taper, 9 the two
// filter limits, 10 delk and kmax. Reordering the table changes this file without any error. The
// step dt is passed in because EnsureFkInput may ask for another than the one in row 7.
std::string QZ_GmapEarth::FkInputText(double dt, const float* distances, int distanceCount) const {
  const QZ_OptionRow* r = header.rows;
  const int N = int(r[7].value2);
  const int kmax = int(r[10].value2);
  std::string t = "<QZ_FK ver=1.10> Input file for Green function maker QZ_FK </QZ_FK>\n";
  t += "<Velocity model>\n";
  const QZ_Earth_LayEHS& m = *earthModel;
  // One row more than layerCount is written, but never more than are stored: a count of 5 gives 6
  // rows if the vector has 6 layers and 5 if it has 5.
  const int rows = std::min<int>(m.layerCount + 1, int(m.layers.size()));
  t += platform::StrFormat(" num layers=%d \n", rows);
  for (int i = 0; i < rows; ++i) {
    const QZ_EarthLayer& L = m.layers[size_t(i)];
    t += platform::StrFormat("%6.2f %6.4f %6.4f %6.4f %6.0f %6.0f\n", L.thickness, L.vp[0], L.vs[0],
                             L.density[0], L.qp[0], L.qs[0]);
  }
  t += "</Velocity model>\n<GreenFunction>\n";
  t += platform::StrFormat("nums=   %d\n", N);
  t += platform::StrFormat("delt=   %.2f\n", dt);
  t += platform::StrFormat("sigma=  %.2f\n", r[8].value);
  t += platform::StrFormat("taper=  %.2f\n", r[8].value2);
  t += "nump=   50 \t !samples before first-arr\n";
  t += "smooth= 1 \t !number of smooth\n";
  t += "fftsave=0 \t ! FFT saveing flag(0/1)\n";
  t += platform::StrFormat("f1=     %.2f \t ! f1, (0-1)\n", r[9].value);
  t += platform::StrFormat("f2=     %.2f \t ! f2, (0-1) f1-f2 define a bandpass filter\n",
                           r[9].value2);
  t += "pmin=   0.0\npmax=   1.0\n";
  t += platform::StrFormat("delk=   %.2f\n", r[10].value);
  t += platform::StrFormat("kmax=   %d \t !kmax at w=0\n", kmax);
  t += "</GreenFunction>\n";
  // Without distances the block is left out and the pointer is not read, so it may then be null.
  if (distanceCount > 0) {
    t += platform::StrFormat("<Distance num=%d>\n", distanceCount);
    for (int i = 0; i < distanceCount; ++i) t += platform::StrFormat("%7.2f\n", distances[i]);
    t += "</Distance>\n";
  }
  return t;
}

// Returns 1 once the input file is on disk, whether or not Halvect then starts; StartHalvect tells
// the user of its own failures. The depths do not enter the file and reach Halvect only through
// the parameter text.
int QZ_GmapEarth::WriteFkInputFile(const float* depths, int depthCount, const float* distances,
                                   int distanceCount, const char* distanceText, bool noStart) {
  const QZ_OptionRow* r = header.rows;
  const double dt = r[7].value;
  const std::string folder = r[12].kind;
  std::error_code ec;
  if (folder.empty() || folder == "Not defined!") return 0;
  if (!fs::is_directory(folder, ec)) {
    // Only the last folder of the path is created; its parent must already exist.
    if (!fs::create_directory(folder, ec) || ec) {
      platform::MessageBox::Show("Problem creating directory for green functions\n",
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return 0;
    }
  }
  const std::string name = FkInputName(float(dt));
  // The name is appended directly, so the folder option has to end in a slash.
  if (!GreenLibWrite(folder + name, FkInputText(dt, distances, distanceCount))) {
    platform::MessageBox::Show("The FK input file could not be written: " + folder + name,
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  if (noStart) return 1;
  StartHalvect(HalvectParameterText(name, depths, depthCount, distanceCount != 0, distanceText),
               folder);
  return 1;
}

// Returns 0 if the file was already there, 1 if it was written now, and -1 for an empty folder, a
// dt that is not positive (NaN included) or a failed write. The path is handed back in all of
// these cases.
int QZ_GmapEarth::EnsureFkInput(const std::string& folder, double dt, const float* distances,
                                int distanceCount, std::string* path) {
  std::string f = folder;
  if (!f.empty() && f.back() != '/') f += '/';
  const std::string p = f + FkInputName(float(dt));
  if (path) *path = p;
  if (folder.empty() || !(dt > 0)) return -1;
  // An existing file is kept without looking at its content, so a changed model or distance list
  // does not reach it through this method.
  if (GreenLibExists(p)) return 0;
  return GreenLibWrite(p, FkInputText(dt, distances, distanceCount)) ? 1 : -1;
}

// Takes up the list that VerifyGreenLibrary leaves beside the Green folder and turns its distances
// into an FK input file. The result 1 says that the list could be opened; an empty list still
// produces an input file, without a distance block.
int QZ_GmapEarth::ReadGreenToDoList(const float* depths, int depthCount, bool noStart) {
  const std::string path = GreenFolder() + "../Grn_tobemade_list.txt";
  QZ_TextReader reader;
  if (!reader.Open(path, QZ_TextReader::kReadText)) return 0;
  std::vector<float> list;
  char line[256];
  while (reader.ReadDataLine(line, sizeof line)) {
    // Only lines with this key carry a distance; the heading has none and is passed over.
    if (!std::strstr(line, "d_grn=")) continue;
    if (list.size() >= 1000) {
      platform::Log(platform::LogLevel::Warning,
                    "%s: more than 1000 distances; the first 1000 are kept", path.c_str());
      break;
    }
    list.push_back(GetKeyFloat(line, "d_grn=", 0));
  }
  WriteFkInputFile(depths, depthCount, list.data(), int(list.size()), nullptr, noStart);
  return 1;
}

// Compares the Z files of the SAC folder with the library at the given source depth and writes two
// lists: the distances still to be made and a summary of the stations. Returns the number of
// readable headers, or 0 if a list could not be written.
int QZ_GmapEarth::VerifyGreenLibrary(float sourceDepth, int* stationCount, int* missingCount) {
  const std::string G = GreenFolder();
  const std::string S = header.rows[23].kind;
  int nS = 0, nG = 0;
  std::string todo = "! list of distace at which no associated Grenen functions existing\n";
  std::string sacList;
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(S, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.empty() || n[0] == '.' || it->is_directory(ec)) continue;
    // "*Z.*": a Z followed by a dot somewhere in the name.
    const size_t z = n.find("Z.");
    if (z == std::string::npos) continue;
    names.push_back(n);
  }
  // A directory is read in no defined order; sorting makes the lists the same from run to run.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    QZ_SacHeader h{};
    if (SacReadHeader((S + n).c_str(), &h) != 1) continue;
    ++nS;
    // The last six characters are dropped, so XX_BHZ.sac becomes XX_B; a name of six or fewer
    // gives an empty base.
    const std::string base = n.size() > 6 ? n.substr(0, n.size() - 6) : std::string();
    sacList += platform::StrFormat("%s, az=%.2f, d=%.7f, d_grn=%.1f, tp=%6.2f ts=%6.2f\n",
                                   base.c_str(), h.az, h.dist, h.dist, h.t1, h.t2);
    const std::string b = QZ_FK::GreenFileName(sourceDepth, 0, h.dist, 0, 0);
    // One file of the four possible names is enough for the distance to count as present.
    const bool have =
        GreenLibExists(G + b + "0.sac") || GreenLibExists(G + b + ".saca") ||
        GreenLibExists(G + QZ_FK::GreenFileName(sourceDepth, 0, h.dist, 1, 1) + ".sacs") ||
        GreenLibExists(G + QZ_FK::GreenFileName(sourceDepth, 0, h.dist, 0, 1) + ".sacs");
    if (!have) {
      // The key and its number are what ReadGreenToDoList searches for, so the spelling must stay
      // the same in both places.
      todo += platform::StrFormat("d_grn=%.4f, tp=%.4f ts=%.4f\n", h.dist, h.t1, h.t2);
      ++nG;
    }
  }
  std::error_code mk;
  // The path climbs out of the library folder with "..", which the system resolves only if that
  // folder exists.
  fs::create_directories(G, mk);
  // Written even if nothing is missing, so that an older list does not remain and get read again.
  if (!GreenLibWrite(G + "../Grn_tobemade_list.txt", todo)) return 0;
  if (!GreenLibWrite(S + "../sac_list.txt", sacList)) return 0;
  // The caller's counts are set only after both lists are on disk; on a failure they keep their
  // old values.
  if (stationCount) *stationCount = nS;
  if (missingCount) *missingCount = nG;
  platform::Shell::Open(G + "../Grn_tobemade_list.txt");
  platform::Shell::Open(S + "../sac_list.txt");
  return nS;
}

int QZ_GmapEarth::LoadSacFolder(int mode) {
  const std::string S = header.rows[23].kind;
  fileList.clear();
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(S, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.empty() || n[0] == '.') continue;
    // Compares the last three letters only, in lower case: a name ending in SAC is not taken.
    if (n.size() >= 3 && n.compare(n.size() - 3, 3, "sac") == 0) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    if (fileList.size() >= 1023) break;
    fileList.push_back(S + n);
  }
  // The list is already filled here, so it stays available even if no host function is set.
  if (!Host().openWaveFiles) return 0;
  return Host().openWaveFiles(fileList, 1, mode);
}

// Hands over the list from the last LoadSacFolder without reading the folder again, so files added
// since then are not in it.
int QZ_GmapEarth::ShowSacFolder() {
  if (!Host().openWaveFiles) return 0;
  return Host().openWaveFiles(fileList, 2, 1023);
}
