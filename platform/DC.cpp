#include "platform/DC.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegion>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>
#include <map>
#include <iconv.h>

#include "platform/AtomicFile.h"
#include "platform/Dib.h"
#include "platform/DrawCheck.h"
#include "platform/DrawCheckHooks.h"

namespace platform {

// The selected objects and modes of a device; Impl keeps a stack of them.
struct DcState {
  int mapMode = MM_TEXT;
  POINT wOrg, vOrg;
  // The scale is vExt / wExt, so a window extent of zero would divide by zero in Sx and Sy;
  // SetWindowExt turns zeros away.
  SIZE wExt{1, 1}, vExt{1, 1};
  Pen pen;
  Brush brush;
  Font font;
  COLORREF textColour = RGB(0, 0, 0);
  COLORREF bkColour = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  unsigned align = TA_LEFT | TA_TOP;
  int rop = R2_COPYPEN;
  // Kept in logical coordinates: a change of origin or extents between MoveTo and LineTo also
  // moves the start of the line on the device.
  POINT pos;
};

namespace {

// A COLORREF holds red in its lowest byte (0x0000FF is red), the reverse of Qt's QRgb, so the
// parts are taken out one by one.
QColor DcColour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Files written on the original platform carry Japanese texts in the Windows
// Shift_JIS code page; decode them for display only, never in the data.
bool DcFromShiftJis(const std::string& s, QString* out) {
  // The second name is tried only when iconv does not know the first; a text that fails to convert
  // ends the search at once.
  for (const char* name : {"CP932", "SHIFT_JIS"}) {
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) continue;
    // No byte of the input needs more than three in UTF-8 (a half-width katakana byte becomes
    // three), so the whole text fits and one iconv call is enough.
    std::string buf(s.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(s.data());
    size_t inLeft = s.size();
    char* o = buf.data();
    size_t outLeft = buf.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // All or nothing: a bad or cut-off sequence leaves *out untouched, and DcText goes on to
    // Latin-1.
    if (r == static_cast<size_t>(-1) || inLeft != 0) return false;
    // outLeft is the unused rest of the buffer. Two kanji are 4 bytes in, the buffer has 16, iconv
    // writes 6 and leaves 10, so 6 remain.
    buf.resize(buf.size() - outLeft);
    *out = QString::fromUtf8(buf.data(), qsizetype(buf.size()));
    return true;
  }
  return false;
}

QString DcText(const std::string& s) {
  // Texts are mostly ASCII or UTF-8; other bytes are Shift_JIS when they decode
  // as such, else shown one to one.
  QString u = QString::fromUtf8(s.data(), qsizetype(s.size()));
  // fromUtf8 puts U+FFFD where bytes do not decode, so a text without it was valid UTF-8
  // throughout.
  if (!u.contains(QChar::ReplacementCharacter)) return u;
  if (DcFromShiftJis(s, &u)) return u;
  return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// The SVG generator writes no clipping: a clip is marked in the drawing by a
// one-unit square far outside any page (its x tells which clip, or none), and
// the finished picture is rewritten with every shape drawn under a clip
// carrying a clip path of that rectangle.
constexpr double kSvgMarkX = -987650.0, kSvgMarkY = -987650.0;

// The transform of an SVG "transform" attribute (the generator writes
// matrix(); translate, scale and rotate are read as well).
QTransform SvgTransform(const QString& text) {
  QTransform t;
  // Group 1 is the item's name, group 2 its numbers, which may be parted by commas, blanks or
  // both.
  static const QRegularExpression item(QStringLiteral(R"((\w+)\s*\(([^)]*)\))"));
  for (auto it = item.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    QList<double> v;
    for (const QString& n :
         m.captured(2).split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts))
      v << n.toDouble();
    const QString kind = m.captured(1);
    // Stays the identity for an unknown name or a wrong count of numbers, so such an item changes
    // nothing.
    QTransform k;
    if (kind == QLatin1String("matrix") && v.size() == 6)
      k = QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
    else if (kind == QLatin1String("translate") && !v.isEmpty())
      k.translate(v[0], v.size() > 1 ? v[1] : 0);
    else if (kind == QLatin1String("scale") && !v.isEmpty())
      k.scale(v[0], v.size() > 1 ? v[1] : v[0]);
    else if (kind == QLatin1String("rotate") && !v.isEmpty())
      k.rotate(v[0]);
    // QTransform applies the left factor first. For "translate(10,0) scale(2)" a point at x = 3 is
    // scaled to 6 and then moved to 16, as SVG asks.
    t = k * t;  // the later item applies first
  }
  return t;
}

// Tells the elements that paint by themselves. Groups are left out: a clip mark may stand among a
// group's children, and a clip path on the group would also cut the shapes drawn before the mark.
bool SvgIsShape(QStringView name) {
  static const char* const kinds[] = {"path",   "polyline", "polygon", "line",  "rect",
                                      "circle", "ellipse",  "text",    "image", "use"};
  for (const char* k : kinds)
    if (name == QLatin1String(k)) return true;
  return false;
}

// The picture with its clip marks turned into clip paths; the input when it
// cannot be read.
QByteArray SvgWithClips(const QByteArray& in, const std::vector<QRectF>& clips) {
  QXmlStreamReader r(in);
  QByteArray out;
  QXmlStreamWriter w(&out);
  // One entry per open element above an identity at the bottom; the top one maps the coordinates
  // of the innermost element to those of the picture's root.
  std::vector<QTransform> stack{QTransform()};
  int clip = -1;                                    // the clip in force, -1 none
  int skipDepth = 0;                                // inside a mark
  std::map<std::pair<int, QString>, QString> made;  // (clip, transform) -> id
  QString defs;
  // The text serves both as the attribute and as the key in made, so transforms equal to 12 digits
  // share one clip path.
  auto matrixText = [](const QTransform& t) {
    return QStringLiteral("matrix(%1,%2,%3,%4,%5,%6)")
        .arg(t.m11(), 0, 'g', 12)
        .arg(t.m12(), 0, 'g', 12)
        .arg(t.m21(), 0, 'g', 12)
        .arg(t.m22(), 0, 'g', 12)
        .arg(t.dx(), 0, 'g', 12)
        .arg(t.dy(), 0, 'g', 12);
  };
  while (!r.atEnd()) {
    r.readNext();
    if (skipDepth > 0) {
      if (r.isStartElement()) ++skipDepth;
      if (r.isEndElement()) --skipDepth;
      continue;
    }
    if (r.isStartElement()) {
      const QXmlStreamAttributes a = r.attributes();
      if (r.name() == QLatin1String("rect") &&
          a.value(QLatin1String("y")).toDouble() == kSvgMarkY &&
          a.value(QLatin1String("x")).toDouble() <= kSvgMarkX) {
        // MarkSvgClip draws its square at x = kSvgMarkX - (want + 1). Clip 0 stands at -987651,
        // which gives 1 - 1 = 0; no clip (want = -1) stands at -987650 and gives -1.
        clip = int(std::lround(kSvgMarkX - a.value(QLatin1String("x")).toDouble())) - 1;
        if (clip >= int(clips.size())) clip = -1;
        // The mark's start tag counts as depth 1 and its end tag brings 0 back. Neither is copied
        // nor pushed, so the writer's open elements and the stack stay in step.
        skipDepth = 1;
        continue;
      }
      QTransform t = stack.back();
      // The element's own transform is the left factor and so applies before those of its parents.
      if (a.hasAttribute(QLatin1String("transform")))
        t = SvgTransform(a.value(QLatin1String("transform")).toString()) * t;
      stack.push_back(t);
      // Names as written (prefixes included), the declarations as attributes.
      w.writeStartElement(r.qualifiedName().toString());
      for (const QXmlStreamNamespaceDeclaration& n : r.namespaceDeclarations())
        w.writeAttribute(n.prefix().isEmpty() ? QStringLiteral("xmlns")
                                              : QStringLiteral("xmlns:") + n.prefix().toString(),
                         n.namespaceUri().toString());
      for (const QXmlStreamAttribute& x : a)
        w.writeAttribute(x.qualifiedName().toString(), x.value().toString());
      // The clip rectangles count as root coordinates, but userSpaceOnUse reads a clip path in the
      // shape's own. The inverse of t on the rectangle makes up for that: under a scale of 2, a
      // clip from 0 to 100 becomes 0 to 50 and shows as 0 to 100 again. Without an inverse the
      // shape is left unclipped.
      if (clip >= 0 && SvgIsShape(r.name()) && t.isInvertible()) {
        const QString key = matrixText(t);
        // The lookup inserts an empty id before made.size() is read below, so the first clip path
        // is called lvclip1.
        QString& id = made[{clip, key}];
        if (id.isEmpty()) {
          id = QStringLiteral("lvclip%1").arg(made.size());
          const QRectF& c = clips[std::size_t(clip)];
          defs += QStringLiteral(
                      "<clipPath id=\"%1\" clipPathUnits=\"userSpaceOnUse\"><rect x=\"%2\" "
                      "y=\"%3\" width=\"%4\" height=\"%5\" transform=\"%6\"/></clipPath>")
                      .arg(id)
                      .arg(c.x(), 0, 'g', 12)
                      .arg(c.y(), 0, 'g', 12)
                      .arg(c.width(), 0, 'g', 12)
                      .arg(c.height(), 0, 'g', 12)
                      .arg(matrixText(t.inverted()));
        }
        w.writeAttribute(QStringLiteral("clip-path"), QStringLiteral("url(#%1)").arg(id));
      }
    } else if (r.isEndElement()) {
      // Two entries are the identity and the root, so this is the root's end tag. Shapes above
      // already refer to the ids defined here, which SVG allows.
      if (stack.size() == 2 && !defs.isEmpty()) {
        // The clip paths go last into the picture's root.
        QXmlStreamReader d(QStringLiteral("<defs>") + defs + QStringLiteral("</defs>"));
        // Copied token by token through the same writer, which keeps its own account of open
        // elements.
        while (!d.atEnd()) {
          d.readNext();
          if (d.isStartElement()) {
            w.writeStartElement(d.name().toString());
            w.writeAttributes(d.attributes());
          } else if (d.isEndElement()) {
            w.writeEndElement();
          }
        }
        defs.clear();
      }
      if (stack.size() > 1) stack.pop_back();
      w.writeEndElement();
    } else if (r.isCharacters()) {
      w.writeCharacters(r.text().toString());
    } else if (r.isStartDocument()) {
      w.writeStartDocument();
    } else if (r.isEndDocument()) {
      w.writeEndDocument();
    } else if (r.isComment()) {
      w.writeComment(r.text().toString());
    }
  }
  // After an error the output stops where the reader did. The input is at least the whole drawing,
  // only without its clips.
  if (r.hasError()) return in;
  return out;
}

}  // namespace

// Held through a shared pointer: copies of a Brush share one tile, and SameAsApplied compares two
// patterns by their pointers alone.
struct BrushPattern {
  QBrush brush;
};

// An empty tile gives a default Brush. The conversion to RGB32 drops the alpha channel, so a tile
// covers what lies below it.
Brush Brush::FromDib(const Dib& tile) {
  Brush b;
  if (tile.IsEmpty() || tile.Width() < 1 || tile.Height() < 1) return b;
  auto made = std::make_shared<BrushPattern>();
  made->brush = QBrush(tile.ToImage().convertToFormat(QImage::Format_RGB32));
  b.kind = Kind::Pattern;
  b.pattern = std::move(made);
  return b;
}

struct DC::Impl {
  // Either ownPainter's pointer or a painter borrowed from the caller, which is not ended or
  // deleted here. It is null after Close or a failed Begin, so drawing calls test it, directly or
  // in Prepare.
  QPainter* p = nullptr;
  // Members are destroyed from last to first, so the image, SVG and PDF devices go before this
  // painter. That is why ~DC and Close end it themselves while its device still exists.
  std::unique_ptr<QPainter> ownPainter;
  std::unique_ptr<QImage> image;
  // Vector pictures are made in memory and written by the one atomic writer.
  std::unique_ptr<QBuffer> file;
  std::unique_ptr<AtomicFile> out;
  std::unique_ptr<QSvgGenerator> svg;
  std::unique_ptr<QPdfWriter> pdf;
  QPaintDevice* dev = nullptr;
  bool vector = false;  // SVG, PDF or printer: no pixel rounding
  bool printing = false;
  bool closed = false;
  DcState s;
  std::vector<DcState> stack;
  // SVG clipping (see SvgWithClips): the rectangles marked so far and the
  // one in force in the drawing (-1 none).
  std::vector<QRectF> svgClips;
  std::shared_ptr<DC::DeferredImages> deferred;  // SVG images kept aside
  int svgClipMarked = -1;

