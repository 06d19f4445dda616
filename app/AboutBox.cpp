/*
 * Lays out a frameless box once, just before it is first shown. exec() and ShowModeless() both
 * call OnInitDialog() unless laidOut_ says it has run, so neither reads the picture or sizes the
 * window again. The upper part is either the credit text in a label or a picture that paintEvent()
 * draws from pictureImage_; the splash picture sits in a label below it.
 */
#include "app/AboutBox.h"

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include "platform/UrlReader.h"

CAbout::CAbout(const std::string& credit, const std::string& picturePath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), credit_(credit), path_(picturePath) {
  text_ = new QLabel(this);
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  // Lines may end with "\r\n"; the label breaks at '\n' alone.
  text_->setText(QString::fromStdString(credit_).remove(QLatin1Char('\r')));
  splash_ = new QLabel(this);
  splash_->setPixmap(QPixmap::fromImage(SplashPicture()));
  // OnInitDialog() takes w and h from this label, so it must have the size of its pixmap, 480 by
  // 240, before the layout.
  splash_->resize(splash_->pixmap().size());
  // Clicks on the parts close the box as well.
  text_->setAttribute(Qt::WA_TransparentForMouseEvents);
  splash_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

CAbout::~CAbout() = default;

QImage CAbout::SplashPicture() {
  QImage img(480, 240, QImage::Format_RGB32);
  img.fill(QColor(192, 192, 192));
  QPainter p(&img);
  p.setPen(QColor(20, 40, 90));
  QFont f = p.font();
  f.setPointSize(28);
  f.setBold(true);
  p.setFont(f);
  p.drawText(img.rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, QStringLiteral("Lunavex"));
  f.setPointSize(11);
  f.setBold(false);
  p.setFont(f);
  p.drawText(img.rect().adjusted(0, 100, 0, 0), Qt::AlignCenter,
             QStringLiteral("Geoscience workbench"));
  return img;
}

void CAbout::OnInitDialog() {
  laidOut_ = true;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize scr = screen ? screen->geometry().size() : QSize(1280, 1024);
  const int w = splash_->width(), h = splash_->height();
  int W = w + 22, H = h + 22;
  // A web address counts as existing without being fetched; if the read below then fails, the box
  // falls back to the text strip.
  const bool pictureExists = !path_.empty() && (platform::IsWebAddress(path_) ||
                                                QFileInfo(QString::fromStdString(path_)).isFile());
  if (credit_.empty() && !pictureExists) {
    splash_->setGeometry(4, 4, w, h);
    text_->hide();
  } else {
    // With the 480 by 240 splash the text strip is 80 high: H grows from 262 to 350, and the
    // splash starts at y 92 and ends at 332.
    int pw = w, ph = h / 3;
    if (!path_.empty() && platform::ReadBmpFile(path_, picture_)) {
      pictureImage_ = picture_.ToImage();
      pw = picture_.Width();
      ph = picture_.Height();
      text_->hide();
      W = std::max(W, pw + 12);
    } else {
      // Keeps PicturePath() and Picture() in step with what is shown, which is now the text.
      path_.clear();
      picture_ = platform::Dib();
      pw = w;
      ph = h / 3;
      QFont f(QStringLiteral("System"));
      f.setPixelSize(24);
      f.setBold(true);
      text_->setFont(f);
      text_->show();
    }
    H += ph + 8;
    text_->setGeometry((W - pw) / 2 - 4, 4, pw, ph);
    splash_->setGeometry((W - w) / 2 - 4, ph + 12, w, h);
  }
  setGeometry((scr.width() - W) / 2, (scr.height() - H) / 2, W, H);
  setFixedSize(W, H);
}

int CAbout::exec() {
  if (!laidOut_) OnInitDialog();
  return QDialog::exec();
}

void CAbout::ShowModeless() {
  if (!laidOut_) OnInitDialog();
  setModal(false);
  show();
  repaint();
}

QRect CAbout::TextRect() const { return text_->geometry(); }
QRect CAbout::SplashRect() const { return splash_->geometry(); }
bool CAbout::TextShown() const { return !text_->isHidden(); }

void CAbout::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  // The image stays null when the text or the bare splash is shown. The y of 4 below is also the
  // top of the hidden text label.
  if (pictureImage_.isNull()) return;
  QPainter p(this);
  p.drawImage(QPoint((width() - pictureImage_.width()) / 2, 4), pictureImage_);
}

void CAbout::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    accept();
    return;
  }
  QDialog::mouseReleaseEvent(e);
}
