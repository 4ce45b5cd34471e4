#include "linux/sway/sway_focus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

namespace vostrel::sway {

namespace {

// A window, not a split or a workspace: it has an app_id (null for Xwayland's) or X's
// window properties.
bool IsWindow(const QJsonObject& node) {
    return node.contains(QStringLiteral("app_id")) || node.contains(QStringLiteral("window_properties"));
}

// The focused window at or below the node (depth-first, as sway keeps at most one).
std::optional<QJsonObject> FindFocused(const QJsonObject& node) {
    if (node.value(QStringLiteral("focused")).toBool() && IsWindow(node)) return node;
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray())
            if (auto found = FindFocused(child.toObject())) return found;
    return std::nullopt;
}

common::FocusedWindow WindowOf(const QJsonObject& node) {
    common::FocusedWindow window;
    const auto add = [&window](const QJsonValue& value) {
        if (value.isString() && !value.toString().isEmpty()) window.names.push_back(value.toString().toStdU16String());
    };
    add(node.value(QStringLiteral("app_id")));
    const QJsonObject x = node.value(QStringLiteral("window_properties")).toObject();
    add(x.value(QStringLiteral("instance")));
    add(x.value(QStringLiteral("class")));
    window.pid = node.value(QStringLiteral("pid")).toInteger(0);
    return window;
}

QJsonObject Parse(const std::string& json) { return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object(); }

}  // namespace

common::FocusedWindow FocusedWindowInTree(const std::string& tree) {
    const std::optional<QJsonObject> focused = FindFocused(Parse(tree));
    return focused ? WindowOf(*focused) : common::FocusedWindow{};
}

void SwayFocus::ReadTree(const std::string& tree) {
    const std::optional<QJsonObject> focused = FindFocused(Parse(tree));
    id_ = focused ? focused->value(QStringLiteral("id")).toInteger(-1) : -1;
    window_ = focused ? WindowOf(*focused) : common::FocusedWindow{};
}

void SwayFocus::Handle(std::uint32_t type, const std::string& payload) {
    if (type != kWindowEvent && type != kWorkspaceEvent) return;
    const QJsonObject event = Parse(payload);
    const QString change = event.value(QStringLiteral("change")).toString();
    const auto none = [this] {
        id_ = -1;
        window_ = {};
    };
    if (type == kWorkspaceEvent) {
        // A workspace that takes the focus: the window focused in it, or none when the
        // workspace itself has it (it has no windows). A window's own focus event follows
        // where one takes it.
        if (change != QStringLiteral("focus")) return;
        const std::optional<QJsonObject> focused = FindFocused(event.value(QStringLiteral("current")).toObject());
        if (!focused) return none();
        id_ = focused->value(QStringLiteral("id")).toInteger(-1);
        window_ = WindowOf(*focused);
        return;
    }
    const QJsonObject container = event.value(QStringLiteral("container")).toObject();
    const long long id = container.value(QStringLiteral("id")).toInteger(-1);
    // The focused window closed: the next one's focus event follows, unless no window
    // is left on the workspace.
    if (change == QStringLiteral("close")) {
        if (id == id_) none();
        return;
    }
    // Every event (focus, title, move, ...) tells whether its window has the focus now.
    if (container.value(QStringLiteral("focused")).toBool() && IsWindow(container)) {
        id_ = id;
        window_ = WindowOf(container);
    } else if (id == id_) {
        // It lost the focus without another window taking it: moved to another
        // workspace, which leaves this one empty.
        none();
    }
}

}  // namespace vostrel::sway
