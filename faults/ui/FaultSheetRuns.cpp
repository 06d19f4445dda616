// The runs of the faulting simulation sheet: a plain run started from the
// " Running " page, one step of a run and the following of an event to its
// end, what the end of a run leaves (the event table, the next automatic
// run), the Monte Carlo start and the automatic perturbation runs with their
// swept value.
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "faults/Fault2D.h"
#include "faults/FaultRS.h"
#include "faults/ui/FaultFrames.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"

using platform::StrFormat;

namespace {
// Drives the sheet's runs as a chain of timer ticks that share the friction model, the running
// record and the sheet's own counters. A tick enters RunStep, which passes to Step; modes above 8
// hand a detected event on to FollowEvent, and a run that reaches its end goes through EndOfRun.
// EndOfRun then chooses by autoMode: mode 9 saves a snapshot and starts a mode 1 run, mode 1
// measures the event interval, and modes above 10 add a table row and start the next swept run
// from that snapshot. AutoRun therefore relies on Tinter, te and the snapshot left by the
// MonteCarloInit chain.
constexpr double kFltRunYear = 31557600.0;
}  // namespace

// Page values are applied first, then the perturbation cells are read into the model, and the
// counters are cleared before the timer can call back. With cell (0, 6) off, the earlier
// perturbation timing and amplitudes stay in the model untouched.
void CFlt2D_GridFaulting::RunPlain() {
  QZ_Fault0_3X* m = Friction();
  QZ_Running* r = Running();
  CFltDocBase* d = Doc();
  CFltFrameBase* f = Frame();
  ApplyRunningPage();
  m->externalPerturbation = GetCellValue(0, 6, nullptr, false) > 0;
  if (m->externalPerturbation) {
    // The perturbation starts at the model's present time, unlike AutoRun, which places it at a
    // fraction of the event interval.
    m->ts = m->t;
    // Duration cells yield seconds here, while the model keeps years, hence the division; 31557600
    // becomes 1.
    if (m->riseKind == 0)
      m->Tr = GetCellValue(2, 27, "=", true) / kFltRunYear;
    else
      m->riseCount = static_cast<int>(GetCellValue(2, 27, "=", false));
    m->dTau = GetCellValue(1, 28, nullptr, false);
    m->dSigma = GetCellValue(1, 29, nullptr, false);
    m->period = static_cast<float>(GetCellValue(1, 38, nullptr, true) / kFltRunYear);
    m->mode = 2;
    m->t_w = GetCellValue(1, 37, nullptr, true) / kFltRunYear;
    // A very short t_w means a perturbation without end, stored as 1e20 years. The 2D limit
    // depends on period, so period must be read first: with a period of 2 years, a t_w of 0.4 or
    // less counts as endless.
    const bool endless = Is3D() ? m->t_w <= 0.1 : m->t_w <= 0.2 * m->period;
    if (endless) m->t_w = 1e20;
  }
  if (!Is3D()) d->FaultSetUpPorePressure();
  r->overflowCount = 0;
  following_ = false;
  firstSteps_ = kFirstSteps;
  f->StartRunTimer();
  SetButtonCell(0, 18, "Pause...");
  r->isRunning = 1;
  // The first step starts at once.
  f->OnRunTimer();
}

// The first kFirstSteps ticks call Step with advance 0, which takes a model step but skips the
// end-of-run and event tests. The output page is applied once when the countdown reaches zero, and
// a failure clears the countdown. Returns 1 to go on and -1 to stop.
int CFlt2D_GridFaulting::RunStep(const int* stepped) {
  if (firstSteps_ <= 0) return Step(1, stepped);
  --firstSteps_;
  if (Step(0, stepped) == -1) {
    firstSteps_ = 0;
    return -1;
  }
  if (firstSteps_ == 0) ApplyOutputPage(20);
  return 1;
}

