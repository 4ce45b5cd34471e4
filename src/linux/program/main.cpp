// Vostrel on Linux, in X11 and Wayland sessions: start-up, the services wired to the program's logic, the
// event loop.
#include <QApplication>
#include <QFontDatabase>
#include <QScreen>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "linux/common/atom_table.h"
#include "linux/common/desktop_entries_files.h"
#include "linux/common/desktop_entries_watch.h"
#include "linux/program/command_line.h"
#include "linux/common/file_system.h"
#include "linux/program/hotkey_edit.h"
#include "linux/common/instance_lock.h"
#include "linux/common/keymap.h"
#include "linux/common/log.h"
#include "linux/program/main_window.h"
#include "linux/program/paste_command.h"
#include "linux/common/paste_target.h"
#include "linux/program/quit_signals.h"
#include "linux/program/qt_services.h"
#include "core/unit1.h"
#include "profile/ini_store.h"
#include "linux/common/selection_clipboard.h"
#include "linux/x11/x_connection.h"
#include "linux/x11/x_focus.h"
#include "linux/x11/x_hotkeys.h"
#include "linux/x11/x_keys.h"
#include "linux/x11/x_paste_sources.h"
#include "linux/x11/x_selection.h"
#include "linux/session/mechanism_order.h"
#include "linux/session/session_assembly.h"
#include "linux/session/session_probe.h"

namespace {

// The 96-dpi layout's scale on the primary screen.
double ScreenScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return 1.0;
    const double scale = screen->logicalDotsPerInchY() / 96.0;
    return scale > 0.5 ? scale : 1.0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vostrel;
    using namespace vostrel::program;

    // The command line first: `--paste N` asks the running copy and ends; anything else
    // but no arguments at all is refused.
    const CommandLine command = ParseCommandLine(argc, argv);
    const char* displayVariable = std::getenv("DISPLAY");
    const std::string display = displayVariable != nullptr ? displayVariable : "";
    if (command.action == CommandLine::Action::Usage) {
        std::fputs(kUsageLine, stderr);
        return 2;
    }
    if (command.action == CommandLine::Action::Paste) {
        const int code = RunPasteCommand(command.slot, display);
        // Qt's D-Bus thread may still be handed a message from the bus (the bus's greeting)
        // while the exit's static destructors take Qt's type registry down, and then prints
        // "Trying to construct an instance of an invalid type". The command has said all it
        // has to say: it ends here, without those destructors.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    if (command.verbose) common::EnableVerboseLog();

    // Before any other Xlib call: the clipboard's selection is served from a thread.
    x11::InitXlibThreads();

    // One copy per user and display; a second start ends here, silently, and so does a
    // start whose lock cannot be had.
    common::InstanceLock lock(common::InstanceLock::LockName("Vostrel", display));
    if (lock.state() != common::InstanceLock::State::Acquired) return 0;

    // Hotkeys and key injection need X: under Wayland the program runs through XWayland.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt sees none of the command line.
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("vostrel"), nullptr};
    QApplication app(qtArgc, qtArgv);
    // From here on SIGTERM, SIGINT and SIGHUP end the program through the end below.
    QuitSignals quitSignals;
    // Until the main window exists: out of any message box's loop (exit(), as quit() does
    // nothing before QApplication::exec()).
    quitSignals.SetQuit([] { QCoreApplication::exit(0); });
    // The main window hides to the tray, and a message box may be the last window
    // closed while it is hidden: only closing the main window ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) QApplication::setStyle(style);
    // Every caption is Chinese: without a font for it they are boxes. Say so, once.
    if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        qCWarning(common::lcStart, "no font with Chinese characters is installed, so the captions show as boxes; "
                                     "install one (Debian: fonts-noto-cjk or fonts-wqy-microhei)");

    x11::XConnection connection;
    x11::ClipboardSelection selection;
    if (!connection.ok() || !selection.ok()) return 1;

    const QIcon icon = ProgramIcon();
    QApplication::setWindowIcon(icon);

