#pragma once
// Sheets one module lends to another module's frame as pages: the
// rock-physics module's reservoir sheet and pore-fluid bank in the Coulomb
// frame. The module that owns a sheet registers its maker under a name (a
// static QZ_SheetRegistration in its ui library, which lv_module(...
// REGISTERS) links whole into the program); a frame asks for the sheet by
// name, hosts it (QZ_GridHostView) and then lets it build its pages. A frame
// shows no page for a sheet whose module the program does not link.
namespace platform {
class Grid;
}
class QZ_Frame;

struct QZ_LentSheet {
  // A new sheet whose tables and help go to `frame`; its grid is not built.
  platform::Grid* (*make)(QZ_Frame* frame) = nullptr;
  // Builds the grid and pages of a sheet `make` gave, once it is hosted.
  void (*build)(platform::Grid& sheet) = nullptr;
};

class QZ_SheetRegistration {
public:
  QZ_SheetRegistration(const char* name, QZ_LentSheet sheet);
};

// The sheet registered under the name, null when none is.
const QZ_LentSheet* QZ_FindLentSheet(const char* name);

// The names the Coulomb frame asks for.
inline constexpr const char* kReservoirSheet = "reservoir";
inline constexpr const char* kPoreFluidBankSheet = "pore-fluid bank";
