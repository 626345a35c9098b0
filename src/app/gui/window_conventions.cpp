// Conventions shared by the program's windows.
#include "app/gui/window_conventions.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace kalvo::app::gui {

namespace {

// What a desktop's frame adds around a window that has not been shown yet (and so has no frame
// to measure): a border on each side and a caption above.
constexpr int kFrameSide = 6;
constexpr int kFrameCaption = 30;

// A ledger page with a rule of figures and a tick, on the program's navy.
QPixmap drawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  QPainterPath back;
  back.addRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
  p.fillPath(back, QColor(0x1f, 0x3a, 0x68));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xf4, 0xf1, 0xe8));
  p.drawRect(QRectF(7, 5, 18, 22));
  p.setBrush(QColor(0x1f, 0x3a, 0x68));
  for (int line = 0; line < 4; ++line) p.drawRect(QRectF(10, 9 + line * 4, 12, 1.6));
  QPen tick(QColor(0x2e, 0xa0, 0x4a), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(tick);
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(16, 23), QPointF(20, 27), QPointF(28, 15)}));
  return pixmap;
}

}  // namespace

QIcon programIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(drawIcon(size));
  return icon;
}

void useDialogFrame(QWidget* dialog) {
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);
  // Of a size of its own: several desktops offer a maximise box to any window that can grow,
  // whatever it asks for.
  if (QLayout* layout = dialog->layout()) layout->setSizeConstraint(QLayout::SetFixedSize);
}

QScreen* screenFor(const QWidget* window) {
  if (window && window->parentWidget()) return window->parentWidget()->screen();
  if (QScreen* under = QGuiApplication::screenAt(QCursor::pos())) return under;
  return QGuiApplication::primaryScreen();
}

QPoint centredWithin(const QSize& frame, const QRect& available) {
  const int x = available.left() + std::max(0, (available.width() - frame.width()) / 2);
  const int y = available.top() + std::max(0, (available.height() - frame.height()) / 2);
  return {x, y};
}

SideBySide besideWithin(const QRect& companion, const QSize& frame, const QRect& available) {
  const int roomRight = available.right() - companion.right();
  const int roomLeft = companion.left() - available.left();
  QPoint companionAt = companion.topLeft();
  int x;
  if (roomRight >= frame.width()) {
    x = companion.right() + 1;
  } else if (roomLeft >= frame.width()) {
    x = companion.left() - frame.width();
  } else if (companion.width() + frame.width() <= available.width()) {
    companionAt.setX(available.left() +
                     (available.width() - companion.width() - frame.width()) / 2);
    x = companionAt.x() + companion.width();
  } else if (roomRight >= roomLeft) {
    x = available.right() + 1 - frame.width();
  } else {
    x = available.left();
  }
  x = std::max(available.left(), x);
  const int y = std::clamp(companion.top(), available.top(),
                           std::max(available.top(), available.bottom() + 1 - frame.height()));
  return {companionAt, {x, y}};
}

QSize frameSizeOf(const QWidget* window) {
  if (window->isVisible()) return window->frameGeometry().size();
  return window->size() + QSize(2 * kFrameSide, kFrameCaption + kFrameSide);
}

void centreOnScreen(QWidget* window) {
  const QScreen* screen = screenFor(window);
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  const QSize extra(2 * kFrameSide, kFrameCaption + kFrameSide);
  window->resize(window->size().boundedTo(available.size() - extra));
  window->move(centredWithin(window->size() + extra, available));
}

}  // namespace kalvo::app::gui