// When stepped is given, the model step has already been taken and its result code is passed in,
// so FaultStep is not called again and slowSteps_ keeps its value. The rest of the work, from
// displays to the end tests, is the same either way.
int CFlt2D_GridFaulting::Step(int advance, const int* stepped) {
  QZ_Fault0_3X* m = Friction();
  QZ_Running* r = Running();
  CFltDocBase* d = Doc();
  CFltFrameBase* f = Frame();
  if (!m || !r || !d || !f) return -1;
  // While an event is being followed, ticks bypass the normal step, its output and its end tests
  // until FollowEvent clears the flag.
  if (following_ && advance >= 1) return FollowEvent(GetSheetNumber(), stepped);
  long hint = 4 + 4096;
  if (platform::View* lower = f->GetActiveLowerPage())
    if (auto* qv = dynamic_cast<QZ_View*>(lower))
      if (qv->m_hintMask != 64 && qv->m_hintMask != 8) hint += qv->m_hintMask;
  int rc = 0;
  if (stepped) {
    rc = *stepped;
  } else {
    QElapsedTimer clock;
    clock.start();
    rc = d->FaultStep();
    // Records whether this step took more than 30 ms.
    slowSteps_ = clock.elapsed() > 30;
  }
  d->FaultUpdateDisplays(false);
  // Adding 11 passes the limit of 10 at once, whereas other codes add up over the run: ten steps
  // that return 1 are tolerated and the eleventh stops it. Good steps do not lower the count.
  if (rc == 2) {
    // The coupled pore pressure failed: the run stops and says why.
    r->overflowCount += 11;
  } else {
    r->overflowCount += rc;
  }
  const int page = GetSheetNumber();
  // The cell writes below belong to page 0, so the current page is remembered and put back on both
  // ways out of this part.
  SetSheetNumber(0);
  if (r->overflowCount > 10) {
    QuickSetText(2, 4, StrFormat("%d/%d", r->overflowCount, r->stepCount));
    RedrawCell(2, 4);
    SetStatus(StrFormat("The run stopped at %.4f years: the model could not take a step.", m->t));
    SetSheetNumber(page);
    return -1;
  }
  if (page == 0) {
    int y, dd, mm;
    float s;
    QZ_Math::YearsToYdms(m->t, &y, &dd, &mm, &s);
    QuickSetText(1, 4, StrFormat("%d %03d %02d %05.2f", y, dd, mm, static_cast<double>(s)));
    QuickSetText(2, 4, StrFormat("%d/%d", r->overflowCount, r->stepCount));
    RedrawCell(1, 4);
    RedrawCell(2, 4);
  }
  // The series writer gets 0 for the first record, 1 for later ones and an additional 2 once the
  // end time is reached. Resetting outputCount then makes the next record a first one again.
  if (r->IsOutputStep()) {
    d->FaultWriteSeries(r->outputCount == 0 ? 0 : 1);
    r->outputCount += 1;
    if (m->run.endTime <= m->t) {
      d->FaultWriteSeries(2);
      r->outputCount = 0;
    }
    QuickSetText(2, 2, StrFormat("numSaved=%d", r->outputCount));
    RedrawCell(2, 2);
  }
  SetSheetNumber(page);
  d->UpdateAllViews(nullptr, hint);
  if (advance < 1) return 1;
  if (r->autoMode < 9 && m->t < m->run.endTime) return 1;
  // These modes end on an event, not at endTime. Except in mode 9, waiting stops after 1.5
  // intervals: with Tinter 100 and the last event at 500, a run without a new event gives up past
  // 650, without going through EndOfRun.
  if (r->autoMode > 8) {
    if (r->autoMode != 9 && m->t - m->last.time > 1.5 * m->Tinter) return -1;
    if (!m->CurrentEvent(&m->last)) return 1;
    d->UpdateAllViews(nullptr, 16);
    following_ = true;
    return FollowEvent(page);
  }
  EndOfRun();
  SetSheetNumber(page);
  ApplyOutputPage(20);
  return -1;
}

