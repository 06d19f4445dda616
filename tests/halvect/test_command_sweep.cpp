// The Green-function program's command sweep: its window on each shipped
// input, every button pressed at the defaults with the stall watchdog on;
// nothing may crash, every press ends or starts a job (stopped at once), and
// no stall over 250 ms outside the documented list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "halvect/Halvect.h"
#include "halvect/ui/HalvectDlg.h"
#include "tests/command_sweep.h"

TEST(CommandSweep, Halvect) {
  static int argc = 1;
  static char name[] = "test_halvect";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const std::filesystem::path samples = home.path().toStdString() + "/halvect";
  std::filesystem::copy(std::filesystem::path(LV_SAMPLES) / "halvect", samples,
                        std::filesystem::copy_options::recursive);
  command_sweep::Sweep sweep({
      // Stalls found and not yet moved to the worker on this branch; each
      // names its reason.
  });
  for (const char* file : {"fk/FK_inp_dt0100ms.txt", "cap/CAP_inp_0100.txt"}) {
    SCOPED_TRACE(file);
    const std::string input = (samples / file).string();
    // As the program starts on a file: the file is the parameter text's input.
    CHalvectDlg dlg(ParseHalvectText(input), false);
    dlg.show();
    command_sweep::Sweep::Settle();
    // Stop only ends what runs; the dialog's own close ends the window.
    sweep.PushButtons(&dlg, file, {"Stop", "Close", "Cancel", "OK"});
    dlg.Stop();
    command_sweep::Sweep::Settle();
  }
  sweep.Report("Halvect");
  EXPECT_TRUE(sweep.findings.empty()) << sweep.findings.size() << " stalls, the first "
                                      << (sweep.findings.empty() ? "" : sweep.findings[0]);
  EXPECT_TRUE(sweep.unanswered.empty()) << (sweep.unanswered.empty() ? "" : sweep.unanswered[0]);
  EXPECT_GT(sweep.buttons, 0);
}
