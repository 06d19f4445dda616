#pragma once
// The About box of the main frame and of every module frame: the caller's
// picture or its credit text in large bold letters above the program's
// splash picture. A click anywhere closes it.
#include <QDialog>
#include <QImage>
#include <string>

#include "platform/Dib.h"

class QLabel;

class CAbout : public QDialog {
  Q_OBJECT
public:
  CAbout(const std::string& credit, const std::string& picturePath, QWidget* parent = nullptr);
  ~CAbout() override;

  // Lays the box out (the classic initialisation step); exec() calls it.
  void OnInitDialog();
  int exec() override;
  // Shown without a loop of its own (an information window): laid out,
  // shown and painted at once.
  void ShowModeless();

  // The program's splash picture, shown at the bottom of every About box.
  static QImage SplashPicture();

  // After OnInitDialog: where the parts went (tests).
  QRect TextRect() const;
  QRect SplashRect() const;
  bool TextShown() const;
  const platform::Dib& Picture() const { return picture_; }
  const std::string& PicturePath() const { return path_; }
  const std::string& Credit() const { return credit_; }

protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  std::string credit_, path_;
  platform::Dib picture_;
  QImage pictureImage_;
  QLabel* text_ = nullptr;
  QLabel* splash_ = nullptr;
  bool laidOut_ = false;
};