// Steps through the whole following window in one call without touching the sheet. The result has
// the form FollowEvent accepts as followed: 0 when the window is covered, a positive code when a
// step failed. The loop ends only if successful steps advance the time.
int CFlt2D_GridFaulting::FollowSteps() {
  QZ_Fault0_3X* m = Friction();
  CFltDocBase* d = Doc();
  if (!m || !d) return 1;
  const double follow = Is3D() ? 0.0547945205479452 : 0.0273972602739726;
  while (m->t - m->last.time < follow)
    if (const int code = d->FaultStep(); code > 0) return code;
  return 0;
}

// Without followed, it steps the model itself in slices and returns 1 while the window is
// unfinished. With followed, the stepping is already done and only its code is examined. Here a
// single positive code ends the run, unlike the ten that Step tolerates.
int CFlt2D_GridFaulting::FollowEvent(int page, const int* followed) {
  QZ_Fault0_3X* m = Friction();
  QZ_Running* r = Running();
  CFltDocBase* d = Doc();
  if (!m || !r || !d) {
    following_ = false;
    return -1;
  }
  const double follow = Is3D() ? 0.0547945205479452 : 0.0273972602739726;
  QElapsedTimer clock;
  clock.start();
  while (followed || m->t - m->last.time < follow) {
    // Handing control back after about 40 ms keeps the interface responsive; following_ stays set,
    // so the next tick resumes here.
    if (!followed && clock.elapsed() >= 40) return 1;  // the next tick follows on
    const int code = followed ? *followed : d->FaultStep();
    if (followed && code <= 0) break;
    if (code > 0) {
      // A step that fails leaves the time where it is: following the
      // event further would never end.
      following_ = false;
      r->overflowCount += code;
      SetStatus(StrFormat("The run stopped at %.4f years: the model could not take a step.", m->t));
      return -1;
    }
  }
  following_ = false;
  d->FaultUpdateDisplays(false);
  // The event is evaluated again after the window has been stepped, so the record, the labels and
  // the table row below use the updated values in last.
  m->DetectEvent(-1, &m->last);
  if (r->autoMode > 10) m->RecordEvent(m->last);
  if (!Is3D()) {
    SetSheetNumber(0);
    SetCellFormatDouble(1, 24, "t=%.6f", m->last.time);
    // The difference tells how much sooner than a full interval the event came: with te at 500,
    // Tinter 100 and the event at 590, it is 10 years. Without an earlier reference event, just
    // the magnitude is shown.
    if (m->te.time > 0)
      QuickSetText(2, 24,
                   StrFormat("tp-tf=%.4f, Wm=%.2f",
                             static_cast<double>(
                                 static_cast<float>(m->Tinter - (m->last.time - m->te.time))),
                             static_cast<double>(m->last.Mw)));
    else
      QuickSetText(2, 24, StrFormat("Wm=%.2f", static_cast<double>(m->last.Mw)));
    RedrawRow(24);
    SetSheetNumber(page);
  }
  EndOfRun();
  SetSheetNumber(page);
  ApplyOutputPage(20);
  return -1;
}

