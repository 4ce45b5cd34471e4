// The main window: the layout of the Windows program (client area 520 x 334 at 96 dpi,
// scaled in proportion to the screen's density at start), its controls, and the
// IMainWindow view of them that the program's logic works on.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "core/system.h"
#include "core/window_layout.h"
#include "linux/program/hotkey_edit.h"

namespace vostrel::program {

// A push button that Enter presses too, as in a Windows dialog.
class DialogButton : public QPushButton {
public:
    DialogButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A group box without a caption, framed as a Windows one: its top line lies half a line
// below its top.
class FrameBox : public QWidget {
public:
    explicit FrameBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The page control's tabs, drawn as buttons: one stop in the tab order, the arrow keys
// move between the pages, the current page's button is shown pressed.
class PageTabs : public QWidget {
public:
    explicit PageTabs(QWidget* parent);
    void SetCaption(int page, const QString& caption);  // page 0 or 1
    void SetPages(const std::vector<QWidget*>& pages);
    void SetCurrent(int page);
    QRect ButtonRect(int page) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::array<QString, kPageCount> captions_;
    std::vector<QWidget*> pages_;
    int current_ = 0;
};

class MainWindow : public QWidget, public IMainWindow {
public:
    MainWindow(HotKeyEdit::KeyTranslator translate, double scale, const QIcon& icon);
    // Where the controls' events go, and what closing the window does.
    void SetReport(std::function<void(WindowEvent)> report) { report_ = std::move(report); }
    void SetClosed(std::function<void()> closed) { closed_ = std::move(closed); }
    // How to have the window manager map the withdrawn window iconic at its next show.
    void SetMapIconic(std::function<void(unsigned long window)> mapIconic) { mapIconic_ = std::move(mapIconic); }
    // Whether a tray holds the icon that can bring a hidden window back. While none does,
    // hiding minimises the window instead: the taskbar or dock can restore it.
    void SetTrayPresent(std::function<bool()> trayPresent) { trayPresent_ = std::move(trayPresent); }
    // A tray appeared or went: a window hidden with no tray left to bring it back is
    // minimised.
    void TrayChanged();
    // Places the window at the centre of its screen.
    void Centre();

    IHotKeyControl& HotKeyControl(int slot) override;
    Text EditText(int slot) override;
    void SetEditText(int slot, const Text& text) override;
    Text SoftVerText() override;
    bool CheckBoxChecked(int box) override;
    void SetCaption(const Text& caption) override;
    Text Caption() override;
    void SetPageCaption(int page, const Text& caption) override;
    void ShowWindow(int command) override;
    void Close() override;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    QRect Scaled(const Rect96& rect) const;
    QWidget* MakeControl(const ControlSpec& spec, QWidget* parent, const HotKeyEdit::KeyTranslator& translate);
    QLineEdit* Edit(int slot) const;
    bool TrayPresent() const { return !trayPresent_ || trayPresent_(); }
    void ShowMinimisedQuietly();

    double scale_;
    bool centreByFrame_ = false;  // centred by its own size: again once the frame is known
    bool hiddenMinimised_ = false;  // minimised when it was last hidden
    bool minimisedForHide_ = false;  // hidden while no tray was there: minimised instead
    std::function<void(unsigned long window)> mapIconic_;
    std::function<bool()> trayPresent_;
    std::function<void(WindowEvent)> report_;
    std::function<void()> closed_;
    std::map<std::string_view, QWidget*> widgets_;  // every control by its name
    PageTabs* tabs_ = nullptr;
    std::vector<QWidget*> pages_;
};

}  // namespace vostrel::program
