/*
 * Out-of-line parts of the vector types and of the byte archive that carries them. A vector's
 * Serialize asks the archive for its direction and streams the coordinates in a fixed order, so
 * that order is the stored format. Failure is sticky: once a read or write sets failed_, nothing
 * here clears it, so a caller can stream many values and test Failed() once at the end.
 */
#include "core/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/DC.h"
#include "platform/StrFormat.h"

// ---- archive ----

bool QZ_Archive::WriteBytes(const void* p, size_t n) {
  if (!storing_) {
    failed_ = true;
    return false;
  }
  data_.append(static_cast<const char*>(p), n);
  return true;
}

bool QZ_Archive::ReadBytes(void* p, size_t n) {
  // pos_ moves only after a full read, so it can't pass the size and the unsigned subtraction
  // can't wrap. A short read leaves pos_ where it was.
  if (storing_ || data_.size() - pos_ < n) {
    std::memset(p, 0, n);
    failed_ = true;
    return false;
  }
  std::memcpy(p, data_.data() + pos_, n);
  pos_ += n;
  return true;
}

QZ_Archive& QZ_Archive::operator<<(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  unsigned char b[8];
  // Shifting the integer puts the low byte first on a host of either byte order.
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(bits >> (8 * i));
  WriteBytes(b, 8);
  return *this;
}

QZ_Archive& QZ_Archive::operator>>(double& v) {
  unsigned char b[8];
  if (!ReadBytes(b, 8)) {
    v = 0;
    return *this;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(b[i]) << (8 * i);
  std::memcpy(&v, &bits, 8);
  return *this;
}

// ---- 2-D ----

QZ_Vector2D::QZ_Vector2D(double angleDegrees) {
  double a = angleDegrees * QZ_DEG2RAD;
  x = std::cos(a);
  y = std::sin(a);
}

double QZ_Vector2D::Length() const { return std::sqrt(x * x + y * y); }

QZ_Vector2D& QZ_Vector2D::Normalize() {
  double len = Length();
  if (len == 0) {
    y = 1.0;  // a zero vector becomes the unit vector along +y
  } else {
    x /= len;
    y /= len;
  }
  return *this;
}

double QZ_Vector2D::Angle() const {
  double a = std::atan2(y, x);
  if (a < 0) a += QZ_2PI;
  return a;
}

double QZ_Vector2D::AngleDegrees() const { return Angle() * QZ_RAD2DEG; }

void QZ_Vector2D::RotateDegrees(double a) { Rotate(a * QZ_DEG2RAD); }

void QZ_Vector2D::Rotate(double a) {
  double c = std::cos(a), s = std::sin(a);
  // Both results are formed before x and y change. (0, 1) turned by 90 degrees gives nx = 1, ny =
  // 0.
  double nx = x * c + y * s;
  double ny = -x * s + y * c;
  x = nx;
  y = ny;
}

void QZ_Vector2D::Serialize(QZ_Archive& ar) {
  if (ar.IsStoring())
    ar << x << y;
  else
    ar >> x >> y;
}

// ---- 3-D ----

QZ_Vector3D::QZ_Vector3D(double azimuthDeg, double polarDeg) {
  double a = azimuthDeg * QZ_DEG2RAD, b = polarDeg * QZ_DEG2RAD;
  x = std::cos(a) * std::sin(b);
  y = std::sin(a) * std::sin(b);
  z = std::cos(b);
}

void QZ_Vector3D::SetAzimuthElevation(double az, double el) {
  x = std::cos(el) * std::sin(az);
  y = std::cos(el) * std::cos(az);
  z = std::sin(el);
}

double QZ_Vector3D::Length() const { return std::sqrt(x * x + y * y + z * z); }

QZ_Vector3D& QZ_Vector3D::Normalize() {
  double len = Length();
  if (len == 0) {
    z = 1.0;
  } else {
    x /= len;
    y /= len;
    z /= len;
  }
  return *this;
}

double QZ_Vector3D::Azimuth() const { return std::atan2(y, x); }

// A normalised vector may carry |z| a rounding step above 1; clamping keeps
// the angle defined instead of NaN.
double QZ_Vector3D::Elevation() const { return std::asin(std::clamp(z, -1.0, 1.0)); }

void QZ_Vector3D::ToAngles(double& azimuth, double& polar) const {
  polar = std::acos(std::clamp(z, -1.0, 1.0));
  azimuth = std::fabs(z) > 0.99999 ? 0.0 : std::atan2(y, x);
  // Folds a downward axis onto its upper end: a unit vector with z = -0.5 has polar 120 degrees,
  // which becomes 60 while the azimuth gains 180, the opposite end of the same line.
  if (polar > QZ_PI_2) {
    polar = QZ_PI - polar;
    azimuth += QZ_PI;
  }
}

void QZ_Vector3D::ToAnglesDegrees(double& azimuth, double& polar) const {
  ToAngles(azimuth, polar);
  azimuth *= QZ_RAD2DEG;
  polar *= QZ_RAD2DEG;
}

void QZ_Vector3D::Serialize(QZ_Archive& ar) {
  if (ar.IsStoring())
    ar << x << y << z;
  else
    ar >> x >> y >> z;
}

void QZ_Vector3D::DrawText(platform::DC& dc, int px, int py, unsigned align) const {
  dc.SetTextAlign(align);
  dc.TextOut(px, py, platform::StrFormat("(%6.2f,%6.2f,%6.2f)", x, y, z));
}

QZ_Vector3D UnitCrossProduct(const QZ_Vector3D& a, const QZ_Vector3D& b) {
  QZ_Vector3D c = CrossProduct(a, b);
  c.Normalize();
  return c;
}

void QZ_Float4::Normalize3() {
  const float len = std::sqrt(x * x + y * y + z * z);
  x /= len;
  y /= len;
  z /= len;
}
