#include "simulator/SimLibrary.h"

#include <cstring>

#include "platform/DynamicLibrary.h"
#include "platform/Log.h"
#include "platform/Profile.h"
#include "platform/ThreadFolder.h"

const char* const kSimEntryNames[kSimEntryCount] = {
    "tough_plus",
    "tough_plus_init",
    "tough_plus_presimul",
    "tough_plus_forward",
    "tough_plus_close",
    "tough_plus_get_basic_nums",
    "tough_plus_get_media_nums",
    "tough_plus_get_connect_nums",
    "tough_plus_get_media_ind",
    "tough_plus_save",
    "tough_plus_get_primvar",
    "tough_plus_set_primvar",
    "tough_plus_set_pres",
    "tough_plus_set_temp",
    "tough_plus_set_fracture_opt",
    "tough_plus_get_nam_primvarex",
    "tough_plus_get_primvarex",
    "tough_plus_set_primvarex",
    "tough_plus_get_nam_flux",
    "tough_plus_get_num_flux",
    "tough_plus_get_flux",
    "tough_plus_get_elem_geometry",
    "tough_plus_set_elem_geometry",
    "tough_plus_set_elem_volume",
    "tough_plus_get_elem_prop",
    "tough_plus_set_elem_prop",
    "tough_plus_get_elem_state",
    "tough_plus_set_elem_state",
    "tough_plus_get_connection_geometry",
    "tough_plus_get_sol_opt",
    "tough_plus_set_sol_opt",
    "tough_plus_get_rel_perm",
    "tough_plus_get_prop_liquid_h2o",
    "tough_plus_get_source",
    "tough_plus_enable_source",
};

bool QZ_ResolveEntries(platform::DynamicLibrary& lib, const char* const* names, int count,
                       void** slots, std::string* missing) {
  for (int k = 0; k < count; ++k) {
    slots[k] = lib.Symbol(names[k]);
    if (!slots[k]) {
      if (missing) *missing = names[k];
      return false;
    }
  }
  return true;
}

namespace {
const QZ_SimKind kSimKinds[] = {
    {"T+CO2", "tough_plus_co2.dll"},
    {"T+CH4", "tough_plus_hydrate.dll"},
    {"T+HYDRATE", "tough_plus_hydrate.dll"},
    {"T2_ECO2N", "libt2_eco2n.so"},
    {"T2_ECO2M", "libt2_eco2m.so"},
    {"TR_", "toughreact.dll"},
    {"", "tough_plus.dll"},
};
bool g_simInUse = false;
}  // namespace

const QZ_SimKind& QZ_SimKindOf(const std::string& lib) {
  for (const QZ_SimKind& k : kSimKinds)
    if (!*k.marker || lib.find(k.marker) != std::string::npos) return k;
  return kSimKinds[std::size(kSimKinds) - 1];
}

std::string QZ_SimulatorFolder() { return platform::Profile::GetString("Simulator", "Folder", ""); }

void QZ_SetSimulatorFolder(const std::string& folder) {
  platform::Profile::SetString("Simulator", "Folder", folder);
}

bool QZ_SimulatorInUse() { return g_simInUse; }
void QZ_SetSimulatorInUse(bool inUse);
void QZ_SetSimulatorInUse(bool inUse) { g_simInUse = inUse; }

QZ_SimFolderScope::QZ_SimFolderScope(const std::string& folder)
    : scope_(std::make_unique<platform::ThreadFolderScope>(folder)) {
  if (!scope_->Ok())
    platform::Log(platform::LogLevel::Warning, "cannot enter the deck folder %s: %s",
                  folder.c_str(), scope_->Error().c_str());
}

QZ_SimFolderScope::~QZ_SimFolderScope() = default;