  // Marks in the drawing which clip holds from here on, and so must run after each change of the
  // painter's clip. A rectangle used before keeps its index: going back to it costs one more mark
  // but no new entry. Nothing is drawn while the clip stays the same.
  void MarkSvgClip() {
    if (!svg || !p) return;
    int want = -1;
    if (p->hasClipping()) {
      const QRectF c = p->clipBoundingRect();
      for (std::size_t i = 0; i < svgClips.size() && want < 0; ++i)
        if (svgClips[i] == c) want = int(i);
      if (want < 0) {
        svgClips.push_back(c);
        want = int(svgClips.size()) - 1;
      }
    }
    if (want == svgClipMarked) return;
    svgClipMarked = want;
    // The square has to reach the SVG at exactly the coordinates SvgWithClips looks for, so the
    // transform is reset for it, and restore brings the painter's state back.
    p->save();
    p->resetTransform();
    p->setPen(Qt::NoPen);
    p->setBrush(Qt::black);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawRect(QRectF(kSvgMarkX - (want + 1), kSvgMarkY, 1, 1));
    p->restore();
    applied.valid = false;
  }

  // What Prepare() last gave the painter, so that a run of shapes in the same
  // pen and brush does not rebuild and re-apply them per shape. The painter's
  // own state is compared as well: drawing through Painter(), text output and
  // RestoreDC change it behind this record.
  struct Applied {
    bool valid = false;
    Pen pen;
    Brush brush;
    int rop = R2_COPYPEN;
    int bkMode = OPAQUE;
    COLORREF bkColour = 0;
    double sx = 0;
    QPen qpen;
    QBrush qbrush, qbk;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  } applied;

  double Sx() const { return double(s.vExt.cx) / double(s.wExt.cx); }
  // Negative in the metric modes, where y grows upwards. MM_LOMETRIC at 96 dpi gives -96 / 254,
  // about -0.378, so 100 units (1 cm) go 38 pixels up.
  double Sy() const { return double(s.vExt.cy) / double(s.wExt.cy); }
  double Fx(double x) const {
    const double v = (x - s.wOrg.x) * Sx() + s.vOrg.x;
    // Whole pixels let neighbouring shapes that share a logical edge meet without a gap, and let
    // Polyline find points in one pixel column by plain equality.
    return vector ? v : std::round(v);
  }
  double Fy(double y) const {
    const double v = (y - s.wOrg.y) * Sy() + s.vOrg.y;
    return vector ? v : std::round(v);
  }
  QPointF Map(int x, int y) const { return QPointF(Fx(x), Fy(y)); }
  // Device rectangle of two logical corners, normalised.
  QRectF MapRect(int l, int t, int r, int b) const {
    // With a negative y scale the logical top lands below the bottom on the device; normalising
    // swaps them so that width and height are not negative.
    return QRectF(Map(l, t), Map(r, b)).normalized();
  }
  int DpiX() const { return dev ? dev->logicalDpiX() : 96; }
  int DpiY() const { return dev ? dev->logicalDpiY() : 96; }
  // The raster operations that combine with the pixels below are used only on an image; on other
  // devices Prepare draws such shapes with plain SourceOver.
  bool ExactRop() const { return image != nullptr || (dev && dev->devType() == QInternal::Image); }

