/*
 * Holds GPS tracks as objects whose vertices carry longitude in x, latitude in y and altitude in
 * z, and records, stores, exports and draws them. Step takes fixes from receiver_ and passes each
 * to AppendPoint, which extends the last object and lets FlushLog write to the open log. written_
 * links that log to the track as the index of the first vertex not yet written. The option rows
 * serve as settings and as controls: OnOptionChanged adapts them to a choice and RunOption carries
 * it out. ReadFile and WriteFile share one text layout, in which latitude comes before longitude.
 */
#include "mapapp/GmapNavi.h"

#include "mapapp/GpsReceiver.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/TextReader.h"
#include "mapapp/GpsReceiver.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapOptionRow.h"
#include "platform/AtomicFile.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/StrFormat.h"

namespace {

void GmapNaviRow(QZ_OptionRow& r, const char* label, const char* kind, const char* hint,
                 double value, double value2, int type) {
  r = QZ_MakeOptionRow(label, kind, hint, value, value2, type);
}

constexpr double kGmapNaviNone = -2e50;
const char* const kGmapNaviPorts = "0: Manual\n1: Refresh Ports\n";

// Whether a screen point of a track lies inside the view's region.
bool GmapNaviInside(const QZ_GeoProj& p, const QZ_XYZ& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && p.InRegion(v.x, v.y) != 0;
}

// The runs of a track: each starts one point before the first point inside
// the region and ends after the first point outside it.
template <class F>
int GmapNaviRuns(const QZ_GeoProj& p, const std::vector<QZ_XYZ>& pts, F&& run) {
  // For five points out, in, in, out, in the runs are points 0 to 3 and points 3 to 4: the outside
  // point that ends one run may start the next, so the line is drawn right up to the region's edge
  // on both sides. A segment with both ends outside belongs to no run.
  int runs = 0;
  const int n = int(pts.size());
  int i = 0;
  while (i < n) {
    while (i < n && !GmapNaviInside(p, pts[std::size_t(i)])) ++i;
    if (i >= n) break;
    const int start = std::max(0, i - 1);
    while (i < n && GmapNaviInside(p, pts[std::size_t(i)])) ++i;
    const int end = std::min(n - 1, i);  // the first point outside, or the last
    // Fails only for a track of a single point, since otherwise a neighbour is always taken along.
    // Draw handles that case itself.
    if (end - start + 1 >= 2) {
      run(start, end - start + 1);
      ++runs;
    }
    i = end + 1;
  }
  return runs;
}

}  // namespace

QZ_GmapNavi::QZ_GmapNavi(const std::string& p) : QZ_Gmap(p) {
  header.shortName = "GPS";
  kind = 2;
  InitRows();
}

QZ_GmapNavi::~QZ_GmapNavi() {
  // The log is closed first because CloseLog still writes the points of the last track that are
  // not in the file yet.
  CloseLog();
  receiver_.Close();
}

