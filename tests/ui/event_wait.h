#pragma once

#include <functional>

class QWidget;

namespace tarnis::test {

// How long a test waits for an event it needs before counting it as missing: far above what
// the slowest, busiest machine takes, so only a test that fails ever reaches it.
inline constexpr int kEventBoundMs = 60000;

// Runs the event loop until `condition` holds or the bound has passed; answers whether it
// held.
bool waitUntil(const std::function<bool()>& condition, int boundMs = kEventBoundMs);

// Runs the event loop until the window is active, or shown on the screen.
bool waitForActive(QWidget* window);
bool waitForExposed(QWidget* window);

// Handles every event that is already due, posted ones included, without waiting for more.
void handlePendingEvents();

} // namespace tarnis::test
