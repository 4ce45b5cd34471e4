#include "linux/program/main_window.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QValidator>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/settings.h"
#include "core/unit1.h"
#include "core/window_layout.h"
#include "linux/program/qt_services.h"

namespace vostrel::program {

namespace {


int Round(double value) { return static_cast<int>(std::lround(value)); }

QFont ProgramFont(double scale, ControlFont which) {
    const FontSpec& spec = FontOf(which);
    QFont font;
    // The window's face where it is installed (宋体 also goes by its Latin names);
    // otherwise the system's first Simplified Chinese face, for Latin text too (宋体 has
    // Latin letters of its own).
    QStringList families{ToQString(spec.face)};
    if (families.front() == QString::fromUtf8("宋体")) families << QStringLiteral("SimSun") << QStringLiteral("NSimSun");
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    const auto withLatin = std::find_if(chinese.begin(), chinese.end(), [](const QString& family) {
        return QFontDatabase::writingSystems(family).contains(QFontDatabase::Latin);
    });
    if (withLatin != chinese.end()) families << *withLatin;
    else if (!chinese.isEmpty()) families << chinese.first();
    font.setFamilies(families);
    font.setPixelSize(std::max(1, Round(spec.pixels * scale)));
    font.setBold(spec.bold);
    return font;
}

// A text field holds one line, as a Windows single-line edit does: text pasted or dropped
// into it keeps what comes before its first line break (CR or LF), and the rest of it
// goes. The field's text had no line break before, so the breaks came with the text just
// inserted, which ends at the cursor.
class OneLineValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override {
        for (qsizetype cut = LineBreak(input); cut >= 0; cut = LineBreak(input)) {
            const qsizetype end = position > cut ? position : input.size();
            input.remove(cut, end - cut);
            position = static_cast<int>(cut);
        }
        return Acceptable;
    }

private:
    static qsizetype LineBreak(const QString& text) {
        const TextView whole(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
        const std::size_t end = FirstLine(whole).size();
        return end < whole.size() ? static_cast<qsizetype>(end) : -1;
    }
};

constexpr int kTabButtonHeight = 20;  // at 96 dpi
constexpr int kTabButtonPadding = 12;
constexpr int kTabButtonMinimum = 52;
constexpr int kTabButtonGap = 3;

}  // namespace

// ---- DialogButton -------------------------------------------------------------------

void DialogButton::keyPressEvent(QKeyEvent* event) {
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

void PageTabs::SetCaption(int page, const QString& caption) {
    captions_[static_cast<std::size_t>(page)] = caption;
    update();
}

void PageTabs::SetPages(const std::vector<QWidget*>& pages) {
    pages_ = pages;
    SetCurrent(current_);
}

void PageTabs::SetCurrent(int page) {
    current_ = page;
    for (std::size_t index = 0; index < pages_.size(); ++index)
        if (pages_[index] != nullptr) pages_[index]->setVisible(static_cast<int>(index) == page);
    update();
}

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
    for (int page = 0; page < kPageCount; ++page) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = ButtonRect(page);
        option.text = captions_[static_cast<std::size_t>(page)];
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
    for (int page = 0; page < kPageCount; ++page) {
        if (ButtonRect(page).contains(event->position().toPoint())) {
            setFocus(Qt::MouseFocusReason);
            SetCurrent(page);
            return;
        }
    }
}

void PageTabs::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: SetCurrent(0); return;
    case Qt::Key_Right:
    case Qt::Key_Down: SetCurrent(1); return;
    default: QWidget::keyPressEvent(event);
    }
}

// ---- MainWindow -----------------------------------------------------------------------

QRect MainWindow::Scaled(const Rect96& r) const {
    const int x0 = Round(r.left * scale_);
    const int y0 = Round(r.top * scale_);
    return QRect(x0, y0, Round((r.left + r.width) * scale_) - x0, Round((r.top + r.height) * scale_) - y0);
}

QWidget* MainWindow::MakeControl(const ControlSpec& spec, QWidget* parent, const HotKeyEdit::KeyTranslator& translate) {
    const QString caption = spec.caption != nullptr ? ToQString(spec.caption) : QString();
    switch (spec.kind) {
    case ControlKind::StatusBar: {
        auto* bar = new QStatusBar(parent);
        bar->setSizeGripEnabled(false);
        return bar;
    }
    case ControlKind::PushButton: return new DialogButton(caption, parent);
    case ControlKind::TextField: {
        auto* edit = new QLineEdit(caption, parent);
        // A text field holds whatever the settings file holds, however long.
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->setValidator(new OneLineValidator(edit));
        return edit;
    }
    case ControlKind::PageControl: {
        auto* pageControl = new QWidget(parent);
        tabs_ = new PageTabs(pageControl);
        tabs_->setGeometry(Scaled({0, 0, spec.rect.width, kTabButtonHeight + 4}));
        return pageControl;
    }
    case ControlKind::Page: {
        auto* page = new QWidget(parent);
        pages_.push_back(page);
        if (spec.caption != nullptr) tabs_->SetCaption(static_cast<int>(pages_.size()) - 1, caption);
        return page;
    }
    case ControlKind::GroupBox: return new FrameBox(parent);
    case ControlKind::Label: {
        // The address label shows the maker's host, which the build sets.
        auto* label = new QLabel(spec.caption != nullptr ? caption : ToQString(MakerAddressLabel()), parent);
        label->setContentsMargins(0, 0, 0, 0);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    }
    case ControlKind::HotKeyField: return new HotKeyEdit(translate, parent);
    case ControlKind::CheckBox: return new QCheckBox(caption, parent);
    }
    return new QWidget(parent);
}