  // The metric modes set one inch against one inch: 2540 hundredths or 254 tenths of a millimetre
  // in the window, the device's dots per inch in the viewport. A mode not listed becomes MM_TEXT.
  // The origins are kept in every case.
  void ApplyMapMode(int mode) {
    s.mapMode = mode;
    switch (mode) {
      case MM_HIMETRIC:
        s.wExt = {2540, 2540};
        s.vExt = {DpiX(), -DpiY()};
        break;
      case MM_LOMETRIC:
        s.wExt = {254, 254};
        s.vExt = {DpiX(), -DpiY()};
        break;
      case MM_ISOTROPIC:
      case MM_ANISOTROPIC: break;  // keeps the extents of the previous mode
      default:
        s.mapMode = MM_TEXT;
        s.wExt = {1, 1};
        s.vExt = {1, 1};
        break;
    }
  }
  // Window 100 x 100 and viewport 200 x 100 give scales 2 and 1; the smaller wins and the viewport
  // becomes 100 x 100. The shrunk extent replaces the one asked for, so setting the window first
  // and the viewport last fits the picture to the full viewport.
  void FixIsotropic() {
    if (s.mapMode != MM_ISOTROPIC || s.wExt.cx == 0 || s.wExt.cy == 0) return;
    // Equal scales on both axes: shrink the larger viewport extent.
    const double sx = std::fabs(double(s.vExt.cx) / s.wExt.cx);
    const double sy = std::fabs(double(s.vExt.cy) / s.wExt.cy);
    const double sc = std::min(sx, sy);
    // The sign of the scale, which times the sign of the window extent gives the viewport extent
    // its old sign back. For window -100 and viewport 200 it is -1, and -1 times -1 stays
    // positive.
    const int sgnx = (s.vExt.cx < 0) != (s.wExt.cx < 0) ? -1 : 1;
    const int sgny = (s.vExt.cy < 0) != (s.wExt.cy < 0) ? -1 : 1;
    s.vExt.cx = int(std::lround(sgnx * sc * std::abs(s.wExt.cx))) * (s.wExt.cx < 0 ? -1 : 1);
    s.vExt.cy = int(std::lround(sgny * sc * std::abs(s.wExt.cy))) * (s.wExt.cy < 0 ? -1 : 1);
  }

  QPen MakePen() const {
    if (s.pen.style == PS_NULL) return QPen(Qt::NoPen);
    // The pen width follows the x scale alone, which is why Applied records only sx.
    double w = s.pen.width <= 0 ? 0.0 : s.pen.width * std::fabs(Sx());
    // A width of 3 at a scale of 0.1 is 0.3 and rounds to 0, Qt's cosmetic pen, which stays one
    // pixel wide at any scale. Vector output keeps the fraction.
    if (!vector) w = std::round(w);
    if (w < 1.0 && !vector) w = 0.0;  // one pixel, as a zero width
    QPen pen(DcColour(s.pen.colour));
    pen.setWidthF(w);
    switch (s.pen.style) {
      case PS_DASH: pen.setStyle(Qt::DashLine); break;
      case PS_DOT: pen.setStyle(Qt::DotLine); break;
      case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
      case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
      default: pen.setStyle(Qt::SolidLine); break;
    }
    if (w == 0.0) {
      // A one-pixel line leaves out its end point, so that joined segments
      // and XOR rubber bands touch every pixel once.
      pen.setCapStyle(Qt::FlatCap);
      pen.setJoinStyle(Qt::MiterJoin);
    } else {
      pen.setCapStyle(Qt::RoundCap);
      pen.setJoinStyle(Qt::RoundJoin);
    }
    return pen;
  }
  QBrush MakeBrush() const {
    switch (s.brush.kind) {
      case Brush::Kind::Hollow: return QBrush(Qt::NoBrush);
      case Brush::Kind::Pattern:
        return s.brush.pattern ? s.brush.pattern->brush : SolidBrush(s.brush.colour);
      case Brush::Kind::Hatched: {
        // Also serves HS_HORIZONTAL and any hatch value not listed.
        Qt::BrushStyle st = Qt::HorPattern;
        switch (s.brush.hatch) {
          case HS_VERTICAL: st = Qt::VerPattern; break;
          case HS_FDIAGONAL: st = Qt::FDiagPattern; break;
          case HS_BDIAGONAL: st = Qt::BDiagPattern; break;
          case HS_CROSS: st = Qt::CrossPattern; break;
          case HS_DIAGCROSS: st = Qt::DiagCrossPattern; break;
          default: break;
        }
        return QBrush(DcColour(s.brush.colour), st);
      }
      default: return SolidBrush(s.brush.colour);
    }
  }
  // Solid brushes of the colours used last: making a QBrush allocates, and a
  // layer switches between a few colours many thousand times.
  mutable std::pair<COLORREF, QBrush> solid[8];
  // The eight entries form a ring: once they are full, the ninth new colour takes the slot of the
  // first, even if that one was used since. They are mutable because the const makers fill them.
  mutable int solidCount = 0, solidNext = 0;
  QBrush SolidBrush(COLORREF c) const {
    for (int i = 0; i < solidCount; ++i)
      if (solid[i].first == c) return solid[i].second;
    QBrush b(DcColour(c));
    solid[solidNext] = {c, b};
    solidNext = (solidNext + 1) % 8;
    solidCount = std::min(solidCount + 1, 8);
    return b;
  }
  // Gives the em size in device pixels. Height 0 means a sixth of an inch (12 points, 16 pixels at
  // 96 dpi), a negative height is the em itself, and a positive one is converted: if the probe of
  // 100 pixels has a cell of 125, a height of 20 becomes 20 * 100 / 125 = 16.
  double FontPixels(const Font& f) const {
    const double sy = std::fabs(Sy());
    if (f.height == 0) return DpiY() / 6.0;
    double px = std::abs(f.height) * sy;
    if (f.height > 0) {
      // A positive height is the whole cell; the font size is the em.
      QFont probe(f.face.empty() ? QString("Sans Serif") : DcText(f.face));
      probe.setPixelSize(100);
      QFontMetricsF fm(probe);
      if (fm.height() > 0) px *= 100.0 / fm.height();
    }
    return px;
  }
  QFont MakeFont() const {
    const Font& f = s.font;
    QFont qf(f.face.empty() ? QString("Sans Serif") : DcText(f.face));
    if (f.face == "Times" || f.face == "Times New Roman") qf.setStyleHint(QFont::Serif);
    // Qt takes no pixel size below 1, so tiny text in a strongly reduced picture stops at one
    // pixel.
    qf.setPixelSize(std::max(1, int(std::lround(FontPixels(f)))));
    // Zero or less leaves the weight open and means normal, 400; others are held to 100..900.
    qf.setWeight(QFont::Weight(f.weight <= 0 ? 400 : std::clamp(f.weight, 100, 900)));
    qf.setItalic(f.italic);
    qf.setUnderline(f.underline);
    qf.setStrikeOut(f.strikeOut);
    return qf;
  }

