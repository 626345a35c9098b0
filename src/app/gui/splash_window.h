// SplashWindow: the borderless window shown while the user's employee list is filled at login.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace kalvo::app::gui {

class SplashWindow : public QWidget {
  Q_OBJECT

 public:
  // Shows IMAGE/LOGOHR.BMP of `exeFolder` when it loads; otherwise the window has no picture.
  explicit SplashWindow(const QString& exeFolder, QWidget* parent = nullptr);

  bool hasPicture() const { return hasPicture_; }

 private:
  bool hasPicture_ = false;
};

}  // namespace kalvo::app::gui
