#pragma once
// The "Spectrum" page of the waveform window: the FFT and autoregressive
// displacement spectra of the current trace beside those of the same trace
// of the working set, their AR difference and the response of the designed
// filter; in fitting mode the observed source spectra of the event's
// traces coloured by distance with the fitted source model; the H/V ratio
// plot of the current station when the settings ask for it. Everything it
// draws comes from the event layer's spectral settings.
#include <string>
#include <vector>

#include "app/QZ_View.h"

class QZ_GmapSeisEvt;
class QZ_WaveData;
struct QZ_SpectrumSettings;

class CSpcView : public QZ_View {
  Q_OBJECT
public:
  explicit CSpcView(QWidget* parent = nullptr);

  enum : int {
    ID_SPC_SPECTRUM = 32849,
    ID_SPC_FITTING = 32850,
    ID_SPC_CREATE_FILTER = 7180,
    ID_SPC_PROPERTY = 960,
    ID_SPC_COPY_DIB = 7210,
    ID_SPC_COPY_EMF = 7200,
    ID_SPC_SAVE_PICTURE = 7070,
    ID_SPC_PRINT = 57607,
    ID_SPC_FONT = 1730,
    ID_SPC_CHOOSE_FONT = 90,
  };

  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;

  QZ_GmapSeisEvt* EventLayer() const;
  QZ_WaveData* WaveData() const;
  // 0 spectrum, 1 fitting.
  int Mode() const { return mode_; }
  struct MenuItem {
    int id;
    std::string text;
    bool checked;
  };
  std::vector<MenuItem> SpectrumMenu() const;
  // Runs a command of the menu (path: the picture of "Save as", empty
  // asks); false for an id this view does not answer.
  bool RunCommand(int id, const std::string& path = {});
  // The "Property" page's values applied: plot size and margins in mm.
  void ApplyProperty(int sizeX, int sizeY, int marginX, int marginY);

  // What the last drawing did (tests): curves by colour, trace spectra
  // drawn in fitting mode, points of the H/V curve, the axis title.
  struct Drawn {
    int fft = 0, ar = 0, workingFft = 0, workingAr = 0, difference = 0, response = 0;
    int fitted = 0, model = 0, hv = 0;
    // The frame of the spectrum plot (page units: left, bottom, width, height).
    int frameLeft = 0, frameBottom = 0, frameWidth = 0, frameHeight = 0;
    std::string xTitle;
    std::vector<std::string> texts;
  };
  const Drawn& LastDrawn() const { return drawn_; }

protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

private:
  void DrawSpectra(platform::DC& dc, QZ_GmapSeisEvt& layer, QZ_WaveData& set);
  void DrawFitting(platform::DC& dc, QZ_GmapSeisEvt& layer, QZ_WaveData& set);
  void DrawFrame(platform::DC& dc, const QZ_SpectrumSettings& s, QZ_WaveData& set, int bottom,
                 const std::string& unit, bool fitting);
  void SetScroll();
  void Send(long hint);
  int mode_ = 0;
  Drawn drawn_;
  // The set whose spectra last fitted the amplitude axis: a set fits it at
  // its first drawing; later drawings keep what the user set.
  const QZ_WaveData* fittedSet_ = nullptr;
  std::string fittedPath_;
  // After a fit the pane scrolls to the plot (the page leaves room above it).
  bool scrollToPlot_ = false;
  void ScrollToPlot();
};