  // Sets pen, brush, background and raster operation; false when the
  // operation draws nothing (R2_NOP).
  bool SameAsApplied() const {
    // The scale belongs to the record because the pen width was made from it: the same Pen after a
    // zoom needs a new QPen.
    const Applied& a = applied;
    return a.valid && a.rop == s.rop && a.bkMode == s.bkMode && a.bkColour == s.bkColour &&
           a.sx == Sx() && a.pen.style == s.pen.style && a.pen.width == s.pen.width &&
           a.pen.colour == s.pen.colour && a.brush.kind == s.brush.kind &&
           a.brush.hatch == s.brush.hatch && a.brush.colour == s.brush.colour &&
           a.brush.pattern == s.brush.pattern && p->compositionMode() == a.mode &&
           p->pen() == a.qpen && p->brush() == a.qbrush && p->background() == a.qbk &&
           p->backgroundMode() == BackgroundMode();
  }
  // The opaque background fills only the gaps of hatched brushes and styled
  // pens; with solid ones it changes no pixel, but it takes the painter off
  // its fast paths, so it is set only where it shows.
  Qt::BGMode BackgroundMode() const {
    const bool gaps =
        s.brush.kind == Brush::Kind::Hatched ||
        (s.pen.style != PS_SOLID && s.pen.style != PS_NULL && s.pen.style != PS_INSIDEFRAME);
    return s.bkMode == OPAQUE && gaps ? Qt::OpaqueMode : Qt::TransparentMode;
  }
  // On false the caller must not draw, as p may be null. On true the painter holds the selected
  // pen, brush, background and composition mode. The record is refreshed only when something
  // differed.
  bool Prepare() {
    if (!p) return false;
    int rop = s.rop;
    if (rop == R2_NOP) return false;
    if (SameAsApplied()) return true;
    // What did not change since the last shape is taken as it was made.
    const Applied& last = applied;
    // A changed operation spoils the stored pen and brush as well: after R2_BLACK they are black,
    // and reusing them for R2_COPYPEN would lose the selected colours.
    const bool sameRop = last.valid && last.rop == s.rop;
    const bool samePen = sameRop && last.sx == Sx() && last.pen.style == s.pen.style &&
                         last.pen.width == s.pen.width && last.pen.colour == s.pen.colour;
    const bool sameBrush =
        sameRop && last.brush.kind == s.brush.kind && last.brush.hatch == s.brush.hatch &&
        last.brush.colour == s.brush.colour && last.brush.pattern == s.brush.pattern;
    QPen pen = samePen ? last.qpen : MakePen();
    QBrush brush = sameBrush ? last.qbrush : MakeBrush();
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    if (rop == R2_BLACK || rop == R2_WHITE) {
      const QColor c = rop == R2_BLACK ? Qt::black : Qt::white;
      // A reused pen already has its black or white from the last time; only a newly made one is
      // recoloured.
      if (pen.style() != Qt::NoPen && !samePen) pen.setColor(c);
      if (brush.style() != Qt::NoBrush && !sameBrush) brush.setColor(c);
    } else if (ExactRop()) {
      // The source is the pen or brush colour, the destination the pixel below. Operations not
      // listed, R2_COPYPEN among them, keep SourceOver.
      switch (rop) {
        // Drawing the same shape twice brings the pixels back: 0x12 ^ 0xFF is 0xED, and 0xED ^
        // 0xFF is 0x12 again.
        case R2_XORPEN: mode = QPainter::RasterOp_SourceXorDestination; break;
        case R2_NOTXORPEN: mode = QPainter::RasterOp_NotSourceXorDestination; break;
        case R2_NOT: mode = QPainter::RasterOp_NotDestination; break;
        case R2_MASKPEN: mode = QPainter::RasterOp_SourceAndDestination; break;
        case R2_MERGEPEN: mode = QPainter::RasterOp_SourceOrDestination; break;
        case R2_NOTCOPYPEN: mode = QPainter::RasterOp_NotSource; break;
        case R2_NOTMASKPEN: mode = QPainter::RasterOp_NotSourceOrNotDestination; break;
        case R2_NOTMERGEPEN: mode = QPainter::RasterOp_NotSourceAndNotDestination; break;
        case R2_MASKPENNOT: mode = QPainter::RasterOp_SourceAndNotDestination; break;
        case R2_MERGENOTPEN: mode = QPainter::RasterOp_NotSourceOrDestination; break;
        case R2_MASKNOTPEN: mode = QPainter::RasterOp_NotSourceAndDestination; break;
        default: break;
      }
    }
    const QBrush bk = SolidBrush(s.bkColour);
    p->setCompositionMode(mode);
    p->setPen(pen);
    p->setBrush(brush);
    p->setBackgroundMode(BackgroundMode());
    p->setBackground(bk);
    Applied& a = applied;
    a.valid = true;
    a.pen = s.pen;
    a.brush = s.brush;
    a.rop = s.rop;
    a.bkMode = s.bkMode;
    a.bkColour = s.bkColour;
    a.sx = Sx();
    // Read back from the painter rather than copied from the locals, so that SameAsApplied
    // compares like with like.
    a.qpen = p->pen();
    a.qbrush = p->brush();
    a.qbk = p->background();
    a.mode = mode;
    return true;
  }
  // For text, fills and images, which ignore the selected raster operation. The record may stay
  // valid: SameAsApplied also looks at the painter's mode, so the next XOR shape sees the change
  // and applies its own mode again.
  void PrepareCopy() { p->setCompositionMode(QPainter::CompositionMode_SourceOver); }

  // What the picture shows of the device, for the drawing check: a page,
  // bitmap or picture file whole (within the painter's clip); nothing for a
  // window or a printer, whose scrolled or paged parts are no cut.
  QRectF CheckVisible() const {
    if (!dev || !p) return {};
    const int type = dev->devType();
    if (type != QInternal::Image && !svg && !pdf) return {};
    // In the painter's coordinates (the device context's device units).
    QRectF r = p->transform().inverted().mapRect(QRectF(0, 0, dev->width(), dev->height()));
    if (p->hasClipping()) r = r.intersected(p->clipBoundingRect());
    return r;
  }
  // A line's points, compared with the plot frame declared or the picture;
  // a filled area (frameOnly) with the plot frame only: backgrounds and
  // boxes may fill what lies beyond the picture's edge.
  void CheckPath(const QPolygonF& poly, bool frameOnly = false) {
    if (!DrawCheckOn() || poly.isEmpty()) return;
    QRectF box = poly.boundingRect();
    if (p->hasClipping()) box = box.intersected(p->clipBoundingRect());
    if (box.isNull() && p->hasClipping()) return;
    // An area or an outline with a null pen has no stroke reaching beyond its points, so its width
    // counts as 0.
    const double pen = frameOnly || s.pen.style == PS_NULL ? 0.0 : s.pen.width * std::fabs(Sx());
    DrawCheckPathDrawn(*owner, box, pen, frameOnly ? QRectF() : CheckVisible());
  }
  // Set by both constructors; the drawing checks are told by it which DC a line belongs to.
  DC* owner = nullptr;

