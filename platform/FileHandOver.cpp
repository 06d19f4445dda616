#include "platform/FileHandOver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/StrFormat.h"

namespace platform {
namespace {

constexpr char kHandOverMagic[4] = {'L', 'V', 'H', 'O'};
constexpr size_t kHandOverHeader = 12;

void PutHandOverU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetHandOverU32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

bool PeerIsSameUser(QLocalSocket* s) {
  int fd = static_cast<int>(s->socketDescriptor());
  if (fd < 0) return false;
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == getuid();
}

// Whether a program listens on the name (a socket file without a listener,
// left by a program that ended, does not answer).
bool ReceiverAnswers(const QString& name) {
  QLocalSocket probe;
  probe.connectToServer(name);
  const bool alive = probe.waitForConnected(500);
  probe.abort();
  return alive;
}

}  // namespace

std::string EncodeHandOver(uint32_t tag, const std::string& data) {
  std::string s(kHandOverMagic, 4);
  PutHandOverU32(s, tag);
  PutHandOverU32(s, static_cast<uint32_t>(data.size()));
  s += data;
  return s;
}

HandOverParse DecodeHandOver(const std::string& buffer, HandOverMessage& out) {
  size_t n = std::min<size_t>(buffer.size(), 4);
  if (buffer.compare(0, n, kHandOverMagic, n) != 0) return HandOverParse::Malformed;
  if (buffer.size() < kHandOverHeader) return HandOverParse::Incomplete;
  uint32_t tag = GetHandOverU32(buffer, 4);
  uint32_t count = GetHandOverU32(buffer, 8);
  if (count > kHandOverMaxBytes) return HandOverParse::Malformed;
  if (buffer.size() < kHandOverHeader + count) return HandOverParse::Incomplete;
  if (buffer.size() > kHandOverHeader + count)
    return HandOverParse::Malformed;  // one message per connection
  out.tag = tag;
  out.data = buffer.substr(kHandOverHeader, count);
  return HandOverParse::Complete;
}

std::string HandOverPath(const HandOverMessage& m) {
  size_t z = m.data.find('\0');
  return z == std::string::npos ? m.data : m.data.substr(0, z);
}

struct FileHandOver::Impl {
  std::function<void(const std::string&)> open;
  std::function<bool(const std::string&)> accepts;
  QLocalServer* server = nullptr;
  int accepted = 0;
  int refused = 0;

  void Answer(QLocalSocket* s, bool ok) {
    if (ok)
      ++accepted;
    else
      ++refused;
    s->write(ok ? "1" : "0", 1);
    s->flush();
    s->disconnectFromServer();
  }

  // The path is opened from the event loop, once the connection's signal
  // has returned: what it shows (a box, a dialog) runs its own loop, where
  // the sender may end and its socket go.
  void OpenLater(const std::string& path) {
    if (!server || !open) return;
    QTimer::singleShot(0, server, [this, path] {
      if (open) open(path);
    });
  }

  void OnConnection(QLocalSocket* s) {
    if (!PeerIsSameUser(s)) {
      ++refused;
      s->abort();
      s->deleteLater();
      return;
    }
    // A sender that stops half-way is not waited for.
    auto* stall = new QTimer(s);
    stall->setSingleShot(true);
    QObject::connect(stall, &QTimer::timeout, s, [s] { s->abort(); });
    stall->start(5000);
    auto buffer = std::make_shared<std::string>();
    auto done = std::make_shared<bool>(false);
    QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    QObject::connect(s, &QLocalSocket::readyRead, s, [this, s, stall, buffer, done] {
      if (*done) {
        s->readAll();
        return;
      }
      QByteArray b = s->readAll();
      buffer->append(b.constData(), static_cast<size_t>(b.size()));
      HandOverMessage m;
      HandOverParse r = DecodeHandOver(*buffer, m);
      if (r == HandOverParse::Incomplete) return;
      *done = true;
      stall->stop();
      if (r == HandOverParse::Malformed || m.tag != kHandOverPathTag) {
        Answer(s, false);
        return;
      }
      const std::string path = HandOverPath(m);
      // Answered before anything opens; then the connection is left alone.
      const bool ok = AcceptablePath(path) && (!accepts || accepts(path));
      Answer(s, ok);
      if (ok) OpenLater(path);
    });
  }
};

FileHandOver::FileHandOver(std::function<void(const std::string&)> open)
    : d_(std::make_unique<Impl>()) {
  d_->open = std::move(open);
}

FileHandOver::~FileHandOver() { Close(); }

void FileHandOver::SetAcceptor(std::function<bool(const std::string& path)> accepts) {
  d_->accepts = std::move(accepts);
}

int FileHandOver::AnswerWaitMs() {
  if (const char* env = std::getenv("LV_HANDOVER_WAIT_MS")) {
    char* end = nullptr;
    const long ms = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && ms > 0 && ms <= 600000) return int(ms);
  }
  return 30000;
}

