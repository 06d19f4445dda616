// The map program starts its OpenMP runtime with sleeping (passive) waits:
// the real program is started with the runtime asked to print its settings,
// which it does when it is loaded, and is ended once they are read. A wait
// policy given in the environment is the user's and is kept.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace {

// The runtime's settings as the program printed them on starting.
QString WaitPolicyLine(const QString& userPolicy) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OMP_DISPLAY_ENV"), QStringLiteral("TRUE"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  if (userPolicy.isEmpty())
    env.remove(QStringLiteral("OMP_WAIT_POLICY"));
  else
    env.insert(QStringLiteral("OMP_WAIT_POLICY"), userPolicy);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(LV_MAP_PROGRAM), QStringList{});
  if (!p.waitForStarted(10000)) return QStringLiteral("not started");
  QString err;
  for (int i = 0; i < 100 && !err.contains(QStringLiteral("OMP_WAIT_POLICY")); ++i) {
    p.waitForReadyRead(200);
    err += QString::fromLocal8Bit(p.readAllStandardError());
    err += QString::fromLocal8Bit(p.readAllStandardOutput());
  }
  p.kill();
  p.waitForFinished(10000);
  for (const QString& line : err.split(QLatin1Char('\n')))
    if (line.contains(QStringLiteral("OMP_WAIT_POLICY"))) return line.trimmed();
  return QStringLiteral("no settings printed");
}

}  // namespace

TEST(MapThreadWait, ProgramStartsWithPassiveWaitsAndKeepsTheUsersChoice) {
  EXPECT_EQ(WaitPolicyLine(QString()), QStringLiteral("OMP_WAIT_POLICY = 'PASSIVE'"));
  EXPECT_EQ(WaitPolicyLine(QStringLiteral("ACTIVE")), QStringLiteral("OMP_WAIT_POLICY = 'ACTIVE'"));
}
