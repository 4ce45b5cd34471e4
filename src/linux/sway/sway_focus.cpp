#include "linux/sway/sway_focus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

#include "linux/common/owners.h"
#include "linux/sway/sway_ipc.h"

namespace vostrel::sway {

namespace {

// The focused window at or below the node (depth-first, as sway keeps at most one).
std::optional<QJsonObject> FindFocused(const QJsonObject& node) {
    if (node.value(QStringLiteral("focused")).toBool() &&
        (node.contains(QStringLiteral("app_id")) || node.contains(QStringLiteral("window_properties"))))
        return node;
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray())
            if (auto found = FindFocused(child.toObject())) return found;
    return std::nullopt;
}

}  // namespace

std::vector<Text> FocusedApplicationInTree(const std::string& tree) {
    const std::optional<QJsonObject> focused = FindFocused(QJsonDocument::fromJson(QByteArray::fromStdString(tree)).object());
    if (!focused) return {};
    std::vector<Text> names;
    const auto add = [&names](const QJsonValue& value) {
        if (value.isString() && !value.toString().isEmpty()) names.push_back(value.toString().toStdU16String());
    };
    add(focused->value(QStringLiteral("app_id")));
    const QJsonObject x = focused->value(QStringLiteral("window_properties")).toObject();
    add(x.value(QStringLiteral("instance")));
    add(x.value(QStringLiteral("class")));
    return names;
}

std::vector<Text> SwayFocusedApplication(const char* socketPath) {
    const common::UniqueFd fd(ipc::Connect(socketPath));
    std::string tree;
    if (!fd.valid() || !ipc::Exchange(fd.get(), ipc::kGetTree, std::string(), tree)) return {};
    return FocusedApplicationInTree(tree);
}

}  // namespace vostrel::sway
