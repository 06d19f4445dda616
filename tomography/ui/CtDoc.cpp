/*
 * Keeps one CT volume with its wavelet settings and result, and draws the volume in a slice view
 * and a profile view. Commands change the volume in the document and then call UpdateAllViews with
 * a hint, and each view renders through DrawContent from the state it finds there. The full volume
 * drawing takes another path: OnUpdate copies the volume, a background job draws the copy, and the
 * finished image replaces the cached picture if no later update came in. Margins have to be set
 * before any drawing, because DrawContent and the job both place their output by them.
 */
#include "tomography/ui/CtDoc.h"

#include <QPointer>
#include <QTimerEvent>
#include <cstring>
#include <memory>

#include "core/MultiVar.h"
#include "numerics/Var1DEx.h"
#include "platform/DC.h"
#include "platform/MessageBox.h"
#include "platform/ui/BackgroundJob.h"

CDPCTimgDoc::CDPCTimgDoc() : table_(std::make_unique<QZ_MultiVarObj>()) {
  table_->Allocate(201, 2000);
  table_->child = std::make_unique<QZ_MultiVarObj>();
  table_->child->Allocate(201, 1000);
}

CDPCTimgDoc::~CDPCTimgDoc() = default;

void CDPCTimgDoc::Serialize(platform::Archive& ar) {
  // A failed load passes silently here, since only storing shows the message. Opening a file goes
  // through OnOpenDocument, which reports its own errors.
  if (!volume_.Serialize(ar, false) && ar.IsStoring())
    platform::MessageBox::Show(volume_.LastError(), platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

bool CDPCTimgDoc::OnOpenDocument(const std::string& path) {
  if (!volume_.LoadFile(path) || volume_.IsEmpty()) {
    // The fallback text covers a file that reads without an error but leaves the volume empty.
    const std::string why =
        volume_.LastError().empty() ? "the file holds no volume" : volume_.LastError();
    platform::MessageBox::Show("Cannot open " + path + ": " + why,
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    volume_.Free();
    return false;
  }
  ResetWaveletSettings();
  SetModifiedFlag(false);
  return true;
}

void CDPCTimgDoc::ResetWaveletSettings() {
  // Comes first so that the values below override the defaults; moved to the end, it could undo
  // them.
  settings_.SetDefaults();
  settings_.name = "MexicanHat";
  settings_.maxLevel = 8;
  // Four sub levels appear in the sheet as list entry 2, because 1 << 2 is 4.
  settings_.subLevels = 4;
  settings_.gaborWidth = 2.0f;
  settings_.showImage = 1;
  settings_.showCurves = 1;
  settings_.vmin = -1000;
  settings_.vmax = 1000;
  settings_.plotWidth = 100;
  settings_.plotHeight = 120;
  settings_.showEveryScale = 0;
  settings_.paletteType = 0;
}

void CDPCTimgDoc::AnalyseProfile() {
  platform::WaitCursor wait;
  const QZ_Var1D_ex* p = volume_.Profile();
  if (!p || p->count <= 0) return;
  // The old analysis is dropped even when no wavelet can be made for the name; Wavelet() is then
  // null and the wavelet picture draws nothing. Without a profile the method has already returned,
  // and the previous analysis stays.
  wavelet_.reset(CreateWaveletByName(settings_));
  if (!wavelet_) return;
  wavelet_->SetSignalWithNoise(p->values, p->count, p->dx, 1.0);
  wavelet_->Transform();
}

// ---------------------------------------------------------------- slice view

CDPCTimgView::CDPCTimgView() {
  // The slice and its colour bar show whole in the pane at the defaults.
  SetFitToPane(true);
  m_hintMask = 1;
  OnCommand(ID_CT_YZ, [this] { SetMode(QZ_Mat3D::kModeYZ); });
  OnCommand(ID_CT_XZ, [this] { SetMode(QZ_Mat3D::kModeXZ); });
  OnCommand(ID_CT_XY, [this] { SetMode(QZ_Mat3D::kModeXY); });
  OnCommand(ID_CT_CUT, [this] { SetMode(QZ_Mat3D::kModeCut); });
  OnCommand(ID_CT_VOLUME, [this] { SetMode(QZ_Mat3D::kModeVolume); });
  OnCommand(ID_CT_CYLINDER, [this] { SetMode(QZ_Mat3D::kModeCylinder); });
  // The order has to follow the kMode values, because the array index is compared with displayMode
  // to set the check mark.
  const int modeIds[6] = {ID_CT_YZ, ID_CT_XZ, ID_CT_XY, ID_CT_CUT, ID_CT_VOLUME, ID_CT_CYLINDER};
  for (int mode = 0; mode < 6; ++mode)
    OnUpdateCommand(modeIds[mode], [this, mode](platform::CmdUI& ui) {
      CDPCTimgDoc* d = GetDoc();
      ui.Enable(d != nullptr);
      ui.SetCheck(d && d->GetVolume()->displayMode == mode ? 1 : 0);
    });
  OnCommand(ID_CT_NEXT, [this] { Next(); });
  OnCommand(ID_CT_AUTOPLAY, [this] { ToggleAutoPlay(); });
  OnUpdateCommand(ID_CT_AUTOPLAY, [this](platform::CmdUI& ui) {
    ui.Enable();
    ui.SetCheck(IsPlaying() ? 1 : 0);
  });
  OnCommand(ID_CT_EXPORT, [this] { SaveToGraphicFile(""); });
  OnCommand(ID_CT_COPY_DIB, [this] { CopyAsDib(); });
  OnCommand(ID_CT_COPY_EMF, [this] { CopyAsEmf(); });
  OnCommand(ID_CT_FONT, [this] { ChooseFont(); });
}

CDPCTimgView::~CDPCTimgView() {
  if (timer_) killTimer(timer_);
}

CDPCTimgDoc* CDPCTimgView::GetDoc() const { return dynamic_cast<CDPCTimgDoc*>(GetDocument()); }

void CDPCTimgView::UpdateScrollSize() {
  m_xMargin = 500;
  m_yMargin = -500;
  int w = 0, h = 0;
  if (CDPCTimgDoc* d = GetDoc()) d->GetVolume()->GetDrawingSize(&w, &h);
  // The vertical margin is negative, so subtracting it adds 500: a drawing 20000 wide and 10000
  // high gets a scroll area of 23500 by 13500.
  SetScrollSizes({w + m_xMargin + 3000, h + 3000 - m_yMargin});
}

void CDPCTimgView::OnInitialUpdate() {
  QZ_View::OnInitialUpdate();
  UpdateScrollSize();
  RebuildCache();
}

void CDPCTimgView::OnUpdate(platform::View* sender, long hint, void* object) {
  UpdateScrollSize();
  // Raised before the job is tried, so that the job records the new number. A job that finishes
  // after a later raise no longer matches, and its image is dropped.
  ++pictureAsked_;
  CDPCTimgDoc* d = GetDoc();
  // The volume drawing (a cell for every sample) is made off the window's
  // thread; the picture shown stays until it is done.
  if (d && d->GetVolume()->displayMode == QZ_Mat3D::kModeVolume && AcceptsHint(hint) &&
      HasCache() && DrawVolumeAsJob())
    return;
  QZ_View::OnUpdate(sender, hint, object);
}

bool CDPCTimgView::DrawVolumeAsJob() {
  CDPCTimgDoc* d = GetDoc();
  // One job runs at a time. Returning false makes OnUpdate fall through to the base class, which
  // handles the update directly.
  if (!d || platform::BackgroundJob::Running()) return false;
  const QZ_Mat3D& v = *d->GetVolume();
  if (!v.block || v.Nx() <= 0 || v.Nz() <= 0) return false;
  struct Picture {
    QZ_Mat3D volume;
    QImage image;
  };
  auto picture = std::make_shared<Picture>();
  QZ_Mat3D& c = picture->volume;
  if (!c.Allocate(v.header)) return false;
  // The size_t cast at the front keeps the whole product out of int arithmetic. A volume of 512 x
  // 512 x 400 samples copies 209,715,200 bytes.
  std::memcpy(c.block, v.block, std::size_t(v.Nx()) * v.Ny() * v.Nz() * sizeof(std::uint16_t));
  c.name = v.name;
  // The fields are copied one by one, so a new field that Draw reads has to be added here as well,
  // or the job draws with its default.
  c.cx = v.cx, c.cy = v.cy, c.cz = v.cz, c.firstSlice = v.firstSlice, c.endSlice = v.endSlice;
  c.rotation = v.rotation;
  c.radius = v.radius;
  c.p0 = v.p0, c.p1 = v.p1;
  c.palette = v.palette;
  c.scale = v.scale;
  c.displayMode = v.displayMode;
  const PictureSetup setup = PictureSetupNow();
  const unsigned asked = pictureAsked_;
  // Becomes null when the view is destroyed, which the finishing step checks before it touches the
  // view.
  QPointer<CDPCTimgView> self(this);
  return platform::BackgroundJob::Start(
      "Volume drawing",
      [picture, setup](platform::JobControl& job) {
        job.SetText("Drawing the volume");
        picture->volume.drawJob = &job;
        picture->image = QZ_View::RenderPicture(setup, [&](platform::DC& dc) {
          picture->volume.Draw(dc, setup.xMargin, setup.yMargin);
        });
        // The job control belongs to this run, while the picture lives on into the finishing step,
        // so the pointer must not stay behind.
        picture->volume.drawJob = nullptr;
        job.ThrowIfStopped();
      },
      [self, picture, asked](const platform::JobOutcome& o) {
        // A stopped drawing keeps the picture shown; a newer one asked for
        // meanwhile was drawn by its own road.
        if (!self || o.stopped || !o.error.empty() || asked != self->pictureAsked_) return;
        self->SetCachePicture(picture->image);
      },
      this);
}

void CDPCTimgView::DrawContent(platform::DC& dc) {
  CDPCTimgDoc* d = GetDoc();
  if (!d) return;
  QZ_Mat3D* v = d->GetVolume();
  if (v->Nx() > 0 && v->Nz() > 0) v->Draw(dc, m_xMargin, m_yMargin);
}

void CDPCTimgView::SetMode(int mode) {
  CDPCTimgDoc* d = GetDoc();
  if (!d) return;
  d->GetVolume()->displayMode = mode;
  d->UpdateAllViews(nullptr, 0x8000 + 1, nullptr);
}

void CDPCTimgView::Next() {
  CDPCTimgDoc* d = GetDoc();
  if (!d) return;
  QZ_Mat3D& v = *d->GetVolume();
  // Adds in int and wraps before narrowing to 16 bits. With 100 slices, 98 goes to 99 and 99 to 0;
  // an empty axis gives 0.
  auto step = [](std::int16_t& c, int n) { c = static_cast<std::int16_t>(c + 1 >= n ? 0 : c + 1); };
  switch (v.displayMode) {
    case QZ_Mat3D::kModeXY: step(v.cz, v.Nz()); break;
    case QZ_Mat3D::kModeXZ: step(v.cy, v.Ny()); break;
    case QZ_Mat3D::kModeYZ: step(v.cx, v.Nx()); break;
    default: return;  // the 3-D drawings have no "next"
  }
  d->UpdateAllViews(nullptr, 0x8000 + 1, nullptr);
}

void CDPCTimgView::ToggleAutoPlay() {
  if (timer_) {
    killTimer(timer_);
    timer_ = 0;
  } else {
    // A timer id of 0 stands for stopped, which is also what startTimer returns on failure, so
    // IsPlaying stays correct then.
    timer_ = startTimer(300);
  }
}

void CDPCTimgView::timerEvent(QTimerEvent* e) {
  if (e->timerId() != timer_) return QZ_View::timerEvent(e);
  // The timer is off while the next slice is shown and starts again after Next returns, so slow
  // drawings do not pile up ticks.
  killTimer(timer_);
  timer_ = 0;
  Next();
  timer_ = startTimer(100);
}

// -------------------------------------------------------------- profile view

CDPCTimgProfView::CDPCTimgProfView() {
  m_hintMask = 2;
  OnCommand(ID_CT_FONT, [this] { ChooseFont(); });
  OnCommand(ID_CT_EXPORT, [this] { SaveToGraphicFile(""); });
  OnCommand(ID_CT_COPY_DIB, [this] { CopyAsDib(); });
  OnCommand(ID_CT_COPY_EMF, [this] { CopyAsEmf(); });
  OnCommand(ID_FILE_PRINT_DIRECT, [this] { QuickPrint(); });
  OnCommand(ID_FILE_PRINT_PREVIEW, [this] { PrintPreview(); });
}

void CDPCTimgProfView::OnInitialUpdate() {
  QZ_View::OnInitialUpdate();
  m_pageSize = {10000, 4000};
  // With the margins that OnUpdate sets, this comes to 17000 by 11000.
  SetScrollSizes({2 * m_xMargin + 12000, 9000 - 2 * m_yMargin});
}

void CDPCTimgProfView::OnUpdate(platform::View* sender, long hint, void* object) {
  m_xMargin = 2500;
  m_yMargin = -1000;
  QZ_View::OnUpdate(sender, hint, object);
}

void CDPCTimgProfView::DrawContent(platform::DC& dc) {
  auto* d = dynamic_cast<CDPCTimgDoc*>(GetDocument());
  if (!d) return;
  QZ_Mat3D* v = d->GetVolume();
  if (v->Nx() > 0 && v->Nz() > 0)
    v->DrawProfile(dc, m_xMargin, m_yMargin, m_pageSize.cx, m_pageSize.cy);
}
