// The row of a module, registered where the module lives.
#include "app/Templates.h"

namespace {
const QZ_TemplateRegistration kDpctRow(QZ_TemplateId::Dpct,
                                       [](QZ_TemplateRow& row) { row.opensSamples = true; });
}  // namespace
