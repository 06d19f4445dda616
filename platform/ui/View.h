#pragma once
// Views of the framework. A view is a widget that belongs to one document and
// sits in a child frame; it takes commands before its frame does.
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <string>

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
// unchanged when the text was not edited. Text that is not valid UTF-8 is
// shown as Shift_JIS when it decodes as such, else as Latin-1, and written
// back in the same encoding.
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

private:
  std::string raw_;
  const char* encoding_ = "UTF-8";
  bool crlf_ = false;
};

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

  static constexpr long long kMaxPageBytes = 8ll * 1024 * 1024;

private:
  void OnLink(const QUrl& url);
  std::string location_;
  QNetworkAccessManager* net_ = nullptr;
};

}  // namespace platform
