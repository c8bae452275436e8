#include "ui/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace tarnis {

void showDesktopNotice(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The installed icon by its theme name, and the desktop entry (its file name without
    // ".desktop"), by which the desktop groups the notice under the program.
    const QString appId = QStringLiteral(TARNIS_APP_ID);
    const QVariantMap hints{{QStringLiteral("desktop-entry"), appId}};
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // server's own choice).
    notify << QStringLiteral("Tarnis") << 0u << appId << summary << body << QStringList() << hints
           << -1;
    // Sent without waiting: the answer (the notice's number) is of no use here.
    bus.send(notify);
}

} // namespace tarnis
