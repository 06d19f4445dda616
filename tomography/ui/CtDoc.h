#pragma once
// The CT document of Lunavex: one volume read from an LM3 or AVS field file,
// the table its profiles go to and the wavelet analysis of the last profile;
// with the slice view ("2D") and the profile view ("Prof").
#include <memory>

#include "app/QZ_Doc.h"
#include "app/QZ_View.h"
#include "numerics/Wavelet.h"
#include "tomography/CtVolume.h"

class CDPCTimgDoc : public QZ_Doc {
public:
  CDPCTimgDoc();
  ~CDPCTimgDoc() override;
  void Serialize(platform::Archive& ar) override;
  // Reads the volume straight from the file; a file the reader refuses (or
  // one that holds no volume) is reported and does not open.
  bool OnOpenDocument(const std::string& path) override;
  QZ_MultiVarObj* GetTable() override { return table_.get(); }
  QZ_Mat3D* GetVolume() { return &volume_; }
  QZ_WaveletSettings& WaveletSettings() { return settings_; }
  QZ_Wavelet* Wavelet() { return wavelet_.get(); }
  // The wavelet transform of the volume's last profile.
  void AnalyseProfile();
  void ResetWaveletSettings();

private:
  QZ_Mat3D volume_;
  std::unique_ptr<QZ_Wavelet> wavelet_;
  QZ_WaveletSettings settings_;
  std::unique_ptr<QZ_MultiVarObj> table_;
};

// Command ids of the slice view.
enum : int {
  ID_CT_YZ = 32844,
  ID_CT_XZ = 752,
  ID_CT_XY = 32838,
  ID_CT_CUT = 32846,
  ID_CT_VOLUME = 32848,
  ID_CT_CYLINDER = 32821,
  ID_CT_NEXT = 32827,
  ID_CT_AUTOPLAY = 32832,
  ID_CT_EXPORT = 32706,
  ID_CT_COPY_DIB = 32732,
  ID_CT_COPY_EMF = 32736,
  ID_CT_FONT = 90,
  ID_CT_PREPARE = 32708,
};

class CDPCTimgView : public QZ_View {
public:
  CDPCTimgView();
  ~CDPCTimgView() override;
  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;
  CDPCTimgDoc* GetDoc() const;
  // "Next": the next slice of the shown orientation (slice 0 after the last).
  void Next();
  void ToggleAutoPlay();
  bool IsPlaying() const { return timer_ != 0; }

protected:
  void timerEvent(QTimerEvent* e) override;

private:
  void UpdateScrollSize();
  void SetMode(int mode);
  // The volume drawing of a copy of the volume on the worker; false when it
  // cannot start (the picture is then drawn here).
  bool DrawVolumeAsJob();
  int timer_ = 0;
  unsigned pictureAsked_ = 0;  // counts the pictures asked for
};

class CDPCTimgProfView : public QZ_View {
public:
  CDPCTimgProfView();
  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;
};