void QZ_GmapNavi::InitRows() {
  QZ_OptionRow* r = header.rows;
  GmapNaviRow(r[0], "Seperate", "", "Visualization options", 0, kGmapNaviNone, 0);
  GmapNaviRow(r[1], "TitleFlag", "", "set title flag (bit mask)", 0, kGmapNaviNone, 1);
  GmapNaviRow(r[2], "TitlePos", "1:Top\n2:Left\n3:Bottom\n4:Right\n", "Select title position", 2,
              kGmapNaviNone, 1);
  GmapNaviRow(r[3], "TitleBG", "1:none\n2:white\nn3:gray/", "set title background", 1,
              kGmapNaviNone, 1);
  GmapNaviRow(r[4], "Line color", "0x999999", "0x??????, RGB for outline", 0, kGmapNaviNone, 1);
  GmapNaviRow(r[5], "Line size", "#.#", "~1~, Line size factor ", 1, kGmapNaviNone, 1);
  GmapNaviRow(r[6], "Seperate", "", "GPS", 0, kGmapNaviNone, 1);
  // TakeMapCentre compares with exactly these two numbers to see whether the place is still the
  // initial one, so they have to be changed there as well.
  GmapNaviRow(r[7], "La, Lo", "##", "latitude, longitude", 29.45, 129.25, 3);
  // The second value of this row is 2, and those of the two "Do.." and "Run.." rows that follow
  // are 4 and 3: the same numbers RunOption tests as its code.
  GmapNaviRow(r[8], "Do..", kGmapNaviPorts, "GPS receiver", 0, 2, 1);
  GmapNaviRow(r[9], "Auto Svae", "QZ_CHECK", "", 0, 0, 3);
  GmapNaviRow(r[10], "Run..", "0: Sat pos [type=1] \n1: Obs pos [type=1] \n2: Add to MIF file\n",
              "Log file processing", 0, 3, 0);
  GmapNaviRow(r[11], "Do..", "0: Add to MIF file\n1: Resampling\n", "Data management", 0, 4, 0);
  // The receiver's port (any serial device, listed first by "Refresh
  // Ports"; the last one started is remembered) and its settings word.
  GmapNaviRow(r[12], "Port", ("port=" + platform::Profile::GetString("Gps", "Device", "")).c_str(),
              "a serial device, e.g. /dev/ttyS0", 0, kGmapNaviNone, 1);
  GmapNaviRow(r[13], "Settings", "0x5116",
              "0x5116: 4800 baud 8N1, 0x5117: 9600; 2nd 1: refuse GGA without *hh",
              QZ_GpsReceiver::kDefaultSettings, 0, 3);
  // Rows past the used ones are reset, so nothing from an earlier state remains when the rows are
  // set up again.
  for (int i = kRowCount; i < QZ_GmapHeader::kMaxRows; ++i) r[i] = QZ_OptionRow();
  header.rowCount = kRowCount;
}

void QZ_GmapNavi::CloseLog() {
  if (!log_) return;
  // AppendPoint flushes before it adds, so the newest point is usually still missing from the
  // file; this call writes it.
  FlushLog();
  std::fclose(log_);
  log_ = nullptr;
  logPath_.clear();
}

int QZ_GmapNavi::OnOptionChanged(int row) {
  QZ_OptionRow* r = header.rows;
  if (row == kRowPosition) placed_ = true;  // a place the user typed stays
  if (row == kRowReceiver) {
    // The value is tested for being finite first, because converting NaN or infinity to int is
    // undefined.
    const int choice = std::isfinite(r[row].value) ? int(r[row].value) : 0;
    r[row].label = choice == 0 ? "Add.." : choice == 1 ? "Find.." : "Start..";
    r[kRowPosition].type = std::int16_t(choice == 0 || choice == 1 ? 3 : 0);
    // Choosing another entry while a link is open ends that link; the newly chosen port is opened
    // only when RunOption is called.
    if (receiver_.IsOpen()) {
      receiver_.Close();
      return 17;
    }
    return 1;
  }
  if (row == kRowAutoSave) {
    autoSave_ = r[row].value == 1 ? 1 : 0;
    // Runs whichever way the switch went, so a running log is completed before another file is
    // asked for, and it ends even if that dialog is cancelled.
    CloseLog();
    if (autoSave_) {
      const std::string file =
          platform::FileDialog::AskSave("Save GPS data", "(*.nvi)|*.nvi||", "", "nvi");
      if (!file.empty()) log_ = std::fopen(file.c_str(), "wt");
      if (log_) {
        logPath_ = file;
        std::fputs("! Navi data\n", log_);
        std::fputs("np=0, line=1\n", log_);
        // Starting from 0 makes the flush write all points the last track already has, so the log
        // begins with the whole track and not with the next fix.
        written_ = 0;
        FlushLog();
      } else if (!file.empty()) {
        platform::MessageBox::Show("The GPS log cannot be created: " + file);
      }
    }
    return 0;
  }
  return 0;
}