// Leaves page 0 selected, so the callers restore their own page. isRunning is cleared first and
// set again in the branches that continue with another run.
void CFlt2D_GridFaulting::EndOfRun() {
  QZ_Fault0_3X* m = Friction();
  QZ_Running* r = Running();
  CFltDocBase* d = Doc();
  CFltFrameBase* f = Frame();
  QZ_MultiVarObj* table = f->GetDocTable();
  SetSheetNumber(0);
  SetButtonCell(0, 18, "Run...");
  r->isRunning = 0;
  // The run after the snapshot supplies te, last and Tinter, on which the swept runs base their
  // timing. Mode 0 closes the chain.
  if (r->autoMode == 1) {
    m->CollectEvents(0.0, m->t);
    m->Tinter = m->LastEventInterval(&m->te, &m->last);
    SetCellFormatDouble(1, 22, "te=%.6f", m->te.time);
    SetCellFormatDouble(2, 22, "T_=%.4f", m->Tinter);
    SetCellFormatDouble(2, 23, "Trun=%.4f", 1.2 * m->Tinter);
    r->autoMode = 0;
  } else if (r->autoMode == 9) {
    // Later swept runs return to this state, saved once the event has been followed to its end.
    m->SaveSnapshot(m->t);
    SetCellFormatDouble(1, 23, "t0=%.6f", m->t);
    // The run length is read back from the text of the cell after the equals sign, so the
    // precision shown there counts: MonteCarloInit writes an interval of 100.4 as Trun=120, not
    // 120.48.
    m->run.endTime = static_cast<float>(GetCellValue(2, 23, "=", false) + m->t);
    SetCellNumber(1, 3, m->run.endTime);
    ApplyRunningPage();
    if (!Is3D()) d->FaultSetUpPorePressure();
    r->overflowCount = 0;
    firstSteps_ = kFirstSteps;
    SetButtonCell(0, 18, "Auto mode...");
    r->isRunning = 1;
    r->autoMode = 1;
    f->StartRunTimer();
  } else if (r->autoMode > 10 && table) {
    // The row index is also the sweep index, so row k holds the result for swept value k and the
    // new row count selects the next value.
    const int k = table->dataRowCount;
    const int rows = k + 1;
    if (k < table->GetRowCapacity()) {
      double** c = table->GetColumns();
      const double swept = sweepRange && k < sweepRange->count ? sweepRange->GetValue(k) : NAN;
      c[0][k] = swept;
      c[1][k] = m->Tinter - (m->last.time - m->te.time);
      // This is the time from the perturbation to the expected event. With te 500, Tinter 100, ts
      // 560 and the event at 590, column 1 is 10, this is 40 and column 2 is 0.25. A zero divisor
      // gives 0.
      const double den = m->Tinter - m->ts + m->te.time;
      c[2][k] = den != 0 ? c[1][k] / den : 0.0;
      c[3][k] = m->last.Mw;
      c[4][k] = m->last.cell;
      table->dataRowCount = rows;
      for (int q = 0; q <= 4; ++q) table->GetColumnVar(q)->count = rows;
      if (r->autoMode > 30) {
        c[5][k] = m->last.phase;
        c[6][k] = (m->last.time - m->ts) * 365.25;
        // Fraction of the amplitude acting at the event: the sine of its phase in degrees, or a
        // ramp that is held at 1 after one period. A phase of 30 with dTau 2 gives 1 MPa.
        double fct;
        if (m->periodicKind == 0)
          fct = std::sin(m->last.phase * M_PI / 180.0);
        else
          fct = std::min((m->last.time - m->ts) / m->period, 1.0);
        c[7][k] = fct * m->dTau;
        c[8][k] = fct * m->dSigma;
        for (int q = 5; q <= 8; ++q) table->GetColumnVar(q)->count = rows;
      }
    }
    f->ShowTable();
    SetButtonCell(0, 18, "Auto mode...");
    r->isRunning = 1;
    if (sweepRange && rows < sweepRange->count) {
      double tag = 0;
      // The model goes back to the snapshot before the next value is set, so that swept runs start
      // from the same state and differ by that value.
      m->RestoreSnapshot(&tag);
      m->ResumeAt(tag);
      SetCellNumber(1, 4, m->t);
      ApplyOutputPage(20);
      SetSweepValue(sweepUnits_, rows);
      f->StartRunTimer();
    }
  } else if (r->autoMode == 0 || r->autoMode == 10) {
    // A plain or single run lists the events of the history window.
    const double t1 = QZ_Math::YdmsToYears(r->histOrigin[0], r->histOrigin[1], r->histOrigin[2],
                                           r->histOrigin[3]);
    double t2 = QZ_Math::YdmsToYears(r->histEnd[0], r->histEnd[1], r->histEnd[2], r->histEnd[3]);
    // An end that is not after the start is replaced by the present time, and the collection below
    // always reaches at least that far.
    if (t2 <= t1) t2 = m->t;
    m->CollectEvents(t1, std::max(t2, m->t));
    m->FillEventTable(table, 1);
    f->ShowTable();
  }
}

