// The map program starts its OpenMP runtime with sleeping (passive) waits:
// the real program is started with the runtime asked to print its settings,
// which it does when it is loaded, and is ended once they are read. The
// runtime prints "PASSIVE" also when no policy reached it, so the spin count
// (0 only for a passive policy) tells. A wait policy given in the environment
// is the user's and is kept.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace {

// The runtime's setting of <name> as the program printed it on starting.
QString RuntimeSetting(const QString& userPolicy, const QString& name) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OMP_DISPLAY_ENV"), QStringLiteral("VERBOSE"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  if (userPolicy.isEmpty())
    env.remove(QStringLiteral("OMP_WAIT_POLICY"));
  else
    env.insert(QStringLiteral("OMP_WAIT_POLICY"), userPolicy);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(LV_MAP_PROGRAM), QStringList{});
  if (!p.waitForStarted(10000)) return QStringLiteral("not started");
  QString err;
  for (int i = 0; i < 100 && !err.contains(QStringLiteral("OPENMP DISPLAY ENVIRONMENT END")); ++i) {
    p.waitForReadyRead(200);
    err += QString::fromLocal8Bit(p.readAllStandardError());
    err += QString::fromLocal8Bit(p.readAllStandardOutput());
  }
  p.kill();
  p.waitForFinished(10000);
  for (const QString& line : err.split(QLatin1Char('\n')))
    if (line.trimmed().startsWith(name + QStringLiteral(" ="))) return line.trimmed();
  return QStringLiteral("no settings printed");
}

}  // namespace

TEST(MapThreadWait, ProgramStartsWithPassiveWaitsAndKeepsTheUsersChoice) {
  const QString policy = QStringLiteral("OMP_WAIT_POLICY");
  const QString spins = QStringLiteral("GOMP_SPINCOUNT");
  EXPECT_EQ(RuntimeSetting(QString(), policy), QStringLiteral("OMP_WAIT_POLICY = 'PASSIVE'"));
  EXPECT_EQ(RuntimeSetting(QString(), spins), QStringLiteral("GOMP_SPINCOUNT = '0'"));
  EXPECT_EQ(RuntimeSetting(QStringLiteral("ACTIVE"), policy),
            QStringLiteral("OMP_WAIT_POLICY = 'ACTIVE'"));
  EXPECT_NE(RuntimeSetting(QStringLiteral("ACTIVE"), spins),
            QStringLiteral("GOMP_SPINCOUNT = '0'"));
}