    TForm1* form = nullptr;
    const auto pressed = [&form](std::int32_t id) {
        if (form != nullptr) form->OnHotKey(static_cast<std::uint32_t>(id));
    };
    x11::XHotKeyService xHotKeys(connection, pressed);
    // The focus first: a focus change read before a hotkey's press is known at its paste.
    x11::XFocus xFocus(connection);
    connection.SetEventHandler([&xFocus, &xHotKeys](_XEvent& event) {
        xFocus.HandleEvent(event);
        xHotKeys.HandleEvent(event);
    });
    x11::XKeyInjector xKeys(connection);
    // In a Wayland session, each function through the best mechanism the session offers;
    // X11 (through Xwayland) for what it does not offer.
    const session::SessionAssembly session(
        session::ProbeSession(), session::ProgramOrder(), pressed,
        {xHotKeys, selection, xKeys, [&xFocus] { return xFocus.Application(); }, [&xFocus] { return xFocus.WindowFocused(); },
         &x11::BeforeXConnectionLoss});
    session::LogStart(session.report());
    IHotKeyService& hotKeys = session.hotKeys();

    common::AtomTable atoms;
    common::SelectionClipboard clipboard(session.selection(), [&connection] { return connection.LastEventTime(); });
    IKeyInjector& keys = session.keys();
    // Which window has the focus, for a terminal's own paste keystroke; a terminal that the
    // program has no name for is known by its desktop entry.
    const common::DesktopEntriesWatch desktopEntries(
        common::DesktopEntryFolders(std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"), std::getenv("HOME")));
    common::PasteTarget pasteTarget(
        x11::XPasteSources(connection, xFocus, session.focusedApplication(), session.xClipboard() ? &selection : nullptr),
        [&desktopEntries](const common::FocusedWindow& window) { return desktopEntries.TerminalEmulator(window); });
    QtMessagePump pump(connection);
    IniProfileStore profile;
    common::PosixFileSystem files;
    common::ProcModule module(VOSTREL_PACKAGED != 0);
    QtShell shell;
    QtErrorDialog errors;
    NoApplicationWindow appWindow;
    QtTrayIcon tray(icon);
    MainWindow window(
        [&connection](std::uint32_t keysym, std::uint32_t keycode) {
            return common::VkForKeyEvent(keysym, static_cast<std::uint32_t>(connection.UnshiftedKeysym(keycode)), keycode);
        },
        ScreenScale(), icon);

    System system{hotKeys, atoms, clipboard, keys, pasteTarget, pump, profile, files, module, shell, errors, window, appWindow, tray};
    TForm1 main(system);
    form = &main;
    // `vostrel --paste N` runs slot N's paste as its hotkey's message would, with the
    // slot's identifier; before the first save no slot has one, and nothing is pasted.
    const PasteService pasteService(display, [&form](int slot) {
        if (form == nullptr) return;
        const std::int32_t id = form->HotKeyId(slot);
        if (id != 0) form->OnHotKey(static_cast<std::uint32_t>(id));
    });

    const auto report = [&main](WindowEvent event) { main.OnEvent(event); };
    window.SetReport(report);
    window.SetClosed([] { QCoreApplication::quit(); });
    window.SetMapIconic([&connection](unsigned long id) { connection.MapIconicNextTime(id); });
    window.SetTrayPresent(&QtTrayIcon::TrayPresent);
    tray.SetTrayChanged([&window] { window.TrayChanged(); });

    tray.SetReport(report);

    main.OnEvent(WindowEvent::ControlsCreated);
    main.OnEvent(WindowEvent::FormCreate);
    // A signal closes the main window as 退出 does; one that came before (a message box of
    // the start ends too) means the loop is not entered at all.
    quitSignals.SetQuit([&report] {
        report(WindowEvent::N3Click);
        QCoreApplication::exit(0);
    });

    // Entering the loop shows the window.
    if (!quitSignals.received()) {
        window.Centre();
        window.show();
        QApplication::exec();
    }
    quitSignals.SetQuit({});

    // The end: hidden, hotkeys released, then the tray icon goes.
    tray.SetTrayChanged({});
    window.hide();
    main.OnEvent(WindowEvent::FormDestroy);
    form = nullptr;
    tray.SetReport({});
    tray.SetVisible(false);
    return 0;
}
