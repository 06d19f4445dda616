#include "app/LayerCommand.h"

#include <cmath>
#include <limits>
#include <memory>

#include "app/CGraphView.h"
#include "app/GridFit.h"
#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "core/TextReader.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/LayerHost.h"
#include "maplayers/LayerContext.h"
#include "maplayers/LayerJob.h"
#include "platform/MessageBox.h"
#include "platform/ui/Application.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/MainFrame.h"
#include "seismicity/EtasSpace.h"

namespace {
// A row's number as an int: values beyond the range (the second value's
// "none" is -2e50) stop at its ends, and what is no number is 0.
int WholeNumber(double v) {
  if (std::isnan(v)) return 0;
  if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return int(v);
}

// "ETASx Run" of a catalogue layer on a map: the engine works from its
// control file off the window's thread; its end is told in the status bar
// and a message (the layer may be gone by then, so it is not touched).
void RunEtasOffThread(QZ_GmapPs_EQ&, const std::string& control) {
  auto engine = std::make_shared<QZ_ETASx>();
  auto started = std::make_shared<int>(0);
  platform::BackgroundJob::Start(
      "ETASx Run",
      [engine, started, control](platform::JobControl& c) {
        engine->control = &c;
        *started = engine->Run(control);
        engine->control = nullptr;
      },
      [engine, started, control](const platform::JobOutcome& outcome) {
        QZ_GmapPs_EQ::EtasRun run = QZ_GmapPs_EQ::SummariseEtasRun(*engine, *started, control);
        if (!outcome.error.empty()) run.end = "Failed: " + outcome.error;
        const std::string text = "ETASx Run: " + run.end;
        if (platform::Application* app = platform::Application::Instance())
          if (platform::MainFrame* main = app->GetMainFrame()) main->SetStatusText(0, text);
        platform::MessageBox::Show(text + "\nThe log and the results are in the folder of " +
                                   control);
      });
}

const bool kEtasRunnerSet = (QZ_GmapPs_EQ::SetEtasRunner(&RunEtasOffThread), true);
}  // namespace

QZ_ButtonRoute QZ_RouteOfButton(int code) {
  if (code == 99) return QZ_ButtonRoute::kPalette;
  if (code >= 90 && code <= 98) return QZ_ButtonRoute::kTool;
  if (code >= 51 && code <= 89) return QZ_ButtonRoute::kNothing;
  return QZ_ButtonRoute::kCommand;
}

QZ_ButtonCommand QZ_CommandOfButton(const QZ_OptionRow& row, int col, long sheetRow,
                                    const std::string& column1Text) {
  QZ_ButtonCommand c;
  c.code = WholeNumber(col == 0 ? row.value2 : row.value);
  if (row.type & 2) c.code = WholeNumber(double(sheetRow));
  c.type = col == 0 ? GetKeyInt(column1Text, "ype=", 0) : WholeNumber(row.value2);
  return c;
}

std::string QZ_ChoiceLine(const std::string& choices, double value) {
  // Values beyond an int's range name no entry.
  const bool inRange = !std::isnan(value) && value > double(std::numeric_limits<int>::min()) &&
                       value < double(std::numeric_limits<int>::max());
  std::string last;
  std::size_t at = 0;
  while (at < choices.size()) {
    std::size_t end = choices.find('\n', at);
    if (end == std::string::npos) end = choices.size();
    std::string line = choices.substr(at, end - at);
    if (inRange && QZ_GridFit::ParseChoiceNumberStr(line) == int(value)) return line;
    last = std::move(line);
    at = end + 1;
  }
  return last;
}

void QZ_HandLayerHost(QZ_Gmap* layer, QZ_Doc* doc, QZ_Frame* frame) {
  if (!layer) return;
  // The layers that work with the document's models are handed them.
  QZ_LayerContext context;
  context.coulomb = doc ? doc->GetCoulomb() : nullptr;
  if (frame) {
    context.frame = frame;
    context.showGraph = [](void* f, QZ_LayerGraphDraw draw, void* data) {
      if (CGraphView* pane = static_cast<QZ_Frame*>(f)->GetGraphPane(1))
        pane->SetDrawCallback(draw, data);
    };
    context.addResult = [](void* f, QZ_Gmap* made, int keepLast) {
      static_cast<QZ_Frame*>(f)->AddResultObject(made, keepLast);
    };
  }
  QZ_HandLayerContext(layer, context);
}

int QZ_RunButtonCommand(QZ_Gmap* layer, QZ_Doc* doc, QZ_Frame* frame, QZ_GeoProj* proj,
                        const QZ_ButtonCommand& command, bool docTableAlways, QZ_Gmap** made) {
  if (made) *made = nullptr;
  if (!layer) return 0;
  // The layers wait for the running computation, which may be working on
  // them.
  if (platform::BackgroundJob::Refuse()) return 0;
  // The document whose sheet runs the command holds the layer.
  if (doc) layer->host = doc;
  const int k = command.code, t = command.type;
  QZ_MultiVarObj* table = doc ? doc->GetLayerTable() : nullptr;
  QZ_HandLayerHost(layer, doc, frame);
  QZ_Gmap* created = nullptr;
  int flags = 0;
  {
    platform::WaitCursor wait;
    if (k < 100) {
      if (t == 1) {
        flags = layer->RunOption(proj, k, table);
        // A command run as a job fills the table when it has ended (-1 is
        // every bit, no job).
        if (flags && !QZ_IsLayerJob(flags) && frame) frame->ShowTable();
      } else if (t == 2) {
        created = layer->CreateLayer(proj, k);
      } else {
        flags = layer->RunOption(proj, k, nullptr);
      }
    } else if (doc) {
      if (t == 1) {
        flags = doc->OnLayerCommand(layer, proj, k, table);
        if (flags && frame) frame->ShowTable();
      } else if (t == 2) {
        created = doc->CreateLayer(layer, proj, k);
      } else {
        flags = doc->OnLayerCommand(layer, proj, k, docTableAlways ? table : nullptr);
      }
    }
  }
  if (made)
    *made = created;
  else
    delete created;
  return flags;
}

bool QZ_IsLayerJob(int flags) { return flags > 0 && (flags & kQZ_RunJob); }

bool QZ_StartLayerJob(QZ_Gmap* layer, QZ_Frame* frame, int type, QObject* guard,
                      std::function<bool()> holds, std::function<void(int flags)> then) {
  QZ_LayerJob job;
  if (!layer || !layer->TakeJob(job)) return false;
  auto done = std::make_shared<std::function<int(bool, const std::string&)>>(std::move(job.done));
  return platform::BackgroundJob::Start(
      job.what, std::move(job.work),
      [done, frame, type, holds, then](const platform::JobOutcome& o) {
        if (holds && !holds()) return;  // the layer went meanwhile
        // A Stop asked as the work ended ends a run of ticks too.
        const int flags = (*done)(o.stopped || o.stopAsked, o.error);
        if (flags && type == 1 && frame) frame->ShowTable();
        if (then) then(flags);
      },
      guard);
}
