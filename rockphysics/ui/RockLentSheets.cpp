// The rock-physics sheets other modules' frames host as pages
// (app/LentSheets.h): the reservoir sheet and the pore-fluid bank, both
// pages of the Coulomb frame.
#include "app/LentSheets.h"
#include "rockphysics/ui/ReservoirSheet.h"
#include "rockphysics/ui/RockFrame.h"

namespace {

const QZ_SheetRegistration kReservoirLent(kReservoirSheet,
                                          {[](QZ_Frame* frame) -> platform::Grid* {
                                             return new SP_GridReservoir(frame);
                                           },
                                           [](platform::Grid& sheet) {
                                             sheet.CreateGrid();
                                             static_cast<SP_GridReservoir&>(sheet).BuildPages();
                                           }});

const QZ_SheetRegistration kPoreFluidBankLent(kPoreFluidBankSheet,
                                              {[](QZ_Frame*) -> platform::Grid* {
                                                 return new CGridBank();
                                               },
                                               [](platform::Grid& sheet) { sheet.CreateGrid(); }});

}  // namespace
