#include "fake_notification_service.h"

namespace tarnis::test {
namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString connectionName = QStringLiteral("fake-notification-service");

} // namespace

FakeNotificationService::FakeNotificationService(const QString& busAddress)
    : m_connection(QDBusConnection::connectToBus(busAddress, connectionName)) {
    m_serving = m_connection.isConnected() &&
                m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                            QDBusConnection::ExportAllSlots) &&
                m_connection.registerService(serviceName);
}

FakeNotificationService::~FakeNotificationService() {
    m_connection.unregisterService(serviceName);
    m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(connectionName);
}

uint FakeNotificationService::Notify(const QString& appName, uint replacesId,
                                     const QString& appIcon, const QString& summary,
                                     const QString& body, const QStringList& actions,
                                     const QVariantMap& hints, int expireTimeout) {
    m_notices.push_back(
        {appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    return static_cast<uint>(m_notices.size());
}

QStringList FakeNotificationService::GetCapabilities() {
    return {QStringLiteral("body")};
}

void FakeNotificationService::CloseNotification(uint) {}

} // namespace tarnis::test