MainWindow::MainWindow(HotKeyEdit::KeyTranslator translate, double scale, const QIcon& icon)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      scale_(scale) {
    setWindowIcon(icon);
    setFont(ProgramFont(scale_, ControlFont::Normal));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFixedSize(Scaled({0, 0, kWindowClientWidth, kWindowClientHeight}).size());

    // Parents come before their children in the window's description.
    for (const ControlSpec& spec : WindowControls()) {
        const auto parent = widgets_.find(spec.parent);
        QWidget* widget = MakeControl(spec, parent == widgets_.end() ? this : parent->second, translate);
        widget->setGeometry(Scaled(spec.rect));
        if (spec.font != ControlFont::Normal) widget->setFont(ProgramFont(scale_, spec.font));
        if (!spec.visible) widget->hide();
        widgets_[spec.name] = widget;
        if (spec.click == WindowEvent::None) continue;
        const WindowEvent event = spec.click;
        const auto report = [this, event] {
            if (report_) report_(event);
        };
        if (auto* box = qobject_cast<QCheckBox*>(widget)) connect(box, &QCheckBox::clicked, this, report);
        else if (auto* button = qobject_cast<QPushButton*>(widget)) connect(button, &QPushButton::clicked, this, report);
    }
    tabs_->SetPages(pages_);

    // The focus chain: the window's controls by their tab order, the page control's
    // buttons standing for the pages, whose controls follow them.
    QWidget* previous = nullptr;
    for (const ControlSpec* spec : TabOrder()) {
        QWidget* widget = spec->kind == ControlKind::PageControl ? tabs_ : widgets_.at(spec->name);
        if (previous != nullptr) setTabOrder(previous, widget);
        previous = widget;
    }
}

void MainWindow::Centre() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // move() places the frame's top-left corner. Before the first show the frame is not
    // known yet: the window is placed by its own size, and placed again by its frame once
    // the window manager has framed it (moveEvent).
    const QRect area = screen->availableGeometry();
    const QSize frame = frameGeometry().size();
    move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
    centreByFrame_ = frame == size();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (centreByFrame_ && frameGeometry().size() != size()) Centre();
}

QLineEdit* MainWindow::Edit(int slot) const { return static_cast<QLineEdit*>(widgets_.at(TextFieldSpec(slot).name)); }

IHotKeyControl& MainWindow::HotKeyControl(int slot) {
    return *static_cast<HotKeyEdit*>(widgets_.at(HotKeyFieldSpec(slot).name));
}

Text MainWindow::EditText(int slot) { return FromQString(Edit(slot)->text()); }

void MainWindow::SetEditText(int slot, const Text& text) {
    QLineEdit* edit = Edit(slot);
    edit->setText(ToQString(text));
    // As a Windows edit: the start of the text in view, not its end.
    edit->setCursorPosition(0);
}

Text MainWindow::SoftVerText() { return FromQString(static_cast<QLineEdit*>(widgets_.at("Edit_SoftVer"))->text()); }

bool MainWindow::CheckBoxChecked(int box) {
    return static_cast<QCheckBox*>(widgets_.at(CheckBoxSpec(box).name))->isChecked();
}

void MainWindow::SetCaption(const Text& caption) { setWindowTitle(ToQString(caption)); }

Text MainWindow::Caption() { return FromQString(windowTitle()); }

void MainWindow::SetPageCaption(int page, const Text& caption) { tabs_->SetCaption(page - 1, ToQString(caption)); }

void MainWindow::ShowWindow(int command) {
    switch (command) {
    case kSwHide:
        // Whether the user minimised it: one minimised in place of hiding was not.
        if (!minimisedForHide_) hiddenMinimised_ = isMinimized();
        if (TrayPresent()) {
            // Hiding withdraws the window, and with it the state the window manager gave it.
            const bool minimisedForHide = minimisedForHide_;
            minimisedForHide_ = false;
            hide();
            if (minimisedForHide && !hiddenMinimised_) setWindowState(windowState() & ~Qt::WindowMinimized);
        } else if (!minimisedForHide_) {
            // No tray holds an icon to bring it back: minimised, it stays in the taskbar.
            minimisedForHide_ = true;
            ShowMinimisedQuietly();
        }
        break;
    case kSwShowNormal:
        minimisedForHide_ = false;
        showNormal();
        raise();
        activateWindow();
        break;
    default: {
        // In its current state: a window that the user minimised stays minimised (mapped
        // iconic, not activated: activating it would make the window manager restore it).
        // One minimised in place of hiding counts as hidden, as it was before.
        const bool minimised =
            minimisedForHide_ ? hiddenMinimised_ : isMinimized() || (isHidden() && hiddenMinimised_);
        minimisedForHide_ = false;
        if (minimised) {
            ShowMinimisedQuietly();
        } else {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
            raise();
            activateWindow();
        }
        break;
    }
    }
}

void MainWindow::ShowMinimisedQuietly() {
    // Qt hints the iconic state only when it changes the state itself, and may not have
    // heard yet that the window manager withdrew the window: hint it here.
    if (isHidden() && mapIconic_) mapIconic_(static_cast<unsigned long>(winId()));
    // Shown without being activated: activation makes the window manager restore it.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    showMinimized();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void MainWindow::TrayChanged() {
    // Only a window that the program withdrew (not one never shown yet, nor one closing).
    if (!testAttribute(Qt::WA_WState_ExplicitShowHide) || !isHidden() || TrayPresent()) return;
    minimisedForHide_ = true;
    ShowMinimisedQuietly();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Restored from the taskbar: shown as the user sees it now.
    if (event->type() == QEvent::WindowStateChange && !isMinimized() && isVisible()) minimisedForHide_ = false;
}

void MainWindow::Close() { close(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (closed_) closed_();
}

}  // namespace vostrel::program
