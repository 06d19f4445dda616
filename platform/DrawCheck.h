#pragma once
// The drawing check: with LV_DRAW_CHECK=1 in the environment every text and
// every line a device context draws is compared with the picture it draws
// into (a page, a bitmap, a picture file: what its pane shows, within the
// clip a view sets when it asks for a clipped drawing), and every line and
// filled rectangle drawn while a plot frame is declared with that frame
// instead. Each breach is logged
// once per device context through the log seam as
//   draw check: <what> outside <pane or frame> (<view>)
// Off, the calls below cost one test of a flag.
#include <string>

namespace platform {

class DC;

bool DrawCheckOn();
// Switches the check on or off for this process (tests); the environment
// gives the first value.
void SetDrawCheck(bool on);

// The view whose picture dc draws (named in the messages).
void DrawCheckView(DC& dc, const std::string& view);
// Lines, polylines and filled rectangles drawn into dc until
// DrawCheckEndFrame must lie inside this logical rectangle (corners in any
// order), the frame `name`.
void DrawCheckFrame(DC& dc, int x0, int y0, int x1, int y1, const std::string& name);
void DrawCheckEndFrame(DC& dc);
// An axis label: logged when it does not read as a whole number.
void DrawCheckNumberLabel(DC& dc, const std::string& text);
// True when the text is one number and nothing else ("-0.10", "1.0e-05",
// "3.06"): what an axis label must be.
bool DrawCheckIsNumber(const std::string& text);

class DrawCheckFrameScope {
public:
  DrawCheckFrameScope(DC& dc, int x0, int y0, int x1, int y1, const std::string& name) : dc_(dc) {
    if (DrawCheckOn()) DrawCheckFrame(dc, x0, y0, x1, y1, name);
  }
  ~DrawCheckFrameScope() {
    if (DrawCheckOn()) DrawCheckEndFrame(dc_);
  }
  DrawCheckFrameScope(const DrawCheckFrameScope&) = delete;
  DrawCheckFrameScope& operator=(const DrawCheckFrameScope&) = delete;

private:
  DC& dc_;
};

}  // namespace platform
