#pragma once
// The commands both main frames share: the nine looks as one program's
// command ids (the radio mark on the current one, the look kept in the
// program's profile as "Settings/ApplicationLook") and the windows dialog.
#include <vector>

namespace platform {
class MainFrame;
struct MenuItem;
}  // namespace platform

// One program's command id of each look of Looks.h.
struct QZ_LookCommand {
  int command;
  int look;  // ID_VIEW_APPLOOK_...
};

class QZ_FrameLooks {
public:
  // commands lie in first..last; current is the program's look setting (a
  // command id), defaultCommand its value while the profile holds none.
  QZ_FrameLooks(std::vector<QZ_LookCommand> commands, int first, int last, int defaultCommand,
                int* current);

  // Reads the stored look into *current.
  void ReadSetting() const;
  // The look command range on frame: a look's command applies it, its update
  // handler enables the looks and gives the current one the radio mark.
  void Install(platform::MainFrame* frame) const;
  // Wait cursor; the look becomes current, is applied to the application and
  // the frame's tab area and is written to the profile. An id that is no
  // look keeps the palette (QZ_ApplyLook).
  void Apply(platform::MainFrame* frame, int command) const;
  // The look of a command, 0 when it is none.
  int LookOf(int command) const;
  // The "&Application Look" pop-up of these commands: five looks, then
  // "&Office styles".
  static platform::MenuItem Menu(const std::vector<QZ_LookCommand>& commands);

private:
  std::vector<QZ_LookCommand> commands_;
  int first_, last_, default_;
  int* current_;
};

// The windows dialog (activate, save, close the open windows) under command id.
void QZ_InstallWindowsCommand(platform::MainFrame* frame, int id);
// The toolbars' customizing dialog (show or hide toolbars and their buttons)
// under command id.
void QZ_InstallCustomizeCommand(platform::MainFrame* frame, int id);
