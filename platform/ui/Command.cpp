/*
 * Keeps each target's table of command and update handlers and searches it by id. Running a
 * command and refreshing its look are separate walks over the same route, and both end at the
 * first target that answers. An id may have a handler, an update handler or both, in separate
 * entries.
 */
#include "platform/ui/Command.h"

#include <utility>

namespace platform {

void CommandTarget::OnCommand(int id, std::function<void()> handler) {
  entries_.push_back({id, id, [h = std::move(handler)](int) { h(); }, nullptr});
}

void CommandTarget::OnCommandRange(int first, int last, Handler handler) {
  entries_.push_back({first, last, std::move(handler), nullptr});
}

void CommandTarget::OnUpdateCommand(int id, UpdateHandler update) {
  entries_.push_back({id, id, nullptr, std::move(update)});
}

void CommandTarget::OnUpdateCommandRange(int first, int last, UpdateHandler update) {
  entries_.push_back({first, last, nullptr, std::move(update)});
}

const CommandTarget::Entry* CommandTarget::FindHandler(int id) const {
  // The earliest entry added wins: after a range 57616 to 57631, a later single entry for 57620 is
  // not reached. Entries holding just an update handler are passed over.
  for (const auto& e : entries_)
    if (e.handler && id >= e.first && id <= e.last) return &e;
  return nullptr;
}

const CommandTarget::Entry* CommandTarget::FindUpdate(int id) const {
  for (const auto& e : entries_)
    if (e.update && id >= e.first && id <= e.last) return &e;
  return nullptr;
}

bool CommandTarget::HasCommand(int id) const { return FindHandler(id) != nullptr; }

bool CommandTarget::OnCmdMsg(int id) {
  const Entry* e = FindHandler(id);
  if (!e) return false;
  Handler h = e->handler;  // the handler may change the table
  h(id);
  return true;
}

bool CommandTarget::OnUpdateCmdUI(CmdUI& ui) {
  // The update handler comes before the command handler, as it alone can grey or check the item; a
  // command without one is simply enabled.
  if (const Entry* e = FindUpdate(ui.id)) {
    ui.enabled = true;  // an update handler that says nothing leaves it enabled
    UpdateHandler u = e->update;
    u(ui);
    return true;
  }
  if (FindHandler(ui.id)) {
    ui.enabled = true;
    return true;
  }
  return false;
}

bool RouteCommand(const std::vector<CommandTarget*>& route, int id) {
  for (CommandTarget* t : route)
    if (t && t->OnCmdMsg(id)) return true;
  return false;
}

void RouteUpdate(const std::vector<CommandTarget*>& route, CmdUI& ui) {
  // Greyed unless a target answers. Check and text are not reset here, so the caller passes a
  // fresh CmdUI.
  ui.enabled = false;
  ui.handled = false;
  for (CommandTarget* t : route) {
    if (t && t->OnUpdateCmdUI(ui)) {
      ui.handled = true;
      return;
    }
  }
}

MenuItem MenuItem::Command(int id, std::string text, std::string shortcut, std::string prompt) {
  MenuItem m;
  m.id = id;
  m.text = std::move(text);
  m.shortcut = std::move(shortcut);
  m.prompt = std::move(prompt);
  return m;
}

MenuItem MenuItem::Popup(std::string text, std::vector<MenuItem> items) {
  MenuItem m;
  m.text = std::move(text);
  m.items = std::move(items);
  return m;
}

}  // namespace platform
