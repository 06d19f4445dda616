/*
 * Turns the callback's untyped pointer back into the scene, skips null and hidden layers, and
 * stores the sum of the others' DrawGL answers.
 */
#include "maplayers/GmapGL.h"

#include "maplayers/Gmap.h"

void QZ_RenderLayersGL(void* data, float scale, QZ_Vector3D lower, QZ_Vector3D, int, float, float) {
  auto* scene = static_cast<QZ_GmapGLScene*>(data);
  if (!scene) return;
  int drawn = 0;
  for (QZ_Gmap* layer : scene->layers)
    if (layer && layer->IsVisible())
      drawn += layer->DrawGL(scene->proj, scale, float(lower.x), float(lower.y), float(lower.z));
  scene->lastDrawn = drawn;
}
