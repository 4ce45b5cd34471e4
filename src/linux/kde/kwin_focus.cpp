#include "linux/kde/kwin_focus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cstdlib>

#include "linux/common/instance_lock.h"
#include "linux/common/log.h"

namespace vostrel::kde {

namespace {

const QString kKWin = QStringLiteral("org.kde.KWin");
const QString kScriptingPath = QStringLiteral("/Scripting");
const QString kScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString kPluginName = QStringLiteral("vostrel-focus");
const QString kPath = QStringLiteral("/org/vostrel/KWinFocus");
const QString kInterface = QStringLiteral("org.vostrel.KWinFocus");
const QString kMethod = QStringLiteral("Activated");

QDBusMessage CallScripting(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kKWin, kScriptingPath, kScriptingInterface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

// The script's text, calling the method "Activated" of `interface` at `path` of the bus
// name `service` (the program's own connection, ":1.42") with the window's three names
// and its process id in decimal ("0" where KWin knows none): four strings, whatever type
// each KWin version gives a number across the bus. It runs on KWin 5 and 6.
std::string KWinFocusScript(const std::string& service, const std::string& path, const std::string& interface) {
    // KWin 5 names a window a client and gives its resource names as byte arrays; KWin 6
    // names it a window and gives strings.
    return "(function () {\n"
           "    function text(value) {\n"
           "        if (value === undefined || value === null) return \"\";\n"
           "        if (typeof value === \"string\") return value;\n"
           "        try { return String.fromCharCode.apply(null, new Uint8Array(value)); }\n"
           "        catch (e) { return String(value); }\n"
           "    }\n"
           "    function process(window) {\n"
           "        var pid = window ? Number(window.pid) : 0;\n"
           "        return isFinite(pid) && pid > 0 ? String(Math.floor(pid)) : \"0\";\n"
           "    }\n"
           "    function report(window) {\n"
           "        callDBus(\"" + service + "\", \"" + path + "\", \"" + interface + "\", \"Activated\",\n"
           "                 window ? text(window.resourceName) : \"\",\n"
           "                 window ? text(window.resourceClass) : \"\",\n"
           "                 window ? text(window.desktopFileName) : \"\",\n"
           "                 process(window));\n"
           "    }\n"
           "    if (workspace.windowActivated !== undefined) {\n"
           "        workspace.windowActivated.connect(report);\n"
           "        report(workspace.activeWindow);\n"
           "    } else {\n"
           "        workspace.clientActivated.connect(report);\n"
           "        report(workspace.activeClient);\n"
           "    }\n"
           "})();\n";
}

// The names of an activation as the script reports them: those that are not empty, each
// once, in their order.
std::vector<Text> ActivatedNames(const std::vector<QString>& reported) {
    std::vector<Text> names;
    for (const QString& name : reported) {
        Text text = name.toStdU16String();
        if (!text.empty() && std::find(names.begin(), names.end(), text) == names.end())
            names.push_back(std::move(text));
    }
    return names;
}

// The process id as the script reports it (decimal); 0 for none or anything else.
long ReportedPid(const QString& reported) {
    bool ok = false;
    const long pid = reported.toLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

}  // namespace

// Takes the script's calls: only from the connection that owns KWin's name, which it
// follows on the bus (KWin may restart), so that a call is never a question to the bus.
class KWinFocusReceiver : public QDBusVirtualObject {
public:
    // From now on: KWin's owner as the bus tells its changes, after one question now.
    void FollowKWin(const QDBusConnection& connection) {
        watcher_ = new QDBusServiceWatcher(kKWin, connection, QDBusServiceWatcher::WatchForOwnerChange, this);
        QObject::connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                         [this](const QString&, const QString&, const QString& owner) { kwinOwner_ = owner; });
        kwinOwner_ = connection.interface()->serviceOwner(kKWin).value();
    }

    QString introspect(const QString&) const override {
        return QStringLiteral("<interface name=\"%1\"><method name=\"%2\">"
                              "<arg name=\"resourceName\" type=\"s\" direction=\"in\"/>"
                              "<arg name=\"resourceClass\" type=\"s\" direction=\"in\"/>"
                              "<arg name=\"desktopFileName\" type=\"s\" direction=\"in\"/>"
                              "<arg name=\"pid\" type=\"s\" direction=\"in\"/>"
                              "</method></interface>")
            .arg(kInterface, kMethod);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != kInterface ||
            message.member() != kMethod)
            return false;
        if (kwinOwner_.isEmpty() || message.service() != kwinOwner_) {
            // Any program of the session can call, as often as it likes: said once.
            if (!warned_)
                qCWarning(common::lcPaste, "a report of the active window from %s, not from KWin: not taken (nor any later "
                                           "one that is not KWin's, without a word)",
                          qUtf8Printable(message.service()));
            warned_ = true;
            connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("not KWin")));
            return true;
        }
        const QVariantList arguments = message.arguments();
        std::vector<QString> reported;
        QStringList words;
        for (int index = 0; index < 3 && index < arguments.size(); ++index) {
            reported.push_back(arguments[index].toString());
            words << reported.back();
        }
        window_ = {ActivatedNames(reported), ReportedPid(arguments.value(3).toString())};
        qCDebug(common::lcPaste, "KWin activated a window: %s (process %ld)",
                qUtf8Printable(words.join(QStringLiteral(", "))), window_.pid);
        connection.send(message.createReply());
        return true;
    }

    const common::FocusedWindow& window() const { return window_; }

