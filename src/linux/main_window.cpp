/*
 * Builds a fixed-size, two-page Qt window and puts it at its caller's service through plain text
 * and slot numbers. The constructor lays out every widget from 96-dpi coordinates multiplied by
 * one scale, sets the tab order and connects the clicks. A click goes from the Qt signal through a
 * lambda to the matching function in handlers_, which is looked up at that moment. The tab strip
 * keeps the current page number and shows or hides the two page widgets to match. Callers count
 * slots, boxes and pages from 1, while the arrays and the tab strip count from 0, so the methods
 * subtract 1 on the way in.
 */
#include "main_window.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>
#include <limits>

#include "unit1.h"

namespace vostrel::x11 {

namespace {

QString ToQString(const Text& text) { return QString::fromStdU16String(text); }
Text FromQString(const QString& text) { return text.toStdU16String(); }

// Halves go away from zero: 87.5 becomes 88.
int Round(double value) { return static_cast<int>(std::lround(value)); }

QFont ProgramFont(double scale, int pixels, bool bold) {
    QFont font;
    // 宋体 where it is installed; otherwise the system's first Simplified Chinese face,
    // for Latin text too (宋体 has Latin letters of its own).
    QStringList families{QString::fromUtf8("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun")};
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    // The first Simplified Chinese family that also covers Latin is preferred, so that digits and
    // words such as "Ctrl" come from the same face; without one, the first Chinese family has to
    // do, and with none at all Qt falls back by itself.
    const auto withLatin = std::find_if(chinese.begin(), chinese.end(), [](const QString& family) {
        return QFontDatabase::writingSystems(family).contains(QFontDatabase::Latin);
    });
    if (withLatin != chinese.end()) families << *withLatin;
    else if (!chinese.isEmpty()) families << chinese.first();
    font.setFamilies(families);
    // Qt takes only sizes above zero, hence the floor of 1. At scale 1.25 a 12 pixel font becomes
    // 15.
    font.setPixelSize(std::max(1, Round(pixels * scale)));
    font.setBold(bold);
    return font;
}

constexpr int kTabButtonHeight = 20;  // at 96 dpi
constexpr int kTabButtonPadding = 12;
constexpr int kTabButtonMinimum = 52;
constexpr int kTabButtonGap = 3;

}  // namespace

// ---- DialogButton -------------------------------------------------------------------

void DialogButton::keyPressEvent(QKeyEvent* event) {
    // Only the first press of a held Return or Enter clicks; its repeats go to QPushButton like
    // the other keys, so holding the key does not start one animated click after another here.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        animateClick();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// ---- FrameBox -------------------------------------------------------------------------

void FrameBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    // The frame's top line runs through the middle of the (empty) caption line.
    option.rect = rect().adjusted(0, fontMetrics().height() / 2, 0, 0);
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.features = QStyleOptionFrame::None;
    style()->drawPrimitive(QStyle::PE_FrameGroupBox, &option, &painter, this);
}

// ---- PageTabs -----------------------------------------------------------------------

PageTabs::PageTabs(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

// page is 0 or 1. Button widths are worked out from the captions at each use, so a repaint is
// enough to move the second button when the first caption grows.
void PageTabs::SetCaption(int page, const QString& caption) {
    captions_[static_cast<std::size_t>(page)] = caption;
    update();
}

// Going through SetCurrent at once leaves just the current page visible; until then both sheets,
// which lie on the same rectangle, would show.
void PageTabs::SetPages(QWidget* first, QWidget* second) {
    pages_ = {first, second};
    SetCurrent(current_);
}

// The pages may still be null here, before SetPages has run; the number is kept and takes effect
// then.
void PageTabs::SetCurrent(int page) {
    current_ = page;
    for (std::size_t index = 0; index < pages_.size(); ++index)
        if (pages_[index] != nullptr) pages_[index]->setVisible(static_cast<int>(index) == page);
    update();
}

// Painting and hit testing both use this rectangle, so a click lands on what is drawn. The scale
// is recovered from the strip's height, which must therefore stay at 24 units. At height 24, a
// first caption 24 pixels wide needs 24 + 12 = 36 and gets the minimum of 52, so the second button
// starts at 2 + 52 + 3 = 57.
QRect PageTabs::ButtonRect(int page) const {
    const double scale = height() / static_cast<double>(kTabButtonHeight + 4);
    const QFontMetrics metrics(font());
    const auto widthOf = [&](int index) {
        return std::max(metrics.horizontalAdvance(captions_[static_cast<std::size_t>(index)]) + Round(kTabButtonPadding * scale),
                        Round(kTabButtonMinimum * scale));
    };
    int left = Round(2 * scale);
    for (int index = 0; index < page; ++index) left += widthOf(index) + Round(kTabButtonGap * scale);
    return QRect(left, Round(2 * scale), widthOf(page), Round(kTabButtonHeight * scale));
}

void PageTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int page = 0; page < 2; ++page) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = ButtonRect(page);
        option.text = captions_[static_cast<std::size_t>(page)];
        // initFrom copies the strip's focus state into both buttons; it is cleared here and given
        // back to the current one alone, so that a single focus mark is drawn.
        option.state &= ~QStyle::State_HasFocus;
        if (page == current_) {
            option.state |= QStyle::State_Sunken | QStyle::State_On;
            if (hasFocus()) option.state |= QStyle::State_HasFocus;
        } else {
            option.state |= QStyle::State_Raised;
        }
        style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    }
}

