/*
 * Implements map symbols that carry tab-separated text, a list of attribute links and, for the
 * file kinds, one linked document. The constructors take over the block's vertices and text, the
 * text getters cut fields out of the stored string on each call, and Open asks the user before it
 * hands the link to the shell. The file kinds draw their icons through one shared pen and brush
 * helper, and each has its own Clone so that a copy keeps its concrete type.
 */
#include "maplayers/GeoObj.h"

#include <new>
#include <utility>

#include "core/Trim.h"
#include "platform/DC.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

using namespace platform;

namespace {

}  // namespace

// The vertex count is ignored because the vector knows its own size; aux and close are narrowed to
// 16 bits.
QZ_GeoSym::QZ_GeoSym(double x, double y, double z, int /*vertexCount*/, int aux, int close,
                     std::vector<QZ_XYZ> verts)
    : vertices(std::move(verts)),
      auxCode(std::int16_t(aux)),
      closure(std::int16_t(close)),
      position(x, y, z) {}

void QZ_GeoSym::Draw(DC&, int, int, float) {}

// Replaces the old values with a copy. A null pointer, a count below 1 or a failed allocation
// leaves the list empty. The old values go first, so v must not point into them.
void QZ_GeoSym::SetValues(const float* v, int count) {
  values.clear();
  if (count <= 0 || !v) return;
  try {
    values.assign(v, v + count);
  } catch (const std::bad_alloc&) {
    values.clear();
  }
}

// ---------------------------------------------------------------------------

QZ_GeoObj::QZ_GeoObj(QZ_GeoObjBlock b)
    : QZ_GeoSym(b.x, b.y, b.z, b.vertexCount, b.auxCode, b.closure, std::move(b.vertices)),
      text_(std::move(b.text)) {}

// Uses whatever pen and brush the caller has selected; at scale 2 the circle is 40 units across.
void QZ_GeoObj::Draw(DC& dc, int x, int y, float s) {
  dc.Ellipse(int(x - 10 * s), int(y - 10 * s), int(x + 10 * s), int(y + 10 * s));
}

