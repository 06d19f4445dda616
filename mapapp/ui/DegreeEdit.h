#pragma once
// Edit boxes for a longitude and a latitude in degrees, minutes and
// seconds: "E135d30m00.00s" and "N35d30m00.00s" (W and S for negative
// angles), typed into a fixed mask.
#include <QLineEdit>

class COXEWddmmssssEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit COXEWddmmssssEdit(QWidget* parent = nullptr);
  // A negative degree value writes the west form with its absolute value.
  void SetDegMinSec(int degrees, int minutes, float seconds);
  // Decimal degrees; above 180 first reduced by 360.
  void SetDegrees(double degrees);
  // The decimal degrees of the text (negative for W), and its three parts.
  double GetDegrees(int* degrees = nullptr, int* minutes = nullptr, float* seconds = nullptr) const;
};

class COXNSddmmssssEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit COXNSddmmssssEdit(QWidget* parent = nullptr);
  void SetDegMinSec(int degrees, int minutes, float seconds);
  void SetDegrees(double degrees);
  double GetDegrees(int* degrees = nullptr, int* minutes = nullptr, float* seconds = nullptr) const;
};
