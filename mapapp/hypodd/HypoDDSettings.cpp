// The relocation settings: control files of the pairing and relocation
// stages, their runs in the working folder and the steps of the relocation
// page.
#include <cstdio>
#include <filesystem>
#include <string>

#include "mapapp/hypodd/HypoDD.h"
#include "mapapp/hypodd/HypoDDFiles.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/JobControl.h"
#include "platform/Shell.h"

std::string QZ_D2::InFolder(const std::string& name) const {
  return HypoDDJoin(workingFolder, name);
}

// Writes the pairing stage's control file from the current settings, with the three arguments as
// its capacities. On failure it returns false and leaves the reason in error, which is cleared at
// the start so that an old message cannot survive a success.
bool QZ_D2::WritePh2dtInput(int evt, int sta, int obs) {
  platform::CNumericScope cLocale;
  platform::AtomicFile f;
  error.clear();
  if (!f.Open(InFolder(ph2dtInput), "w")) {
    error = "Cannot create " + InFolder(ph2dtInput);
    return false;
  }
  f.Printf("* ph2dt.inp - input control file for program ph2dt\n");
  f.Printf("* Input station file:\n%s\n", stationFile.c_str());
  f.Printf("* Input phase file:\n%s\n", phaseFile.c_str());
  f.Printf("*MINWGHT: min. pick weight allowed [0]\n");
  f.Printf("*MAXDIST: max. distance in km between event pair and stations [200]\n");
  f.Printf("*MAXSEP: max. hypocentral separation in km [10]\n");
  f.Printf("*MAXNGH: max. number of neighbors per event [10]\n");
  f.Printf("*MINLNK: min. number of links required to define a neighbor [8]\n");
  f.Printf("*MINOBS: min. number of links per pair saved [8]\n");
  f.Printf("*MAXOBS: max. number of links per pair saved [20]\n");
  f.Printf("*MINWGHT MAXDIST MAXSEP MAXNGH MINLNK MINOBS MAXOBS\n");
  // The values stand in the order of the heading line above. Both distances are printed without
  // decimals, so 12.6 km is written as 13.
  f.Printf("  %4.2f  %.0f %.0f %d %d %d %d\n", minWeight, maxDist, maxSep, maxNeighbours, minLinks,
           minObs, maxObs);
  f.Printf("<maxnumber>evt=%d, sta=%d, obs=%d</maxnumber>\n", evt, sta, obs);
  if (!f.Commit()) {
    error = "Cannot write " + InFolder(ph2dtInput);
    return false;
  }
  return true;
}

int QZ_D2::RunPh2dtInFolder(platform::JobControl* job) {
  QZ_HypoDD engine;
  engine.job = job;
  const int n = engine.RunPh2dt(InFolder(ph2dtInput));
  // A stop is thrown, not returned, so callers can read a result below 1 as an error and need not
  // ask whether the user ended the job.
  if (engine.stopped) throw platform::JobStopped{};
  return n;
}

