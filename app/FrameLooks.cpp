/*
 * Ties a program's look commands to its main frame and adds two dialog commands. A QZ_FrameLooks
 * works on the caller's setting through a pointer: ReadSetting fills it from the profile without
 * applying anything, Install hooks up the handlers, and a chosen command passes through Apply,
 * which updates setting, screen and profile.
 */
#include "app/FrameLooks.h"

#include "app/Looks.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/CustomizeDialog.h"
#include "platform/ui/MainFrame.h"
#include "platform/ui/WindowsDialog.h"

using platform::MenuItem;

// Keeps the pointer without owning it, so the setting must outlive this object.
QZ_FrameLooks::QZ_FrameLooks(std::vector<QZ_LookCommand> commands, int first, int last,
                             int defaultCommand, int* current)
    : commands_(std::move(commands)),
      first_(first),
      last_(last),
      default_(defaultCommand),
      current_(current) {}

void QZ_FrameLooks::ReadSetting() const {
  *current_ = platform::Profile::GetInt("Settings", "ApplicationLook", default_);
}

int QZ_FrameLooks::LookOf(int command) const {
  for (const QZ_LookCommand& c : commands_)
    if (c.command == command) return c.look;
  return 0;
}

// The handlers capture this object and the frame by pointer, so both must still exist whenever a
// command or update arrives. An id within the range but without a look is disabled and ignored.
void QZ_FrameLooks::Install(platform::MainFrame* frame) const {
  frame->OnCommandRange(first_, last_, [this, frame](int id) {
    if (LookOf(id)) Apply(frame, id);
  });
  frame->OnUpdateCommandRange(first_, last_, [this](platform::CmdUI& ui) {
    ui.Enable(LookOf(ui.id) != 0);
    ui.SetRadio(*current_ == ui.id);
  });
}

void QZ_FrameLooks::Apply(platform::MainFrame* frame, int command) const {
  platform::WaitCursor wait;
  *current_ = command;
  QZ_ApplyLook(LookOf(command), frame->MdiArea());
  frame->update();
  platform::Profile::SetInt("Settings", "ApplicationLook", command);
}

MenuItem QZ_FrameLooks::Menu(const std::vector<QZ_LookCommand>& commands) {
  // Walks the looks first and the commands second, so the menu order follows the list given here
  // and not the program's table. A look without a command is left out.
  auto entries = [&commands](std::initializer_list<int> looks) {
    std::vector<MenuItem> items;
    for (int look : looks)
      for (const QZ_LookCommand& c : commands)
        if (c.look == look)
          items.push_back(MenuItem::Command(c.command, QZ_FindLook(look)->menuText));
    return items;
  };
  std::vector<MenuItem> looks =
      entries({ID_VIEW_APPLOOK_WIN_2000, ID_VIEW_APPLOOK_OFF_XP, ID_VIEW_APPLOOK_WIN_XP,
               ID_VIEW_APPLOOK_OFF_2003, ID_VIEW_APPLOOK_VS_2005});
  looks.push_back(MenuItem::Popup(
      "&Office styles", entries({ID_VIEW_APPLOOK_OFF_2007_BLUE, ID_VIEW_APPLOOK_OFF_2007_BLACK,
                                 ID_VIEW_APPLOOK_OFF_2007_SILVER, ID_VIEW_APPLOOK_OFF_2007_AQUA})));
  return MenuItem::Popup("&Application Look", looks);
}

void QZ_InstallWindowsCommand(platform::MainFrame* frame, int id) {
  // A new dialog is built for each use and lives on the stack until exec returns.
  frame->OnCommand(id, [frame] {
    platform::WindowsDialog dlg(frame);
    dlg.exec();
  });
}

void QZ_InstallCustomizeCommand(platform::MainFrame* frame, int id) {
  frame->OnCommand(id, [frame] {
    platform::CustomizeDialog dlg(frame);
    dlg.exec();
  });
}
