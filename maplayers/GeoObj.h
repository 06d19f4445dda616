#pragma once
// Geo objects: the content of every map layer. A point, polyline or polygon
// with a geographic position, one value per data variable of its layer, a
// tab-separated text of descriptive fields, optional links (attribute pairs
// or a linked file) and the screen point where it was last drawn. The
// file-linked family stands for pictures, sounds, videos, web pages and other
// files and draws itself as a small icon.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DCTypes.h"

namespace platform {
class DC;
}

struct QZ_XYZ {
  double x = 0, y = 0, z = 0;
  QZ_XYZ() = default;
  QZ_XYZ(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
};

struct QZ_GeoAttr {
  std::string name;
  std::string target;
};

class QZ_GeoObj;

// An item attached to an object's page: a picture path or web address and
// its description.
struct QZ_GeoObjItem {
  std::string file;
  std::string description;
};

// Screen x of an object that is not on screen.
constexpr int kQZ_NotDrawn = -30000;

class QZ_GeoSym {
public:
  QZ_GeoSym() = default;
  // Takes over the vertices.
  QZ_GeoSym(double x, double y, double z, int vertexCount, int auxCode, int closure,
            std::vector<QZ_XYZ> vertices);
  virtual ~QZ_GeoSym() = default;

  virtual void Serialize() {}
  virtual QZ_XYZ GetPosition() const { return position; }
  virtual void Draw(platform::DC& dc, int x, int y, float scale);

  // A copy of count values; count 0 leaves an empty array.
  void SetValues(const float* values, int count);
  float* GetValues() { return values.empty() ? nullptr : values.data(); }
  const float* GetValues() const { return values.empty() ? nullptr : values.data(); }
  int GetValueCount() const { return int(values.size()); }
  QZ_GeoObj* GetNext() const { return next_; }
  void SetNext(QZ_GeoObj* next) { next_ = next; }

  std::vector<QZ_XYZ> vertices;
  std::int16_t auxCode = 0;
  std::int16_t closure = 0;  // > 0: a closed outline (polygon)
  std::int16_t penWidth = 1;
  std::int16_t penPattern = 2;  // 2 solid, 3 dashed, other dotted
  platform::COLORREF penColour = 0;
  platform::COLORREF fillColour = 0;
  QZ_XYZ position;
  std::vector<float> values;

protected:
  QZ_GeoObj* next_ = nullptr;  // result chain of a search; not owned
};

// Consecutive fields of the constructors that build an object from a record.
struct QZ_GeoObjBlock {
  std::string text;
  double x = 0, y = 0, z = 0;
  int vertexCount = 0;
  int auxCode = 0;
  int closure = 0;
  std::vector<QZ_XYZ> vertices;
};

class QZ_GeoObj : public QZ_GeoSym {
public:
  enum LinkKind : int {
    kPlain = 0,
    kFile = 1,
    kPicture = 2,
    kSound = 3,
    kVideo = 4,
    kWebPage = 5,
    kMapFile = 6,
    kOtherFile = 9
  };

  QZ_GeoObj() = default;
  explicit QZ_GeoObj(const std::string& text) : text_(text) {}
  explicit QZ_GeoObj(QZ_GeoObjBlock block);
  ~QZ_GeoObj() override = default;

  void Draw(platform::DC& dc, int x, int y, float scale) override;
  // A new object of the same class owned by the caller (null when memory is short).
  virtual QZ_GeoObj* Clone() const;
  // mask > 0: the fields whose bit is set, each followed by a blank; 0: all
  // fields joined by "; "; < 0: the text unchanged.
  virtual std::string GetFieldsText(int mask) const;
  // Field n counted from 1; past the last gives the last.
  virtual std::string GetField(int n) const;
  // Opens the link after the user agreed; programs named in map files are
  // never started. Always 1.
  virtual int Open(int ignored = 0);

  int GetVertexCount() const { return int(vertices.size()); }
  int GetAuxCode() const { return auxCode; }
  int GetClosure() const { return closure; }
  void SetPosition(float x, float y) {
    position.x = x;
    position.y = y;
  }
  std::string GetLinkPath() const { return linkPath_; }
  void SetLinkPath(const std::string& path) { linkPath_ = path; }
  const std::string& GetOpener() const { return opener_; }
  void SetOpener(const std::string& opener) { opener_ = opener; }
  const std::string& GetText() const { return text_; }
  void SetText(const std::string& text) { text_ = text; }
  int GetLinkKind() const { return linkKind_; }
  void AddAttribute(const std::string& name, const std::string& target);
  const std::vector<QZ_GeoAttr>& GetAttributes() const { return attributes_; }
  void ClearScreenPoint() { screenX_ = screenY_ = kQZ_NotDrawn; }
  void SetScreenPoint(int x, int y) {
    screenX_ = x;
    screenY_ = y;
  }
  platform::POINT GetScreenPoint() const { return {screenX_, screenY_}; }

