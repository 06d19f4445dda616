#include "app/LunaveApp.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>

#include "app/MainFrm.h"
#include "app/Templates.h"
#include "platform/FileHandOver.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"

namespace {
constexpr const char* kDefaultWebBase = "https://lunavex.orveld.example/help/";
constexpr const char* kDefaultSampleFolder = "https://lunavex.orveld.example/samples/";

// The cursor pictures are ours: each resource id maps to a shape of the
// window system.
Qt::CursorShape ShapeOf(int resourceId) {
  switch (resourceId) {
    case 755: return Qt::CrossCursor;
    case 1360: return Qt::SizeAllCursor;
    case 1662: return Qt::PointingHandCursor;
    case 1964: return Qt::SizeVerCursor;
    case 1056: return Qt::SizeHorCursor;
    case 1258: return Qt::SplitHCursor;
    case 2266: return Qt::SizeFDiagCursor;
    case 2467: return Qt::SizeBDiagCursor;
    case 8190: return Qt::CrossCursor;
    case 8310: return Qt::OpenHandCursor;
    case 114: return Qt::ClosedHandCursor;
    case 8200: return Qt::UpArrowCursor;
    case 8321: return Qt::WhatsThisCursor;
    case 230: return Qt::IBeamCursor;
    case 120: return Qt::SplitVCursor;
    case 201: return Qt::DragMoveCursor;
    case 108: return Qt::DragLinkCursor;
    default: return Qt::ArrowCursor;
  }
}

QPixmap SplashPicture() {
  QPixmap pm(480, 240);
  pm.fill(QColor(192, 192, 192));
  QPainter p(&pm);
  p.setPen(QColor(20, 40, 90));
  QFont f = p.font();
  f.setPointSize(28);
  f.setBold(true);
  p.setFont(f);
  p.drawText(pm.rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, QStringLiteral("Lunavex"));
  f.setPointSize(11);
  f.setBold(false);
  p.setFont(f);
  p.drawText(pm.rect().adjusted(0, 100, 0, 0), Qt::AlignCenter,
             QStringLiteral("Geoscience workbench"));
  return pm;
}

CLunaveApp* g_lunave = nullptr;
}  // namespace

const std::array<int, CLunaveApp::kCursorCount> CLunaveApp::kCursorIds = {
    755, 1360, 1662, 1964, 1056, 1258, 2266, 2467, 8190, 8310, 114, 8200, 8321, 230, 120, 201, 108};

CLunaveApp* TheLunaveApp() { return g_lunave; }

CLunaveApp::CLunaveApp() : FileTable(kFileTableSize) {
  g_lunave = this;
  for (int i = 0; i < kCursorCount; ++i)
    cursors_[static_cast<size_t>(i)] = QCursor(ShapeOf(kCursorIds[static_cast<size_t>(i)]));
  OnCommand(ID_ONLINE_SAMPLE1, [this] { OpenDocumentFile("ONLINE#1.xml"); });
  OnCommand(ID_ONLINE_SAMPLE2, [this] { OpenDocumentFile("ONLINE#2.xml"); });
  OnCommand(ID_ONLINE_SAMPLE3, [this] { OpenDocumentFile("ONLINE#3.xml"); });
  OnCommand(ID_ONLINE_MORE, [this] { OpenDocumentFile("ONLINE#9.xml"); });
  // Without a document that fetches them the pseudo names would only fail.
  for (int id : {ID_ONLINE_SAMPLE1, ID_ONLINE_SAMPLE2, ID_ONLINE_SAMPLE3, ID_ONLINE_MORE})
    OnUpdateCommand(id, [](platform::CmdUI& ui) { ui.Enable(OnlineSamplesAvailable()); });
}

bool CLunaveApp::OnlineSamplesAvailable() {
  const QZ_TemplateRow* row = QZ_FindTemplateRow(QZ_TemplateId::Coulomb);
  return row && row->opensSamples && SampleFolderSet();
}

namespace {
bool IsLocalFolder(const std::string& s) {
  return !s.empty() && s[0] == '/' && QFileInfo(QString::fromStdString(s)).isDir();
}
}  // namespace

