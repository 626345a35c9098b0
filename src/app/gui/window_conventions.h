// Conventions shared by the program's windows: the program's icon, the frame of its dialogs and
// message boxes, and where a window opens.
#pragma once

#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace kalvo::app::gui {

// The program's one icon, drawn at the usual sizes; main() gives it to every window.
QIcon programIcon();

// A dialog's frame: a caption and a close box, without minimise and maximise boxes, at the size
// its layout gives it. Call once the dialog has its layout.
void useDialogFrame(QWidget* dialog);

// The screen a window belongs to: its parent's, else the one under the mouse pointer, else the
// primary screen (null without any screen).
QScreen* screenFor(const QWidget* window);

// Where a window whose frame is `frame` in size stands centred in `available`; a window larger
// than the area keeps its top-left corner in it.
QPoint centredWithin(const QSize& frame, const QRect& available);

// Where a window whose frame is `frame` in size and a companion whose frame is `companion`
// stand side by side within `available`, level with the companion's top: the window right of
// the companion when there is room, else left of it; else, when the two fit across the area
// together, both moved to stand side by side in its middle; else the window at the area's edge
// on the side with more room, partly over the companion. Top-left corners of the frames.
struct SideBySide {
  QPoint companion;
  QPoint window;
};
SideBySide besideWithin(const QRect& companion, const QSize& frame, const QRect& available);

// A window's frame size, also before it was first shown (the desktop's usual frame added).
QSize frameSizeOf(const QWidget* window);

// Sizes a top-level window to fit its screen's free area and centres it there, frame included.
// Call before the window is first shown.
void centreOnScreen(QWidget* window);

}  // namespace kalvo::app::gui
