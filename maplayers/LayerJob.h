#pragma once
// The long part of a layer command, handed out by QZ_Gmap::TakeJob: `work`
// runs on the worker thread on the layer's own engine (which the window
// leaves alone meanwhile: the layer's drawn values change only in `done`),
// then `done` on the window's thread takes the results into the layer and
// returns the action bits (kQZ_...) for the caller to apply.
#include <functional>
#include <string>

namespace platform {
class JobControl;
}

struct QZ_LayerJob {
  std::string what;
  std::function<void(platform::JobControl&)> work;
  std::function<int(bool stopped, const std::string& error)> done;
};