bool CLunaveApp::SampleFolderSet() {
  const std::string s = platform::Profile::GetString("Settings", "SampleFolder", "");
  return s.rfind("https://", 0) == 0 || IsLocalFolder(s);
}

CLunaveApp::~CLunaveApp() {
  held_.reset();
  if (mainFrame_) {
    CloseAllDocuments();
    delete mainFrame_;
    mainFrame_ = nullptr;
  }
  if (g_lunave == this) g_lunave = nullptr;
}

const QCursor& CLunaveApp::CursorTable(int entry) const {
  static const QCursor arrow(Qt::ArrowCursor);
  if (entry < 0 || entry >= kCursorCount) return arrow;
  return cursors_[static_cast<size_t>(entry)];
}

int CLunaveApp::CursorResourceId(int entry) const {
  if (entry < 0 || entry >= kCursorCount) return 0;
  return kCursorIds[static_cast<size_t>(entry)];
}

std::string CLunaveApp::WebBaseAddress() {
  return platform::Profile::GetString("Settings", "WebBase", kDefaultWebBase);
}

std::string CLunaveApp::SampleFolderAddress() {
  // Samples are opened as documents: they come only over https, where the
  // reader checks the server's certificate, or from a local folder the user
  // named.
  std::string s = platform::Profile::GetString("Settings", "SampleFolder", kDefaultSampleFolder);
  if (s.rfind("https://", 0) != 0 && !IsLocalFolder(s)) return kDefaultSampleFolder;
  if (s.back() != '/') s += '/';
  return s;
}

bool CLunaveApp::RegisterTemplates() {
  for (const QZ_TemplateRow& row : QZ_TemplateTable()) {
    std::unique_ptr<QZ_MultiDocTemplate> t = QZ_MakeTemplate(row);
    if (!t) return false;
    if (row.held)
      held_ = std::move(t);
    else
      AddDocTemplate(std::move(t));
  }
  return true;
}

namespace {
// Only the first argument that is not an option names a file.
std::string CommandLineFile(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (!a.empty() && a[0] != '-') return a;
  return {};
}
}  // namespace

int CLunaveApp::HandOverToRunning(const std::vector<std::string>& args, const std::string& title) {
  const std::string file = CommandLineFile(args);
  if (file.empty()) return -1;
  const std::string full = FullPath(file);
  if (!platform::FileHandOver::AcceptablePath(full)) return -1;
  // A running copy answers at once on the same machine (before it opens the
  // file); one that took the message but has not answered yet is busy and
  // has it.
  const int r = platform::FileHandOver::SendMessage(title, platform::kHandOverPathTag, full, 1000,
                                                    platform::FileHandOver::AnswerWaitMs());
  if (r == '1' || r == -2) return 0;
  if (r == '0') return 1;
  return -1;
}

bool CLunaveApp::InitInstance(const std::vector<std::string>& args) {
  // The splash stays up while start-up runs and goes when the window shows.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    splash_ = std::make_unique<QSplashScreen>(SplashPicture());
    splash_->show();
    QApplication::processEvents();
  }
  // "Lunave" is the key of the stored settings; the user knows the program
  // as "Lunavex".
  platform::Profile::SetProgram("Lunave");
  platform::SetMessageBoxTitle("Lunavex");
  platform::Profile::SetRecentMax(4);
  if (!RegisterTemplates()) return false;

  auto* frame = new CMainFrame(this);
  frame->SetHandOverTitle(handOverTitle_);
  if (!frame->OnCreate()) {
    delete frame;
    return false;
  }
  mainFrame_ = frame;
  SetMainFrame(frame);
  frame->setAcceptDrops(true);

  // Only the first argument that is not an option names a file; nothing else
  // of the command line is acted on.
  const std::string file = CommandLineFile(args);
  if (!file.empty()) OpenDocumentFile(file);
  frame->show();
  if (splash_) {
    splash_->finish(frame);
    QSplashScreen* s = splash_.release();
    QTimer::singleShot(0, s, [s] { s->deleteLater(); });
  }
  return true;
}