// A missing range or an index past its end leaves the model unchanged, as do units outside 1 to 5.
void CFlt2D_GridFaulting::SetSweepValue(int units, int k) {
  QZ_Fault0_3X* m = Friction();
  if (!m || !sweepRange || k >= sweepRange->count) return;
  const double v = sweepRange->GetValue(k);
  const double uf = sweepRange->unitFactor;
  switch (units) {
    // The swept value is a fraction of the interval counted from te: 0.6 with Tinter 100 and te
    // 500 gives 560.
    case 1: m->ts = v * m->Tinter + m->te.time; break;
    case 2: m->dTau = static_cast<float>(v); break;
    case 3: m->dSigma = static_cast<float>(v); break;
    // The range's unit factor turns the value into seconds before the conversion to years.
    case 4: m->t_w = v * uf / kFltRunYear; break;
    case 5: m->period = static_cast<float>(v * uf / kFltRunYear); break;
    default: break;
  }
}

// Estimates the interval from the events so far, then starts in mode 9, which runs on until an
// event occurs. EndOfRun carries the chain on from there.
void CFlt2D_GridFaulting::MonteCarloInit() {
  QZ_Fault0_3X* m = Friction();
  QZ_Running* r = Running();
  CFltDocBase* d = Doc();
  CFltFrameBase* f = Frame();
  if (r->isRunning) Stop();
  m->ClearRecordedEvents();
  m->CollectEvents(0.0, m->t);
  // Local events keep the model's te, last and Tinter unchanged at this stage; mode 1 sets them
  // later.
  QZ_FaultEvent a, b;
  const double T = m->LastEventInterval(&a, &b);
  const float Trun = static_cast<float>(1.2 * T);
  SetSheetNumber(0);
  SetCellFormatDouble(1, 23, "t0=%.6f", m->t);
  SetCellFormatDouble(2, 23, "Trun=%.0f", Trun);
  m->run.endTime = static_cast<float>(m->t + Trun);
  SetCellNumber(1, 3, m->run.endTime);
  m->run.stepsPerRecord = 1;
  SetCellFormatInt(1, 2, "step=%d", 1);
  if (T > 0) {
    // The window opens shortly before the latest event and spans 2.2 intervals: events at 400 and
    // 500 give 490 to 710.
    r->histOrigin[0] = static_cast<int>(a.time + 0.9 * (b.time - a.time));
    r->histEnd[0] = static_cast<int>(r->histOrigin[0] + 2.2 * (b.time - a.time));
  } else {
    // Fewer than two events: the window covers the run so far and what
    // comes.
    r->histOrigin[0] = 0;
    r->histEnd[0] = static_cast<int>(m->t + 1.5 * m->Tinter);
  }
  for (int k = 1; k < 4; ++k) r->histOrigin[k] = r->histEnd[k] = 0;
  RefreshCells();
  ApplyRunningPage();
  if (!Is3D()) d->FaultSetUpPorePressure();
  r->overflowCount = 0;
  following_ = false;
  firstSteps_ = kFirstSteps;
  SetButtonCell(0, 18, "MCi auto...");
  r->isRunning = 1;
  r->autoMode = 9;
  f->StartRunTimer();
  f->OnRunTimer();
}