// The caller owns the copy and must check for null, which stands for a failed allocation.
QZ_GeoObj* QZ_GeoObj::Clone() const {
  try {
    auto* o = new QZ_GeoObj(*this);
    o->ResetCopy();
    return o;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A negative mask returns the raw text, zero returns all fields joined by "; ", and a positive
// mask picks fields by bit, bit 0 being the first. Mask 5 on fields a, b, c gives "a c ", with a
// blank after every picked field, the last included.
std::string QZ_GeoObj::GetFieldsText(int mask) const {
  if (mask < 0) return text_;
  if (mask == 0) {
    std::string out;
    for (char c : text_) {
      if (c == '\t')
        out += "; ";
      else
        out += c;
    }
    return out;
  }
  std::string out;
  std::size_t start = 0;
  for (int i = 0; i < 32; ++i) {
    const std::size_t tab = text_.find('\t', start);
    const std::string field =
        text_.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    if (mask & (1 << i)) out += field + " ";
    // No tab means this was the last field, so higher mask bits have no effect.
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

// Fields count from 1 here, unlike the mask bits above. Any n below 2 gives the first field, and n
// 5 on fields a, b gives b.
std::string QZ_GeoObj::GetField(int n) const {
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) {
    const std::size_t tab = text_.find('\t', start);
    if (tab == std::string::npos) break;  // past the last: the last
    start = tab + 1;
  }
  const std::size_t tab = text_.find('\t', start);
  return text_.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
}

int QZ_GeoObj::Open(int) {
  // A map file names the link; it may come from anywhere, so it is shown
  // first and opened only as a document or a web address. Programs named as
  // the opener of a map's links are not started.
  if (opener_.find(".EXE") != std::string::npos)
    Log(LogLevel::Warning, "link opener %s is not started; opening the link as a document",
        opener_.c_str());
  // The result is 1 on every path, so callers can't tell from it whether something was opened.
  if (linkKind_ <= 0 || linkPath_.empty()) return 1;
  if (MessageBox::Show("Open the linked document?\n" + linkPath_, MB_YESNO | MB_ICONQUESTION) !=
      IDYES)
    return 1;
  std::string error;
  if (!Shell::Open(linkPath_, &error))
    Log(LogLevel::Warning, "cannot open %s: %s", linkPath_.c_str(), error.c_str());
  return 1;
}

void QZ_GeoObj::AddAttribute(const std::string& name, const std::string& target) {
  attributes_.push_back({TrimOf(name), TrimOf(target)});
}

// The swap undoes the one in AddItem. File "plan.txt" with description "Site plan" is stored as
// name "Site plan", target "plan.txt", and comes back here with the file first.
QZ_GeoObjItem QZ_GeoObj::ItemOf(const QZ_GeoAttr& link) {
  // A web link names its address first, a local one its description.
  if (link.name.rfind("http", 0) == 0) return {link.name, link.target};
  return {link.target, link.name};
}

std::vector<QZ_GeoObjItem> QZ_GeoObj::Items() const {
  std::vector<QZ_GeoObjItem> items;
  items.reserve(attributes_.size());
  for (const QZ_GeoAttr& a : attributes_) items.push_back(ItemOf(a));
  return items;
}

void QZ_GeoObj::AddItem(const std::string& file, const std::string& description) {
  if (file.rfind("http", 0) == 0)
    AddAttribute(file, description);
  else
    AddAttribute(description, file);
}

// ---------------------------------------------------------------------------

QZ_GeoObjFile::QZ_GeoObjFile(const std::string& linkPath, const std::string& text)
    : QZ_GeoObj(text) {
  // These fields belong to a base class, so they are set in the body and not in the initializer
  // list.
  linkPath_ = linkPath;
  linkKind_ = kFile;
}

QZ_GeoObjFile::QZ_GeoObjFile(QZ_GeoObjBlock block, const std::string& linkPath)
    : QZ_GeoObj(std::move(block)) {
  linkPath_ = linkPath;
  linkKind_ = kFile;
}

// The pen and brush selections last only while body runs, so all drawing that needs them belongs
// inside it.
template <class F>
void QZ_GeoObjFile::WithIconTools(DC& dc, F body) {
  PenSelect pen(dc, Pen(PS_SOLID, 0, RGB(0, 0, 0)));
  BrushSelect brush(dc, Brush(RGB(255, 255, 255)));
  body();
}

void QZ_GeoObjFile::Draw(DC& dc, int x, int y, float s) {
  WithIconTools(dc, [&] {
    dc.Rectangle(int(x - 15 * s), int(y - 15 * s), int(x + 15 * s), int(y + 15 * s));
    // The circle comes after the filled square, which would otherwise cover it.
    dc.Ellipse(int(x - 14 * s), int(y - 14 * s), int(x + 14 * s), int(y + 14 * s));
  });
}

// The concrete type must be named in the new expression: an inherited Clone would copy only the
// base part and lose the derived Draw.
#define QZ_GEOOBJ_CLONE(Name)         \
  QZ_GeoObj* Name::Clone() const {    \
    try {                             \
      auto* o = new Name(*this);      \
      o->ResetCopy();                 \
      return o;                       \
    } catch (const std::bad_alloc&) { \
      return nullptr;                 \
    }                                 \
  }
QZ_GEOOBJ_CLONE(QZ_GeoObjFile)
QZ_GEOOBJ_CLONE(QZ_GeoObj_Pic)
QZ_GEOOBJ_CLONE(QZ_GeoObj_Wav)
QZ_GEOOBJ_CLONE(QZ_GeoObj_Avi)
QZ_GEOOBJ_CLONE(QZ_GeoObj_Lnk)
QZ_GEOOBJ_CLONE(QZ_GeoObj_Htm)
#undef QZ_GEOOBJ_CLONE

void QZ_GeoObj_Pic::Draw(DC& dc, int x, int y, float s) {
  WithIconTools(dc, [&] {
    dc.Ellipse(int(x - 20 * s), int(y - 20 * s), int(x + 20 * s), int(y + 20 * s));
    dc.MoveTo(int(x - 4 * s), int(y + 18 * s));
    dc.LineTo(int(x - 4 * s), int(y - 18 * s));
  });
}

void QZ_GeoObj_Wav::Draw(DC& dc, int x, int y, float s) {
  static const int kShape[14][2] = {{-30, 0},   {-30, 10},  {-20, 10}, {-10, 30}, {-10, -30},
                                    {-20, -10}, {-30, -10}, {-30, 0},  {0, 0},    {10, 20},
                                    {20, -20},  {30, 10},   {40, 0},   {50, 0}};
  POINT pts[14];
  for (int i = 0; i < 14; ++i) {
    // The offset is truncated before x is added, so the outline keeps the same shape at every
    // position.
    pts[i].x = x + int(kShape[i][0] * s);
    pts[i].y = y + int(kShape[i][1] * s);
  }
  WithIconTools(dc, [&] { dc.Polygon(pts, 14); });
}

void QZ_GeoObj_Avi::Draw(DC& dc, int x, int y, float s) {
  WithIconTools(dc, [&] {
    dc.Ellipse(int(x - 15 * s), int(y - 15 * s), int(x + 15 * s), int(y + 15 * s));
    dc.Rectangle(int(x - 15 * s), int(y - 15 * s), int(x + 15 * s), int(y + 15 * s));
    dc.MoveTo(int(x - 15 * s), y);
    dc.LineTo(int(x + 15 * s), y);
  });
}

void QZ_GeoObj_Htm::Draw(DC& dc, int x, int y, float s) {
  WithIconTools(dc, [&] {
    dc.Rectangle(int(x - 12 * s), int(y + 15 * s), int(x + 12 * s), int(y - 15 * s));
    {
      // COLORREF keeps blue in its high byte, so this is a dark blue. The inner block limits the
      // brush to the one rectangle.
      BrushSelect blue(dc, Brush(COLORREF(0x7E0000)));
      dc.Rectangle(int(x - 5 * s), y, int(x + 5 * s), int(y - 15 * s));
    }
    dc.MoveTo(int(x - 12 * s), int(y + 12 * s));
    dc.LineTo(int(x + 12 * s), int(y + 12 * s));
  });
}