private:
    QDBusServiceWatcher* watcher_ = nullptr;  // a child
    QString kwinOwner_;  // KWin's connection; empty while no one owns its name
    bool warned_ = false;
    common::FocusedWindow window_;
};

KWinFocus::KWinFocus() : receiver_(std::make_unique<KWinFocusReceiver>()) {}

std::shared_ptr<KWinFocus> KWinFocus::Start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    std::shared_ptr<KWinFocus> focus(new KWinFocus());
    focus->receiver_->FollowKWin(bus);
    if (!bus.registerVirtualObject(kPath, focus->receiver_.get())) {
        qCWarning(common::lcSession, "KWin's active window: the path %s is taken on the program's connection",
                  qUtf8Printable(kPath));
        return nullptr;
    }
    focus->registered_ = true;
    // The script names the program's own connection, whose name nobody else can take.
    const QString folder = QString::fromStdString(common::InstanceLock::RuntimeDirectory());
    if (folder.isEmpty()) {
        qCWarning(common::lcSession, "KWin's active window: no private runtime folder for the program's script");
        return nullptr;
    }
    // One name per user and display, as the instance lock's: the file of a copy that was
    // killed is the one this start replaces.
    const char* display = std::getenv("DISPLAY");
    const std::string name = common::InstanceLock::LockName("vostrel-kwin-focus", display != nullptr ? display : "");
    const QString path = folder + QStringLiteral("/") + QString::fromStdString(name) + QStringLiteral(".js");
    QFile::remove(path);
    QFile file(path);
    const std::string script =
        KWinFocusScript(bus.baseService().toStdString(), kPath.toStdString(), kInterface.toStdString());
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(script.data(), static_cast<qint64>(script.size())) != static_cast<qint64>(script.size()) ||
        !file.flush()) {
        qCWarning(common::lcSession, "KWin's active window: the script could not be written to %s", qUtf8Printable(path));
        file.close();
        QFile::remove(path);
        return nullptr;
    }
    file.close();
    focus->scriptFile_ = path;
    // A script of a copy that ended without unloading it would hold the name.
    CallScripting(QStringLiteral("unloadScript"), {kPluginName});
    const QDBusMessage loaded = CallScripting(QStringLiteral("loadScript"), {focus->scriptFile_, kPluginName});
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().value(0).toInt() < 0) {
        qCWarning(common::lcSession, "KWin's active window: KWin did not load the program's script (%s); a Wayland window is "
                                     "then named by nobody, and gets Ctrl+V",
                  qUtf8Printable(loaded.type() == QDBusMessage::ErrorMessage ? loaded.errorMessage()
                                                                             : QStringLiteral("refused")));
        return nullptr;  // the destructor removes the file and the path
    }
    focus->loaded_ = true;
    const QDBusMessage started = CallScripting(QStringLiteral("start"), {});
    if (started.type() != QDBusMessage::ReplyMessage) {
        qCWarning(common::lcSession, "KWin's active window: KWin did not start the program's script (%s)",
                  qUtf8Printable(started.errorMessage()));
        return nullptr;
    }
    qCDebug(common::lcSession, "KWin's active window: told by the program's script, calling %s",
            qUtf8Printable(bus.baseService()));
    return focus;
}

KWinFocus::~KWinFocus() {
    if (loaded_) CallScripting(QStringLiteral("unloadScript"), {kPluginName});
    if (!scriptFile_.isEmpty()) QFile::remove(scriptFile_);
    if (registered_) QDBusConnection::sessionBus().unregisterObject(kPath);
}

common::FocusedWindow KWinFocus::Focused() const { return receiver_->window(); }

}  // namespace vostrel::kde
