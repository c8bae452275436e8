#pragma once

#include <QString>

namespace tarnis {

// Shows a notice on the desktop through the notification service of the session bus
// (org.freedesktop.Notifications), under the program's name, icon and desktop entry, so
// that the desktop shows it as the program's. The call is sent and not waited for, so the
// GUI thread never blocks on it. Without a session bus or a service on it nothing happens,
// and nothing is printed.
void showDesktopNotice(const QString& summary, const QString& body);

} // namespace tarnis
