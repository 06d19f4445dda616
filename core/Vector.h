#pragma once
// Small geometric value types passed around by every computation: 2-D and 3-D
// double vectors, a bare float point and a homogeneous float quadruple. The
// float-to-integer conversions are in core/Rounding.h, distances on the
// sphere in core/GreatCircle.h.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Angles.h"

namespace platform {
class DC;
}

// Byte archive in the storing or loading direction; doubles travel as 8 bytes,
// little-endian, as the document files of the system hold them. A file-backed
// archive derives and overrides the two byte functions.
class QZ_Archive {
public:
  explicit QZ_Archive(bool storing) : storing_(storing) {}
  // A loading archive over bytes read elsewhere.
  explicit QZ_Archive(std::string bytes) : storing_(false), data_(std::move(bytes)) {}
  virtual ~QZ_Archive() = default;
  bool IsStoring() const { return storing_; }
  bool IsLoading() const { return !storing_; }
  virtual bool WriteBytes(const void* p, size_t n);
  // False (and the destination zeroed) when fewer than n bytes remain.
  virtual bool ReadBytes(void* p, size_t n);
  QZ_Archive& operator<<(double v);
  QZ_Archive& operator>>(double& v);
  bool Failed() const { return failed_; }
  const std::string& Data() const { return data_; }

private:
  bool storing_;
  bool failed_ = false;
  std::string data_;
  size_t pos_ = 0;
};

class QZ_Vector2D {
public:
  double x, y;

  QZ_Vector2D() : x(0), y(0) {}
  QZ_Vector2D(double x_, double y_) : x(x_), y(y_) {}
  explicit QZ_Vector2D(double angleDegrees);
  QZ_Vector2D(const QZ_Vector2D& v) : x(v.x), y(v.y) {}
  QZ_Vector2D& operator=(const QZ_Vector2D& v) {
    x = v.x;
    y = v.y;
    return *this;
  }
  virtual ~QZ_Vector2D() = default;

  QZ_Vector2D& operator+=(const QZ_Vector2D& v) {
    x += v.x;
    y += v.y;
    return *this;
  }
  QZ_Vector2D& operator-=(const QZ_Vector2D& v) {
    x -= v.x;
    y -= v.y;
    return *this;
  }
  QZ_Vector2D& operator*=(double f) {
    x *= f;
    y *= f;
    return *this;
  }

  double LengthSquared() const { return x * x + y * y; }
  double Length() const;
  QZ_Vector2D& Normalize();
  double Angle() const;         // [0, 2*pi)
  double AngleDegrees() const;  // [0, 360)
  void TurnClockwise() {
    double t = x;
    x = y;
    y = -t;
  }
  void TurnCounterClockwise() {
    double t = x;
    x = -y;
    y = t;
  }
  void RotateDegrees(double a);  // clockwise by a degrees
  void Rotate(double a);         // clockwise by a radians

  virtual void Serialize(QZ_Archive& ar);
};

inline QZ_Vector2D operator+(const QZ_Vector2D& a, const QZ_Vector2D& b) {
  return {a.x + b.x, a.y + b.y};
}
inline QZ_Vector2D operator-(const QZ_Vector2D& a, const QZ_Vector2D& b) {
  return {a.x - b.x, a.y - b.y};
}
inline QZ_Vector2D operator*(const QZ_Vector2D& a, double f) { return {a.x * f, a.y * f}; }
inline QZ_Vector2D operator*(float f, const QZ_Vector2D& a) { return {a.x * f, a.y * f}; }
inline QZ_Vector2D operator/(const QZ_Vector2D& a, double f) { return {a.x / f, a.y / f}; }
inline double DotProduct(const QZ_Vector2D& a, const QZ_Vector2D& b) {
  return a.x * b.x + a.y * b.y;
}
// Signed area: positive when b lies counter-clockwise of a.
inline double CrossProduct(const QZ_Vector2D& a, const QZ_Vector2D& b) {
  return a.x * b.y - a.y * b.x;
}

class QZ_Vector3D {
public:
  double x, y, z;

  QZ_Vector3D() : x(0), y(0), z(0) {}
  QZ_Vector3D(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  QZ_Vector3D(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  QZ_Vector3D(int x_, int y_, int z_) : x(x_), y(y_), z(z_) {}
  // Unit vector from an azimuth (from +x toward +y) and a polar angle (from +z), degrees.
  QZ_Vector3D(double azimuthDeg, double polarDeg);
  QZ_Vector3D(const QZ_Vector3D& v) : x(v.x), y(v.y), z(v.z) {}
  QZ_Vector3D& operator=(const QZ_Vector3D& v) {
    x = v.x;
    y = v.y;
    z = v.z;
    return *this;
  }
  virtual ~QZ_Vector3D() = default;

  // Azimuth clockwise from +y (north), elevation above the x-y plane; radians.
  void SetAzimuthElevation(double az, double el);
  QZ_Vector3D& operator*=(double f) {
    x *= f;
    y *= f;
    z *= f;
    return *this;
  }
  QZ_Vector3D& operator-=(const QZ_Vector3D& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  double Dot(const QZ_Vector3D& v) const { return x * v.x + y * v.y + z * v.z; }
  double Length() const;
  QZ_Vector3D& Normalize();
  double Azimuth() const;    // atan2(y, x), not wrapped
  double Elevation() const;  // asin(z)
  // Axis on the upper hemisphere: azimuth and polar angle in radians.
  void ToAngles(double& azimuth, double& polar) const;
  void ToAnglesDegrees(double& azimuth, double& polar) const;
  void DrawText(platform::DC& dc, int x, int y, unsigned align) const;

  virtual void Serialize(QZ_Archive& ar);
};

inline QZ_Vector3D operator+(const QZ_Vector3D& a, const QZ_Vector3D& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline QZ_Vector3D operator-(const QZ_Vector3D& a, const QZ_Vector3D& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline QZ_Vector3D operator-(const QZ_Vector3D& a) { return {-a.x, -a.y, -a.z}; }
inline QZ_Vector3D operator*(const QZ_Vector3D& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
inline QZ_Vector3D operator*(double f, const QZ_Vector3D& a) { return {a.x * f, a.y * f, a.z * f}; }
inline double DotProduct(const QZ_Vector3D& a, const QZ_Vector3D& b) { return a.Dot(b); }
inline QZ_Vector3D CrossProduct(const QZ_Vector3D& a, const QZ_Vector3D& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Normalised cross product; parallel inputs give (0, 0, 1).
QZ_Vector3D UnitCrossProduct(const QZ_Vector3D& a, const QZ_Vector3D& b);

struct QZ_Point3F {
  float x = 0, y = 0, z = 0;
  QZ_Point3F() = default;
  QZ_Point3F(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  void Set(float x_, float y_, float z_) {
    x = x_;
    y = y_;
    z = z_;
  }
};

struct QZ_Float4 {
  float x = 0, y = 0, z = 0, w = 0;
  float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  const float& operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  // Divides x, y and z by their length (single precision); w stays.
  void Normalize3();
};
