#include "platform/ui/View.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextCodec>
#include <QUrl>

#include "platform/ui/Application.h"
#include "platform/ui/Browser.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/Document.h"
#include "platform/ui/MainFrame.h"

namespace platform {

View::~View() { DetachDocument(); }

void View::AttachDocument(Document* doc) {
  if (document_ == doc) return;
  DetachDocument();
  document_ = doc;
  if (doc) doc->AddView(this);
}

void View::DetachDocument() {
  if (document_) document_->RemoveView(this);
  document_ = nullptr;
}

MdiChildFrame* View::GetParentFrame() {
  for (QWidget* w = Widget() ? Widget()->parentWidget() : nullptr; w; w = w->parentWidget())
    if (auto* f = dynamic_cast<MdiChildFrame*>(w)) return f;
  return nullptr;
}

void View::OnUpdate(View*, long, void*) {
  if (QWidget* w = Widget()) w->update();
}

// ---------------------------------------------------------------- EditView

EditView::EditView(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont f(QStringLiteral("Monospace"));
  f.setStyleHint(QFont::TypeWriter);
  setFont(f);
  connect(document(), &QTextDocument::modificationChanged, this, [this](bool changed) {
    if (changed && GetDocument()) GetDocument()->SetModifiedFlag(true);
  });
  OnCommand(ID_EDIT_CUT, [this] { cut(); });
  OnCommand(ID_EDIT_COPY, [this] { copy(); });
  OnCommand(ID_EDIT_PASTE, [this] { paste(); });
  OnCommand(ID_EDIT_UNDO, [this] { undo(); });
  OnUpdateCommand(ID_EDIT_CUT,
                  [this](CmdUI& ui) { ui.Enable(!isReadOnly() && textCursor().hasSelection()); });
  OnUpdateCommand(ID_EDIT_COPY, [this](CmdUI& ui) { ui.Enable(textCursor().hasSelection()); });
  OnUpdateCommand(ID_EDIT_PASTE, [this](CmdUI& ui) { ui.Enable(!isReadOnly() && canPaste()); });
  OnUpdateCommand(ID_EDIT_UNDO, [this](CmdUI& ui) { ui.Enable(document()->isUndoAvailable()); });
}

namespace {
bool IsValidUtf8(const std::string& s) {
  QStringDecoder dec(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  QString text = dec.decode(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
  return !dec.hasError();
}

bool DecodesAsShiftJis(const std::string& s, QString& out) {
  QTextCodec* c = QTextCodec::codecForName("Shift_JIS");
  if (!c) return false;
  QTextCodec::ConverterState st(QTextCodec::ConvertInvalidToNull);
  out = c->toUnicode(s.data(), static_cast<int>(s.size()), &st);
  return st.invalidChars == 0 && st.remainingChars == 0;
}
}  // namespace

const char* const EditView::kBinaryNote =
    "This file is not text (UTF-8 or Shift_JIS): it is shown read-only and saved with its bytes "
    "unchanged.";

namespace {
// Control characters other than tab, line and page ends (and the DOS end of
// file) do not occur in text files.
bool HasBinaryControls(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1a &&
        c != 0x1b)
      return true;
  return false;
}

// A readable view of bytes that are not text: printable ASCII kept, line ends
// kept, everything else shown as '.'.
QString BinaryPreview(const std::string& s) {
  constexpr size_t kMaxPreview = 64 * 1024;
  QString out;
  size_t n = std::min(s.size(), kMaxPreview);
  out.reserve(static_cast<qsizetype>(n));
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    out += (c == '\n' || (c >= 0x20 && c < 0x7f)) ? QChar(c) : QChar('.');
  }
  if (s.size() > n) out += QStringLiteral("\n...");
  return out;
}
}  // namespace

void EditView::SetRawText(const std::string& bytes) {
  raw_ = bytes;
  crlf_ = bytes.find("\r\n") != std::string::npos;
  binary_ = false;
  QString text;
  if (HasBinaryControls(bytes)) {
    binary_ = true;
  } else if (IsValidUtf8(bytes)) {
    encoding_ = "UTF-8";
    text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  } else if (bytes.size() < (1u << 30) && DecodesAsShiftJis(bytes, text)) {
    encoding_ = "Shift_JIS";
  } else {
    binary_ = true;
  }
  if (binary_) {
    encoding_ = "binary";
    text = QString::fromLatin1(kBinaryNote) + QStringLiteral("\n\n") + BinaryPreview(bytes);
  } else if (crlf_) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  }
  setReadOnly(binary_);
  setPlainText(text);
  shown_ = toPlainText();
  document()->setModified(false);
}