int QZ_GmapNavi::AppendPoint(double latitude, double longitude, double altitude) {
  if (objects.empty()) {
    auto track = std::make_unique<QZ_GeoObj>("new");
    track->vertices.reserve(std::size_t(kLivePoints));
    objects.push_back(std::move(track));
  }
  // New points join the last object, so after a file with several tracks was read they continue
  // the last one of it.
  QZ_GeoObj& t = *objects.back();
  std::vector<QZ_XYZ>& v = t.vertices;
  if (int(v.size()) < kLivePoints) {
    // Flushing before the new point is added means the file trails the track by one point until
    // the next call or CloseLog.
    if (autoSave_) FlushLog();
  } else {
    // A full track keeps its last 5000 points.
    FlushLog();
    std::vector<QZ_XYZ> kept(v.end() - 5000, v.end());
    v = std::move(kept);
    written_ = 5000;
  }
  v.emplace_back(longitude, latitude, altitude);
  return int(v.size());
}

int QZ_GmapNavi::AddManualPoint() {
  const QZ_OptionRow& r = header.rows[kRowPosition];
  return AppendPoint(r.value, r.value2, 0);
}

int QZ_GmapNavi::FlushLog() {
  if (!log_ || objects.empty()) return 0;
  const std::vector<QZ_XYZ>& v = objects.back()->vertices;
  // Nothing new returns 0; otherwise the result is the total written so far, not the number of
  // lines of this call.
  if (written_ >= int(v.size())) return 0;
  for (int i = std::max(0, written_); i < int(v.size()); ++i) {
    const QZ_XYZ& p = v[std::size_t(i)];
    std::fprintf(log_, "%d\t%f\t%f\t%f\n", i, p.y, p.x, p.z);
  }
  // Pushes the lines out of the stdio buffer, so that points logged so far do not depend on a
  // regular close.
  std::fflush(log_);
  written_ = int(v.size());
  return written_;
}

