#pragma once
// The navigation track layer: a live track from a GPS receiver on a serial
// port, points typed in by hand and tracks read from Navi files ("*.nvi").
// It writes Navi files (also as an automatic log while recording), appends
// its tracks to MIF files and writes them as KML line strings. Every map has
// one hidden navigation layer "_new_"; each Navi file added makes another.
//
// Navi file: "! Navi data", then per track a header "np=<points>,
// line=<name>" and one line "index<TAB>latitude<TAB>longitude<TAB>altitude"
// per point.
#include <cstdio>
#include <string>

#include "mapapp/GpsReceiver.h"
#include "maplayers/Gmap.h"

class QZ_GmapNavi : public QZ_Gmap {
public:
  static constexpr const char* kKind = "navigation track";
  enum {
    kRowPosition = 7,
    kRowReceiver = 8,
    kRowAutoSave = 9,
    kRowLogFiles = 10,
    kRowData = 11,
    kRowPort = 12,      // "port=<device>": a receiver on any serial device
    kRowSettings = 13,  // the link's settings word; second value 1 refuses unchecked GGA
    kRowCount = 14
  };
  // A live track holds this many points; when full, the last 5000 stay.
  static constexpr int kLivePoints = 25000;

  explicit QZ_GmapNavi(const std::string& path);
  ~QZ_GmapNavi() override;

  int OnOptionChanged(int row) override;
  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  // One polling step while recording: every fix that waits joins the
  // track in order; 0 without a fix, 3 when the sheet and the map are to be
  // redrawn (every 30 s of fix time, midnight crossed), else 1.
  int Step(int a = 0, int b = 0, int c = 0) override;
  // Row 7 takes the map's centre while it still holds the place it was
  // made with (nothing typed, no point added).
  void TakeMapCentre(const QZ_GeoProj* proj);
  // The device of the port row ("" when none is typed).
  std::string PortDevice() const;
  int SaveAs(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon) override;
  // All tracks as a Navi file (written whole or not at all); the number of
  // tracks, 0 when the file cannot be written.
  int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                const std::vector<QZ_Vector2D>* polygon = nullptr) override;
  // Reads the layer's path as a Navi file: 1 once it could be opened (the
  // tracks replaced), 0 otherwise (the tracks kept).
  int ReadFile(int mode = 0) override;
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  int DrawGL(QZ_GeoProj* proj, float scale, float dx, float dy, float dz) override;
  // One placemark per track of at least two points; their number.
  int ExportKml(int ignored, std::FILE* file) override;
  // Appends the tracks of at least two points to a MIF file (the header
  // first when it is empty); 1, 0 without tracks or when it cannot be opened.
  virtual int ExportMif(const std::string& path);

  // Appends a point to the current track (the last; "new" is made when
  // there is none); the track's new point count.
  int AppendPoint(double latitude, double longitude, double altitude);
  // Row 7's latitude and longitude at altitude 0.
  int AddManualPoint();
  // Writes the current track's points not yet in the log; their count.
  int FlushLog();

  QZ_GpsReceiver& Receiver() { return receiver_; }
  // The receiver's counts after the last step (fixes, dropped sentences)
  // for the status bar; empty before the first.
  std::string stepStatus;
  bool AutoSave() const { return autoSave_ != 0; }
  int WrittenCount() const { return written_; }
  // The path of the log being written, empty when none.
  const std::string& LogPath() const { return logPath_; }

private:
  void InitRows();
  void CloseLog();
  QZ_GpsReceiver receiver_;
  void StepNote();
  unsigned char autoSave_ = 0;
  int written_ = 0;
  std::FILE* log_ = nullptr;
  std::string logPath_;
  double lastRedraw_ = -1e300;  // fix seconds of the last redraw
  bool placed_ = false;         // row 7 holds a place of the map or the user
};
