// The quiet message box and log of the fuzz targets (FuzzInput.h), compiled
// once per program so that the targets do not include the log and message
// box headers.
#include "FuzzInput.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"

namespace lv_fuzz {

class SilentBoxes : public platform::MessageBoxHandler {
public:
  int Show(const std::string&, const std::string&, unsigned type) override {
    return platform::MessageBox::DefaultAnswer(type);
  }
};

void Quiet() {
  static SilentBoxes boxes;
  static bool done = false;
  if (done) return;
  done = true;
  platform::MessageBox::SetHandler(&boxes);
  platform::SetLogLevel(platform::LogLevel::Error);
}

}  // namespace lv_fuzz
