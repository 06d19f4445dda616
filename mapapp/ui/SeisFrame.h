#pragma once
// The waveform window of a map document: a second frame over the same
// document with the trace strip and the "Waves", "Wave3" and "X-Ys graph"
// pages on the left, the waveform sheet and the "Spectrum", "Map", "Hints"
// and "Out:sheet" pages on the right. It keeps no waveform data: its panes
// read the document's event layer and its loaded set, and follow each other
// through the document's update hints.
#include <memory>
#include <string>

#include "app/QZ_Frame.h"

class CTerrovaDoc;
class CGridViewData;
class CGraphView;
class CGridSeis;
class CGridSeisView;
class CTraceView;
class CMapView;
class CSpcView;
class CDlgStation;
class QSplitter;
class QTabWidget;
class QWidget;
class QZ_GmapSeisEvt;
class QZ_WaveData;
namespace mapwave {
class CWaveView;
class CWave3View;
}  // namespace mapwave

// Update hints of the waveform panes.
enum : long {
  kSeisHintSheet = 0x8000,
  kSeisHintTrace = 0x10000,
  kSeisHintWaves = 0x20000,
  kSeisHintWave3 = 0x40000,
  kSeisHintSpectrum = 0x80000,
  kSeisHintMap = 0x100000,
  kSeisHintLoaded = 0x1f0000,  // a new set, Refresh
  kSeisHintChanged = 0xf0000,  // event, station, picks or window changed
};

// Command ids of the waveform window.
enum : int {
  ID_SEIS_OPEN_WAVE_FILE = 6870,  // "Open a Wavefile (.evt, .sg2, ...)"
  ID_SEIS_LOAD_WIN_FILES = 6950,  // "Load WIN files"
  ID_SEIS_REFRESH = 940,          // Refresh
  ID_SEIS_HELP_HOME = 6680,       // "&Home of Lunavex"
  // The "&Spectrum" popup: the "Spectrum" page's mode and filter design.
  ID_SEIS_SPECTRUM = 32849,      // "Spectrum "
  ID_SEIS_FITTING = 32850,       // "Fitting"
  ID_SEIS_CREATE_FILTER = 7180,  // "Create filter"
};

class CSeisFrame : public QZ_Frame {
  Q_OBJECT
public:
  explicit CSeisFrame(QWidget* parent = nullptr);
  ~CSeisFrame() override;

  bool OnCreateClient(platform::CreateContext& ctx) override;
  QZ_Doc* GetDoc() override;
  void UpdateViews(long hint) override;
  CGraphView* GetGraphPane(int activate) override;
  QZ_MultiVarObj* GetDocTable() override;
  void ShowTable() override;

  CTerrovaDoc* MapDoc() const;
  QZ_GmapSeisEvt* EventLayer() const;
  // The event layer's loaded set; null before a load.
  QZ_WaveData* WaveData() const;

  // The pages: left 0 "Waves", 1 "Wave3", 2 "X-Ys graph"; right 0
  // "Spectrum", 1 "Map", 2 "Hints", 3 "Out:sheet".
  // The waveform sheet above the right pages.
  CGridSeisView* GetSheetView() const { return sheet_; }
  CGridSeis* GetSheet() const;
  // The trace strip above the left pages.
  CTraceView* GetTracePane() const { return trace_; }
  mapwave::CWaveView* GetWavesPane(int activate);
  mapwave::CWave3View* GetWave3Pane(int activate);
  CGridViewData* GetOutSheetPane(int activate);
  // The "Spectrum" page (shown when activate is set).
  CSpcView* GetSpectrumPane(int activate);
  // The "Map" page (shown when activate is set).
  CMapView* GetMapPane(int activate);
  void ShowRightPage(int index);
  QTabWidget* LeftTabs() const { return leftTabs_; }
  QTabWidget* RightTabs() const { return rightTabs_; }
  QSplitter* MainSplitter() const { return main_; }
  // The number of panes built (nine).
  int PaneCount() const;

  // "Open a Wavefile": asks for a file and loads it into the event layer;
  // the panes are refreshed whatever the load reported.
  void OnOpenWaveFile(std::string path = {});
  void OnRefresh();
  // "Load WIN files": the folder, start and length dialog, then the WIN
  // files of all stations of the period; false when cancelled or nothing
  // was read (the panes then stay as they were).
  bool OnLoadWinFiles();
  void OnHelpHome();
  // "About": the waveform window's page under the web base address.
  void OnAppAbout();
  static constexpr const char* kSeisAboutPage = "Qam_Seismogram/Quorin.htm";
  // The "Trace information" window: the previous one is deleted, a new one
  // shown and its station sheet filled for this frame.
  CDlgStation* ShowStationDialog();
  CDlgStation* StationDialog() const { return station_.get(); }
  // The "Hints" page (never navigated by the frame).
  QWidget* HintsPane() const;
  // A second request for the window: the Event tab is refreshed.
  void OnReactivate();
  // A new set was loaded into the event layer: every tab is rebuilt.
  void OnSetLoaded();

private:
  QSplitter* main_ = nullptr;
  QSplitter* left_ = nullptr;
  QSplitter* right_ = nullptr;
  QTabWidget* leftTabs_ = nullptr;
  QTabWidget* rightTabs_ = nullptr;
  CGridSeisView* sheet_ = nullptr;
  CTraceView* trace_ = nullptr;
  mapwave::CWaveView* waves_ = nullptr;
  mapwave::CWave3View* wave3_ = nullptr;
  CGraphView* graph_ = nullptr;
  CGridViewData* out_ = nullptr;
  CMapView* map_ = nullptr;
  CSpcView* spectrum_ = nullptr;
  std::unique_ptr<CDlgStation> station_;
};
