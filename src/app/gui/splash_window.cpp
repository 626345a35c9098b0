// SplashWindow: the borderless, centred window of the login's last step.
#include "app/gui/splash_window.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace kalvo::app::gui {

SplashWindow::SplashWindow(const QString& exeFolder, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  auto* layout = new QVBoxLayout(this);
  // The picture is looked up relative to `exeFolder`; a missing or unreadable file gives a null
  // pixmap, so no image label is added and hasPicture_ stays false.
  QPixmap picture(QDir(exeFolder).filePath("IMAGE/LOGOHR.BMP"));
  if (!picture.isNull()) {
    auto* image = new QLabel(this);
    image->setPixmap(picture);
    layout->addWidget(image);
    hasPicture_ = true;
  }
  layout->addWidget(new QLabel("Comments", this));
  layout->addWidget(new QLabel("Loading...", this));
  auto* gauge = new QProgressBar(this);
  gauge->setRange(0, 100);
  gauge->setValue(0);
  layout->addWidget(gauge);
  // The window is sized to its layout before centring, so that rect().center() is half of the real
  // size.
  adjustSize();
  // Without a primary screen the window keeps its default position.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

}  // namespace kalvo::app::gui
