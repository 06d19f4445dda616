// The engine's results as a 3-D mesh layer of the map: every output
// variable flagged for output after the selected one (dCFS unless chosen
// otherwise), which the mesh shows, on a horizontal grid at each level.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "core/Palette.h"
#include "coulomb/Coulomb.h"
#include "maplayers/DemEx.h"
#include "maplayers/GmapMesh.h"

std::unique_ptr<QZ_GmapMesh> QZ_Coulomb::MakeMeshLayer(double west, double east, int nx,
                                                       double south, double north, int ny,
                                                       float zLow, float zTop, int nz,
                                                       double time) {
  if (!(west < east) || !(south < north) || nx < 2 || ny < 2 || nz < 1) return nullptr;
  const int selected = std::clamp(selectedOutput, 1, kOutputCount - 1);
  // The selected variable first: the mesh shows its first one.
  std::vector<int> vars{selected};
  for (int k = 1; k < outputCount && k < kOutputCount; ++k)
    if (outputFlags[std::size_t(k)] && k != selected) vars.push_back(k);
  auto mesh = std::make_unique<QZ_GmapMesh>("CFS");
  mesh->SetTitle("CFS");
  if (!mesh->CreateGrid(float(west), float(east), nx, float(south), float(north), ny, zLow, zTop,
                        nz, int(vars.size())))
    return nullptr;
  for (std::size_t j = 0; j < vars.size(); ++j) {
    const int k = vars[j];
    // Names are "name, unit" texts.
    const std::string text =
        std::size_t(k) < outputVariables.size() ? outputVariables[std::size_t(k)].unit : "";
    const std::size_t comma = text.find(',');
    std::string name = text, unit;
    if (comma != std::string::npos && comma > 0) {
      name = text.substr(0, comma);
      unit = comma + 2 <= text.size() ? text.substr(comma + 2) : std::string();
    }
    double lo = 0, hi = 0;
    GetDisplayRange(lo, hi, k);
    mesh->SetVariableInfo(int(j), name, unit, float(lo), float(hi));
  }
  const std::size_t cells = std::size_t(nx) * std::size_t(ny);
  for (int layer = 0; layer < nz; ++layer) {
    const float z = nz == 1 ? zLow : zLow + (zTop - zLow) * float(layer) / float(nz - 1);
    std::unique_ptr<QZ_DemEx> g =
        HorizontalGridsDeg(west, east, nx, south, north, ny, z, &receiver, time);
    if (!g) return nullptr;
    for (std::size_t j = 0; j < vars.size(); ++j) {
      // Frames 0 to 2 hold the nodes; output variable k is frame k + 2.
      float** frame = g->Frame(vars[j] + 2);
      float* out = mesh->Var(int(j));
      if (!frame || !out) continue;
      for (int iy = 0; iy < ny; ++iy)
        for (int ix = 0; ix < nx; ++ix)
          out[std::size_t(layer) * cells + std::size_t(iy) * std::size_t(nx) + std::size_t(ix)] =
              frame[ix][iy];
    }
    for (std::size_t c = 0; c < cells && layer * cells + c < mesh->reliability.size(); ++c)
      mesh->reliability[std::size_t(layer) * cells + c] = 0.1f;
  }
  if (QZ_Pal1C* pal = mesh->GetPalette()) pal->SetType(7);
  mesh->InitOptions();
  return mesh;
}