// The row picks the cell whose choice becomes autoMode. Its last digit selects the swept quantity
// and its tens widen the table: above 10 is a sweep, above 20 adds the duration line, above 30 the
// period line and columns 5 to 8. Mode 32 thus sweeps dTau with all nine columns.
void CFlt2D_GridFaulting::AutoRun(long row) {
  QZ_Fault0_3X* m = Friction();
  QZ_Running* r = Running();
  CFltDocBase* d = Doc();
  CFltFrameBase* f = Frame();
  QZ_MultiVarObj* table = f->GetDocTable();
  if (r->isRunning) Stop();
  SetSheetNumber(0);
  double tag = 0;
  // If there is no snapshot to restore, the run goes on from the model's present state.
  if (m->RestoreSnapshot(&tag)) {
    m->ResumeAt(tag);
    SetCellNumber(1, 4, m->t);
    ApplyOutputPage(20);
  }
  m->externalPerturbation = 1;
  SetCheckCell(0, 6, QuickGetLabelText(0, 6).c_str(), 1);
  SetCellNumber(1, 4, m->t);
  m->run.endTime = static_cast<float>(GetCellValue(2, 23, "=", false) + m->t);
  SetCellNumber(1, 3, m->run.endTime);
  m->ts = GetCellValue(1, 26, nullptr, false) * m->Tinter + m->te.time;
  if (m->riseKind == 0)
    m->Tr = GetCellValue(2, 27, "=", true) / kFltRunYear;
  else
    m->riseCount = static_cast<int>(GetCellValue(2, 27, "=", false));
  // Written as a negation so that a NaN is caught along with zero and negative values; the
  // fallback is ten seconds expressed in years.
  if (!(m->Tr > 0)) m->Tr = 10 / 3.15576e7;
  m->dTau = GetCellValue(1, 28, nullptr, false);
  m->dSigma = GetCellValue(1, 29, nullptr, false);
  m->t_w = GetCellValue(1, 33, nullptr, true) / kFltRunYear;
  m->period = static_cast<float>(GetCellValue(1, 38, nullptr, true) / kFltRunYear);
  m->periodicKind = GetCellChoice(1, 39);
  r->autoMode = GetCellChoice(1, row);
  if (row == 30) {
    m->mode = 0;
    m->t_w = 1e20;
  } else if (row == 34) {
    m->mode = 1;
  } else {
    m->mode = 2;
    m->t_w = GetCellValue(1, 37, nullptr, true) / kFltRunYear;
    if (m->t_w <= 0) m->t_w = 1e20;
    // Declining returns before the run is marked as running and before the timer starts, though
    // the values read so far stay in the model.
    if (m->period > m->t_w &&
        platform::MessageBox::Show("t_w is less than Period, Continue?",
                                   platform::MB_YESNO | platform::MB_ICONERROR) != platform::IDYES)
      return;
  }
  ApplyRunningPage();
  m->externalPerturbation = 1;
  if (!Is3D()) d->FaultSetUpPorePressure();
  r->overflowCount = 0;
  ApplyOutputPage(20);
  SetButtonCell(0, 18, "Auto mode...");
  r->isRunning = 1;
  const int units = r->autoMode % 10;
  sweepUnits_ = units;
  if (!table) return;
  if (units >= 1 && units <= 5 && r->autoMode > 10) {
    // Rows of the range texts in column 2, indexed by units; index 0 is a filler.
    const long cells[6] = {0, 26, 28, 29, 33, 38};
    const std::string text = QuickGetText(2, cells[units]);
    // The sheet owns the range, so the previous one is released before it is replaced.
    delete sweepRange;
    sweepRange = new QZ_Range(text.c_str(), 1000);
    // The first swept value replaces the one read from column 1 above; EndOfRun sets the following
    // ones.
    SetSweepValue(units, 0);
    if (units == 5)
      m->period = static_cast<float>(sweepRange->start * sweepRange->unitFactor / kFltRunYear);
    const char* names[6] = {"", "ts/Tinter", "dTao", "dSigma", "t_w", "Period"};
    std::string name = names[units];
    if ((units == 2 || units == 3) && sweepRange->scale < 0) name = "-" + name;
    const char* unit = units == 1 ? "" : units <= 3 ? "MPa" : sweepRange->unit.c_str();
    QZ_Var1D* c0 = table->GetColumnVar(0);
    c0->Set(0, sweepRange->start, sweepRange->end, name.c_str(), unit, 1);
    c0->logMode = units == 1 ? 0 : 1;
    const double s26 = GetCellValue(1, 26, nullptr, false);
    switch (units) {
      case 1:
        table->header[0] = StrFormat("Amplitude: dTao=%.4f MPa, dSigma=%.4f MPa",
                                     static_cast<double>(m->dTau), static_cast<double>(m->dSigma));
        break;
      case 2:
        table->header[0] = StrFormat("Loading time: t_s=%.4f (%.4f*Tinter), dSigma=%.4f MPa", m->ts,
                                     s26, static_cast<double>(m->dSigma));
        break;
      case 3:
        table->header[0] = StrFormat("Loading time : t_s=%.4f (%.4f*Tinter), dTao=%.4f MPa", m->ts,
                                     s26, static_cast<double>(m->dTau));
        break;
      default:
        // A t_w that is endless or itself being swept has no single value to print, so it is left
        // out of the header.
        if (m->t_w >= 1e19 || units == 4)
          table->header[0] =
              StrFormat("Extern Loading: t_s=%.4f (%.4f*Tinter), dTa0=%.4f MPa, dSigma=%.4f MPa",
                        m->ts, s26, static_cast<double>(m->dTau), static_cast<double>(m->dSigma));
        else
          table->header[0] = StrFormat(
              "Extern Loading: t_s=%.4f (%.4f*Tinter), t_w=%s, dTa0=%.4f MPa, dSigma=%.4f MPa",
              m->ts, s26, FormatDuration(m->t_w).c_str(), static_cast<double>(m->dTau),
              static_cast<double>(m->dSigma));
        break;
    }
    table->headerCount = 1;
    if (units <= 3 && r->autoMode > 20) {
      table->header[1] = m->t_w >= 1e19
                             ? std::string("Duration of perturbations: infinite")
                             : "Duration of perturbations(t_w) := " + FormatDuration(m->t_w);
      table->headerCount = 2;
      if (r->autoMode > 30) {
        table->header[2] = StrFormat("Wave Period: %.4f year", static_cast<double>(m->period));
        table->headerCount = 3;
      }
    }
  }
  const float mm = std::max(std::fabs(m->dTau), std::fabs(m->dSigma));
  struct Col {
    int k;
    const char* name;
    const char* unit;
    double lo, hi;
    int xy, style, log;
  } cols[8] = {
      {1, "tf-tp", "yr", 1e-6, 100, 2, 3, 1},
      {2, "(tf-tp)/(tf-ts)", "", 0, 1, 2, 3, 0},
      {3, "Mag", "Mw", 3, 8, 2, 1, -1},
      {4, "k", "#", 0, QZ_Math::CeilOneDigitF(static_cast<float>(m->n)), 2, 1, -1},
      {5, "Phase", "deg", 0, 360, 2, 1, 0},
      {6, "Tp-Ts", "day", 0, sweepRange ? sweepRange->end : 1.0, 2, 1, 0},
      {7, "dTao", "MPa", -mm, mm, 0, 1, 0},
      {8, "dSigma", "MPa", -mm, mm, 0, 1, 0},
  };
  // The count includes column 0 and must match what EndOfRun fills: columns 0 to 4, plus 5 to 8 in
  // modes above 30.
  const int used = r->autoMode > 30 ? 9 : 5;
  for (const Col& c : cols) {
    if (c.k >= used) continue;
    QZ_Var1D* v = table->GetColumnVar(c.k);
    v->Set(0, c.lo, c.hi, c.name, c.unit, c.xy);
    v->plotStyle = static_cast<std::int16_t>(c.style);
    // A log of -1 leaves the column's axis mode as it was.
    if (c.log >= 0) v->logMode = static_cast<std::int16_t>(c.log);
  }
  // Row numbering must restart at zero, because EndOfRun uses the row count as the index into the
  // sweep.
  table->dataRowCount = 0;
  table->columnCount = used;
  // The earlier test saw the single period from the cell; a period sweep can exceed t_w later on,
  // so its upper end is compared too.
  if (units == 5 && r->autoMode > 10 && sweepRange &&
      sweepRange->end * sweepRange->unitFactor / kFltRunYear > m->t_w &&
      platform::MessageBox::Show("t_w is less than the maximum period, Continue?",
                                 platform::MB_YESNO | platform::MB_ICONERROR) != platform::IDYES)
    return;
  f->StartRunTimer();
}
