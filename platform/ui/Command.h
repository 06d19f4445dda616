#pragma once
// Commands by numeric id. A target keeps a table of handlers and update
// handlers; the main frame walks a route of targets (view, child frame,
// document, template, main frame, application) and the first target that
// knows an id answers for it. An id that no target on the route knows is
// greyed, as users of the classic framework expect.
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Standard command ids of the framework.
enum : int {
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_CLOSE = 57602,
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604,
  ID_FILE_PRINT_SETUP = 57606,
  ID_FILE_PRINT = 57607,
  ID_FILE_MRU_FILE1 = 57616,
  ID_FILE_MRU_LAST = 57631,
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_VIEW_TOOLBAR = 59392,
  ID_VIEW_STATUS_BAR = 59393,
  ID_EDIT_CUT = 57635,
  ID_EDIT_COPY = 57634,
  ID_EDIT_PASTE = 57637,
  ID_EDIT_UNDO = 57643,
  // The window commands of the multiple-document main frame.
  ID_WINDOW_NEW = 57648,
  ID_WINDOW_ARRANGE = 57649,
  ID_WINDOW_CASCADE = 57650,
  ID_WINDOW_TILE_HORZ = 57651,
};

// What an update handler says about one command: greyed, checked, radio, text.
struct CmdUI {
  int id = 0;
  bool enabled = false;
  int check = 0;  // 0 unchecked, 1 checked
  bool checkable = false;
  bool radio = false;
  bool textSet = false;
  std::string text;
  bool handled = false;  // some target on the route answered

  void Enable(bool on = true) { enabled = on; }
  void SetCheck(int c = 1) {
    check = c;
    checkable = true;
  }
  void SetRadio(bool on = true) {
    check = on ? 1 : 0;
    checkable = true;
    radio = true;
  }
  void SetText(const std::string& t) {
    text = t;
    textSet = true;
  }
};

class CommandTarget {
public:
  using Handler = std::function<void(int id)>;
  using UpdateHandler = std::function<void(CmdUI&)>;

  virtual ~CommandTarget() = default;

  void OnCommand(int id, std::function<void()> handler);
  void OnCommandRange(int first, int last, Handler handler);
  void OnUpdateCommand(int id, UpdateHandler update);
  void OnUpdateCommandRange(int first, int last, UpdateHandler update);

  // True when this target ran a handler for the id.
  virtual bool OnCmdMsg(int id);
  // True when this target answers for the id: its update handler ran, or it
  // has a command handler and so the command is enabled.
  virtual bool OnUpdateCmdUI(CmdUI& ui);
  bool HasCommand(int id) const;

private:
  struct Entry {
    int first, last;
    Handler handler;
    UpdateHandler update;
  };
  const Entry* FindHandler(int id) const;
  const Entry* FindUpdate(int id) const;
  std::vector<Entry> entries_;
};

// Routing over an ordered list of targets (null entries are skipped).
bool RouteCommand(const std::vector<CommandTarget*>& route, int id);
void RouteUpdate(const std::vector<CommandTarget*>& route, CmdUI& ui);

// One menu entry: a command (id != 0), a pop-up (items, id 0, text) or a
// separator (id 0, no text). Shortcut in Qt's portable form ("Ctrl+N").
struct MenuItem {
  int id = 0;
  std::string text;
  std::string shortcut;
  std::string prompt;  // status-bar prompt
  std::vector<MenuItem> items;

  static MenuItem Command(int id, std::string text, std::string shortcut = {},
                          std::string prompt = {});
  static MenuItem Popup(std::string text, std::vector<MenuItem> items);
  static MenuItem Separator() { return {}; }
  bool IsSeparator() const { return id == 0 && text.empty(); }
  bool IsPopup() const { return id == 0 && !text.empty(); }
};

}  // namespace platform