// Writes a control file in the engine's five-name layout, which Load_HypoDD_inp reads back. That
// reader goes by the order of the data lines, so a line added, dropped or moved here must be
// matched there. Lines that begin with '*' are comments to it.
bool QZ_D2::WriteHypoDDInput(int numevt, int numsta, int numdat, int numcluster) {
  platform::CNumericScope cLocale;
  error.clear();
  // Checked before the file is opened. The sizes must agree because one NLAY value is written for
  // both the TOP and the VEL line, and the reader wants that many numbers on each.
  if (!velocityModel || velocityModel->top.empty() ||
      velocityModel->top.size() != velocityModel->vp.size()) {
    error = "No layered velocity model is assigned";
    return false;
  }
  platform::AtomicFile f;
  if (!f.Open(InFolder(hypoddInput), "w")) {
    error = "Cannot create " + InFolder(hypoddInput);
    return false;
  }
  f.Printf("hypoDD_2 numevt=%d, numsta=%d, numdat=%d, numcluster=%d, ouopt=3\n", numevt, numsta,
           numdat, numcluster);
  // Five names without a star: two difference-time files, events, stations and the output base.
  // The base "hypoDD" leads to hypoDD_All.reloc, the name Relocate hands out, so the two must
  // change together.
  f.Write(
      "*--- input file selection\n* cross correlation diff times:\ndt.cc\n*\n"
      "*catalog P diff times:\ndt.ct\n* event file:\nevent.sel\n*\n* station file:\n"
      "station.sel\n*--- head of output filesn\nhypoDD\n");
  f.Write(
      "*--- data type selection: \n"
      "* IDAT:  0 = synthetics; 1= cross corr; 2= catalog; 3= cross & cat \n"
      "* IPHA: 1= P; 2= S; 3= P&S\n"
      "* DIST:max dist [km] between cluster centroid and station \n* IDAT   IPHA  DIST\n");
  f.Printf("    %d    %d   %.0f\n*\n", dataType, phaseType, maxDist);
  f.Write(
      "*--- event clustering:\n"
      "* OBSCC:    min # of obs/pair for crosstime data (0= no clustering)\n"
      "* OBSCT:    min # of obs/pair for network data (0= no clustering)\n"
      "* MINDS:    min distance between individual event pairs and stations (-999: not used)\n"
      "* MAXDS:    max distance between individual event pairs and stations (-999: not used)\n"
      "* MAXGAP:   max azimuthal gap between individual event pairs and stations (-999 or "
      "365: not used)\n*OBSCC  OBSCT  MINDS  MAXDS  MAXGAP\n");
  // OBSCC 0 and OBSCT 8 mean that cross-correlation data alone is run as one cluster, while
  // catalogue or combined data is clustered. maxDist serves here as MAXDS and above as DIST.
  f.Printf("   0     8     0      %.0f    -999\n", maxDist);
  f.Write(
      "*--- solution control:\n* ISTART:  \t1 = from single source; 2 = from network sources\n"
      "* ISOLV:\t1 = SVD, 2=LSQR\n* IAQ:  0/1= Keep/Remove air quakes\n"
      "* NSET:      \tnumber of sets of iteration with specifications following\n"
      "*  ISTART  ISOLV  IAQ  NSET\n");
  // The fixed 2 is NSET and must equal the number of iteration lines without a star below; the
  // reader takes exactly that many before it expects IMOD.
  f.Printf("     %1d      %1d     0    2\n*\n", startType, solver);
  // The two active sets run 5 iterations each, so the reader stores their ends as 5 and 10. The
  // first has -9 for all its cutoffs, which the reader turns into -999; the second limits
  // catalogue data to 6 for WRCT and 4 for WDCT. The starred sets are skipped as comments.
  f.Write(
      "*--- data weighting and re-weighting: \n"
      "* NITER: \t\tlast iteration to used the following weights\n"
      "* WTCCP, WTCCS:\t\tweight cross P, S \n* WTCTP, WTCTS:\t\tweight catalog P, S \n"
      "* WRCC, WRCT:\t\tresidual threshold in sec for cross, catalog data \n"
      "* WDCC, WDCT:  \t\tmax dist [km] between cross, catalog linked pairs\n"
      "* DAMP:    \t\tdamping (for lsqr only) \n"
      "*       ---  CROSS DATA ----- ----CATALOG DATA ----\n"
      "* NITER WTCCP WTCCS WRCC WDCC WTCTP WTCTS WRCT WDCT DAMP\n"
      "  5     0.01  0.01   -9   -9   1.0    0.5    -9    -9    80\n"
      "  5     0.01  0.01   -9   -9   1.0    0.5     6     4    80\n"
      "* 5     1.0   0.5    -9    2   0.01   0.005   6     4    80\n"
      "* 5     1.0   0.5     6    2   0.01   0.005   6     4    80\n"
      "* 5     1.0   0.5     6   0.5  0.01   0.005   6     4    80\n");
  f.Write(
      "*--- 1D model:\n* IMOD\n  0\n* NLAY:\t\tnumber of model layers  \n"
      "* RATIO:\tvp/vs ratio \n* TOP:\t\tdepths of top of layer (km) \n"
      "* VEL: \t\tlayer velocities (km/s)\n* NLAY  RATIO \n");
  // The reader accepts 1 to 50 layers, so a larger model is written here but refused when the run
  // loads it. The Vp/Vs ratio is fixed at 1.73 and does not come from the velocity model.
  f.Printf("   %d     1.73\n* TOP \n", int(velocityModel->top.size()));
  // All depths go on one line because the reader takes the NLAY values from a single line. Two
  // decimals are kept, so 3.456 becomes 3.46, and the two leading blanks keep wide numbers apart.
  for (float t : velocityModel->top) f.Printf("  %6.2f", t);
  f.Write("\n* VEL\n");
  for (float v : velocityModel->vp) f.Printf("  %6.2f", v);
  f.Write("\n*\n");
  // CID 0 makes the reader select all clusters, and NID 0 leaves its list of event IDs empty.
  f.Write(
      "*--- event selection:\n* CID: \tclusters to be relocated (0 = all, i.e. 1 8)\n   0     \n"
      "* NID: number of events (given ID) to be relocated (0 = all)  \n   0     \n"
      "* ID: event ID in free format and multi-line\n");
  if (!f.Commit()) {
    error = "Cannot write " + InFolder(hypoddInput);
    return false;
  }
  return true;
}

