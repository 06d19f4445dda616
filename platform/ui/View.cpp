#include "platform/ui/View.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextCodec>
#include <QUrl>

#include "platform/ui/Browser.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/Document.h"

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

void EditView::SetRawText(const std::string& bytes) {
  raw_ = bytes;
  crlf_ = bytes.find("\r\n") != std::string::npos;
  QString text;
  if (IsValidUtf8(bytes)) {
    encoding_ = "UTF-8";
    text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  } else if (bytes.size() < (1u << 30) && DecodesAsShiftJis(bytes, text)) {
    encoding_ = "Shift_JIS";
  } else {
    encoding_ = "ISO-8859-1";
    text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }
  if (crlf_) text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  setPlainText(text);
  document()->setModified(false);
}

std::string EditView::GetRawText() const {
  if (!document()->isModified()) return raw_;
  QString text = toPlainText();
  if (crlf_) text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  QByteArray b;
  if (std::string(encoding_) == "Shift_JIS") {
    if (QTextCodec* c = QTextCodec::codecForName("Shift_JIS")) b = c->fromUnicode(text);
  } else if (std::string(encoding_) == "ISO-8859-1") {
    b = text.toLatin1();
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
    document()->setModified(false);
  }
}

// ---------------------------------------------------------------- WebView

WebView::WebView(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& u) { OnLink(u); });
}

WebView::~WebView() = default;

void WebView::Navigate(const std::string& address) {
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
  QFileInfo fi(local);
  if (fi.isFile() && fi.size() <= kMaxPageBytes) {
    setSource(QUrl::fromLocalFile(fi.absoluteFilePath()));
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
