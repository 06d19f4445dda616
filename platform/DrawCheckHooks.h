#pragma once
// What the device context tells the drawing check (DrawCheck.h): device
// rectangles of what it drew. Only DC.cpp and DrawCheck.cpp include this.
#include <QRectF>
#include <string>

namespace platform {

class DC;

// A text whose box on the device is `box`; `visible` is what the picture
// shows of the device (empty: a window, whose scrolled part is no cut).
void DrawCheckTextDrawn(DC& dc, const QRectF& box, const QRectF& visible, const std::string& text);
// A line or polyline whose points span `box` on the device (clipped to the
// painter's clip), drawn with a pen `pen` pixels wide: compared with the
// declared plot frame, else with `visible` (as for a text; empty: a window,
// or a filled area, which only a plot frame bounds).
void DrawCheckPathDrawn(DC& dc, const QRectF& box, double pen, const QRectF& visible);
// The device context ends: its record goes.
void DrawCheckForget(const DC* dc);

}  // namespace platform