std::string FileHandOver::ServerName(const std::string& title) {
  auto safe = [](const std::string& text) {
    std::string t;
    for (char c : text)
      t += (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') ? c : '_';
    return t;
  };
  // A file started on one desktop opens in the program of that desktop: the
  // display is part of the name, so programs on other displays of the same
  // user (another session, a test's own X server) never take it.
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display || !*display) display = std::getenv("DISPLAY");
  std::string name = StrFormat("Orveld.%s.%u", safe(title).c_str(), static_cast<unsigned>(getuid()));
  if (display && *display) name += "." + safe(display);
  return name;
}

bool FileHandOver::AcceptablePath(const std::string& path) {
  if (path.empty() || path.size() > kHandOverMaxBytes) return false;
  QString p = QString::fromStdString(path);
  if (!QDir::isAbsolutePath(p)) return false;
  QFileInfo fi(p);
  return fi.exists() && fi.isFile();
}

bool FileHandOver::Listen(const std::string& title) {
  Close();
  QString name = QString::fromStdString(ServerName(title));
  // A program that already receives stays the receiver: with access options
  // the server is made aside and renamed over the name, which would take the
  // name from the running program and leave it deaf (and remove the name
  // altogether once this program ends).
  if (ReceiverAnswers(name)) return false;
  d_->server = new QLocalServer();
  d_->server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!d_->server->listen(name)) {
    // A socket left by a program that ended: remove it unless someone answers.
    if (ReceiverAnswers(name) || !QLocalServer::removeServer(name) || !d_->server->listen(name)) {
      delete d_->server;
      d_->server = nullptr;
      return false;
    }
  }
  Impl* impl = d_.get();
  QObject::connect(d_->server, &QLocalServer::newConnection, d_->server, [impl] {
    while (impl->server && impl->server->hasPendingConnections())
      impl->OnConnection(impl->server->nextPendingConnection());
  });
  return true;
}

void FileHandOver::Close() {
  if (d_->server) {
    d_->server->close();
    delete d_->server;
    d_->server = nullptr;
  }
}

bool FileHandOver::IsListening() const { return d_->server && d_->server->isListening(); }
int FileHandOver::Accepted() const { return d_->accepted; }
int FileHandOver::Refused() const { return d_->refused; }

int FileHandOver::SendMessage(const std::string& title, uint32_t tag, const std::string& data,
                              int timeoutMs, int answerMs) {
  QLocalSocket s;
  s.connectToServer(QString::fromStdString(ServerName(title)));
  if (!s.waitForConnected(timeoutMs)) return -1;
  // The socket lies in a shared folder: talk only to a program of our own user.
  if (!PeerIsSameUser(&s)) {
    s.abort();
    return -1;
  }
  std::string msg = EncodeHandOver(tag, data);
  s.write(msg.data(), static_cast<qint64>(msg.size()));
  if (!s.waitForBytesWritten(timeoutMs)) return -1;
  if (!s.waitForReadyRead(answerMs)) return s.state() == QLocalSocket::ConnectedState ? -2 : -1;
  QByteArray a = s.read(1);
  s.disconnectFromServer();
  return a.isEmpty() ? -1 : static_cast<unsigned char>(a[0]);
}

bool FileHandOver::Send(const std::string& title, const std::string& path, bool startWhenAbsent) {
  std::string full = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
  int r = SendMessage(title, kHandOverPathTag, full);
  if (r == '1') return true;
  if (r == '0') return false;  // the program runs and refused the path
  if (r == -2) return false;   // it runs and did not say: no second copy is started
  if (!startWhenAbsent) return false;
  // Not running: start it from our own folder with the path as its argument.
  QString folder = QCoreApplication::applicationDirPath();
  QString program = QDir(folder).absoluteFilePath(QString::fromStdString(title));
  QFileInfo fi(program);
  if (!fi.isFile() || !fi.isExecutable()) {
    MessageBox::Show(StrFormat("Cannot find the program %s.", program.toStdString().c_str()),
                     MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  std::string error;
  if (!Shell::Start(program.toStdString(), {full}, folder.toStdString(), &error)) {
    MessageBox::Show(
        StrFormat("Cannot start the program %s. %s", program.toStdString().c_str(), error.c_str()),
        MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

}  // namespace platform
