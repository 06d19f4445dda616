/*
 * Keeps a layer of wells read from text files, appends further files on request and writes a short
 * list of the wells in view. Reading goes through LoadFile, which wraps the base reader and puts
 * back the old path on failure or the layer's own rows on success. AddWellFile sets the present
 * objects aside, loads, and joins both lists; RunOption turns the row's choice into one of the two
 * file actions.
 */
#include "maplayers/GmapWell.h"

#include <utility>

#include "core/Tokens.h"
#include "maplayers/GeoProj.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

namespace {
constexpr const char* kGmapWellFilter = "(*.txt;*.well)|*.txt;*.well||";
}  // namespace

QZ_GmapWell::QZ_GmapWell(const std::string& path, const std::string& title) : QZ_Gmap(path) {
  header.shortName = title.empty() ? GetFileNamePart(path, false) : title;
  AddRows();
}

QZ_GmapWell::~QZ_GmapWell() = default;

// The number before each choice in kind is the value RunOption switches on, and the 11 in value2
// is the command it answers to, so both places must change together.
void QZ_GmapWell::AddRows() {
  QZ_OptionRow& sep = header.rows[8];
  sep = QZ_OptionRow();
  sep.label = "Seperate";
  sep.hint = "Utilities (well)";
  QZ_OptionRow& run = header.rows[9];
  run = QZ_OptionRow();
  run.label = "Do..";
  run.kind = "0:Add well\n1:Save(short)\n";
  run.hint = "Utilities";
  run.value2 = 11;
  header.rowCount = kRowCount;
}

bool QZ_GmapWell::LoadFile(const std::string& p) {
  const std::string old = path;
  const QZ_GmapHeader rows = header;
  path = p;
  // The base reader takes its file from path, hence the assignment before the call. The qualified
  // name matters: this class's own ReadFile(0) would call LoadFile again without end.
  if (!QZ_Gmap::ReadFile(0)) {
    path = old;
    return false;
  }
  // The reader leaves the layer's own rows and title as they were.
  for (int i = 8; i < kRowCount; ++i) header.rows[i] = rows.rows[i];
  header.rowCount = kRowCount;
  if (!rows.shortName.empty()) header.shortName = rows.shortName;
  return true;
}

int QZ_GmapWell::ReadFile(int mode) {
  if (mode != 0) return 1;
  return LoadFile(path) ? 1 : 0;
}

int QZ_GmapWell::ReadFileWithProjection(const QZ_GeoProj*) { return LoadFile(path) ? 1 : 0; }

int QZ_GmapWell::AddWellFile() {
  const std::string chosen = platform::FileDialog::AskSave("Gmap File", kGmapWellFilter);
  if (chosen.empty()) return 0;
  // The wells read before stay in front of the new ones.
  std::vector<std::unique_ptr<QZ_GeoObj>> before = std::move(objects);
  objects.clear();
  // Copied before the read, which may replace the bounds in the header; the union below needs the
  // old ones.
  const float box[4] = {header.west, header.east, header.south, header.north};
  const bool hadWells = !before.empty();
  if (!LoadFile(chosen)) {
    objects = std::move(before);
    platform::MessageBox::Show("No well could be read from " + chosen +
                               (LastError().empty() ? "" : ": " + LastError()));
    return 0;
  }
  const int added = GetObjectCount();
  before.insert(before.end(), std::make_move_iterator(objects.begin()),
                std::make_move_iterator(objects.end()));
  objects = std::move(before);
  // Old wells spanning 130 to 135 and new ones 133 to 140 give 130 to 140. A layer that had no
  // wells takes the new box alone.
  if (hadWells)
    SetDataBox(std::min(box[0], header.west), std::max(box[1], header.east),
               std::min(box[2], header.south), std::max(box[3], header.north), header.zmin,
               header.zmax);
  return added;
}

int QZ_GmapWell::WriteFile(const std::string& target, QZ_GeoProj* p,
                           const std::vector<QZ_Vector2D>*) {
  platform::AtomicFile out(target, "w");
  if (!out.IsOpen()) return 0;
  for (const auto& o : objects) {
    if (p && !p->InRegion(o->position.x, o->position.y)) continue;
    platform::PrintC(out.Get(), "%.4f %.4f %s\n", o->position.x, o->position.y,
                     o->GetText().c_str());
  }
  return out.Commit() ? 1 : 0;
}

int QZ_GmapWell::RunOption(QZ_GeoProj* p, int command, QZ_MultiVarObj*) {
  if (command != 11) return 0;
  switch (int(header.rows[9].value)) {
    case 0: {
      // The map is drawn again whenever wells came in.
      const int added = AddWellFile();
      return added > 0 ? kQZ_RedrawView : 0;
    }
    case 1: {
      const std::string target = platform::FileDialog::AskSave("Gmap File", kGmapWellFilter);
      if (target.empty()) return 0;
      if (!WriteFile(target, p))
        platform::MessageBox::Show("The well list could not be written: " + target);
      return 0;
    }
    default: return 0;
  }
}

bool QZ_GmapWell::Overlaps(const QZ_GeoProj* p) const {
  if (!p) return false;
  const float* r = p->GetRegionF();
  // Boxes that merely share an edge overlap: a region ending at 135 meets a layer starting at 135.
  return !(r[QZ_GeoProj::kEast] < header.west) && !(r[QZ_GeoProj::kWest] > header.east) &&
         !(r[QZ_GeoProj::kNorth] < header.south) && !(r[QZ_GeoProj::kSouth] > header.north);
}

int QZ_GmapWell::Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  if (Overlaps(p)) QZ_Gmap::Draw(dc, ox, oy, p, scale);
  return 0;
}
