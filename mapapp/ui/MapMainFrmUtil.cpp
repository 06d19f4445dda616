// The map program's main-frame utilities: folders of SAC and SEED files
// converted to GSE2.1, SAC and SAC sets, the developer's polyline test and
// the parting of a large grid file.
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "core/Tokens.h"
#include "mapapp/MapFile.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapUtilities.h"
#include "platform/CLocale.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "waveform/Gse2.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveDataSeed.h"
#include "waveform/WaveDataWin.h"
#include "waveform/WaveWinWriter.h"

namespace {

// Strict "comes before" test, so it can serve std::sort: names differing only in case compare as
// equal, and neither is less than the other.
bool LessNoCase(const std::string& a, const std::string& b) {
  return QString::compare(QString::fromStdString(a), QString::fromStdString(b),
                          Qt::CaseInsensitive) < 0;
}

// Callers join folder and file name by plain concatenation, so the folder must end in '/'.
// "data/sac" becomes "data/sac/", while "data/sac/" is left alone. An empty name stays empty, so a
// cancelled dialog can still be recognised after this call instead of turning into the root folder
// "/".
std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The entries of a folder by name (the listing order of the file system is
// not the same from one run to the next), hidden ones left out.
QFileInfoList ListFolder(const std::string& folder, const QStringList& patterns = {}) {
  // A folder that does not exist gives an empty list, which callers handle like a folder without
  // entries. The patterns filter names only, so a directory can match "*.seed" too; callers that
  // want files test isFile() themselves.
  QDir dir(QString::fromStdString(folder));
  if (!dir.exists()) return {};
  return dir.entryInfoList(patterns, QDir::AllEntries | QDir::NoDotAndDotDot,
                           QDir::Name | QDir::IgnoreCase);
}

// Traces of one set may differ in length, and the writers take one sample range for the whole set.
// Passing the longest as its end covers the others: lengths 3000 and 2950 give 3000. Null traces
// are skipped, and a set without traces gives 0.
int LongestTrace(QZ_WaveData& set) {
  int n = 0;
  for (int i = 0; i < set.GetTraceCount(); ++i)
    if (QZ_WaveTrace* t = set.GetTrace(i)) n = std::max(n, t->GetSampleCount());
  return n;
}

}  // namespace

// What one conversion run did, over all the folders it visited.
struct CMapMainFrame::ConversionRun {
  int format = 0;
  // Goes up by one for each set that WriteConvertedSet reports as written. With format 3 a single
  // set can stand for several SAC files.
  int written = 0;                   // files written
  int failed = 0;                    // sets or files that could not be read or written
  // Shared by every folder of the run, because sub-folders write into the same output folder and
  // their names can meet there. It knows nothing of files left by earlier runs.
  std::set<std::string> names;       // files written in this run
  std::vector<QZ_WinChannel> table;  // the WIN channel table of the WIN outputs
};

// The WIN channel numbers of a set's traces: the channel of the table whose
// station code and component (Z and U alike) are the trace's; a trace the
// table does not list, or any trace without a table, keeps a number of its
// own when it has one, else gets the next number above all others.
static void AssignWinChannels(QZ_WaveData& set, const std::vector<QZ_WinChannel>& table) {
  // Brings component letters to one form before they are compared: 'u', 'U' and 'z' all become
  // 'Z', since both letters name the vertical component. The cast to unsigned char is needed
  // because toupper is undefined for negative char values.
  auto letter = [](char c) {
    c = char(std::toupper(static_cast<unsigned char>(c)));
    return c == 'U' ? 'Z' : c;
  };
  // The first free number must lie above the table's numbers and those the traces already carry,
  // so both are scanned before anything is assigned. With a table ending at 5 and a trace numbered
  // 12, new numbers start at 13; with neither, at 1.
  int next = 1;
  for (const QZ_WinChannel& c : table) next = std::max(next, c.number + 1);
  for (int i = 0; i < set.GetTraceCount(); ++i)
    if (QZ_WaveTrace* t = set.GetTrace(i)) next = std::max(next, t->hdr.winChannel + 1);
  for (int i = 0; i < set.GetTraceCount(); ++i) {
    QZ_WaveTrace* t = set.GetTrace(i);
    if (!t) continue;
    // A trace without a station gets an empty code, which the test below refuses, so it cannot
    // match a table row and falls through to the numbering at the end.
    const std::string station = t->station ? t->station->station : std::string();
    const char comp = letter(t->hdr.channel[2]);
    bool found = false;
    for (const QZ_WinChannel& c : table) {
      // The table's fields are fixed-size arrays that may be full without a terminating zero, so
      // their length is bounded by the array size.
      const std::string code(c.station, strnlen(c.station, sizeof c.station));
      const std::size_t n = strnlen(c.component, sizeof c.component);
      // The last letter of the table's component is compared with the third letter of the trace's
      // channel: a row with "U" matches a trace with "EHZ". An empty component is ruled out first,
      // as n - 1 would otherwise index outside the array. The first matching row wins.
      if (!station.empty() && n > 0 && letter(c.component[n - 1]) == comp &&
          QString::fromStdString(code).compare(QString::fromStdString(station).trimmed(),
                                               Qt::CaseInsensitive) == 0) {
        t->hdr.winChannel = int16_t(c.number);
        found = true;
        break;
      }
    }
    // Zero means that the trace has no number yet. The counter advances only when a number is
    // handed out, so new numbers follow one another without gaps.
    if (!found && t->hdr.winChannel == 0 && next <= 0xffff) t->hdr.winChannel = int16_t(next++);
  }
}

// The GSE2.1 file of a set in folder: named by the set's first minute
// ("%04d%02d%02d%02d%02d.GSE"); a name taken earlier in the same run gets
// "_2", "_3", ... so that no output of the run replaces another.
static std::string GseFileOf(QZ_WaveData& set, const std::string& folder,
                             std::set<std::string>& taken) {
  const QZ_WaveSetHeader& h = set.GetSetHeader();
  // The parts start at 0, so one that the scan does not fill goes into the name as zeros. The
  // seconds are read but left out of the name, which is why two sets of the same minute meet.
  int y = 0, mo = 0, d = 0, hh = 0, mi = 0, s = 0;
  platform::ScanC(h.acqDate, "%4d/%2d/%2d", &y, &mo, &d);
  platform::ScanC(h.acqTime, "%2d:%2d:%2d", &hh, &mi, &s);
  const std::string stem = folder + platform::StrFormat("%04d%02d%02d%02d%02d", y, mo, d, hh, mi);
  std::string path = stem + ".GSE";
  // A set of 2008/05/12 14:28 becomes "200805121428.GSE", the next one of that minute
  // "200805121428_2.GSE". The name is reserved before the file is written, so it stays taken for
  // the rest of the run even if the writing fails.
  for (int k = 2; taken.count(path); ++k) path = stem + "_" + std::to_string(k) + ".GSE";
  taken.insert(path);
  return path;
}

// Writes one loaded set in the run's format and returns 1 or 0, which both folder conversions turn
// into their written and failed counts. An unknown format counts as a failure.
int CMapMainFrame::WriteConvertedSet(QZ_WaveData& set, const std::string& folder,
                                     ConversionRun& run) {
  if (run.format == 0) {
    const std::string path = GseFileOf(set, folder, run.names);
    if (WriteGse21File(path, set, 0, LongestTrace(set), "CM6") == 1) return 1;
    platform::Log(platform::LogLevel::Error, "Cannot write the GSE2.1 file %s", path.c_str());
    return 0;
  }
  if (run.format == 1 || run.format == 2) {
    const bool win32 = run.format == 2;
    // Must come before the writers, which get the set but not the channel table: the numbers reach
    // them through the trace headers.
    AssignWinChannels(set, run.table);
    // An event of the same second as one written before in this run would
    // replace it: it is left out instead.
    const std::string name = folder + WinEventName(set, 0, win32);
    if (run.names.count(name)) {
      platform::Log(platform::LogLevel::Error,
                    "%s was written before in this conversion: a set of the same second is "
                    "left out",
                    name.c_str());
      return 0;
    }
    std::string written;
    const bool ok = win32 ? WriteEvtEventFiles(folder, set, 0, LongestTrace(set), &written)
                          : WriteTimeNamedEventFiles(folder, set, 0, LongestTrace(set), &written);
    // The name is recorded only after a successful write, so a set that failed does not block a
    // later one of the same second. The check above relies on the writer reporting the path in the
    // same form, folder plus event name.
    if (ok) run.names.insert(written);
    return ok ? 1 : 0;
  }
  if (run.format == 3) {
    // Success here means that no trace failed: a set of which some files were written and one was
    // not counts as failed.
    int failures = 0;
    ExportSacFiles(folder, &set, 0, 0, -1, &failures);
    return failures == 0 ? 1 : 0;
  }
  return 0;
}

// One folder converted: its sub-folders first (each at once, with its own
// list), then the SAC files it holds as one set.
void CMapMainFrame::ConvertSacFolderNow(const std::string& source, const std::string& output,
                                        ConversionRun& run) {
  // This list belongs to one call, so the files of a sub-folder never mix with those of its
  // parent. The run is passed on by reference, which lets counts and used names build up over the
  // whole tree.
  std::vector<std::string> files;
  for (const QFileInfo& e : ListFolder(source)) {
    const std::string name = e.fileName().toStdString();
    if (name.empty() || name[0] == '.') continue;
    if (e.isDir()) {
      ConvertSacFolderNow(source + name + "/", output, run);
      continue;
    }
    if (files.size() >= kMaxFolderFiles) break;
    files.push_back(source + name);
  }
  const auto sacs = std::count_if(files.begin(), files.end(),
                                  [](const std::string& f) { return EndsWithNoCase(f, "sac"); });
  // A folder without SAC files, such as one that merely holds sub-folders, is no failure and
  // leaves the counts as they are.
  if (sacs == 0) return;
  std::sort(files.begin(), files.end(), LessNoCase);
  SetStatusText(0, "Loading files from " + source + " ...");
  platform::WaitCursor wait;
  auto set = std::make_unique<QZ_WaveDataSAC>();
  if (!set->LoadSacFiles(files) || set->GetTraceCount() == 0) {
    platform::Log(platform::LogLevel::Warning, "No SAC file of %s could be read", source.c_str());
    ++run.failed;
    return;
  }
  set->UpdateStations(1);
  SetStatusText(0, "Converting files to " + output + " ...");
  if (WriteConvertedSet(*set, output, run))
    ++run.written;
  else
    ++run.failed;
}

// Without failures the text gives no count, so a run that found nothing to convert reads the same
// as a successful one.
std::string CMapMainFrame::ConversionReport(const ConversionRun& run) {
  if (run.failed == 0) return "Converting files finished!";
  return platform::StrFormat(
      "Converting files finished! %d set(s) written; %d could not be read or written (see the "
      "log).",
      run.written, run.failed);
}

// Names given by the caller skip their dialogs. A cancelled dialog ends the command with 0 before
// anything is written, the same value as a run that wrote no set. Format 3 is refused here;
// ConvertSeedFolder accepts it.
int CMapMainFrame::ConvertSacFolder(int format, std::string source, std::string output,
                                    std::string table) {
  if (format < 0 || format > 2) return 0;
  if (source.empty()) {
    source =
        platform::FileDialog::AskFolder("Specify the folder containing SAC files be converted");
    if (source.empty()) return 0;
  }
  if (output.empty()) {
    output = platform::FileDialog::AskFolder(format == 0   ? "Specify the folder for GSE(2.1) files"
                                             : format == 1 ? "Specify the folder for WIN files"
                                                           : "Specify the folder for WIN32 files");
    if (output.empty()) return 0;
  }
  ConversionRun run;
  run.format = format;
  if (format != 0) {
    if (table.empty()) {
      table = platform::FileDialog::AskOpen("Specify file of WIN-formatted channel table",
                                            "(*.ch)|*.ch||");
      if (table.empty()) return 0;
    }
    // Read once, before the first folder, so that a table without channels stops the command while
    // the output is still untouched.
    run.table = ReadWinChannelTable(table);
    if (run.table.empty()) {
      platform::MessageBox::Show("The channel table " + table +
                                 " gives no channel: nothing was converted.");
      return 0;
    }
  }
  ConvertSacFolderNow(WithSeparator(source), WithSeparator(output), run);
  SetStatusText(0, ConversionReport(run));
  return run.written;
}

int CMapMainFrame::ConvertSeedFolder(int format) {
  if (format < 0 || format > 3) return 0;
  // The folder serves as both source and output, so the converted files land beside the SEED
  // files. The "*.seed" filter keeps those outputs from being read as input.
  const std::string folder = WithSeparator(
      platform::FileDialog::AskFolder("Specify the folder containing SEED files be converted"));
  if (folder.empty()) return 0;
  // No channel table is asked for here, so run.table stays empty. For WIN and WIN32,
  // AssignWinChannels then keeps the numbers the traces carry and gives new ones to those with 0.
  ConversionRun run;
  run.format = format;
  platform::WaitCursor wait;
  auto set = std::make_unique<QZ_WaveDataSeed>();
  for (const QFileInfo& e : ListFolder(folder, {QStringLiteral("*.seed")})) {
    const std::string name = e.fileName().toStdString();
    if (name.empty() || name[0] == '.' || !e.isFile()) continue;
    SetStatusText(0, "Converting " + name + " ...");
    if (!set->ReadFile(folder + name, 1)) {
      ++run.failed;
      continue;
    }
    set->UpdateStations(1);
    if (WriteConvertedSet(*set, folder, run))
      ++run.written;
    else
      ++run.failed;
  }
  SetStatusText(0, ConversionReport(run));
  return run.written;
}

int CMapMainFrame::SacsToSacex(std::string folder) {
  if (folder.empty()) {
    folder = platform::FileDialog::AskFolder("Select folder containing sac files");
    if (folder.empty()) return 0;
  }
  folder = WithSeparator(folder);
  std::vector<std::string> names;
  // The listing is sorted without regard to case, and the grouping below depends on that: files
  // with the same key have to be neighbours. The pattern must match the whole name, so "*.sac"
  // does not pick up "*.sacs" files written earlier.
  for (const QFileInfo& e : ListFolder(folder, {QStringLiteral("*.sac")}))
    if (e.isFile()) names.push_back(e.fileName().toStdString());
  platform::WaitCursor wait;
  int written = 0, failed = 0;
  std::size_t at = 0;
  while (at < names.size()) {
    const std::string key = names[at].substr(0, std::min<std::size_t>(22, names[at].size()));
    // Finds the end of the group, one past its last file. If files 0 to 2 share their first 22
    // characters and file 3 does not, end becomes 3 and the set is allocated for 3 records.
    std::size_t end = at + 1;
    while (end < names.size() && names[end].size() >= 22 &&
           QString::fromStdString(names[end].substr(0, 22))
                   .compare(QString::fromStdString(key), Qt::CaseInsensitive) == 0)
      ++end;
    // The run stops at a group of one file or with a key shorter than 22.
    if (key.size() < 22 || end - at < 2) break;
    SetStatusText(0, "Writing " + key + ".sacs ...");
    QZ_WaveDataSAC_Ex set;
    set.AllocSacSet(int(end - at));
    int read = 0;
    for (std::size_t k = at; k < end; ++k) {
      QZ_SacHeader h{};
      float* d = SacReadFile((folder + names[k]).c_str(), &h);
      if (!d) {
        platform::Log(platform::LogLevel::Warning, "%s is no readable SAC file: left out",
                      (folder + names[k]).c_str());
        ++failed;
        continue;
      }
      // Records are stored at read, not at k - at, so an unreadable file leaves no gap. If the
      // second of three files fails, the other two take places 0 and 1.
      set.sacHeaders[(size_t)read] = h;
      set.sacData[(size_t)read] = d;
      ++read;
    }
    // Cuts the set from the allocated size to the records really filled, before it is written.
    set.recordCount = read;
    // If no file of the group could be read, nothing is written and nothing more is counted,
    // because each file was already added to failed above. The failed count thus mixes unreadable
    // files with sets that could not be written.
    if (read > 0 && set.WriteSacsFile(folder + key + ".sacs") == 0)
      ++written;
    else if (read > 0)
      ++failed;
    at = end;
  }
  SetStatusText(0, failed ? platform::StrFormat("%d SAC set(s) written; %d file(s) could not be "
                                                "read or written (see the log).",
                                                written, failed)
                          : platform::StrFormat("%d SAC set(s) written.", written));
  return written;
}

// Help > Test

void CMapMainFrame::RunHelpTest() {
  const std::string in = map_util::TestPolylinePath(), out = map_util::TestMifPath();
  // The result tells which side failed: -1 the input, -2 the output. Any other value is taken as
  // success.
  const int r = map_util::CopyPolylinesToMif(in, out);
  if (r == -1)
    platform::MessageBox::Show("Cannot read " + in + ": nothing was written.");
  else if (r == -2)
    platform::MessageBox::Show("Cannot write " + out + ": nothing was written.");
  else
    SetStatusText(0, out + " written.");
}

// ---------------------------------------------------------------------------
// Parting large GRD file

void CMapMainFrame::PartLargeGrdFile() {
  const std::string folder = map_util::GrdWorkingFolder();
  const std::string source = folder + map_util::kLargeGrdName;
  if (!QFileInfo::exists(QString::fromStdString(source))) {
    SetStatusText(0, "No " + source + ": nothing to part.");
    return;
  }
  platform::WaitCursor wait;
  SetStatusText(0, "Parting " + source + " ...");
  std::string error;
  // A negative result means failure, with the reason in error; otherwise it is the number of
  // tiles. The tiles go into the folder that holds the source grid.
  const int n = map_util::PartGrdFile(source, folder, map_util::GrdParting{}, &error);
  if (n < 0)
    platform::MessageBox::Show(error);
  else
    SetStatusText(0, platform::StrFormat("%d tiles written to %s", n, folder.c_str()));
}

// Ties the menu commands to the methods above. Folder and table names are left empty, so the
// methods ask the user for them, and the returned counts are dropped because the status bar
// already reports the outcome. The handlers capture this and must not run after the frame is gone.
void CMapMainFrame::AddUtilityCommands() {
  OnCommand(ID_MAP_HELP_TEST, [this] { RunHelpTest(); });
  OnCommand(ID_MAP_SACS_TO_GSE, [this] { ConvertSacFolder(0); });
  OnCommand(ID_MAP_SACS_TO_WIN, [this] { ConvertSacFolder(1); });
  OnCommand(ID_MAP_SACS_TO_WIN32, [this] { ConvertSacFolder(2); });
  OnCommand(ID_MAP_SEED_TO_GSE, [this] { ConvertSeedFolder(0); });
  OnCommand(ID_MAP_SEED_TO_WIN, [this] { ConvertSeedFolder(1); });
  OnCommand(ID_MAP_SEED_TO_WIN32, [this] { ConvertSeedFolder(2); });
  OnCommand(ID_MAP_SEED_TO_SAC, [this] { ConvertSeedFolder(3); });
  OnCommand(ID_MAP_SACS_TO_SACEX, [this] { SacsToSacex(); });
  OnCommand(ID_MAP_PART_GRD, [this] { PartLargeGrdFile(); });
}
