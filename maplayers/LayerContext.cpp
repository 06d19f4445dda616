/*
 * Keeps the registered receivers in a list and calls them in registration order for a layer and
 * its context.
 */
#include "maplayers/LayerContext.h"

#include <vector>

namespace {
std::vector<QZ_LayerContextReceiver>& LayerContextReceivers() {
  // Being local, the list exists before the first push_back, whichever source's static
  // initialisers run first.
  static std::vector<QZ_LayerContextReceiver> receivers;
  return receivers;
}
}  // namespace

QZ_LayerContextRegistration::QZ_LayerContextRegistration(QZ_LayerContextReceiver receiver) {
  LayerContextReceivers().push_back(receiver);
}

void QZ_HandLayerContext(QZ_Gmap* layer, const QZ_LayerContext& host) {
  if (!layer) return;
  for (QZ_LayerContextReceiver r : LayerContextReceivers()) r(layer, host);
}
