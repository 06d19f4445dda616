#pragma once
// Small helpers shared by the map program's tests: the one Qt application of
// the test program, whole-file reads and writes, and what a page says.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>

namespace map_test {

inline void EnsureQt() {
  static int argc = 1;
  static char name[] = "test_mapapp";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

#ifdef LV_SAMPLES
// The sample map with its relief, mesh, sites, catalogue and base map in a
// folder "maps/" of its own under dir; the folder, ending with '/'.
inline std::string CopySampleMap(const QTemporaryDir& dir) {
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  const std::string samples = LV_SAMPLES;
  WriteAll(folder + "kanto_all.gmp", ReadAll(samples + "/kanto_all.gmp"));
  for (const char* f : {"/map/kanto_sites.txt", "/map/kanto_dem.asc", "/map/kanto_quakes.eqt",
                        "/map/kanto_heat.xyz", "/map/kanto_base.geo", "/map/kanto_base.prp",
                        "/map/site_page.htm", "/map/notes_tokyo.txt", "/map/notes_yokohama.txt"})
    WriteAll(folder + f, ReadAll(samples + f));
  for (int k = 0; k <= 3; ++k)
    for (const char* f : {"/map/coast_", "/map/bound_"}) {
      const std::string name = f + std::to_string(k) + ".bin";
      WriteAll(folder + name, ReadAll(samples + name));
    }
  return folder;
}
#endif

// The first text a page shows (labels, buttons, sheet cells) that says the
// page or one of its parts is not built yet; empty when none does.
inline std::string NotBuiltText(QWidget* page) {
  auto says = [](const QString& t) {
    return t.contains(QStringLiteral("not built yet"), Qt::CaseInsensitive) ||
           t.contains(QStringLiteral("not available"), Qt::CaseInsensitive);
  };
  for (QLabel* l : page->findChildren<QLabel*>())
    if (says(l->text())) return l->text().toStdString();
  if (auto* l = qobject_cast<QLabel*>(page); l && says(l->text())) return l->text().toStdString();
  for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
    if (says(b->text())) return b->text().toStdString();
  QList<QTableWidget*> tables = page->findChildren<QTableWidget*>();
  if (auto* t = qobject_cast<QTableWidget*>(page)) tables.push_back(t);
  for (QTableWidget* t : tables)
    for (int r = 0; r < t->rowCount(); ++r)
      for (int c = 0; c < t->columnCount(); ++c)
        if (QTableWidgetItem* it = t->item(r, c); it && says(it->text()))
          return it->text().toStdString();
  return {};
}

}  // namespace map_test
