#include <memory>

#include "core/MultiVar.h"
#include "mapapp/MapDoc.h"
#include "platform/Log.h"

std::shared_ptr<QZ_MultiVarObj> CTerrovaDoc::MakeResultTable() {
  auto table = std::make_shared<QZ_MultiVarObj>();
  table->child = std::make_unique<QZ_MultiVarObj>();
  // Both sizes lie far below the table's own limit; a refusal would leave
  // an empty table that the commands allocate for themselves.
  if (!table->Allocate(101, 8000) || !table->child->Allocate(501, 501))
    platform::Log(platform::LogLevel::Warning, "The map's result table got no room");
  return table;
}