int QZ_GmapNavi::RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) {
  QZ_OptionRow* r = header.rows;
  if (code == 2) {
    const int choice = std::isfinite(r[kRowReceiver].value) ? int(r[kRowReceiver].value) : 0;
    if (choice == 0) {
      // Done before the point is added, so that a first manual point lands on the map's centre
      // instead of the initial place.
      TakeMapCentre(proj);
      AddManualPoint();
      return 3;
    }
    if (choice == 1) {
      // The device of the port row joins the list first.
      const std::string typed = PortDevice();
      if (!typed.empty()) platform::Profile::SetString("Gps", "Device", typed);
      std::string ports;
      int count = 0;
      if (QZ_comm::ListUsbPorts(ports, count) < 1) {
        platform::MessageBox::Show(
            "No USB serial port is present (a GPS receiver's adapter "
            "shows as /dev/ttyUSB* or /dev/ttyACM*): name the device in "
            "the \"Port\" row.");
        return 0;
      }
      // The list is rebuilt from the fixed part each time, so repeated refreshes do not pile up
      // ports. Value 2 then selects the first number after the fixed choices 0 and 1.
      r[kRowReceiver].kind = std::string(kGmapNaviPorts) + ports;
      r[kRowReceiver].label = "Start..";
      r[kRowReceiver].type = 0;
      r[kRowReceiver].value = 2;
      return 1;
    }
    // The same row starts and stops: with a link open, the press closes it and no port is looked
    // up.
    if (receiver_.IsOpen()) {
      r[kRowReceiver].label = "Start..";
      receiver_.Close();
      return 17;
    }
    // The device of the chosen line, named in full.
    std::string device;
    // The colon belongs to the key and the match is tried only at the start of a line, so choice 2
    // finds "2:" but neither "20:" nor "12:".
    const std::string key = std::to_string(choice) + ":";
    const std::string& list = r[kRowReceiver].kind;
    for (std::size_t at = 0; at < list.size();) {
      std::size_t end = list.find('\n', at);
      if (end == std::string::npos) end = list.size();
      const std::string line = list.substr(at, end - at);
      if (line.rfind(key, 0) == 0) {
        device = QZ_comm::DeviceOfChoiceLine(line);
        break;
      }
      at = end + 1;
    }
    const double word = r[kRowSettings].value;
    // The range is checked before the conversion, since a double outside the 32-bit range has no
    // defined result; a negative, too large or non-finite entry falls back to the default
    // settings.
    const std::uint32_t settings = std::isfinite(word) && word >= 0 && word <= 4294967295.0
                                       ? std::uint32_t(word)
                                       : QZ_GpsReceiver::kDefaultSettings;
    // Set before the port is opened, so the rule already holds for the first sentence received.
    receiver_.refuseUnchecked = r[kRowSettings].value2 == 1;
    if (device.empty() || receiver_.Open(device, settings) != 0) {
      platform::MessageBox::Show(
          device.empty() ? "The chosen line names no port: press \"Refresh Ports\"."
                         : "The GPS receiver port " + device +
                               " cannot be opened (missing, not a serial device, or held by "
                               "another program).");
      return 1;
    }
    // The device is remembered only after it opened, so a failed start does not replace the one
    // stored before.
    platform::Profile::SetString("Gps", "Device", device);
    r[kRowPort].kind = "port=" + device;
    r[kRowReceiver].label = "Stop..";
    return 9;
  }
  if (code == 3) {
    const int choice = std::isfinite(r[kRowLogFiles].value) ? int(r[kRowLogFiles].value) : 0;
    if (choice == 2) {
      // The tracks appended to a MIF file, as "Do.." 0 does.
      const std::string file = platform::FileDialog::AskOpen("Open", "(*.mif)|*.mif||");
      if (file.empty()) return 1;
      if (!ExportMif(file)) platform::MessageBox::Show("No track was added to " + file);
      return 0;
    }
    const std::string file = platform::FileDialog::AskOpen("Open", "(*.gps)|*.gps||");
    if (file.empty()) return 1;
    receiver_.lastLogPath = file;
    if (choice == 0 || choice == 1) {
      // Both choices deliver their result into the table, so without one the log is not read at
      // all.
      if (!table) return 0;
      QZ_GpsReceiver& receiver = QZ_GpsReceiver::Shared();
      const int n = choice == 0 ? receiver.CheckSatellitePositions(file, table, 1)
                                : receiver.ReadPositionLog(file, table, 86400);
      if (n < 1) {
        platform::MessageBox::Show(
            choice == 0
                ? "No epoch with both satellite data ($SVDA) and ranges ($RGEA) in " + file
                : "No epoch with satellite data, ranges and a position ($SVDA, $RGEA, $POSA) "
                  "of one second in " +
                      file);
        return 0;
      }
    }
    return 4;
  }
  if (code == 4) {
    const std::string file = platform::FileDialog::AskOpen("Open", "(*.mif)|*.mif||");
    if (file.empty()) return 1;
    const int choice = std::isfinite(r[kRowData].value) ? int(r[kRowData].value) : 0;
    if (choice == 0 && !ExportMif(file))
      platform::MessageBox::Show("No track was added to " + file);
    return 0;
  }
  return 0;
}

int QZ_GmapNavi::Step(int, int, int) {
  std::vector<GpsFix> fixes;
  // The counters are noted before reading so that a read without any fix can still tell whether
  // sentences were dropped or came unchecked, and then refresh the status text.
  const int dropped = receiver_.droppedSentences, unchecked = receiver_.uncheckedSentences;
  if (receiver_.ReadFixes(fixes) < 1) {
    if (receiver_.linkLost) {
      // The adapter was pulled (or the device closed): the link ends with
      // one message and the steps stop.
      receiver_.linkLost = false;
      header.rows[kRowReceiver].label = "Start..";
      platform::MessageBox::Show("The GPS receiver on " + receiver_.link.DeviceName() +
                                 " is gone: the link is closed.");
      // This is 17, the same value the other paths return when they close the link.
      return 0x10 | 1;
    }
    if (receiver_.droppedSentences != dropped || receiver_.uncheckedSentences != unchecked)
      StepNote();
    return 0;
  }
  StepNote();
  // Every fix of the read joins the track, in the order sent.
  int count = 0;
  for (const GpsFix& f : fixes) count = AppendPoint(f.latitude, f.longitude, f.altitude);
  const GpsFix& fix = fixes.back();
  QZ_OptionRow& r = header.rows[kRowPosition];
  r.value = fix.latitude;
  r.value2 = fix.longitude;
  // From the first fix on, the position row holds a real place, which TakeMapCentre then leaves
  // alone.
  placed_ = true;
  char hint[96];
  std::snprintf(hint, sizeof hint, "t=%.2f, H=%.0f, nP=%d", fix.time, fix.altitude, count);
  r.hint = hint;
  refreshRows[0] = kRowPosition;
  // Fix times count on over midnight: a redraw every 30 s of them.
  if (fix.seconds > lastRedraw_ + 30) {
    lastRedraw_ = fix.seconds;
    return 3;
  }
  return 1;
}