void PageTabs::mousePressEvent(QMouseEvent* event) {
    for (int page = 0; page < 2; ++page) {
        if (ButtonRect(page).contains(event->position().toPoint())) {
            setFocus(Qt::MouseFocusReason);
            SetCurrent(page);
            return;
        }
    }
}

void PageTabs::keyPressEvent(QKeyEvent* event) {
    // With two pages, the arrows name a page directly and do not wrap: Right on the second page
    // stays there.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: SetCurrent(0); return;
    case Qt::Key_Right:
    case Qt::Key_Down: SetCurrent(1); return;
    default: QWidget::keyPressEvent(event);
    }
}

// ---- MainWindow -----------------------------------------------------------------------

QRect MainWindow::Scaled(int left, int top, int width, int height) const {
    // The edges are rounded, not the width, so rectangles that share an edge in design units still
    // meet after scaling. At 1.25, left 95 and width 46 give edges 118.75 and 176.25, rounded to
    // 119 and 176: a width of 57, where rounding 57.5 alone would give 58.
    const int x0 = Round(left * scale_);
    const int y0 = Round(top * scale_);
    return QRect(x0, y0, Round((left + width) * scale_) - x0, Round((top + height) * scale_) - y0);
}

QPushButton* MainWindow::Button(const char* caption, QWidget* parent, QRect geometry) {
    auto* button = new DialogButton(QString::fromUtf8(caption), parent);
    button->setGeometry(geometry);
    return button;
}

