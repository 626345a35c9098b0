// guarded: the one place where a window turns a failure into a message box.
#include "app/gui/slot_guard.h"

#include <cstdio>
#include <exception>

#include "app/gui/qt_ui.h"
#include "engine/ui.h"
#include "platform/base/error.h"

namespace kalvo::app::gui {

bool guarded(engine::Ui& ui, const std::function<void()>& action) noexcept {
  std::string text;
  try {
    action();
    return true;
  } catch (const Error& e) {
    text = e.what();
  } catch (const std::bad_alloc&) {
    text = "The program ran out of memory; the action was not completed.";
  } catch (const std::exception& e) {
    // Not one of the system's own messages: keep technical text for the terminal only.
    std::fprintf(stderr, "kalvo: %s\n", e.what());
    text = "An unexpected error stopped the action. Nothing further was done.";
  } catch (...) {
    text = "An unexpected error stopped the action. Nothing further was done.";
  }
  try {
    if (auto* qt = dynamic_cast<QtUi*>(&ui)) {
      qt->error(text);
    } else {
      ui.message(text);
    }
  } catch (...) {
    std::fprintf(stderr, "kalvo: %s\n", text.c_str());
  }
  return false;
}

}  // namespace kalvo::app::gui