void QZ_GmapNavi::StepNote() {
  std::string unchecked;
  if (receiver_.uncheckedSentences > 0)
    unchecked = platform::StrFormat(", %d without checksum (%s)", receiver_.uncheckedSentences,
                                    receiver_.refuseUnchecked ? "refused" : "taken unchecked");
  stepStatus = platform::StrFormat("GPS %s: %d fixes, %d sentences dropped (checksum or length)%s",
                                   receiver_.link.DeviceName().c_str(), receiver_.fixCount,
                                   receiver_.droppedSentences, unchecked.c_str());
}

void QZ_GmapNavi::TakeMapCentre(const QZ_GeoProj* proj) {
  // The centre is taken at most once: after that placed_ is set, and moving the map no longer
  // changes the row. Without a projection nothing is decided and a later call may still take it.
  if (placed_ || !proj) return;
  QZ_OptionRow& r = header.rows[kRowPosition];
  // Only the place the layer was made with gives way.
  if (r.value != 29.45 || r.value2 != 129.25) {
    placed_ = true;
    return;
  }
  const double lat = proj->CentreLat(), lon = proj->CentreLon();
  // An unusable centre leaves placed_ false, so the next call tries again.
  if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90 || std::fabs(lon) > 360)
    return;
  r.value = lat;
  r.value2 = lon;
  placed_ = true;
}

std::string QZ_GmapNavi::PortDevice() const {
  std::string text = header.rows[kRowPort].kind;
  // Text such as "port= /dev/ttyS0 " gives "/dev/ttyS0"; without an equals sign the whole text is
  // taken as the device. Only blanks give an empty name.
  const std::size_t eq = text.find('=');
  if (eq != std::string::npos) text = text.substr(eq + 1);
  const std::size_t a = text.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const std::size_t b = text.find_last_not_of(" \t\r\n");
  return text.substr(a, b - a + 1);
}

int QZ_GmapNavi::SaveAs(QZ_GeoProj* p, const std::vector<QZ_Vector2D>*) {
  const std::string file =
      platform::FileDialog::AskSave("Save Navi data", "(*.nvi)|*.nvi||", "", "nvi");
  if (file.empty()) return 0;
  return WriteFile(file, p);
}

int QZ_GmapNavi::WriteFile(const std::string& file, QZ_GeoProj*, const std::vector<QZ_Vector2D>*) {
  platform::AtomicFile f(file, "w");
  if (!f.IsOpen()) return 0;
  f.Printf("! Navi data\n");
  for (const auto& t : objects) {
    f.Printf("np=%d, line=%s\n", int(t->vertices.size()), t->GetText().c_str());
    for (std::size_t i = 0; i < t->vertices.size(); ++i) {
      const QZ_XYZ& v = t->vertices[i];
      f.Printf("%d\t%f\t%f\t%f\n", int(i), v.y, v.x, v.z);
    }
  }
  // The file counts as written only once Commit succeeds, so a failure on the way is reported as 0
  // and not as a number of tracks.
  if (!f.Commit()) return 0;
  return int(objects.size());
}

