// The statistics sheet's ETAS fits off the window's thread: the fit works on
// a copy of the model, the window keeps answering and the main window's
// status bar shows its progress and Stop; the fitted copy replaces the model
// when the fit has ended.
#include <QPointer>
#include <memory>

#include "platform/ui/BackgroundJob.h"
#include "seismicity/SelfExciteExt.h"
#include "seismicity/ui/StatDialog.h"

bool QZ_GridEQ::FitOffThread(const char* what, int page, int row,
                             std::function<double(QZ_SelfExcite_Ext&)> fit,
                             std::function<void(double)> then, int col) {
  if (platform::BackgroundJob::Refuse()) {
    SetCellText(page, row, col, platform::BackgroundJob::kBusyText);
    return false;
  }
  auto copy = std::make_shared<QZ_SelfExcite_Ext>(*etas_);
  auto value = std::make_shared<double>(0);
  QPointer<QZ_GridEQ> self(this);
  const bool on = platform::BackgroundJob::Start(
      what,
      [copy, value, fit = std::move(fit)](platform::JobControl& c) {
        copy->control = &c;
        *value = fit(*copy);
        copy->control = nullptr;
      },
      [self, copy, value, then = std::move(then), page, row, col](const platform::JobOutcome& o) {
        if (!self) return;
        if (o.stopped || !o.error.empty()) {
          self->SetCellText(page, row, col,
                            o.stopped ? "Stopped by the user: the parameters are kept"
                                      : "Fit failed: " + o.error);
          return;
        }
        copy->control = nullptr;
        *self->etas_ = *copy;
        then(*value);
      },
      this);
  if (on) SetCellText(page, row, col, "Fitting: Stop (status bar) ends the fit");
  return on;
}