std::string EditView::GetRawText() const {
  if (binary_ || !document()->isModified()) return raw_;
  QString text = toPlainText();
  if (text == shown_) return raw_;  // edited and edited back: the bytes as they were
  if (crlf_) text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  QByteArray b;
  if (std::string(encoding_) == "Shift_JIS") {
    if (QTextCodec* c = QTextCodec::codecForName("Shift_JIS")) b = c->fromUnicode(text);
  } else {
    b = text.toUtf8();
  }
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

void EditView::SerializeRaw(Archive& ar) {
  if (ar.IsLoading()) {
    SetRawText(ar.bytes);
  } else {
    ar.bytes = GetRawText();
    raw_ = ar.bytes;
    shown_ = toPlainText();
    document()->setModified(false);
  }
}

bool HasLocalFiles(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  for (const QUrl& u : data->urls())
    if (u.isLocalFile()) return true;
  return false;
}

bool OpenDroppedFiles(const QMimeData* data) {
  if (!HasLocalFiles(data)) return false;
  std::vector<std::string> paths;
  for (const QUrl& u : data->urls())
    if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
  Application* app = Application::Instance();
  if (!app) return false;
  if (MainFrame* main = app->GetMainFrame()) {
    main->DropFiles(paths);
  } else {
    for (const auto& p : paths) app->OpenDocumentFile(p);
  }
  return true;
}

void EditView::dragEnterEvent(QDragEnterEvent* e) {
  if (HasLocalFiles(e->mimeData())) {
    e->acceptProposedAction();
    return;
  }
  QPlainTextEdit::dragEnterEvent(e);
}

void EditView::dragMoveEvent(QDragMoveEvent* e) {
  if (HasLocalFiles(e->mimeData())) {
    e->acceptProposedAction();
    return;
  }
  QPlainTextEdit::dragMoveEvent(e);
}

void EditView::dropEvent(QDropEvent* e) {
  if (HasLocalFiles(e->mimeData())) {
    e->acceptProposedAction();
    OpenDroppedFiles(e->mimeData());
    return;
  }
  QPlainTextEdit::dropEvent(e);
}

// ---------------------------------------------------------------- WebView

WebView::WebView(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& u) { OnLink(u); });
}

WebView::~WebView() = default;

void WebView::Navigate(const std::string& address) {
  // A new page drops the pages ahead of the shown one.
  if (history_.empty() || history_[at_] != address) {
    if (!history_.empty()) history_.resize(at_ + 1);
    history_.push_back(address);
    at_ = history_.size() - 1;
  }
  Show(address);
}

bool WebView::GoBack() {
  if (history_.empty() || at_ == 0) return false;
  Show(history_[--at_]);
  return true;
}

bool WebView::GoForward() {
  if (at_ + 1 >= history_.size()) return false;
  Show(history_[++at_]);
  return true;
}