int QZ_GmapNavi::ReadFile(int) {
  error_.clear();
  QZ_TextReader reader;
  QZ_File* file = reader.Open(path);
  if (!file) {
    error_ = reader.LastError().empty() ? "cannot open " + path : reader.LastError();
    return 0;
  }
  const long long size = (long long)std::min<std::uint64_t>(file->GetLength(), 1ULL << 40);
  // The old tracks are dropped only after the file could be opened; a failed open leaves them in
  // place.
  objects.clear();
  header.varCount = 0;
  float box[4] = {180, -180, 90, -90};  // west, east, south, north
  char line[128];
  bool have = ReadDataLine(line, file, int(sizeof line));
  std::string last;
  // line always holds the header that comes next: the inner loop stops on it and sets have, so it
  // must not be read again here. At the end of the file have stays false and the loop ends.
  while (have && std::strstr(line, "np=") && std::strstr(line, "line=")) {
    const std::string name = GetKeyWord(line, "line=", "L#1");
    header.shortName = name;
    const int np = GetKeyInt(line, "np=", 0);
    // An automatic log keeps its header "np=0": its points are all that
    // follow (the log's count is never written). One point ends the reading.
    const bool counted = np != 0;
    if (counted && np < 2) break;
    // Every point line takes at least eight characters: the count is
    // checked against the file before the track is sized by it.
    const long long room = std::min<long long>(counted ? np : size, size / 8 + 1) + 100;
    std::vector<QZ_XYZ> pts;
    pts.reserve(std::size_t(room));
    have = false;
    while (ReadDataLine(line, file, int(sizeof line))) {
      if (std::strstr(line, "line=")) {
        have = true;
        break;
      }
      int index = 0;
      double lat = 0, lon = 0, alt = 0, extra = 0;
      const int n = std::sscanf(line, "%d %lf %lf %lf %lf", &index, &lat, &lon, &alt, &extra);
      // Lines with fewer than three numbers are skipped without ending the track, and a missing
      // altitude becomes 0. The index is read but not used, so the points keep the order of the
      // file.
      if (n < 3) continue;
      if (n < 4) alt = 0;
      const QZ_XYZ p(lon, lat, alt);
      if (!counted || int(pts.size()) < np)
        pts.push_back(p);
      else
        pts.back() = p;  // beyond np: the last place is written over
      // The text may hold "nan" or "inf", which sscanf accepts. Such a point stays in the track,
      // so the numbering holds, but it must not reach the box.
      if (std::isfinite(lon) && std::isfinite(lat)) {
        box[0] = std::min(box[0], float(lon)), box[1] = std::max(box[1], float(lon));
        box[2] = std::min(box[2], float(lat)), box[3] = std::max(box[3], float(lat));
      }
    }
    // A log without points adds no track. The next header, if there is one, is already in line, so
    // the outer loop can go straight on.
    if (!counted && pts.empty()) continue;
    auto track = std::make_unique<QZ_GeoObj>(name);
    track->vertices = std::move(pts);
    if (!track->vertices.empty()) {
      // The middle vertex serves as the track's position, index 2 of five points.
      const QZ_XYZ& mid = track->vertices[track->vertices.size() / 2];
      track->SetPosition(float(mid.x), float(mid.y));
    }
    objects.push_back(std::move(track));
    last = name;
  }
  // The loop sets the name for each header, even for one whose track is then left out; this puts
  // back the name of the last track kept.
  if (!last.empty()) header.shortName = last;
  header.west = box[0], header.east = box[1], header.south = box[2], header.north = box[3];
  return 1;
}

int QZ_GmapNavi::ExportKml(int, std::FILE* f) {
  if (!f) return 0;
  int written = 0;
  for (const auto& t : objects) {
    // Tracks too short for a line are left out and do not use up a number, since the number in the
    // name is the count written so far.
    if (t->vertices.size() < 2) continue;
    std::fprintf(f, "\t<Placemark>\n");
    std::string name = GetTitle();
    // Names go into the KML as text.
    std::string escaped;
    // Going through the name once, character by character, keeps the ampersands of the inserted
    // entities from being escaped again.
    for (char c : name) {
      if (c == '&')
        escaped += "&amp;";
      else if (c == '<')
        escaped += "&lt;";
      else if (c == '>')
        escaped += "&gt;";
      else
        escaped += c;
    }
    std::fprintf(f, "\t  <name>%s,%d</name>\n", escaped.c_str(), written);
    // Only the Placemark elements are written here: the caller's document has to define the style
    // s_route and declare the gx prefix used below.
    std::fprintf(f, "\t  <styleUrl>#s_route</styleUrl>\n");
    std::fprintf(f, "      <LineString>\n");
    std::fprintf(f, "        <extrude>1</extrude>\n");
    std::fprintf(f, "        <gx:altitudeMode>relativeToSeaFloor</gx:altitudeMode>\n");
    std::fprintf(f, "        <coordinates>\n");
    // KML wants longitude, latitude, altitude, which is the order of x, y, z, unlike the Navi
    // files with latitude first.
    for (const QZ_XYZ& v : t->vertices)
      std::fprintf(f, "          %.4f,%.4f,%.4f\n", v.x, v.y, v.z);
    std::fprintf(f, "        </coordinates>\n");
    std::fprintf(f, "      </LineString>\n");
    std::fprintf(f, "\t</Placemark>\n");
    ++written;
  }
  return written;
}

