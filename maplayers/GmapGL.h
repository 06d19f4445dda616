#pragma once
// The OpenGL path of map layers: a scene of layers that a 3-D view draws
// through its render function. Each shown layer draws itself with
// QZ_Gmap::DrawGL in the view's current context, at offsets from the
// projection's region centre.
#include <vector>

#include "core/Vector.h"

class QZ_Gmap;
class QZ_GeoProj;

struct QZ_GmapGLScene {
  std::vector<QZ_Gmap*> layers;  // not owned
  QZ_GeoProj* proj = nullptr;    // not owned
  int lastDrawn = 0;             // sum of the layers' answers in the last frame
};

// A render function of the 3-D views' kind (data, scale, lower corner of the
// scene box, light, draw argument, rotations); `scene` is a QZ_GmapGLScene.
void QZ_RenderLayersGL(void* scene, float scale, QZ_Vector3D lower, QZ_Vector3D light, int drawArg,
                       float rotZ, float rotX);