// CustomizeWindowHint drops the default title bar set, so only the listed parts are asked for; a
// maximise button is left out, in keeping with the fixed size. The child widgets belong to their
// Qt parents, and the members merely point to them.
MainWindow::MainWindow(HotKeyEdit::KeyTranslator translate, double scale, const QIcon& icon)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      scale_(scale) {
    setWindowIcon(icon);
    setFont(ProgramFont(scale_, 12, false));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFixedSize(Scaled(0, 0, 520, 334).size());

    // Created in the tab order of the Windows program; the focus chain follows it.
    statusBar1_ = new QStatusBar(this);
    statusBar1_->setSizeGripEnabled(false);
    statusBar1_->setGeometry(Scaled(0, 315, 520, 19));
    button1_ = Button("系统托盘", this, Scaled(423, 279, 75, 25));
    editSoftVer_ = new QLineEdit(ToQString(kVersionText), this);
    editSoftVer_->setGeometry(Scaled(24, 283, 121, 20));
    // Hidden explicitly, or it would appear with its parent; it stays as the store that
    // SoftVerText reads.
    editSoftVer_->hide();
    buttonUpdate_ = Button("软件更新", this, Scaled(333, 279, 75, 25));

    pageControl1_ = new QWidget(this);
    pageControl1_->setGeometry(Scaled(0, 0, 520, 273));
    tabs_ = new PageTabs(pageControl1_);
    // This height is what ButtonRect divides by 24 to find the scale again; change both together.
    tabs_->setGeometry(Scaled(0, 0, 520, kTabButtonHeight + 4));
    tabSheet1_ = new QWidget(pageControl1_);
    tabSheet1_->setGeometry(Scaled(4, 27, 512, 242));
    tabSheet2_ = new QWidget(pageControl1_);
    tabSheet2_->setGeometry(Scaled(4, 27, 512, 242));

    groupBox2_ = new FrameBox(tabSheet1_);
    groupBox2_->setGeometry(Scaled(0, 0, 512, 242));
    // Tops of the labels, hotkey fields and text fields, row by row. They differ within a row
    // because the heights do (12, 19 and 20), which keeps the three roughly centred on one line.
    const int rows[5] = {30, 66, 101, 136, 171};
    const int fieldRows[5] = {28, 63, 98, 133, 168};
    const int editRows[5] = {27, 63, 98, 133, 168};
    for (int index = 0; index < 5; ++index) {
        auto* label = new QLabel(QString::fromUtf8("热键") + QString::number(index + 1), groupBox2_);
        label->setGeometry(Scaled(40, rows[index], 30, 12));
        label->setContentsMargins(0, 0, 0, 0);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        labels_[static_cast<std::size_t>(index)] = label;
    }
    for (int index = 0; index < 5; ++index) {
        // translate is passed on without a move, since each pass of the loop needs it again.
        auto* hotKey = new HotKeyEdit(translate, groupBox2_);
        hotKey->setGeometry(Scaled(106, fieldRows[index], 145, 19));
        hotKeys_[static_cast<std::size_t>(index)] = hotKey;
        auto* edit = new QLineEdit(QStringLiteral("Edit") + QString::number(index + 1), groupBox2_);
        edit->setGeometry(Scaled(270, editRows[index], 224, 20));
        edit->setMaxLength(std::numeric_limits<int>::max());  // whatever the file holds: no cut at 32767
        edits_[static_cast<std::size_t>(index)] = edit;
    }
    buttonSave_ = Button("保存", groupBox2_, Scaled(419, 206, 75, 25));
    button3_ = Button("重置", groupBox2_, Scaled(329, 206, 75, 25));
    const char* boxCaptions[4] = {"Ctrl", "Shif", "Alt", "EXT"};
    const QRect boxRects[4] = {Scaled(40, 206, 49, 17), Scaled(95, 206, 46, 17), Scaled(154, 206, 63, 17),
                               Scaled(212, 206, 51, 17)};
    for (int index = 0; index < 4; ++index) {
        auto* box = new QCheckBox(QString::fromUtf8(boxCaptions[index]), groupBox2_);
        box->setGeometry(boxRects[index]);
        checkBoxes_[static_cast<std::size_t>(index)] = box;
    }

    groupBox1_ = new FrameBox(tabSheet2_);
    groupBox1_->setGeometry(Scaled(0, 0, 512, 242));
    label2_ = new QLabel(ToQString(MakerAddressLabel()), groupBox1_);
    label2_->setFont(ProgramFont(scale_, 16, true));
    label2_->setGeometry(Scaled(168, 104, 180, 16));
    label2_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    button2_ = Button("查询小工具", this, Scaled(216, 279, 99, 25));

    // Only the second caption is set here; the first stays as the strip holds it until
    // SetPageCaption(1, ...) is called.
    tabs_->SetCaption(1, QString::fromUtf8("关于"));
    tabs_->SetPages(tabSheet1_, tabSheet2_);

    // Tab order: 系统托盘, 软件更新, the pages, the slots row by row, 保存, 重置, the boxes,
    // 查询小工具.
    QList<QWidget*> order{button1_, buttonUpdate_, tabs_};
    for (int index = 0; index < 5; ++index) {
        order << hotKeys_[static_cast<std::size_t>(index)] << edits_[static_cast<std::size_t>(index)];
    }
    order << buttonSave_ << button3_;
    for (QCheckBox* box : checkBoxes_) order << box;
    order << button2_;
    // setTabOrder links one pair at a time, so the pairs must run from front to back for the chain
    // to hold. Widgets on the hidden page remain in it, and Tab passes over them while they are
    // invisible.
    for (qsizetype index = 1; index < order.size(); ++index) setTabOrder(order[index - 1], order[index]);

    // clicked, unlike toggled, is not emitted by setChecked, so only a real click reaches the
    // handler. box is captured by value because the loop variable is gone by then.
    for (int box = 1; box <= 4; ++box) {
        connect(checkBoxes_[static_cast<std::size_t>(box - 1)], &QCheckBox::clicked, this, [this, box] {
            if (handlers_.checkBoxClicked) handlers_.checkBoxClicked(box);
        });
    }
    // Takes a pointer to the member, not the function itself: the handler is read from handlers_
    // at each click, so it may be set or replaced after construction, and an empty one is skipped.
    const auto wire = [this](QPushButton* button, std::function<void()> Handlers::*handler) {
        connect(button, &QPushButton::clicked, this, [this, handler] {
            if (handlers_.*handler) (handlers_.*handler)();
        });
    };
    wire(buttonSave_, &Handlers::save);
    wire(button3_, &Handlers::reset);
    wire(button1_, &Handlers::toTray);
    wire(buttonUpdate_, &Handlers::update);
    wire(button2_, &Handlers::queryTools);
}

