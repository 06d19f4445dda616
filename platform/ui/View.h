#pragma once
// Views of the framework. A view is a widget that belongs to one document and
// sits in a child frame; it takes commands before its frame does.
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <string>
#include <vector>

#include "platform/ui/Command.h"

class QNetworkAccessManager;

namespace platform {

class Document;
class MdiChildFrame;

class View : public CommandTarget {
public:
  View() = default;
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  virtual QWidget* Widget() = 0;
  Document* GetDocument() const { return document_; }
  MdiChildFrame* GetParentFrame();

  // Called once after the document has been opened or made new.
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
  virtual void OnUpdate(View* sender, long hint, void* object);

  // Binds the view to a document (the document lists it).
  void AttachDocument(Document* doc);
  void DetachDocument();

private:
  friend class Document;
  Document* document_ = nullptr;
};

// The raw-text pane: the file's bytes become the text and are written back
// unchanged whenever the text reads as it did when loaded (so typing and
// deleting a character loses nothing). Text that is not valid UTF-8 is shown
// as Shift_JIS when it decodes as such and written back in that encoding.
// Bytes that are text in neither (a binary file opened through "All Files")
// open read-only with a note in the pane and are saved unchanged.
class EditView : public QPlainTextEdit, public View {
  Q_OBJECT
public:
  explicit EditView(QWidget* parent = nullptr);
  QWidget* Widget() override { return this; }

  void SetRawText(const std::string& bytes);
  std::string GetRawText() const;
  // Serialisation of the classic edit view: loading puts the archive's bytes
  // in, storing takes the text out.
  void SerializeRaw(struct Archive& ar);
  const char* EncodingName() const { return encoding_; }
  // True when the bytes are not text the pane can show and edit.
  bool IsBinary() const { return binary_; }

  // The note shown at the top of the pane for bytes that are not text.
  static const char* const kBinaryNote;

protected:
  // Files dropped on the pane open as documents; their addresses are never
  // inserted into the text.
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

private:
  std::string raw_;
  QString shown_;  // the text as loaded, to tell a real edit from an undone one
  const char* encoding_ = "UTF-8";
  bool crlf_ = false;
  bool binary_ = false;
};

// True when the mime data carries local files (a drop that opens documents).
bool HasLocalFiles(const QMimeData* data);
// Opens the local files of the mime data through the application's open road.
bool OpenDroppedFiles(const QMimeData* data);

// The help and hints pane. Local pages and http/https pages are shown in the
// pane; links to anything else are not followed.
class WebView : public QTextBrowser, public View {
  Q_OBJECT
public:
  explicit WebView(QWidget* parent = nullptr);
  ~WebView() override;
  QWidget* Widget() override { return this; }

  void Navigate(const std::string& address);
  const std::string& LocationUrl() const { return location_; }
  // Back and forward through the pages navigated to; false (nothing shown)
  // at either end of the history.
  bool GoBack();
  bool GoForward();

  static constexpr long long kMaxPageBytes = 8ll * 1024 * 1024;

private:
  void Show(const std::string& address);
  void OnLink(const QUrl& url);
  std::string location_;
  std::vector<std::string> history_;
  std::size_t at_ = 0;  // the shown page's place in history_
  QNetworkAccessManager* net_ = nullptr;
};

}  // namespace platform
