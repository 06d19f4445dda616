/*
 * Collects receivers during static initialisation and later passes a layer and its host to them in
 * registration order.
 */
#include "maplayers/LayerHost.h"

#include <vector>

namespace {
std::vector<QZ_LayerHostReceiver>& LayerHostReceivers() {
  // Built on first call, so registrations in other sources can run early.
  static std::vector<QZ_LayerHostReceiver> receivers;
  return receivers;
}
}  // namespace

QZ_LayerHostRegistration::QZ_LayerHostRegistration(QZ_LayerHostReceiver receiver) {
  LayerHostReceivers().push_back(receiver);
}

void QZ_HandLayerHost(QZ_Gmap* layer, const QZ_LayerHost& host) {
  if (!layer) return;
  for (QZ_LayerHostReceiver r : LayerHostReceivers()) r(layer, host);
}