  // ---- the object's HTML page (GeoObjHtml.cpp) ----
  // The HTML template the page is filled from: the opener, which a text map
  // sets from its "[FORM]" line (a path or web address; a program or an
  // empty opener gives no template, and the page is built from the
  // description, the object's text).
  const std::string& GetTemplatePath() const { return opener_; }
  void SetTemplatePath(const std::string& path) { opener_ = path; }
  // The items attached to the page are the object's link pairs (the "[LL"
  // lines of a text map): a local link "description@file", a web link
  // "address@@description"; a link without separator is both.
  static QZ_GeoObjItem ItemOf(const QZ_GeoAttr& link);
  std::vector<QZ_GeoObjItem> Items() const;
  void AddItem(const std::string& file, const std::string& description);
  // Writes the object's page to `path` (through the atomic writer): from
  // the template, or from the description ("@" first: the linked file, or
  // the files its pattern lists). Every text from the map is escaped and
  // every attribute quoted; links of a clicked page (export 0) are completed
  // with the template's (or pattern's) folder, of an export with "../". An
  // object with attached items writes the page set. 1 when written.
  int WriteHtmlPage(const std::string& path, int exportFlag) const;
  // The template page with a link row to the frameset (the "00" page), the
  // frameset ("01") and the information page ("02") listing the attached
  // items (last first), their pictures shown in the frameset's picture frame.
  int WriteHtmlPageSet(const std::string& path, int exportFlag) const;
  // The bare names of the files that the file patterns of this object and
  // the objects chained after it match (descending within a pattern); the
  // number of names.
  int ListLinkedFiles(std::vector<std::string>& names) const;

protected:
  QZ_GeoObj(const QZ_GeoObj&) = default;
  QZ_GeoObj& operator=(const QZ_GeoObj&) = default;
  // Copies for Clone: no chain link, not on screen.
  void ResetCopy() {
    next_ = nullptr;
    ClearScreenPoint();
  }

  std::int16_t spare_ = 0;
  std::int16_t linkKind_ = kPlain;
  std::string linkPath_;
  std::string opener_;
  std::string text_;
  int screenX_ = kQZ_NotDrawn, screenY_ = kQZ_NotDrawn;
  std::vector<QZ_GeoAttr> attributes_;
};

// Paints the picture file over the rectangle (left, top, right, bottom);
// nothing when it cannot be read.
void DrawImageFile(platform::DC& dc, const std::string& path, int left, int top, int right,
                   int bottom);

class QZ_GeoObjFile : public QZ_GeoObj {
public:
  QZ_GeoObjFile(const std::string& linkPath, const std::string& text);
  QZ_GeoObjFile(QZ_GeoObjBlock block, const std::string& linkPath);
  void Draw(platform::DC& dc, int x, int y, float scale) override;
  QZ_GeoObj* Clone() const override;
  std::string extra;  // a further text, empty unless a caller sets it

protected:
  QZ_GeoObjFile(const QZ_GeoObjFile&) = default;
  // The icon frame: own black pen and white brush around `body`.
  template <class F>
  void WithIconTools(platform::DC& dc, F body);
};

#define QZ_GEOOBJ_FILE_CLASS(Name, Kind)                             \
  class Name : public QZ_GeoObjFile {                                \
  public:                                                            \
    Name(const std::string& linkPath, QZ_GeoObjBlock block)          \
        : QZ_GeoObjFile(std::move(block), linkPath) {                \
      linkKind_ = Kind;                                              \
    }                                                                \
    void Draw(platform::DC& dc, int x, int y, float scale) override; \
    QZ_GeoObj* Clone() const override;                               \
                                                                     \
  protected:                                                         \
    Name(const Name&) = default;                                     \
  };

QZ_GEOOBJ_FILE_CLASS(QZ_GeoObj_Pic, kPicture)
QZ_GEOOBJ_FILE_CLASS(QZ_GeoObj_Wav, kSound)
QZ_GEOOBJ_FILE_CLASS(QZ_GeoObj_Avi, kVideo)
#undef QZ_GEOOBJ_FILE_CLASS

class QZ_GeoObj_Lnk : public QZ_GeoObjFile {
public:
  // kind 9, or 6 for map, DLG and LEM files.
  QZ_GeoObj_Lnk(const std::string& linkPath, QZ_GeoObjBlock block, int kind = kOtherFile)
      : QZ_GeoObjFile(std::move(block), linkPath) {
    linkKind_ = std::int16_t(kind);
  }
  QZ_GeoObj* Clone() const override;

protected:
  QZ_GeoObj_Lnk(const QZ_GeoObj_Lnk&) = default;
};

class QZ_GeoObj_Htm : public QZ_GeoObjFile {
public:
  QZ_GeoObj_Htm(const std::string& linkPath, const std::string& text)
      : QZ_GeoObjFile(linkPath, text) {
    linkKind_ = kWebPage;
  }
  QZ_GeoObj_Htm(const std::string& linkPath, QZ_GeoObjBlock block)
      : QZ_GeoObjFile(std::move(block), linkPath) {
    linkKind_ = kWebPage;
  }
  void Draw(platform::DC& dc, int x, int y, float scale) override;
  QZ_GeoObj* Clone() const override;

protected:
  QZ_GeoObj_Htm(const QZ_GeoObj_Htm&) = default;
};