int QZ_D2::RunRelocationInFolder(platform::JobControl* job) {
  QZ_HypoDD engine;
  engine.job = job;
  const int r = engine.RunDoubleDifferenceRelocation(InFolder(hypoddInput));
  // Copied before the throw, so the count belongs to this run even when it was stopped. Relocate
  // needs it to tell a normal end from a useful one.
  relocatedClusters = engine.relocatedClusters;
  if (engine.stopped) throw platform::JobStopped{};
  return r;
}

namespace QZ_HypoDDSteps {

// Writes the pairing control file with a margin of 4 on each capacity, then runs the pairing.
// Returns the engine's result, where anything below 1 is an error. message may be null and is set
// only on failure.
int PairEvents(QZ_D2& d2, int events, int stations, int largestPickCount, std::string* message) {
  if (!d2.WritePh2dtInput(events + 4, stations + 4, largestPickCount + 4)) {
    if (message) *message = d2.error;
    return 0;
  }
  const int n = d2.RunPh2dtInFolder();
  if (n < 1 && message) *message = "Ended with errors, Check ph2dt.log!";
  return n;
}

int WriteRelocationControl(QZ_D2& d2, int events, int stations, int numdat, std::string* message) {
  // The header names the events and stations the files hold (the reader
  // refuses a file with more); the data count keeps its margin for the
  // correlation times that may join the catalogue's.
  if (events < 2 || stations < 1) {
    if (message)
      *message =
          "The relocation needs at least two events and one station in the files of "
          "Step-1 (" +
          std::to_string(events) + " events, " + std::to_string(stations) + " stations written).";
    return 0;
  }
  if (!d2.WriteHypoDDInput(events, stations, numdat + 4, 20)) {
    if (message) *message = d2.error;
    return 0;
  }
  return 1;
}

// Runs the relocation and returns 0 unless at least one cluster was relocated. A stop passes
// through as the JobStopped exception, so neither message is set for it.
int Relocate(QZ_D2& d2, std::string* relocPath, std::string* message, platform::JobControl* job) {
  const int r = d2.RunRelocationInFolder(job);
  // Filled before the result is known, so the path is also set on failure; callers must check the
  // return value before they open the file.
  if (relocPath) *relocPath = HypoDDJoin(d2.workingFolder, "hypoDD_All.reloc");
  if (r < 1) {
    if (message) *message = "Relocation ended with errors, Check HypoDD_Lunavex.log!";
    return 0;
  }
  // A normal end without any relocated cluster is no result either.
  if (d2.relocatedClusters < 1) {
    if (message) *message = "No cluster was relocated, Check HypoDD_Lunavex.log!";
    return 0;
  }
  return r;
}

std::string ProgramBeside(const std::string& programFolder, const std::string& name) {
  std::error_code ec;
  const std::string path = HypoDDJoin(programFolder, name);
  // The error code form keeps a missing or unreadable path from throwing. It then yields an empty
  // string, which StartProgram reports as no program given.
  return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

int StartProgram(const std::string& program, const std::string& workingFolder,
                 std::string* message) {
  if (program.empty()) {
    if (message) *message = "No program was given";
    return 0;
  }
  std::string why;
  // The program gets no arguments, only the folder to work in. The reason for a failure is
  // collected in why even if the caller passed no message.
  if (!platform::Shell::Start(program, {}, workingFolder, &why)) {
    if (message) *message = "Cannot start " + program + ": " + why;
    return 0;
  }
  return 1;
}

int OpenTerminal(const std::string& workingFolder, std::string* message) {
  // Debian's alternative names the desktop's terminal.
  return StartProgram("x-terminal-emulator", workingFolder, message);
}

}  // namespace QZ_HypoDDSteps
