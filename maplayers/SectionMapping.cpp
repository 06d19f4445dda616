/*
 * Reduces a section line to start point, unit vector and length, then projects map points onto it.
 */
#include "maplayers/SectionMapping.h"

#include <cmath>

QZ_VerticalSection::QZ_VerticalSection(double x1, double y1, double x2, double y2, double halfWidth,
                                       double top)
    : x1_(x1), y1_(y1), halfWidth_(std::fabs(halfWidth)), top_(top) {
  const double dx = x2 - x1, dy = y2 - y1;
  length_ = std::hypot(dx, dy);
  // Coincident ends keep the direction (1, 0) rather than divide by zero.
  if (length_ > 0 && std::isfinite(length_)) ux_ = dx / length_, uy_ = dy / length_;
}

int QZ_VerticalSection::MapToSection(double x, double y, double z, double& along,
                                     double& down) const {
  const double dx = x - x1_, dy = y - y1_;
  const double a = dx * ux_ + dy * uy_;
  const double off = -dx * uy_ + dy * ux_;
  // Negated so that NaN is rejected too; along and down then stay untouched.
  if (!(std::fabs(off) <= halfWidth_) || !(a >= 0 && a <= length_)) return 0;
  along = a;
  down = top_ - z;
  return 1;
}

// East goes first: a line due east, (1, 0), gives pi/2.
double QZ_VerticalSection::Azimuth() const { return std::atan2(ux_, uy_); }
