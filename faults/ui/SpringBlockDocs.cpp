// The spring-block document, its frame, the parameter form and the two plot
// views; the template row of "SB model" (*.sb1).
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

#include "app/Templates.h"
#include "core/ColorRank.h"
#include "faults/ui/SpringBlockFrames.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/NumberText.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"

// ---------------------------------------------------------------- document

CSB_Doc::CSB_Doc() = default;
CSB_Doc::~CSB_Doc() = default;

// Hint 12 is 4 | 8: OnUpdate in the upper plot tests bit 4 and in the lower plot bit 8, so this
// one call redraws both. If the base class refuses, no view is told anything.
bool CSB_Doc::OnNewDocument() {
  if (!QZ_Doc::OnNewDocument()) return false;
  UpdateAllViews(nullptr, 12);
  return true;
}

// The base class reads the file first; when that fails, the function returns before Reset, so the
// current chain is left as it was.
bool CSB_Doc::OnOpenDocument(const std::string& path) {
  if (!QZ_Doc::OnOpenDocument(path)) return false;
  // The file holds the user's notes only: a fresh chain starts.
  model_.Reset();
  UpdateAllViews(nullptr, 12);
  return true;
}

// ---------------------------------------------------------------- form

namespace {
// The object name lets code look the field up with findChild independently of the visible label.
// The edit is created without a parent; Qt gives it one, and with it an owner, once the form
// layout belongs to a widget.
QLineEdit* SbFormField(QFormLayout* form, const char* label, const char* name) {
  auto* e = new QLineEdit();
  e->setObjectName(QString::fromUtf8(name));
  form->addRow(QString::fromUtf8(label), e);
  return e;
}
// The caption also serves as the object name, so changing the text of a button changes the name a
// findChild lookup must use.
QPushButton* SbFormButton(QGridLayout* g, const char* text, int row, int col) {
  auto* b = new QPushButton(QString::fromUtf8(text));
  b->setObjectName(QString::fromUtf8(text));
  g->addWidget(b, row, col);
  return b;
}
// One typed number within [lo, hi]; a message names the field otherwise.
bool SbFormNumber(QLineEdit* e, const char* label, double lo, double hi, bool integer,
                  double* out) {
  const platform::TypedNumber t = platform::ReadTypedNumber(e->text().toStdString(), false);
  std::string why;
  // The tests run in order and the first failure supplies the reason. Both bounds are allowed
  // values. With the block limits 2 to 10000, "1" gives the range message, while "2.5" passes the
  // range and then fails because its floor is 2.
  if (!t.ok)
    why = t.reason;
  else if (t.value < lo || t.value > hi)
    why = platform::StrFormat("it must lie between %g and %g", lo, hi);
  else if (integer && t.value != std::floor(t.value))
    why = "it must be a whole number";
  if (!why.empty()) {
    platform::MessageBox::Show(
        std::string("\"") + label + "\" " + e->text().toStdString() + ": " + why + ".",
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    // Focus goes back to the faulty field once the message is closed. *out is untouched on this
    // path, so a caller must not read it after false.
    e->setFocus();
    return false;
  }
  *out = t.value;
  return true;
}
}  // namespace

CSB_FVmodel::CSB_FVmodel(QWidget* parent) : QWidget(parent) {
  auto* top = new QVBoxLayout(this);
  auto* modelBox = new QGroupBox(QStringLiteral("Model"));
  auto* mf = new QFormLayout(modelBox);
  blocks = SbFormField(mf, "Number of Blocks:", "blocks");
  drivingV = SbFormField(mf, "Driving V(?m/yr):", "drivingV");
  skRatio = SbFormField(mf, "s/k (-1.25-):", "skRatio");
  healing = SbFormField(mf, "Us =Uo+Alog(t), A=", "healing");
  auto* simBox = new QGroupBox(QStringLiteral("Simulation"));
  auto* sv = new QVBoxLayout(simBox);
  // This layout and the button grid below start without a widget. Adding them to sv ties them to
  // simBox, and their fields and buttons are then reparented to it.
  auto* sf = new QFormLayout();
  events = SbFormField(sf, "Number of slips=", "events");
  sv->addLayout(sf);
  auto* g = new QGridLayout();
  create = SbFormButton(g, "Create", 0, 0);
  reset = SbFormButton(g, "|<", 0, 1);
  start = SbFormButton(g, "Start", 1, 0);
  pause = SbFormButton(g, "Pause", 1, 1);
  step = SbFormButton(g, "Step", 2, 0);
  clear = SbFormButton(g, "Clear EQ", 2, 1);
  sv->addLayout(g);
  auto* veBox = new QGroupBox(QStringLiteral("Viscoelastic"));
  auto* vf = new QFormLayout(veBox);
  viscoelastic = new QCheckBox(QStringLiteral("Enable viscoelastic"));
  viscoelastic->setObjectName(QStringLiteral("viscoelastic"));
  vf->addRow(viscoelastic);
  e2e1 = SbFormField(vf, "E2/E1:", "e2e1");
  relax = SbFormField(vf, "Relax time :", "relax");
  top->addWidget(modelBox);
  top->addWidget(simBox);
  top->addWidget(veBox);
  top->addStretch(1);
  // Passing this as the context object makes Qt drop the connections when the form is destroyed,
  // so no lambda runs with a dangling this.
  connect(create, &QPushButton::clicked, this, [this] { OnCreate(); });
  connect(step, &QPushButton::clicked, this, [this] { OnStep(); });
  connect(start, &QPushButton::clicked, this, [this] { OnStart(); });
  // Start runs as a job: the status bar's Stop ends it; Pause does too.
  connect(pause, &QPushButton::clicked, this, [] {
    if (platform::BackgroundJob::Running()) platform::BackgroundJob::Stop();
  });
  connect(reset, &QPushButton::clicked, this, [this] { OnReset(); });
  connect(clear, &QPushButton::clicked, this, [this] { OnClearEvents(); });
}

CSB_FVmodel::~CSB_FVmodel() {
  // The events still being run work on the document's model: they end first.
  if (running_) platform::BackgroundJob::Abandon();
}

// Must be called in pairs, true before the job and false after it; otherwise the plots stay frozen
// and the buttons grey. Pause is left out of the button list on purpose, since it has to work
// while the job runs.
void CSB_FVmodel::HoldViews(bool hold) {
  // The plots draw the model: they keep their picture while the worker
  // steps it.
  for (platform::View* v :
       GetDocument() ? GetDocument()->GetViews() : std::vector<platform::View*>{})
    if (dynamic_cast<QZ_View*>(v)) v->Widget()->setUpdatesEnabled(!hold);
  for (QPushButton* b : {create, start, step, reset, clear}) b->setEnabled(!hold);
}

// Null when there is no document or when it is of another type, so callers test the result before
// touching the model.
CSB_Doc* CSB_FVmodel::Doc() const { return dynamic_cast<CSB_Doc*>(GetDocument()); }

void CSB_FVmodel::OnInitialUpdate() {
  // The number of slips is kept in the form and not in the model, so Transfer(false) does not fill
  // this field and it is set here.
  events->setText(QString::number(eventsPerStart_));
  Transfer(false);
}

// With false the model fills the fields, with true the fields fill the model. QString::number
// writes floating values with six significant digits by default, so a finer value in the model is
// rounded once it has gone to the form and back.
bool CSB_FVmodel::Transfer(bool toModel) {
  CSB_Doc* d = Doc();
  if (!d) return false;
  LSBmodel1D& m = *d->Model();
  if (!toModel) {
    blocks->setText(QString::number(m.n));
    healing->setText(QString::number(m.healing));
    skRatio->setText(QString::number(m.skRatio));
    drivingV->setText(QString::number(m.drivingVelocity));
    viscoelastic->setChecked(m.viscoelastic != 0);
    e2e1->setText(QString::number(m.E2E1));
    relax->setText(QString::number(m.tau));
    return true;
  }
  double nb, h, sk, v, ev, r, t;
  // The || chain stops at the first bad field, so the user sees one message at a time. Values are
  // gathered in locals and stored only after all fields pass: a bad relax time leaves the model
  // and eventsPerStart_ exactly as they were.
  if (!SbFormNumber(blocks, "Number of Blocks:", 2, 10000, true, &nb) ||
      !SbFormNumber(drivingV, "Driving V(?m/yr):", 0.01, 0.2, false, &v) ||
      !SbFormNumber(skRatio, "s/k (-1.25-):", 1, 1.5, false, &sk) ||
      !SbFormNumber(healing, "Us =Uo+Alog(t), A=", 0.001, 0.05, false, &h) ||
      !SbFormNumber(events, "Number of slips=", 1, 1000, true, &ev) ||
      !SbFormNumber(e2e1, "E2/E1:", 0.5, 5, false, &r) ||
      !SbFormNumber(relax, "Relax time :", 0, 10000, false, &t))
    return false;
  eventsPerStart_ = static_cast<int>(ev);
  m.healing = h, m.skRatio = sk, m.drivingVelocity = v;
  m.viscoelastic = viscoelastic->isChecked() ? 1 : 0;
  m.E2E1 = r, m.tau = t;
  return true;
}

void CSB_FVmodel::OnCreate() {
  if (platform::BackgroundJob::Refuse()) return;
  Transfer(true);
}

void CSB_FVmodel::OnStep() {
  // While a job runs the model may be in use by the worker, so the handlers that change it leave
  // here before they read or write anything.
  if (platform::BackgroundJob::Refuse()) return;
  CSB_Doc* d = Doc();
  // The fields are applied before the step, so values typed since the last action take effect now.
  // One invalid field cancels the step.
  if (!d || !Transfer(true)) return;
  if (!d->Model()->Step())
    platform::MessageBox::Show(d->Model()->LastError(),
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
  // Runs after a failed step too, so the plots show whatever state the model was left in.
  d->UpdateAllViews(nullptr, 12);
}

// Returns true once the job has been started, not when the events are finished; their result
// arrives in the completion callback below.
bool CSB_FVmodel::OnStart() {
  if (platform::BackgroundJob::Refuse()) return false;
  CSB_Doc* d = Doc();
  if (!d || !Transfer(true)) return false;
  // The worker gets a copy of the count and a plain model pointer, so it never reads the form's
  // widgets or members from its thread. The pointer is valid only as long as the document lives,
  // which is why the destructor abandons a running job.
  const int count = eventsPerStart_;
  LSBmodel1D* m = d->Model();
  auto done = std::make_shared<int>(0);
  // Shared by the two lambdas: the worker fills in the text, the completion callback reads it, and
  // an empty string means that no step failed. Shared ownership keeps it alive after OnStart has
  // returned.
  auto error = std::make_shared<std::string>();
  // QPointer turns null when the form is destroyed, which lets the completion callback notice that
  // the form has gone.
  QPointer<CSB_FVmodel> self(this);
  // Flag and hold are set before Start. Set afterwards, they could overwrite what the completion
  // callback has already cleared and leave the form locked.
  running_ = true;
  HoldViews(true);
  const bool on = platform::BackgroundJob::Start(
      "Spring-block events",
      [m, count, done, error](platform::JobControl& job) {
        for (int k = 0; k < count; ++k) {
          // Tested between events only: a stop request lets the current Step finish, so the model
          // is not left halfway through an event.
          if (job.StopRequested()) break;
          if (!m->Step()) {
            *error = m->LastError();
            break;
          }
          *done = k + 1;
          // k counts from 0 and progress from 1: after the fifth of 50 events k is 4 and the text
          // reads "5 of 50 events".
          job.SetProgress(k + 1, count);
          job.SetText(platform::StrFormat("%d of %d events", k + 1, count));
        }
      },
      [self, done, error](const platform::JobOutcome&) {
        if (!self) return;
        // The flag is cleared and the views are released before the message box, whose modal loop
        // would otherwise run with frozen plots and disabled buttons.
        self->running_ = false;
        self->HoldViews(false);
        if (!error->empty())
          platform::MessageBox::Show(*error, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        if (CSB_Doc* doc = self->Doc()) doc->UpdateAllViews(nullptr, 12);
      },
      this);
  if (!on) {
    // The job did not start, so the flag and the hold set above are undone here.
    running_ = false;
    HoldViews(false);
  }
  return on;
}

void CSB_FVmodel::OnReset() {
  if (platform::BackgroundJob::Refuse()) return;
  CSB_Doc* d = Doc();
  // The typed parameters are stored first, so the chain restarts with them; an invalid field
  // cancels the reset.
  if (!d || !Transfer(true)) return;
  d->Model()->Reset();
  d->UpdateAllViews(nullptr, 12);
}

void CSB_FVmodel::OnClearEvents() {
  if (platform::BackgroundJob::Refuse()) return;
  CSB_Doc* d = Doc();
  if (!d) return;
  d->Model()->ClearEvents();
  // Hint 8 reaches the lower plot only: the upper plot tests 8 & 4, gets 0 and keeps its picture.
  // The fields are not read here, so a bad entry does not block clearing.
  d->UpdateAllViews(nullptr, 8);
}

// ---------------------------------------------------------------- views

namespace {
// Shared by both plot views. The view owns ranks and must outlive the menu; exec blocks until the
// menu closes, so the menu can live on the stack.
void SbViewMenu(QZ_View* view, QZ_ColorRank* ranks, QContextMenuEvent* e) {
  QMenu menu(view);
  const std::pair<int, const char*> schemes[4] = {
      {0, "Red-Blue"}, {1, "Gray"}, {2, "RGYB"}, {3, "Rainbow"}};
  for (const auto& [k, text] : schemes) {
    // The init-capture k = k copies the scheme number, because C++17 does not allow a structured
    // binding to be captured directly.
    QAction* a = menu.addAction(QString::fromUtf8(text), view, [view, ranks, k = k] {
      if (ranks->GetScheme() != k) ranks->SelectScheme(k);
      view->Refresh();
    });
    a->setCheckable(true);
    a->setChecked(ranks->GetScheme() == k);
  }
  QAction* pf = menu.addAction(QStringLiteral("Palette File..."), view, [view, ranks] {
    const std::string p = platform::FileDialog::AskOpen("Loand rank file", "*.pal;*.txt");
    // An empty path means that no file was chosen. In that case, or when reading fails, the view
    // is not refreshed.
    if (!p.empty() && ranks->ReadFile(p.c_str())) view->Refresh();
  });
  pf->setCheckable(true);
  // Scheme 4 is ticked as the palette file and 5 is selected by Reverse; under either, none of the
  // four fixed schemes is ticked.
  pf->setChecked(ranks->GetScheme() == 4);
  menu.addAction(QStringLiteral("Reverse"), view, [view, ranks] {
    if (ranks->GetScheme() == 5) return;
    ranks->SelectScheme(5);
    view->Refresh();
  });
  menu.addSeparator();
  menu.addAction(QStringLiteral("Copy graph as DIB"), view, [view] { view->CopyAsDib(); });
  menu.addAction(QStringLiteral("Copy graph as EMF"), view, [view] { view->CopyAsEmf(); });
  menu.addAction(QStringLiteral("Export Picture..."), view,
                 [view] { view->SaveToGraphicFile(""); });
  menu.exec(e->globalPos());
}
// Null without a spring-block document; both DrawContent functions then draw nothing.
LSBmodel1D* SbViewModel(platform::View* v) {
  auto* d = dynamic_cast<CSB_Doc*>(v->GetDocument());
  return d ? d->Model() : nullptr;
}
}  // namespace

CSB_UpView::CSB_UpView() : colorRank(std::make_unique<QZ_ColorRank>(0, 11, 0.0f, 1.0f, 99999.0f)) {
  m_xMargin = 2000, m_yMargin = -1000;
  m_pageSize = {15000, 9000};
  m_scrollSize = {20000, 14000};
  SetFitToPane(true);
}
// Defined in this file because unique_ptr needs the complete QZ_ColorRank type to delete it, and
// core/ColorRank.h is included here.
CSB_UpView::~CSB_UpView() = default;

void CSB_UpView::OnUpdate(platform::View*, long hint, void*) {
  // Hint 0 is the general update and always passes; otherwise bit 4 must be set, as it is in 12.
  if (hint != 0 && !(hint & 4)) return;
  Refresh();
}

void CSB_UpView::DrawContent(platform::DC& dc) {
  LSBmodel1D* m = SbViewModel(this);
  if (!m) return;
  // With a page of 15000 by 9000 each panel is 3000 high. y starts at -4000 and drops by 4000 a
  // panel, to -8000 and -12000, which leaves 1000 between panels and stays within the scroll
  // height of 14000.
  const int h = m_pageSize.cy / 3, w = m_pageSize.cx;
  int y = -1000 - h;
  struct Series {
    QZ_Var1D* v;
    float lo, hi;
    platform::COLORREF colour;
    int axes;
  };
  // Each row is one panel with two curves laid over each other in the same rectangle. They differ
  // in range, colour and axes code, 3 for the first and 4 for the second.
  const Series panels[3][2] = {
      {{m->GetStressVar(), 0, 10, platform::RGB(255, 0, 0), 3},
       {m->GetStrengthVar(), 0, 10, platform::RGB(0, 0, 255), 4}},
      {{m->GetDisplacementVar(), 0, 0, platform::RGB(0, 0, 255), 3},
       {m->GetMoveVar(), -1, 4, platform::RGB(255, 0, 0), 4}},
      {{m->GetVelocityVar(), 0, 0, platform::RGB(0, 0, 0), 3},
       {m->GetAccelerationVar(), 0, 0, platform::RGB(255, 0, 0), 4}},
  };
  for (const auto& panel : panels) {
    for (const Series& s : panel) {
      // Runs before each Draw, as the model may have changed since the last picture.
      s.v->UpdateDisplay(false, false);
      s.v->Draw(dc, 2000, y, w, h, s.lo, s.hi, 0, 0, 0, s.colour, s.axes, "Block");
    }
    y -= h + 1000;
  }
}

void CSB_UpView::contextMenuEvent(QContextMenuEvent* e) { SbViewMenu(this, colorRank.get(), e); }

CSB_LowView::CSB_LowView()
    : colorRank(std::make_unique<QZ_ColorRank>(0, 11, 0.0f, 1.0f, 99999.0f)) {
  m_xMargin = 2000, m_yMargin = -1000;
  m_pageSize = {15000, 10000};
  m_scrollSize = {17000, 14000};
  SetFitToPane(true);
}
CSB_LowView::~CSB_LowView() = default;

void CSB_LowView::OnUpdate(platform::View*, long hint, void*) {
  if (hint != 0 && !(hint & 8)) return;
  // Replaces the size set in the constructor: a page of 15000 by 10000 gives 20000 by 13000. It is
  // handed on only if the view already has scroll sizes.
  m_scrollSize = {m_pageSize.cx + 5000, m_pageSize.cy + 3000};
  if (HasScrollSizes()) SetScrollSizes(m_scrollSize);
  RebuildCache();
  viewport()->update();
}

void CSB_LowView::DrawContent(platform::DC& dc) {
  LSBmodel1D* m = SbViewModel(this);
  if (!m) return;
  // The pen needs a named object: a temporary would be destroyed at the end of this statement,
  // before DrawEvents runs.
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 10, platform::RGB(255, 0, 0)));
  // For the page height of 10000 this passes y = -6000 and a height of 5000.
  m->DrawEvents(dc, 2000, -1000 - m_pageSize.cy / 2, m_pageSize.cx, m_pageSize.cy / 2);
}

void CSB_LowView::contextMenuEvent(QContextMenuEvent* e) { SbViewMenu(this, colorRank.get(), e); }

// ---------------------------------------------------------------- frame

CSB_Frame::CSB_Frame(QWidget* parent) : QZ_Frame(parent) {}
CSB_Frame::~CSB_Frame() = default;

bool CSB_Frame::OnCreateClient(platform::CreateContext& ctx) {
  auto* outer = new QSplitter(Qt::Horizontal, this);
  tabs_ = new QTabWidget(outer);
  tabs_->setDocumentMode(true);
  auto* right = new QSplitter(Qt::Vertical, outer);
  form_ = static_cast<CSB_FVmodel*>(CreateView(ctx, [] { return new CSB_FVmodel(); }));
  platform::View* text = CreateView(ctx);
  // Both views are checked before the tabs use them, since text->Widget() would dereference a null
  // pointer. A false return leaves the client area unset.
  if (!form_ || !text) return false;
  tabs_->addTab(form_, QStringLiteral("MM"));
  tabs_->addTab(text->Widget(), QStringLiteral("Model"));
  up_ = static_cast<CSB_UpView*>(CreateView(ctx, [] { return new CSB_UpView(); }));
  low_ = static_cast<CSB_LowView*>(CreateView(ctx, [] { return new CSB_LowView(); }));
  if (!up_ || !low_) return false;
  right->addWidget(up_);
  right->addWidget(low_);
  // QSplitter treats these numbers as proportions when they do not add up to the real size, so the
  // plots share the height 4 to 3.
  right->setSizes({400, 300});
  outer->setSizes({240, 800});
  tabs_->setCurrentIndex(0);
  setWidget(outer);
  SetActiveView(low_);
  return true;
}

// Goes through the upper plot, so the result is null as long as that view is missing.
QZ_Doc* CSB_Frame::GetDoc() { return up_ ? dynamic_cast<QZ_Doc*>(up_->GetDocument()) : nullptr; }

// ---------------------------------------------------------------- template row

namespace {
// The three factories return new objects with plain new, and the caller takes them over. They are
// free functions so that their addresses fit the row's function pointers.
platform::Document* NewSbDoc() { return new CSB_Doc(); }
platform::MdiChildFrame* NewSbFrame() { return new CSB_Frame(); }
platform::View* NewSbTextView() { return new platform::EditView(); }

void UseSbRow(QZ_TemplateRow& row) {
  using platform::MenuItem;
  row.newDoc = &NewSbDoc;
  row.newFrame = &NewSbFrame;
  row.newView = &NewSbTextView;
  row.menu = {
      MenuItem::Popup("&File",
                      {MenuItem::Command(platform::ID_FILE_NEW, "&New", "Ctrl+N"),
                       MenuItem::Command(platform::ID_FILE_OPEN, "&Open...", "Ctrl+O"),
                       MenuItem::Command(platform::ID_FILE_SAVE, "&Save", "Ctrl+S"),
                       MenuItem::Command(platform::ID_FILE_SAVE_AS, "Save &As..."),
                       MenuItem::Command(platform::ID_FILE_CLOSE, "&Close"), MenuItem::Separator(),
                       MenuItem::Command(platform::ID_APP_EXIT, "E&xit")}),
  };
}

// Constructed during static initialisation, so the row registers itself without a call from
// elsewhere. UseSbRow is handed over as the function that fills the row in.
const QZ_TemplateRegistration kSbRow(QZ_TemplateId::SpringBlock, &UseSbRow);
}  // namespace