// The available area leaves out panels and need not start at 0, so its origin is added: an area of
// 1920 by 1050 starting at (0, 30) puts a 520 by 334 window at (700, 388). Without a screen the
// window stays where it is.
void MainWindow::Centre() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

// slot runs from 1 to 5 and is not checked, here and in the two text methods below. The control
// remains the window's own, so the reference must not outlive it.
IHotKeyControl& MainWindow::HotKeyControl(int slot) { return *hotKeys_[static_cast<std::size_t>(slot - 1)]; }

Text MainWindow::EditText(int slot) { return FromQString(edits_[static_cast<std::size_t>(slot - 1)]->text()); }

void MainWindow::SetEditText(int slot, const Text& text) {
    edits_[static_cast<std::size_t>(slot - 1)]->setText(ToQString(text));
}

Text MainWindow::SoftVerText() { return FromQString(editSoftVer_->text()); }

// box runs from 1 to 4, the same number that checkBoxClicked receives.
bool MainWindow::CheckBoxChecked(int box) { return checkBoxes_[static_cast<std::size_t>(box - 1)]->isChecked(); }

void MainWindow::SetCaption(const Text& caption) { setWindowTitle(ToQString(caption)); }

Text MainWindow::Caption() { return FromQString(windowTitle()); }

void MainWindow::SetPageCaption(int page, const Text& caption) { tabs_->SetCaption(page - 1, ToQString(caption)); }

// kSwShowNormal also brings the window out of a minimised or maximised state; the default branch
// shows it without resetting that state.
void MainWindow::ShowWindow(int command) {
    switch (command) {
    case kSwHide: hide(); break;
    case kSwShowNormal: showNormal(); raise(); activateWindow(); break;
    default:
        show();
        raise();
        activateWindow();
        break;
    }
}

// Takes the same path as the title bar's close button, through closeEvent, so the closed handler
// runs for both.
void MainWindow::Close() { close(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // Qt hides the window only after this event returns, so the handler still finds it and its
    // fields in place.
    if (handlers_.closed) handlers_.closed();
}

}  // namespace vostrel::x11