int QZ_GmapNavi::ExportMif(const std::string& file) {
  if (objects.empty()) return 0;
  // The file as it is, then the tracks after it, written whole.
  std::string old;
  // A file that cannot be opened counts as empty and gets a new header. The content has to be read
  // before the writer for the same name is opened.
  if (std::FILE* in = std::fopen(file.c_str(), "rb")) {
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) old.append(buf, n);
    std::fclose(in);
  }
  platform::AtomicFile f(file, "w");
  if (!f.IsOpen()) return 0;
  f.Write(old);
  // The header may appear only once in a MIF file, so it is left out when there is content
  // already. The number after "Columns" has to match the list of names below it.
  if (old.empty()) {
    f.Printf("Version 300\n");
    f.Printf("Charset \"WindowsJapanese\"\n");
    f.Printf("Delimiter \",\"\n");
    f.Printf("CoordSys Earth Projection 1, 0\n");
    f.Printf("Columns 8\n");
    for (const char* c :
         {"  FNODE_ Integer", "  TNODE_ Integer", "  LPOLY_ Integer", "  RPOLY_ Integer",
          "  LENGTH Float", "  RUPP_ Integer", "  RUPP_ID Integer", "  split Logical"})
      f.Printf("%s\n", c);
    f.Printf("Data\n\n");
  }
  for (const auto& t : objects) {
    if (t->vertices.size() < 2) continue;
    f.Printf("\nPline %d\n", int(t->vertices.size()));
    // A MIF vertex is "x y": a third number (the altitude) makes the
    // polyline unreadable to MIF readers, so it stays in the Navi files.
    for (const QZ_XYZ& v : t->vertices) f.Printf("%f\t%f\n", v.x, v.y);
    f.Printf("    Pen (4,2,%d)\n", 125);
  }
  return f.Commit() ? 1 : 0;
}

