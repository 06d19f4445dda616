#pragma once
// How a section (a vertical or dipping plane below a line on the map) maps
// 3-D map points for the layers that draw on it: map metres x east, y north
// and z up to the distance along the section and the depth below its top,
// both in metres. The fault-plane classes map through their own geometry;
// QZ_VerticalSection is the plain vertical section of the section list.

class QZ_SectionMapping {
public:
  virtual ~QZ_SectionMapping() = default;
  // 1 with along and down set when the point lies on the section (within its
  // half thickness and its length), else 0.
  virtual int MapToSection(double x, double y, double z, double& along, double& down) const = 0;
  // Azimuth of the section line (radians clockwise from north).
  virtual double Azimuth() const = 0;
};

// A vertical section from (x1, y1) to (x2, y2) in map metres, taking points
// within halfWidth metres either side; along runs from the first end, down
// from z = top (metres up).
class QZ_VerticalSection : public QZ_SectionMapping {
public:
  QZ_VerticalSection(double x1, double y1, double x2, double y2, double halfWidth,
                     double top = 0.0);
  int MapToSection(double x, double y, double z, double& along, double& down) const override;
  double Azimuth() const override;
  double Length() const { return length_; }

private:
  double x1_, y1_, ux_ = 1, uy_ = 0, length_ = 0, halfWidth_, top_;
};
