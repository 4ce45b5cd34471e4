// The object that receives the shortcut service's D-Bus signal for the hotkey service.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace vostrel::kde {

class KGlobalAccelReceiver : public QObject {
    Q_OBJECT
public:
    explicit KGlobalAccelReceiver(std::function<void(const QString&, const QString&)> pressed)
        : pressed_(std::move(pressed)) {}

public slots:
    void GlobalShortcutPressed(const QString& component, const QString& action, qlonglong timestamp);

private:
    std::function<void(const QString&, const QString&)> pressed_;
};

}  // namespace vostrel::kde