  // vector must be set before this call, since antialiasing follows it. When the painter cannot
  // start, p stays null, and CreateSvgFile and CreatePdfFile then return no DC.
  void Begin(QPaintDevice* device) {
    dev = device;
    ownPainter = std::make_unique<QPainter>();
    if (!ownPainter->begin(device)) {
      ownPainter.reset();
      p = nullptr;
      return;
    }
    p = ownPainter.get();
    applied.valid = false;
    p->setRenderHint(QPainter::Antialiasing, vector);
    p->setRenderHint(QPainter::TextAntialiasing, true);
  }
};

DC::DC(QPaintDevice* device) : d(std::make_unique<Impl>()) {
  d->owner = this;
  if (device) {
    d->vector = device->devType() == QInternal::Printer || device->devType() == QInternal::Picture;
    d->printing = device->devType() == QInternal::Printer;
    d->Begin(device);
  }
}

// The caller keeps the painter active and owns it: ownPainter stays empty, so neither Close nor
// ~DC ends it, and its render hints stay as they were found.
DC::DC(QPainter* painter) : d(std::make_unique<Impl>()) {
  d->owner = this;
  d->p = painter;
  d->dev = painter ? painter->device() : nullptr;
  if (d->dev) d->vector = d->dev->devType() == QInternal::Printer;
}

DC::~DC() {
  DrawCheckForget(this);
  if (d->ownPainter && d->ownPainter->isActive()) d->ownPainter->end();
  // An uncommitted save file is discarded: no half-written picture remains.
}

std::unique_ptr<DC> DC::CreateBitmap(int w, int h, COLORREF fill) {
  // The cast picks the constructor: a bare nullptr would fit both the QPaintDevice and the
  // QPainter one.
  auto dc = std::unique_ptr<DC>(new DC(static_cast<QPaintDevice*>(nullptr)));
  // At least 1 x 1, because a QImage without pixels is null and no painter can begin on it.
  dc->d->image = std::make_unique<QImage>(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
  dc->d->image->fill(DcColour(fill));
  dc->d->Begin(dc->d->image.get());
  return dc;
}

std::unique_ptr<DC> DC::CreateSvgFile(const std::string& path, int widthHimetric,
                                      int heightHimetric, const std::string& title) {
  auto out = std::make_unique<AtomicFile>();
  // The target is opened before anything is drawn, so a path that cannot be written fails here and
  // not after the whole picture is made.
  if (path.empty() || !out->Open(path, "wb")) return nullptr;
  auto file = std::make_unique<QBuffer>();
  if (!file->open(QIODevice::WriteOnly)) return nullptr;
  auto dc = std::unique_ptr<DC>(new DC(static_cast<QPaintDevice*>(nullptr)));
  dc->d->out = std::move(out);
  const int dpi = 600;
  // 2540 hundredths of a millimetre make an inch: a width of 10000 (10 cm) becomes 10000 / 2540 *
  // 600, rounded to 2362 units.
  const int w = std::max(1, int(std::lround(widthHimetric / 2540.0 * dpi)));
  const int h = std::max(1, int(std::lround(heightHimetric / 2540.0 * dpi)));
  dc->d->svg = std::make_unique<QSvgGenerator>();
  dc->d->svg->setOutputDevice(file.get());
  dc->d->svg->setResolution(dpi);
  dc->d->svg->setSize(QSize(w, h));
  dc->d->svg->setViewBox(QRect(0, 0, w, h));
  if (!title.empty()) dc->d->svg->setTitle(DcText(title));
  // The generator already points at this buffer; moving the unique_ptr hands over ownership and
  // leaves the buffer at its address.
  dc->d->file = std::move(file);
  dc->d->vector = true;
  dc->d->Begin(dc->d->svg.get());
  if (!dc->d->p) return nullptr;
  return dc;
}

std::unique_ptr<DC> DC::CreatePdfFile(const std::string& path, int widthHimetric,
                                      int heightHimetric, const std::string& title) {
  auto out = std::make_unique<AtomicFile>();
  if (path.empty() || !out->Open(path, "wb")) return nullptr;
  auto file = std::make_unique<QBuffer>();
  if (!file->open(QIODevice::WriteOnly)) return nullptr;
  auto dc = std::unique_ptr<DC>(new DC(static_cast<QPaintDevice*>(nullptr)));
  dc->d->out = std::move(out);
  dc->d->pdf = std::make_unique<QPdfWriter>(file.get());
  dc->d->pdf->setResolution(1200);
  // Hundredths of a millimetre become millimetres: 21000 gives a page 210 mm wide.
  dc->d->pdf->setPageSize(
      QPageSize(QSizeF(std::max(1, widthHimetric) / 100.0, std::max(1, heightHimetric) / 100.0),
                QPageSize::Millimeter));
  // Without margins the origin of the drawing is the corner of the page itself.
  dc->d->pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
  if (!title.empty()) dc->d->pdf->setTitle(DcText(title));
  dc->d->file = std::move(file);
  dc->d->vector = true;
  dc->d->Begin(dc->d->pdf.get());
  if (!dc->d->p) return nullptr;
  return dc;
}

bool DC::Close() {
  if (d->closed) return true;
  d->closed = true;
  bool ok = true;
  // Ending the painter writes the last of the SVG or PDF into the buffer, so its bytes are
  // complete only after this.
  if (d->ownPainter && d->ownPainter->isActive()) ok = d->ownPainter->end();
  d->p = nullptr;
  if (d->file) {
    // The first mark is drawn only when a clip is recorded, so an empty list means a picture
    // without marks that can go out as it is.
    if (d->svg && !d->svgClips.empty()) {
      const QByteArray clipped = SvgWithClips(d->file->data(), d->svgClips);
      // QBuffer ignores setData while it is open.
      d->file->close();
      d->file->setData(clipped);
    }
    const QByteArray& bytes = d->file->data();
    // An empty buffer counts as a failure. The chain stops at the first false, so Commit runs only
    // after the painter ended well and the whole picture was written.
    ok = ok && !bytes.isEmpty() && d->out &&
         d->out->Write(bytes.constData(), static_cast<size_t>(bytes.size()));
    ok = ok && d->out->Commit();
    if (d->out) d->out->Abandon();
    d->file.reset();
    d->out.reset();
  }
  return ok;
}

// Non-null only for a DC from CreateBitmap; the image belongs to the DC and goes with it.
const QImage* DC::Image() const { return d->image.get(); }
QPainter* DC::Painter() { return d->p; }

int DC::SetMapMode(int mode) {
  const int old = d->s.mapMode;
  d->ApplyMapMode(mode);
  return old;
}
int DC::GetMapMode() const { return d->s.mapMode; }
POINT DC::SetWindowOrg(int x, int y) {
  POINT old = d->s.wOrg;
  d->s.wOrg = {x, y};
  return old;
}
POINT DC::SetViewportOrg(int x, int y) {
  POINT old = d->s.vOrg;
  d->s.vOrg = {x, y};
  return old;
}
SIZE DC::SetWindowExt(int cx, int cy) {
  SIZE old = d->s.wExt;
  // In the other modes the mode itself fixes the extents, so the call changes nothing and still
  // returns the current ones.
  if (d->s.mapMode != MM_ANISOTROPIC && d->s.mapMode != MM_ISOTROPIC) return old;
  if (cx == 0 || cy == 0) return old;
  d->s.wExt = {cx, cy};
  d->FixIsotropic();
  return old;
}
SIZE DC::SetViewportExt(int cx, int cy) {
  SIZE old = d->s.vExt;
  if (d->s.mapMode != MM_ANISOTROPIC && d->s.mapMode != MM_ISOTROPIC) return old;
  // A zero here would give a scale of 0, by which DPtoLP and the text measures divide.
  if (cx == 0 || cy == 0) return old;
  d->s.vExt = {cx, cy};
  d->FixIsotropic();
  return old;
}
POINT DC::GetWindowOrg() const { return d->s.wOrg; }
POINT DC::GetViewportOrg() const { return d->s.vOrg; }
SIZE DC::GetWindowExt() const { return d->s.wExt; }
SIZE DC::GetViewportExt() const { return d->s.vExt; }
// Rounds on vector devices too, unlike Map, because a POINT holds whole numbers.
POINT DC::LPtoDP(POINT p) const {
  const double x = (p.x - d->s.wOrg.x) * d->Sx() + d->s.vOrg.x;
  const double y = (p.y - d->s.wOrg.y) * d->Sy() + d->s.vOrg.y;
  return {std::int32_t(std::lround(x)), std::int32_t(std::lround(y))};
}
// Not an exact inverse of LPtoDP, since both round: in MM_LOMETRIC at 96 dpi x = 100 is pixel 38,
// and pixel 38 gives 101 back.
POINT DC::DPtoLP(POINT p) const {
  const double x = (p.x - d->s.vOrg.x) / d->Sx() + d->s.wOrg.x;
  const double y = (p.y - d->s.vOrg.y) / d->Sy() + d->s.wOrg.y;
  return {std::int32_t(std::lround(x)), std::int32_t(std::lround(y))};
}
double DC::LogicalPerPixelX() const { return 1.0 / std::fabs(d->Sx()); }
double DC::LogicalPerPixelY() const { return 1.0 / std::fabs(d->Sy()); }

int DC::GetDeviceCaps(int index) const {
  const QPaintDevice* dev = d->dev;
  if (!dev) return 0;
  switch (index) {
    case TECHNOLOGY:
      if (d->svg || d->pdf) return DT_METAFILE;
      return d->printing ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZSIZE: return dev->widthMM();
    case VERTSIZE: return dev->heightMM();
    case HORZRES:
    // The whole page counts as printable: the physical sizes repeat the resolution, and the
    // offsets below are 0.
    case PHYSICALWIDTH: return dev->width();
    case VERTRES:
    case PHYSICALHEIGHT: return dev->height();
    case BITSPIXEL: return d->vector ? 24 : std::max(1, dev->depth());
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return 0x0001 | 0x0008 | 0x0800 | 0x2000;  // blits, scaling, DIBs, stretch
    case LOGPIXELSX: return dev->logicalDpiX();
    case LOGPIXELSY: return dev->logicalDpiY();
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY: return 0;
    default: return 0;
  }
}
bool DC::IsPrinting() const { return d->printing; }
// A DC made from a QPainter starts with printing off even on a printer, so its user sets it here.
void DC::SetPrinting(bool printing) { d->printing = printing; }
bool DC::HasExactRasterOps() const { return d->ExactRop(); }

// Only the state changes; the painter gets the pen at the next Prepare. The old pen comes back by
// value, for the caller to select again.
Pen DC::SelectPen(const Pen& pen) {
  Pen old = d->s.pen;
  d->s.pen = pen;
  return old;
}
Brush DC::SelectBrush(const Brush& b) {
  Brush old = d->s.brush;
  d->s.brush = b;
  return old;
}
Font DC::SelectFont(const Font& f) {
  Font old = d->s.font;
  d->s.font = f;
  return old;
}
const Pen& DC::GetPen() const { return d->s.pen; }
const Brush& DC::GetBrush() const { return d->s.brush; }
const Font& DC::GetFont() const { return d->s.font; }

COLORREF DC::SetTextColor(COLORREF c) {
  COLORREF o = d->s.textColour;
  d->s.textColour = c;
  return o;
}
COLORREF DC::GetTextColor() const { return d->s.textColour; }
COLORREF DC::SetBkColor(COLORREF c) {
  COLORREF o = d->s.bkColour;
  d->s.bkColour = c;
  return o;
}
COLORREF DC::GetBkColor() const { return d->s.bkColour; }
int DC::SetBkMode(int m) {
  int o = d->s.bkMode;
  d->s.bkMode = m == TRANSPARENT ? TRANSPARENT : OPAQUE;
  return o;
}
int DC::GetBkMode() const { return d->s.bkMode; }
unsigned DC::SetTextAlign(unsigned a) {
  unsigned o = d->s.align;
  d->s.align = a;
  return o;
}
unsigned DC::GetTextAlign() const { return d->s.align; }
int DC::SetROP2(int rop) {
  int o = d->s.rop;
  // The codes run from R2_BLACK to R2_WHITE without a break; one outside leaves the operation as
  // it is.
  if (rop >= R2_BLACK && rop <= R2_WHITE) d->s.rop = rop;
  return o;
}
int DC::GetROP2() const { return d->s.rop; }

// The clip lives in the painter and not in DcState, so the painter is saved in step with the
// stack. The result is the depth after saving, 1 for the first, and serves as the argument of
// RestoreDC.
int DC::SaveDC() {
  d->stack.push_back(d->s);
  if (d->p) d->p->save();
  return int(d->stack.size());
}
bool DC::RestoreDC(int saved) {
  if (d->stack.empty()) return false;
  // A negative number counts from the top: with three states saved, -1 gives level 3 and undoes
  // the last save, -2 gives level 2. A positive number is what SaveDC returned; 1 then undoes all
  // three.
  int target = saved < 0 ? int(d->stack.size()) + 1 + saved : saved;
  if (target < 1 || target > int(d->stack.size())) return false;
  // The target level itself is popped too, so the state ends as it was when that SaveDC was
  // called. Each pop has its painter restore.
  while (int(d->stack.size()) >= target) {
    d->s = d->stack.back();
    d->stack.pop_back();
    if (d->p) d->p->restore();
  }
  // The painter brought back an older clip, which the SVG knows nothing of until it is marked.
  d->MarkSvgClip();
  return true;
}
void DC::IntersectClipRect(int left, int top, int right, int bottom) {
  if (!d->p) return;
  const QRectF r = d->MapRect(left, top, right, bottom);
  // With no clip in force there is nothing to intersect, and the rectangle becomes the clip.
  if (d->p->hasClipping())
    d->p->setClipRect(r, Qt::IntersectClip);
  else
    d->p->setClipRect(r, Qt::ReplaceClip);
  d->MarkSvgClip();
}
void DC::SelectClipNone() {
  if (d->p) d->p->setClipping(false);
  d->MarkSvgClip();
}

POINT DC::MoveTo(int x, int y) {
  POINT old = d->s.pos;
  d->s.pos = {x, y};
  return old;
}
void DC::LineTo(int x, int y) {
  if (d->Prepare()) {
    d->p->drawLine(d->Map(d->s.pos.x, d->s.pos.y), d->Map(x, y));
    if (DrawCheckOn()) d->CheckPath(QPolygonF({d->Map(d->s.pos.x, d->s.pos.y), d->Map(x, y)}));
  }
  // The position moves even when nothing was drawn, as under R2_NOP or without a painter.
  d->s.pos = {x, y};
}
POINT DC::GetCurrentPosition() const { return d->s.pos; }

void DC::Polyline(const POINT* pts, int n) {
  if (!pts || n < 2 || !d->Prepare()) return;
  QPolygonF poly;
  poly.reserve(n);
  if (d->vector) {
    for (int i = 0; i < n; ++i) poly << d->Map(pts[i].x, pts[i].y);
  } else if (d->s.rop != R2_COPYPEN) {
    // Under XOR and the like the result depends on how often a pixel is touched, so every vertex
    // is kept.
    for (int i = 0; i < n; ++i) poly << d->Map(pts[i].x, pts[i].y);
  } else {
    // On pixels, the vertices of a run inside one pixel column draw a
    // vertical span: its first and last vertex and its extremes draw the
    // same pixels, so long dense traces shrink to what the device can show.
    int i = 0;
    while (i < n) {
      const QPointF first = d->Map(pts[i].x, pts[i].y);
      QPointF lo = first, hi = first, last = first;
      int loAt = i, hiAt = i, j = i + 1;
      for (; j < n; ++j) {
        const QPointF q = d->Map(pts[j].x, pts[j].y);
        // An exact test will do, because Fx has rounded x to a whole pixel.
        if (q.x() != first.x()) break;
        if (q.y() < lo.y()) lo = q, loAt = j;
        if (q.y() > hi.y()) hi = q, hiAt = j;
        last = q;
      }
      poly << first;
      if (j - i > 1) {
        // The extremes are joined in the order the trace reached them. In one column y = 3, 9, 1,
        // 4 has its high at index 1 and its low at index 2 and gives 3, 9, 1, 4; a run of a
        // thousand points also gives at most four.
        const QPointF& a = loAt < hiAt ? lo : hi;
        const QPointF& b = loAt < hiAt ? hi : lo;
        if (a != poly.back()) poly << a;
        if (b != poly.back()) poly << b;
        if (last != poly.back()) poly << last;
      }
      i = j;
    }
    // All points fell on one pixel; the point is doubled so that the painter still gets a line.
    if (poly.size() == 1) poly << poly.back();
  }
  d->p->drawPolyline(poly);
  d->CheckPath(poly);
}
void DC::PolyPolyline(const POINT* pts, const int* counts, int n) {
  if (!pts || !counts || n < 1 || !d->Prepare()) return;
  // Runs of two-point lines go to the painter together.
  QVector<QLineF> lines;
  lines.reserve(std::min(n, 1 << 16));
  auto flush = [&] {
    if (!lines.isEmpty()) d->p->drawLines(lines);
    if (DrawCheckOn())
      for (const QLineF& l : lines) d->CheckPath(QPolygonF({l.p1(), l.p2()}));
    lines.clear();
  };
  // pts moves on by each count, a negative one counting as 0, so the points of all lines must lie
  // one after another.
  for (int i = 0; i < n; pts += std::max(0, counts[i]), ++i) {
    if (counts[i] == 2) {
      lines.append(QLineF(d->Map(pts[0].x, pts[0].y), d->Map(pts[1].x, pts[1].y)));
      // Bounds the memory held for a long list: a batch goes out at 65536 lines.
      if (lines.size() == 1 << 16) flush();
      continue;
    }
    // The pairs gathered so far go first, so that later lines still cover earlier ones.
    flush();
    Polyline(pts, counts[i]);
  }
  flush();
}
void DC::PolyPolygon(const POINT* pts, const int* counts, int n) {
  if (!pts || !counts || n < 1 || !d->Prepare()) return;
  QPainterPath path;
  // A ring inside another ring becomes a hole, whichever way either one runs.
  path.setFillRule(Qt::OddEvenFill);
  QPolygonF ring;
  const POINT* at = pts;
  for (int i = 0; i < n; ++i) {
    const int m = counts[i];
    // After a negative count the start of the following rings is unknown, so nothing at all is
    // drawn.
    if (m < 0) return;
    // A ring of fewer than two points is left out, but its points are still stepped over below.
    if (m >= 2) {
      ring.resize(0);
      ring.reserve(m + 1);
      for (int k = 0; k < m; ++k) ring << d->Map(at[k].x, at[k].y);
      ring << ring.front();
      path.addPolygon(ring);
    }
    at += m;
  }
  d->p->drawPath(path);
}

void DC::Polygon(const POINT* pts, int n) {
  if (!pts || n < 2 || !d->Prepare()) return;
  QPolygonF poly;
  poly.reserve(n);
  for (int i = 0; i < n; ++i) poly << d->Map(pts[i].x, pts[i].y);
  d->p->drawPolygon(poly, Qt::OddEvenFill);
}

namespace {
// The platform's rectangles leave out the right and bottom edges.
QRectF DcExclusive(QRectF r, bool vector) {
  // With a pen, Qt draws the outline at left + width as well: a box from 0 to 10 would reach pixel
  // 10. One less keeps it on pixels 0 to 9.
  if (!vector) r.adjust(0, 0, -1, -1);
  return r;
}
double DcAngle(const QRectF& box, const QPointF& at) {
  const QPointF c = box.center();
  // Angles on the ellipse as if it were a circle: Qt measures them that way.
  const double sx = box.width() > 0 ? box.width() : 1.0;
  // Dividing by the box sizes turns the ellipse into a circle. In a 200 x 100 box a point 100
  // right of and 50 above the centre gives 0.5 and 0.5, so 45 degrees, not the 26.6 seen on the
  // device. The minus is there because device y grows downwards.
  const double sy = box.height() > 0 ? box.height() : 1.0;
  return std::atan2(-(at.y() - c.y()) / sy, (at.x() - c.x()) / sx) * 180.0 / M_PI;
}
}  // namespace

void DC::Rectangle(int left, int top, int right, int bottom) {
  if (!d->Prepare()) return;
  d->p->drawRect(DcExclusive(d->MapRect(left, top, right, bottom), d->vector));
}
void DC::Ellipse(int left, int top, int right, int bottom) {
  if (!d->Prepare()) return;
  d->p->drawEllipse(DcExclusive(d->MapRect(left, top, right, bottom), d->vector));
}
void DC::Arc(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  if (!d->Prepare()) return;
  const QRectF box = DcExclusive(d->MapRect(left, top, right, bottom), d->vector);
  const double a0 = DcAngle(box, d->Map(xs, ys));
  double span = DcAngle(box, d->Map(xe, ye)) - a0;
  // The arc runs counter-clockwise from start to end: from 90 to 0 degrees the difference is -90
  // and the span 270. Equal angles give the whole ellipse.
  if (span <= 0) span += 360.0;
  // Qt counts angles in sixteenths of a degree, so 90 degrees are 1440.
  d->p->drawArc(box, int(std::lround(a0 * 16)), int(std::lround(span * 16)));
}
// Finds its angles as Arc does, but joins both ends to the centre and fills the piece with the
// brush.
void DC::Pie(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  if (!d->Prepare()) return;
  const QRectF box = DcExclusive(d->MapRect(left, top, right, bottom), d->vector);
  const double a0 = DcAngle(box, d->Map(xs, ys));
  double span = DcAngle(box, d->Map(xe, ye)) - a0;
  if (span <= 0) span += 360.0;
  d->p->drawPie(box, int(std::lround(a0 * 16)), int(std::lround(span * 16)));
}
void DC::SetPixel(int x, int y, COLORREF c) {
  if (!d->p) return;
  d->PrepareCopy();
  const QPointF pt = d->Map(x, y);
  if (d->vector) {
    // A vector page has no pixels, so the dot is a square one logical unit wide, and at least one
    // device unit where the scale is below 1.
    const double w = std::max(1.0, std::fabs(d->Sx()));
    d->p->fillRect(QRectF(pt.x(), pt.y(), w, w), DcColour(c));
  } else {
    d->p->fillRect(QRect(int(pt.x()), int(pt.y()), 1, 1), DcColour(c));
  }
}
COLORREF DC::GetPixel(int x, int y) const {
  // Only a DC from CreateBitmap can be read back; others, and points outside the bitmap, answer
  // 0xFFFFFFFF, which is no RGB colour.
  if (!d->image) return 0xFFFFFFFFu;
  const QPointF pt = d->Map(x, y);
  const int px = int(pt.x()), py = int(pt.y());
  if (!d->image->valid(px, py)) return 0xFFFFFFFFu;
  const QRgb c = d->image->pixel(px, py);
  return RGB(qRed(c), qGreen(c), qBlue(c));
}
void DC::FillSolidRect(int x, int y, int w, int h, COLORREF c) {
  // The background colour stays changed after the call and applies to later text and hatches, even
  // when there is no painter to fill with.
  d->s.bkColour = c;
  if (!d->p) return;
  d->PrepareCopy();
  // A fill has no outline, so the full rectangle is right here: 0 to 10 covers pixels 0 to 9
  // without DcExclusive.
  const QRectF r = d->MapRect(x, y, x + w, y + h);
  d->p->fillRect(r, DcColour(c));
  if (DrawCheckOn()) d->CheckPath(QPolygonF(r.normalized()), true);
}
void DC::FillRect(const RECT& r, const Brush& brush) {
  if (!d->p) return;
  Brush old = d->s.brush;
  // Lent to the state only while MakeBrush reads it; the selected brush is back before anything is
  // drawn.
  d->s.brush = brush;
  QBrush b = d->MakeBrush();
  d->s.brush = old;
  d->PrepareCopy();
  d->p->setBackgroundMode(d->s.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
  d->p->setBackground(QBrush(DcColour(d->s.bkColour)));
  d->p->fillRect(d->MapRect(r.left, r.top, r.right, r.bottom), b);
}

void DC::TextOut(int x, int y, const std::string& text) {
  if (!d->p || text.empty()) return;
  const QString s = DcText(text);
  const QFont qf = d->MakeFont();
  const QFontMetricsF fm(qf, d->dev);
  const double w = fm.horizontalAdvance(s);
  const double asc = fm.ascent(), desc = fm.descent();
  const unsigned a = d->s.align;
  double dx = 0;
  // TA_CENTER includes the bit of TA_RIGHT, so it is tested first and by its whole mask;
  // TA_BASELINE and TA_BOTTOM below are alike.
  if ((a & TA_CENTER) == TA_CENTER)
    dx = -w / 2;
  else if (a & TA_RIGHT)
    dx = -w;
  // dy leads from the reference point to the baseline, where drawText starts. With ascent 15 and
  // descent 4, top alignment puts the baseline 15 below the point, bottom alignment 4 above it.
  double dy = asc;  // top
  if ((a & TA_BASELINE) == TA_BASELINE)
    dy = 0;
  else if (a & TA_BOTTOM)
    dy = -desc;
  d->p->save();
  d->PrepareCopy();
  // The reference point becomes the origin, so that the rotation below turns the text about it.
  d->p->translate(d->Map(x, y));
  // Escapement counts tenths of a degree counter-clockwise, Qt's rotate degrees clockwise: 900
  // becomes -90.
  if (d->s.font.escapement != 0) d->p->rotate(-d->s.font.escapement / 10.0);
  if (d->s.bkMode == OPAQUE)
    d->p->fillRect(QRectF(dx, dy - asc, w, asc + desc), DcColour(d->s.bkColour));
  d->p->setFont(qf);
  d->p->setPen(DcColour(d->s.textColour));
  d->p->setBackgroundMode(Qt::TransparentMode);
  d->p->drawText(QPointF(dx, dy), s);
  if (DrawCheckOn()) {
    // Taken before restore, which drops the shift and rotation that place the text.
    const QRectF box = d->p->transform().mapRect(QRectF(dx, dy - asc, w, asc + desc));
    d->p->restore();
    // Back into the painter's coordinates, where CheckVisible answers.
    DrawCheckTextDrawn(*this, d->p->transform().inverted().mapRect(box), d->CheckVisible(), text);
    return;
  }
  d->p->restore();
}
SIZE DC::GetTextExtent(const std::string& text) const {
  const QFont qf = d->MakeFont();
  const QFontMetricsF fm(qf, d->dev);
  const double w = fm.horizontalAdvance(DcText(text));
  const double h = fm.ascent() + fm.descent();
  // Back to logical units; fabs keeps the height positive in modes whose y grows upwards.
  return {int(std::lround(w / std::fabs(d->Sx()))), int(std::lround(h / std::fabs(d->Sy())))};
}
int DC::GetTextHeight() const {
  const QFontMetricsF fm(d->MakeFont(), d->dev);
  return int(std::lround((fm.ascent() + fm.descent()) / std::fabs(d->Sy())));
}

void DC::StretchDib(int x, int y, int w, int h, const Dib& dib) {
  if (dib.IsEmpty()) return;
  StretchImage(x, y, w, h, dib.ToImage());
}
void DC::StretchDib(int x, int y, int w, int h, const Dib& dib, int sx, int sy, int sw, int sh) {
  if (dib.IsEmpty() || !d->p || sw <= 0 || sh <= 0) return;
  const QImage image = dib.ToImage();
  // A source reaching beyond the image is cut to it. Unlike StretchImage, this overload draws the
  // real image even while images are deferred.
  const QRect source = QRect(sx, sy, sw, sh).intersected(image.rect());
  if (source.isEmpty()) return;
  d->PrepareCopy();
  d->p->drawImage(d->MapRect(x, y, x + w, y + h), image, QRectF(source));
}
// Offers the image's own pixels when a picture of pw x ph would land on them one to one. On false
// nothing was written to out, and the caller has to draw the usual way.
bool DC::PicturePixels(int x, int y, int w, int h, int pw, int ph, PixelWindow* out) {
  if (!d->p || !out || d->vector || !d->dev || d->dev->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(d->dev);
  const QImage::Format f = image->format();
  if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
       f != QImage::Format_ARGB32_Premultiplied) ||
      image->devicePixelRatio() != 1.0 || !image->isDetached())
    return false;
  // Any further transform or opacity would have to be worked into each pixel, which plain writes
  // do not do.
  if (d->p->combinedTransform().type() != QTransform::TxNone || d->p->opacity() != 1.0)
    return false;
  const QRectF r = d->MapRect(x, y, x + w, y + h);
  if (r.width() != pw || r.height() != ph || r.left() != std::floor(r.left()) ||
      r.top() != std::floor(r.top()))
    return false;
  QRect writable = QRect(int(r.left()), int(r.top()), pw, ph) & image->rect();
  if (d->p->hasClipping()) {
    const QRegion clip = d->p->clipRegion();
    // The window describes a single rectangle, so a clip of several parts cannot be expressed.
    if (clip.rectCount() > 1) return false;
    writable &= clip.boundingRect();
  }
  // The painter draws into these bits at once (the raster engine keeps no
  // queue), so pixels written here follow what it drew before.
  out->bits = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(image->constBits()));
  // Counted in 32-bit pixels, not bytes.
  out->stride = image->bytesPerLine() / 4;
  // The picture's own corner, which may lie outside the image or the clip; x0..x1 and y0..y1 bound
  // what may be written.
  out->left = int(r.left()), out->top = int(r.top());
  out->x0 = writable.isEmpty() ? 0 : writable.left();
  out->y0 = writable.isEmpty() ? 0 : writable.top();
  // The ends are exclusive while QRect::right() is the last column: pixels 0 to 9 give x1 = 10. An
  // empty window is all zeros, so loops over it do not run.
  out->x1 = writable.isEmpty() ? 0 : writable.right() + 1;
  out->y1 = writable.isEmpty() ? 0 : writable.bottom() + 1;
  return true;
}
struct DC::DeferredImages {
  std::vector<std::pair<QByteArray, QImage>> items;  // stand-in's PNG data, image
};

namespace {
QByteArray PngBase64(const QImage& image) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QBuffer::ReadWrite);
  image.save(&buffer, "PNG");
  buffer.close();
  return data.toBase64();
}

