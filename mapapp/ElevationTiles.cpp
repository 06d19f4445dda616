/*
 * Collects elevation grids into one owned list and keeps the geographic box around them up to
 * date. Load reads a file, fills in a missing box from the file name where it can, and hands the
 * grid to Add, which does the checking and is the one place where tiles_ and box_ grow. The
 * returned pointers stay valid while more tiles are added, because the list moves only the owning
 * pointers, but Clear destroys the grids behind them.
 */
#include "mapapp/ElevationTiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/Tokens.h"
#include "maplayers/Dem.h"
#include "maplayers/GsiMesh.h"

QZ_ElevationTiles::QZ_ElevationTiles() = default;
QZ_ElevationTiles::~QZ_ElevationTiles() = default;

void QZ_ElevationTiles::Clear() {
  tiles_.clear();
  std::fill(box_, box_ + 4, 0.0f);
}

QZ_Dem* QZ_ElevationTiles::Load(const std::string& file, std::string* why) {
  auto dem = std::make_unique<QZ_Dem>();
  if (!dem->ReadAny(file, nullptr, 0, nullptr)) {
    if (why)
      *why = file + ": " + (dem->LastError().empty() ? "not an elevation grid" : dem->LastError());
    return nullptr;
  }
  // A short header holds no box: a tile named by its 4-digit primary mesh
  // code ("5339.lem", as the conversion of survey meshes writes them) lies
  // on that mesh, as the picture layer places it.
  QZ_LemHeader& h = dem->header;
  if (!(h.x1 > h.x0) || !(h.y1 > h.y0)) {
    const std::string name = std::filesystem::path(file).filename().string();
    // Cut at the first dot; a name without one is used whole.
    const std::string stem = name.substr(0, name.find('.'));
    double w = 0, e = 0, s = 0, n = 0;
    // If the name is no mesh code the header stays without a box, and Add refuses the grid.
    if (gsi_mesh::PrimaryMeshBox(stem, w, e, s, n))
      h.x0 = float(w), h.x1 = float(e), h.y0 = float(s), h.y1 = float(n);
  }
  std::string reason;
  QZ_Dem* d = Add(std::move(dem), &reason);
  if (!d && why) *why = file + ": " + reason;
  return d;
}

QZ_Dem* QZ_ElevationTiles::Add(std::unique_ptr<QZ_Dem> dem, std::string* why) {
  const QZ_LemHeader& h = dem->header;
  if (dem->GetColumnCount() < 2 || dem->GetRowCount() < 2 || !(h.x1 > h.x0) || !(h.y1 > h.y0)) {
    if (why) *why = "the grid has no geographic box";
    return nullptr;
  }
  // The first tile replaces the zeros in box_ instead of being merged with them; otherwise a tile
  // from 139 to 140 degrees would give a box starting at 0.
  if (tiles_.empty()) {
    box_[0] = h.x0, box_[1] = h.x1, box_[2] = h.y0, box_[3] = h.y1;
  } else {
    box_[0] = std::min(box_[0], h.x0), box_[1] = std::max(box_[1], h.x1);
    box_[2] = std::min(box_[2], h.y0), box_[3] = std::max(box_[3], h.y1);
  }
  tiles_.push_back(std::move(dem));
  return tiles_.back().get();
}

bool QZ_ElevationTiles::ListFolder(const std::string& folder, const std::vector<std::string>& exts,
                                   std::vector<std::string>& files, std::string* why) {
  namespace fs = std::filesystem;
  files.clear();
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code, so an entry whose type cannot be read is skipped without ending the
    // listing.
    std::error_code tc;
    if (!it->is_regular_file(tc)) continue;
    const std::string ext = LowerAscii(it->path().extension().string());
    // Only the file's extension is lowered here, so exts must hold lower-case endings with their
    // dot.
    if (std::find(exts.begin(), exts.end(), ext) != exts.end())
      files.push_back(it->path().string());
  }
  if (ec) {
    if (why) *why = folder + ": " + ec.message();
    // A listing that breaks off midway is discarded: the caller gets the complete list or an empty
    // one.
    files.clear();
    return false;
  }
  // Directory iteration has no specified order; sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  return true;
}
