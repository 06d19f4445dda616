// Stand-in of VelEst: reads "VelEst.cmn" of the current folder and the three
// inputs it names, and reports what they hold.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// ok tells only whether the file opened: an empty file gives true and no lines.
std::vector<std::string> VelEstStandinLines(const std::string& path, bool* ok) {
  std::ifstream in(path);
  *ok = bool(in);
  std::vector<std::string> lines;
  std::string l;
  while (std::getline(in, l)) {
    // Drops the CR of CRLF files, which would otherwise spoil the file names and the exact matches
    // with "9999" and four blanks.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// The line after the first comment line that begins with key.
std::string VelEstStandinAfter(const std::vector<std::string>& cmn, const std::string& key) {
  // Stopping one short keeps cmn[i + 1] in range, so a key on the last line yields an empty
  // string, like a missing key.
  for (std::size_t i = 0; i + 1 < cmn.size(); ++i)
    if (cmn[i].rfind(key, 0) == 0) return cmn[i + 1];
  return {};
}

}  // namespace

int main() {
  bool ok = false;
  const std::vector<std::string> cmn = VelEstStandinLines("VelEst.cmn", &ok);
  if (!ok) {
    std::cerr << "VelEst: no VelEst.cmn in the working folder\n";
    return 1;
  }
  const std::string model = VelEstStandinAfter(cmn, "*** Modelfile:");
  const std::string station = VelEstStandinAfter(cmn, "*** Stationfile:");
  const std::string phase = VelEstStandinAfter(cmn, "*** File with Earthquake data:");
  const std::string out = VelEstStandinAfter(cmn, "*** Main print output file:");
  int stations = 0, events = 0, layers = 0;
  for (const std::string& f : {model, station, phase}) {
    const std::vector<std::string> lines = VelEstStandinLines(f, &ok);
    // An empty name means its key was missing from VelEst.cmn.
    if (!ok || f.empty()) {
      std::cerr << "VelEst: cannot open the input '" << f << "'\n";
      return 1;
    }
    // Starts at 1 to leave out the first line; each later line that is not blank adds 1.
    if (f == station)
      for (std::size_t i = 1; i < lines.size(); ++i)
        stations += lines[i].find_first_not_of(' ') != std::string::npos;
    // An event starts at a line longer than 20 characters that is the first or follows one of
    // exactly four blanks; "9999" ends the count.
    if (f == phase)
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "9999")
          break;
        else if (lines[i].size() > 20 && (i == 0 || lines[i - 1] == "    "))
          ++events;
    // The layer count leads the second line; a shorter file leaves 0.
    if (f == model && lines.size() > 1) layers = std::stoi(lines[1]);
  }
  char text[160];
  std::snprintf(text, sizeof text, "VelEst stand-in: %d stations, %d events, %d layers\n", stations,
                events, layers);
  std::cout << text;
  if (!out.empty()) std::ofstream(out) << text;
  return 0;
}
