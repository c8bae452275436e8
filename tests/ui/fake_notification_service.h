#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace tarnis::test {

// One call of Notify as the service received it.
struct ReceivedNotice {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

// A desktop notification service on the given bus, on a connection of its own: it takes the
// name org.freedesktop.Notifications and records every notice it is sent.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit FakeNotificationService(const QString& busAddress);
    ~FakeNotificationService() override;

    bool isServing() const { return m_serving; }
    const std::vector<ReceivedNotice>& notices() const { return m_notices; }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

private:
    QDBusConnection m_connection;
    bool m_serving = false;
    std::vector<ReceivedNotice> m_notices;
};

} // namespace tarnis::test
