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

#include "hotkey_edit.h"
#include "system.h"

namespace vostrel::x11 {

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
    void SetPages(QWidget* first, QWidget* second);
    int current() const { return current_; }
    void SetCurrent(int page);
    QRect ButtonRect(int page) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::array<QString, 2> captions_;
    std::array<QWidget*, 2> pages_{};
    int current_ = 0;
};

class MainWindow : public QWidget, public IMainWindow {
public:
    struct Handlers {
        std::function<void(int box)> checkBoxClicked;  // 1..4
        std::function<void()> save, reset, toTray, update, queryTools;
        std::function<void()> closed;                  // the window was closed
    };

    MainWindow(HotKeyEdit::KeyTranslator translate, double scale, const QIcon& icon);
    void SetHandlers(Handlers handlers) { handlers_ = std::move(handlers); }
    // How to have the window manager map the withdrawn window iconic at its next show.
    void SetMapIconic(std::function<void(unsigned long window)> mapIconic) { mapIconic_ = std::move(mapIconic); }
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
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    QRect Scaled(int left, int top, int width, int height) const;
    QPushButton* Button(const char* caption, QWidget* parent, QRect geometry);

    double scale_;
    bool centreByFrame_ = false;  // centred by its own size: again once the frame is known
    bool hiddenMinimised_ = false;  // minimised when it was last hidden
    std::function<void(unsigned long window)> mapIconic_;
    Handlers handlers_;
    QStatusBar* statusBar1_ = nullptr;
    QPushButton* button1_ = nullptr;
    QLineEdit* editSoftVer_ = nullptr;
    QPushButton* buttonUpdate_ = nullptr;
    QWidget* pageControl1_ = nullptr;
    PageTabs* tabs_ = nullptr;
    QWidget* tabSheet1_ = nullptr;
    QWidget* tabSheet2_ = nullptr;
    FrameBox* groupBox2_ = nullptr;
    FrameBox* groupBox1_ = nullptr;
    std::array<QLabel*, 5> labels_{};
    std::array<HotKeyEdit*, 5> hotKeys_{};
    std::array<QLineEdit*, 5> edits_{};
    QPushButton* buttonSave_ = nullptr;
    QPushButton* button3_ = nullptr;
    std::array<QCheckBox*, 4> checkBoxes_{};
    QLabel* label2_ = nullptr;
    QPushButton* button2_ = nullptr;
};

}  // namespace vostrel::x11
