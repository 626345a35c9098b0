// guarded: runs one user action of a window and shows any failure in the message box.
#pragma once

#include <functional>

namespace kalvo::engine {
class Ui;
}

namespace kalvo::app::gui {

// Runs `action`; a kalvo::Error shows its own text, any other exception a general sentence,
// through `ui`. No exception leaves: every Qt slot that calls the core goes through here.
// Returns whether the action completed.
bool guarded(engine::Ui& ui, const std::function<void()>& action) noexcept;

}  // namespace kalvo::app::gui
