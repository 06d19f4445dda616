/*
 * Compares what is drawn on a device context with the area it should stay in, and logs a warning
 * for a breach while the check is on. View and frame calls record a name for the messages and a
 * logical rectangle for each context; the text and path hooks test boxes against the visible area
 * or that frame. The records sit in one map behind a mutex, remember the messages already given,
 * and last until the context is forgotten.
 */
#include "platform/DrawCheck.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/DrawCheckHooks.h"
#include "platform/Log.h"

namespace platform {

namespace {

bool DrawCheckFromEnvironment() {
  const char* v = std::getenv("LV_DRAW_CHECK");
  return v && std::strcmp(v, "1") == 0;
}

bool g_drawCheck = DrawCheckFromEnvironment();

struct DrawCheckState {
  std::string view;
  bool hasFrame = false;
  POINT a{}, b{};  // the frame's logical corners
  std::string frame;
  std::set<std::string> said;  // each breach once per device context
};

// Device contexts draw on the window's thread and, for pictures, on the
// worker: the records are shared under one lock (only while the check is on).
std::mutex g_drawCheckLock;
// Callers hold g_drawCheckLock for as long as they use the map or a record from it. The key is the
// context's address, so a record left behind would pass its frame and said messages to a later
// context at that address.
std::unordered_map<const DC*, DrawCheckState>& DrawCheckStates() {
  static std::unordered_map<const DC*, DrawCheckState> states;
  return states;
}

// Pixels a box may pass its bound by: the rounding of the device mapping
// and antialiased edges.
constexpr double kDrawCheckSlack = 1.5;

bool DrawCheckInside(const QRectF& box, const QRectF& bound, double slack) {
  return box.left() >= bound.left() - slack && box.right() <= bound.right() + slack &&
         box.top() >= bound.top() - slack && box.bottom() <= bound.bottom() + slack;
}

// Runs with the lock held. The whole text is the key in said, so a path breach with other
// coordinates counts as new.
void DrawCheckSay(DrawCheckState& st, const std::string& what, const std::string& where) {
  const std::string text = "draw check: " + what + " outside " + where + " (" +
                           (st.view.empty() ? std::string("picture") : st.view) + ")";
  if (!st.said.insert(text).second) return;
  LogText(LogLevel::Warning, text);
}

}  // namespace

bool DrawCheckOn() { return g_drawCheck; }
void SetDrawCheck(bool on) { g_drawCheck = on; }

void DrawCheckView(DC& dc, const std::string& view) {
  if (!g_drawCheck) return;
  std::lock_guard<std::mutex> lock(g_drawCheckLock);
  DrawCheckStates()[&dc].view = view;
}

void DrawCheckFrame(DC& dc, int x0, int y0, int x1, int y1, const std::string& name) {
  if (!g_drawCheck) return;
  std::lock_guard<std::mutex> lock(g_drawCheckLock);
  DrawCheckState& st = DrawCheckStates()[&dc];
  st.hasFrame = true;
  st.a = {x0, y0};
  st.b = {x1, y1};
  st.frame = name;
}

// find is used rather than [] so that ending a frame adds no record.
void DrawCheckEndFrame(DC& dc) {
  if (!g_drawCheck) return;
  std::lock_guard<std::mutex> lock(g_drawCheckLock);
  auto it = DrawCheckStates().find(&dc);
  if (it != DrawCheckStates().end()) it->second.hasFrame = false;
}

bool DrawCheckIsNumber(const std::string& text) {
  std::size_t a = 0, b = text.size();
  while (a < b && text[a] == ' ') ++a;
  while (b > a && text[b - 1] == ' ') --b;
  if (a == b) return false;
  const std::string t = text.substr(a, b - a);
  // A number begins with a sign, a digit or a point followed by a digit.
  const char c = t[0];
  // Stops words such as inf or nan before the conversion, which could take them for numbers.
  if (!(c == '-' || c == '+' || (c >= '0' && c <= '9') || c == '.')) return false;
  char* end = nullptr;
  const double v = StrToDouble(t.c_str(), &end);
  // The conversion must use up the whole trimmed text, so "12 km" is refused.
  return end == t.c_str() + t.size() && std::isfinite(v);
}

void DrawCheckNumberLabel(DC& dc, const std::string& text) {
  if (!g_drawCheck || DrawCheckIsNumber(text)) return;
  std::lock_guard<std::mutex> lock(g_drawCheckLock);
  DrawCheckState& st = DrawCheckStates()[&dc];
  const std::string said = "draw check: axis label \"" + text + "\" is no number (" +
                           (st.view.empty() ? std::string("picture") : st.view) + ")";
  if (st.said.insert(said).second) LogText(LogLevel::Warning, said);
}

void DrawCheckTextDrawn(DC& dc, const QRectF& box, const QRectF& visible, const std::string& text) {
  if (!g_drawCheck || visible.isEmpty()) return;
  if (DrawCheckInside(box, visible, kDrawCheckSlack)) return;
  std::lock_guard<std::mutex> lock(g_drawCheckLock);
  DrawCheckSay(DrawCheckStates()[&dc], "text \"" + text + "\"", "pane");
}

// A frame, when set, replaces the visible area as the bound, so a line is then checked even where
// nothing is visible.
void DrawCheckPathDrawn(DC& dc, const QRectF& box, double pen, const QRectF& visible) {
  if (!g_drawCheck) return;
  std::lock_guard<std::mutex> lock(g_drawCheckLock);
  auto it = DrawCheckStates().find(&dc);
  const bool framed = it != DrawCheckStates().end() && it->second.hasFrame;
  if (!framed && visible.isEmpty()) return;
  QRectF bound = visible;
  if (framed) {
    // The corners are kept in logical units and converted here, under the mapping in force at this
    // moment; normalized() orders them when an axis runs backwards.
    const POINT p0 = dc.LPtoDP(it->second.a), p1 = dc.LPtoDP(it->second.b);
    bound = QRectF(QPointF(p0.x, p0.y), QPointF(p1.x, p1.y)).normalized();
  }
  // Half the pen width is added to the slack: a pen of 4 allows 1.5 + 2 = 3.5 pixels.
  if (DrawCheckInside(box, bound, kDrawCheckSlack + pen / 2)) return;
  DrawCheckState& st = framed ? it->second : DrawCheckStates()[&dc];
  // The line's extent and its bound's, in device pixels, say where to look.
  char where[160];
  std::snprintf(where, sizeof where, "line [%.0f, %.0f .. %.0f, %.0f]", box.left(), box.top(),
                box.right(), box.bottom());
  char extent[160];
  std::snprintf(extent, sizeof extent, " [%.0f, %.0f .. %.0f, %.0f]", bound.left(), bound.top(),
                bound.right(), bound.bottom());
  DrawCheckSay(st, where, (framed ? "frame \"" + st.frame + "\"" : std::string("pane")) + extent);
}

void DrawCheckForget(const DC* dc) {
  if (!g_drawCheck) return;
  std::lock_guard<std::mutex> lock(g_drawCheckLock);
  DrawCheckStates().erase(dc);
}

}  // namespace platform
