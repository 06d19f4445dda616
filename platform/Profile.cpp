/*
 * Stores a program's settings through QSettings and keeps its list of recent files. Nothing stays
 * open between calls: each read or write builds its own QSettings from the program name and test
 * folder held in this file, so a change to either takes effect with the next call. Writers sync
 * before they return, so a later reader finds the new value in the store.
 */
#include "platform/Profile.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

namespace platform {
namespace {
std::string g_program = "Lunavex";
std::string g_testFolder;
int g_recentMax = 4;

std::unique_ptr<QSettings> Open() {
  if (!g_testFolder.empty()) {
    // "Lunavex::Halvect" gives "<test folder>/Orveld/Lunavex__Halvect.ini"; replacing the colons
    // keeps the name usable as a file name.
    QString file = QString::fromStdString(g_testFolder) + "/Orveld/" +
                   QString::fromStdString(g_program).replace(':', '_') + ".ini";
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
  }
  return std::make_unique<QSettings>(QStringLiteral("Orveld"), QString::fromStdString(g_program));
}

QString Key(const std::string& section, const std::string& key) {
  return QString::fromStdString(section) + "/" + QString::fromStdString(key);
}

bool Sync(QSettings& s) {
  s.sync();
  return s.status() == QSettings::NoError;
}
}  // namespace

void Profile::SetProgram(const std::string& program) { g_program = program; }
const std::string& Profile::Program() { return g_program; }
void Profile::SetFolderForTests(const std::string& folder) { g_testFolder = folder; }

std::string Profile::Folder() {
  auto s = Open();
  const QString dir = QFileInfo(s->fileName()).absolutePath();
  // QSettings does not make the folder until it writes, so it is made here before callers put
  // files in it.
  QDir().mkpath(dir);
  return dir.toStdString() + "/";
}

int Profile::GetInt(const std::string& section, const std::string& key, int def) {
  auto s = Open();
  bool ok = false;
  // ok stays false for a missing key as well as for a value that is not a number, so both give
  // def.
  int v = s->value(Key(section, key)).toInt(&ok);
  return ok ? v : def;
}

bool Profile::SetInt(const std::string& section, const std::string& key, int value) {
  auto s = Open();
  s->setValue(Key(section, key), value);
  return Sync(*s);
}

std::string Profile::GetString(const std::string& section, const std::string& key,
                               const std::string& def) {
  auto s = Open();
  QVariant v = s->value(Key(section, key));
  // Only a missing key gives def; a text stored empty comes back empty.
  if (!v.isValid()) return def;
  return v.toString().toStdString();
}

bool Profile::SetString(const std::string& section, const std::string& key,
                        const std::string& value) {
  auto s = Open();
  s->setValue(Key(section, key), QString::fromStdString(value));
  return Sync(*s);
}

std::string Profile::GetBinary(const std::string& section, const std::string& key) {
  auto s = Open();
  QByteArray b = s->value(Key(section, key)).toByteArray();
  // The length is passed along so that zero bytes inside the data survive; a missing key gives an
  // empty string.
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

bool Profile::SetBinary(const std::string& section, const std::string& key,
                        const std::string& bytes) {
  auto s = Open();
  s->setValue(Key(section, key), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return Sync(*s);
}

std::vector<std::string> Profile::RecentFiles() {
  auto s = Open();
  QStringList l = s->value(QStringLiteral("Recent File List/Files")).toStringList();
  std::vector<std::string> out;
  for (const auto& f : l) {
    // This limit applies to reading only: with six paths stored and g_recentMax at 4, the first
    // four are returned and the stored list is unchanged.
    if (static_cast<int>(out.size()) >= g_recentMax) break;
    out.push_back(f.toStdString());
  }
  return out;
}

void Profile::AddRecentFile(const std::string& path, int max) {
  if (path.empty()) return;
  auto s = Open();
  QStringList l = s->value(QStringLiteral("Recent File List/Files")).toStringList();
  QString p = QString::fromStdString(path);
  // Removing the path first avoids duplicates and moves a known file to the front: a, b, c with c
  // added becomes c, a, b. The match is exact, letter case included.
  l.removeAll(p);
  l.prepend(p);
  while (l.size() > max) l.removeLast();
  s->setValue(QStringLiteral("Recent File List/Files"), l);
  s->sync();
}

void Profile::RemoveRecentFile(const std::string& path) {
  auto s = Open();
  QStringList l = s->value(QStringLiteral("Recent File List/Files")).toStringList();
  l.removeAll(QString::fromStdString(path));
  s->setValue(QStringLiteral("Recent File List/Files"), l);
  s->sync();
}

void Profile::SetRecentMax(int max) { g_recentMax = max > 0 ? max : 1; }
int Profile::RecentMax() { return g_recentMax; }

}  // namespace platform