int QZ_GmapNavi::Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  // Projection and origin are stored before the null test, so they also reflect a call that draws
  // nothing.
  proj = p;
  drawOrigin = {ox, oy};
  if (!p) return 0;
  const double size = std::isfinite(header.rows[5].value) ? header.rows[5].value : 1;
  // Clamping comes before the conversion to int. Size 1 gives 5 units, or 50 in MM_HIMETRIC, where
  // a unit is 0.01 mm: a line of 0.5 mm. With thinLines set, the row's size is ignored.
  int width = p->thinLines ? 5 : int(std::clamp(5 * size, 0.0, 10000.0));
  if (dc.GetMapMode() == platform::MM_HIMETRIC) width *= 10;
  const double colourValue = header.rows[4].value;
  const auto colour = platform::COLORREF(
      std::isfinite(colourValue) ? std::int64_t(std::clamp(colourValue, 0.0, 16777215.0)) : 0);
  auto screen = [&](const QZ_XYZ& v) {
    double m[2];
    p->ToMapXYOffset(v.x, v.y, m);
    // Limits of 1e9 keep the value within int, as converting a larger double would be undefined. A
    // projected coordinate that is not finite becomes 0.
    auto clampInt = [](double d) { return int(std::isfinite(d) ? std::clamp(d, -1e9, 1e9) : 0.0); };
    return platform::POINT{clampInt(ox + double(scale) * m[0]),
                           clampInt(oy + double(scale) * m[1])};
  };
  int handled = 0;
  std::vector<platform::POINT> pts;
  for (const auto& t : objects) {
    const std::vector<QZ_XYZ>& v = t->vertices;
    platform::POINT lastDrawn{0, 0};
    int runs = 0;
    {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, width, colour));
      runs = GmapNaviRuns(*p, v, [&](int start, int n) {
        pts.resize(std::size_t(n));
        for (int k = 0; k < n; ++k) pts[std::size_t(k)] = screen(v[std::size_t(start + k)]);
        if (t->GetClosure() >= 2)
          dc.Polygon(pts.data(), n);
        else
          dc.Polyline(pts.data(), n);
        // After the last run this is the final point of the visible part, which for a track
        // leaving the region is the first point outside. The mark is drawn there.
        lastDrawn = pts.back();
      });
    }
    // A track of one point inside the region still shows its mark.
    if (runs == 0 && v.size() == 1 && GmapNaviInside(*p, v[0])) {
      lastDrawn = screen(v[0]);
      runs = 1;
    }
    // A track with nothing in the region gets no mark and keeps its earlier screen point, yet it
    // is counted in handled. The circle's radius of 50 and the cross arms of 500 are fixed units
    // that do not follow the scale.
    if (runs > 0) {
      t->SetScreenPoint(lastDrawn.x, lastDrawn.y);
      dc.Ellipse(lastDrawn.x - 50, lastDrawn.y - 50, lastDrawn.x + 50, lastDrawn.y + 50);
      platform::PenSelect red(dc, platform::Pen(platform::PS_SOLID, 25, platform::RGB(255, 0, 0)));
      dc.MoveTo(lastDrawn.x - 500, lastDrawn.y);
      dc.LineTo(lastDrawn.x + 500, lastDrawn.y);
      dc.MoveTo(lastDrawn.x, lastDrawn.y - 500);
      dc.LineTo(lastDrawn.x, lastDrawn.y + 500);
    }
    ++handled;
  }
  return handled;
}

int QZ_GmapNavi::DrawGL(QZ_GeoProj* p, float scale, float dx, float dy, float dz) {
  if (!p) return 0;
  const double c = header.rows[4].value;
  // A non-finite value becomes -1, which matches no case, so the colour current in GL stays in
  // use; the same goes for 6 and above. The clamp keeps the conversion to int defined.
  const int choice = std::isfinite(c) ? int(std::clamp(c, -1.0, 100.0)) : -1;
  int handled = 0;
  for (const auto& t : objects) {
    switch (choice) {
      case 0: glColor3f(1, 0, 0); break;
      case 1: glColor3f(0, 0, 0); break;
      case 2: glColor3f(1, 1, 1); break;
      case 3: glColor3f(1, 0, 1); break;
      case 4: glColor3f(0.5f, 0.2f, 0); break;
      case 5:
        glColor3ub(GLubyte(platform::GetRValue(t->penColour)),
                   GLubyte(platform::GetGValue(t->penColour)),
                   GLubyte(platform::GetBValue(t->penColour)));
        break;
      default: break;
    }
    const std::vector<QZ_XYZ>& v = t->vertices;
    ++handled;
    // Tracks of 2047 vertices or more are counted but not drawn in this view.
    if (v.size() >= 2047) continue;
    GmapNaviRuns(*p, v, [&](int start, int n) {
      // Each run is its own glBegin and glEnd pair, so parts of a track separated by a gap outside
      // the region are not joined. Between the two calls OpenGL permits little more than vertex
      // data, so other GL calls do not belong in this loop.
      glBegin(t->GetClosure() >= 2 ? GL_LINE_LOOP : GL_LINE_STRIP);
      for (int k = 0; k < n; ++k) {
        const QZ_XYZ& q = v[std::size_t(start + k)];
        double m[2];
        p->ToMapXY(q.x, q.y, m);
        glVertex3f(float(dx + scale * m[0]), float(dy + scale * m[1]),
                   float(dz + scale * p->zScale * q.z));
      }
      glEnd();
    });
  }
  return handled;
}
