#pragma once
// A point-set layer for the Coulomb frame tests: its projection gives n
// events a day apart, 1 km east and 0.5 km south of each other at 5 km depth.
#include <string>

#include "maplayers/GmapPs.h"

template <class Base>
class TimedEventsLayer : public Base {
public:
  TimedEventsLayer(int n, const std::string& path, const std::string& name)
      : Base(path, name), n_(n) {}
  int Project(QZ_GeoProj*) override {
    this->GetPointList()->clear();
    for (int i = 0; i < n_; ++i) {
      QZ_TimedPoint p;
      p.x = 1000.0 * i;
      p.y = -500.0 * i;
      p.z = -5000;
      p.t = float(i);
      p.m = 2.0f + 0.1f * float(i);
      this->GetPointList()->push_back(p);
    }
    return 0;
  }

private:
  int n_;
};