// A 2 x 2 picture that carries its index in its colours: its PNG data is
// found only where it was drawn.
QImage StandIn(std::size_t index) {
  QImage s(2, 2, QImage::Format_RGB32);
  // The low 24 bits go into the first pixel, the next 24 into the second: index 5 gives 0xff000005
  // and 0xff000000.
  s.setPixel(0, 0, 0xff000000u | std::uint32_t(index & 0xffffff));
  s.setPixel(1, 0, 0xff000000u | std::uint32_t((index >> 24) & 0xffffff));
  s.setPixel(0, 1, 0xff5a3c1eu);
  s.setPixel(1, 1, 0xff1e3c5au);
  return s;
}
}  // namespace

std::shared_ptr<DC::DeferredImages> DC::NewDeferredImages() {
  return std::make_shared<DeferredImages>();
}

void DC::DeferImages(std::shared_ptr<DeferredImages> into) {
  // Without an SVG the list is dropped, and StretchImage draws its images at once.
  d->deferred = d->svg ? std::move(into) : nullptr;
}

int DC::DeferredCount(const DeferredImages& images) { return int(images.items.size()); }

bool DC::FillImages(std::string& svg, const DeferredImages& images,
                    const std::function<bool()>& stop, const std::function<void(int)>& progress) {
  const QByteArray head = "data:image/png;base64,";
  for (std::size_t i = 0; i < images.items.size(); ++i) {
    if (stop && stop()) return false;
    // The quotes on both sides make the search match a whole attribute value, not the beginning of
    // a longer one.
    const QByteArray standIn = '"' + head + images.items[i].first + '"';
    const std::size_t at = svg.find(standIn.constData(), 0, std::size_t(standIn.size()));
    if (at == std::string::npos) return false;
    const QByteArray real = PngBase64(images.items[i].second);
    // Skips the opening quote and the 22 characters of head, so only the base64 text changes.
    svg.replace(at + 1 + std::size_t(head.size()), std::size_t(images.items[i].first.size()),
                real.constData(), std::size_t(real.size()));
    if (progress) progress(int(i + 1));
  }
  return true;
}

void DC::StretchImage(int x, int y, int w, int h, const QImage& image) {
  if (!d->p || image.isNull()) return;
  d->PrepareCopy();
  if (d->deferred && d->svg) {
    // The SVG writer codes an image whole whatever its size: the stand-in
    // lands in the same element as the image would.
    const QImage standIn = StandIn(d->deferred->items.size());
    // A QImage shares its pixels until one copy is changed, so keeping it is cheap; the costly PNG
    // coding waits for FillImages.
    d->deferred->items.emplace_back(PngBase64(standIn), image);
    d->p->drawImage(d->MapRect(x, y, x + w, y + h), standIn);
    return;
  }
  d->p->drawImage(d->MapRect(x, y, x + w, y + h), image);
}

}  // namespace platform