void WebView::Show(const std::string& address) {
  location_ = address;
  QString a = QString::fromStdString(address);
  if (IsHttpAddress(address)) {
    if (!net_) net_ = new QNetworkAccessManager(this);
    QNetworkRequest req{QUrl(a)};
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = net_->get(req);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 got, qint64) {
      if (got > kMaxPageBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, address]() {
      reply->deleteLater();
      if (location_ != address) return;  // a later navigation won
      if (reply->error() != QNetworkReply::NoError) {
        setPlainText(QStringLiteral("The page %1 cannot be shown: %2")
                         .arg(QString::fromStdString(address), reply->errorString()));
        return;
      }
      QByteArray b = reply->readAll();
      if (b.size() > kMaxPageBytes) return;
      setHtml(QString::fromUtf8(b));
    });
    return;
  }
  QString local = a.startsWith(QStringLiteral("file:")) ? QUrl(a).toLocalFile() : a;
  // A help anchor ("page.htm#key_003") names the page before the '#'.
  QString fragment;
  const qsizetype hash = local.indexOf(QLatin1Char('#'));
  if (hash > 0 && !QFileInfo(local).isFile()) {
    fragment = local.mid(hash + 1);
    local = local.left(hash);
  }
  QFileInfo fi(local);
  // A page is HTML (or Markdown) by its suffix; any other file is text and
  // keeps its lines, as a browser shows a text file.
  static const QStringList kPageSuffixes = {"htm", "html", "xhtml", "shtml", "md", "markdown"};
  if (fi.isFile() && fi.size() <= kMaxPageBytes && !kPageSuffixes.contains(fi.suffix().toLower())) {
    QFile f(fi.absoluteFilePath());
    if (f.open(QIODevice::ReadOnly)) {
      const std::string bytes = f.readAll().toStdString();
      QString text;
      if (HasBinaryControls(bytes) || (!IsValidUtf8(bytes) && !DecodesAsShiftJis(bytes, text)))
        text = QString::fromLatin1(EditView::kBinaryNote) + QStringLiteral("\n\n") +
               BinaryPreview(bytes);
      else if (text.isEmpty())
        text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
      text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      setPlainText(text);
      return;
    }
  }
  if (fi.isFile() && fi.size() <= kMaxPageBytes) {
    // A frameset cannot be shown in this pane: its first local frame is
    // shown in its place (one level, so a frameset naming itself ends here).
    static int framesetDepth = 0;
    if (framesetDepth == 0) {
      QFile f(fi.absoluteFilePath());
      if (f.open(QIODevice::ReadOnly)) {
        const QString page = QString::fromUtf8(f.readAll());
        static const QRegularExpression kFrame(
            QStringLiteral("<FRAME\\s[^>]*SRC\\s*=\\s*\"?([^\"\\s>]+)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = kFrame.match(page);
        if (page.contains(QStringLiteral("<FRAMESET"), Qt::CaseInsensitive) && m.hasMatch()) {
          const QUrl frame =
              QUrl::fromLocalFile(fi.absoluteFilePath()).resolved(QUrl(m.captured(1)));
          if (frame.isLocalFile() && QFileInfo(frame.toLocalFile()).isFile()) {
            ++framesetDepth;
            Show(frame.toLocalFile().toStdString());
            --framesetDepth;
            return;
          }
        }
      }
    }
    QUrl url = QUrl::fromLocalFile(fi.absoluteFilePath());
    if (!fragment.isEmpty()) url.setFragment(fragment);
    setSource(url);
  } else {
    setPlainText(QStringLiteral("The page %1 cannot be shown.").arg(a));
  }
}

void WebView::OnLink(const QUrl& url) {
  if (url.scheme().isEmpty() && url.hasFragment() && url.path().isEmpty()) {
    scrollToAnchor(url.fragment());
    return;
  }
  QUrl base(QString::fromStdString(location_));
  if (IsHttpAddress(location_)) {
    QUrl target = base.resolved(url);
    if (IsHttpAddress(target.toString().toStdString())) Navigate(target.toString().toStdString());
    return;
  }
  if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
    Navigate(url.toString().toStdString());
    return;
  }
  // A relative link of a local page stays among local pages.
  QUrl target = QUrl::fromLocalFile(QFileInfo(QString::fromStdString(location_)).absoluteFilePath())
                    .resolved(url);
  if (target.isLocalFile()) Navigate(target.toLocalFile().toStdString());
}

}  // namespace platform
