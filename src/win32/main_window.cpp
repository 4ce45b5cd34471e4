#include "win32/main_window.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <string_view>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/unit1.h"
#include "core/window_layout.h"
#include "win32/app_window.h"
#include "win32/control_ids.h"
#include "win32/dpi.h"

namespace vostrel::win32 {

namespace {

constexpr wchar_t kClassName[] = L"TForm1";

// A text field holds one line. The edit control's own paste keeps a pasted text up to
// its first LF (a CR right before it goes too) but keeps a lone CR, which the settings
// file cannot hold: a text with a CR or an LF is pasted here, up to its first one.
bool PasteFirstLine(HWND edit) {
    Text line;
    {
        if (!::OpenClipboard(edit)) return false;
        struct Closer {
            ~Closer() { ::CloseClipboard(); }
        } closer;
        HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
        if (data == nullptr) return false;
        const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data));
        if (chars == nullptr) return false;
        struct Unlocker {
            HANDLE data;
            ~Unlocker() { ::GlobalUnlock(data); }
        } unlocker{data};
        const TextView text(reinterpret_cast<const char16_t*>(chars),
                            ::wcsnlen(chars, ::GlobalSize(data) / sizeof(wchar_t)));
        if (!HasLineBreak(text)) return false;  // one line: the control's own paste
        line.assign(FirstLine(text));
    }
    ::SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(line)));
    return true;
}

LRESULT CALLBACK OneLineEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
    if (message == WM_PASTE && (::GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) == 0) {
        try {
            if (PasteFirstLine(edit)) return 0;
        } catch (...) {
            // Out of memory for the line: nothing is pasted.
            return 0;
        }
    }
    if (message == WM_NCDESTROY) ::RemoveWindowSubclass(edit, OneLineEditProc, id);
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;

// Each control of the window's description by the identifier it has here.
struct ControlId {
    std::string_view name;
    int id;
};
constexpr ControlId kControlIds[] = {
#define VOSTREL_CONTROL_ID_ENTRY(name, id) {#name, id},
    VOSTREL_CONTROL_IDS(VOSTREL_CONTROL_ID_ENTRY)
#undef VOSTREL_CONTROL_ID_ENTRY
};

int IdOf(const ControlSpec& control) {
    for (const ControlId& entry : kControlIds)
        if (entry.name == control.name) return entry.id;
    return 0;
}

// The Win32 control that stands for each kind.
struct ControlClass {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

constexpr DWORD kChild = WS_CHILD | WS_CLIPSIBLINGS;

ControlClass ClassOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::StatusBar: return {STATUSCLASSNAMEW, kChild | CCS_NOPARENTALIGN | CCS_NORESIZE, 0};
    case ControlKind::PushButton: return {L"BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0};
    case ControlKind::TextField: return {L"EDIT", kChild | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::PageControl: return {WC_TABCONTROLW, kChild | WS_TABSTOP | TCS_BUTTONS, 0};
    case ControlKind::GroupBox: return {L"BUTTON", kChild | BS_GROUPBOX, 0};
    case ControlKind::Label: return {L"STATIC", kChild | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0};
    case ControlKind::HotKeyField: return {HOTKEY_CLASSW, kChild | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::CheckBox: return {L"BUTTON", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0};
    case ControlKind::Page: break;
    }
    return {nullptr, 0, 0};
}

// Every control is a child of the main window, placed where its page control, page and
// group box put it; a page is no window of its own. The order of creation is the z-order
// and so the order of Tab and Shift+Tab: each parent's children by their tab order, a page
// control's pages right after it, and the group boxes last, so that they lie under the
// controls they frame.
void AppendInCreationOrder(std::string_view parent, std::vector<const ControlSpec*>& order,
                           std::vector<const ControlSpec*>& groupBoxes) {
    std::vector<const ControlSpec*> children;
    for (const ControlSpec& control : WindowControls())
        if (control.parent == parent) children.push_back(&control);
    std::stable_sort(children.begin(), children.end(),
                     [](const ControlSpec* a, const ControlSpec* b) { return a->tab < b->tab; });
    for (const ControlSpec* child : children) {
        if (child->kind == ControlKind::GroupBox) groupBoxes.push_back(child);
        else if (child->kind != ControlKind::Page) order.push_back(child);
        AppendInCreationOrder(child->name, order, groupBoxes);
    }
}

const std::vector<const ControlSpec*>& CreationOrder() {
    static const std::vector<const ControlSpec*> order = [] {
        std::vector<const ControlSpec*> controls;
        std::vector<const ControlSpec*> groupBoxes;
        AppendInCreationOrder("", controls, groupBoxes);
        controls.insert(controls.end(), groupBoxes.begin(), groupBoxes.end());
        return controls;
    }();
    return order;
}

RECT ScaledRect(const Rect96& r, int dpi) {
    return RECT{Scale(r.left, dpi), Scale(r.top, dpi), Scale(r.left + r.width, dpi), Scale(r.top + r.height, dpi)};
}

bool Overlap(const RECT& a, const RECT& b) {
    RECT common{};
    return ::IntersectRect(&common, &a, &b) != FALSE;
}

// A control that lies over part of another one (where the tab order puts the lower one
// first) is cut out of the lower one, so that each shows and takes clicks only where it
// is not covered.
void CutOut(HWND lower, const RECT& lowerRect, const RECT& upperRect) {
    UniqueRegion region(::CreateRectRgn(0, 0, lowerRect.right - lowerRect.left, lowerRect.bottom - lowerRect.top));
    if (::GetWindowRgn(lower, region.Get()) == ERROR) {
        region.Reset(::CreateRectRgn(0, 0, lowerRect.right - lowerRect.left, lowerRect.bottom - lowerRect.top));
    }
    UniqueRegion upper(::CreateRectRgn(upperRect.left - lowerRect.left, upperRect.top - lowerRect.top,
                                       upperRect.right - lowerRect.left, upperRect.bottom - lowerRect.top));
    ::CombineRgn(region.Get(), region.Get(), upper.Get(), RGN_DIFF);
    if (::SetWindowRgn(lower, region.Get(), FALSE)) region.Release();  // the system owns it now
}

HFONT MakeFont(int height, int weight, BYTE charSet, const wchar_t* face) {
    return ::CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, charSet, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

// Whether the font has glyphs of its own for the window's captions, Chinese and Latin.
bool ShowsCaptions(HFONT font) {
    HDC screen = ::GetDC(nullptr);
    if (screen == nullptr) return true;
    HGDIOBJ previous = ::SelectObject(screen, font);
    static const std::u16string sample = CaptionCharacters();
    std::vector<WORD> glyphs(sample.size());
    const DWORD found = ::GetGlyphIndicesW(screen, Wide(sample), static_cast<int>(sample.size()), glyphs.data(),
                                           GGI_MARK_NONEXISTING_GLYPHS);
    ::SelectObject(screen, previous);
    ::ReleaseDC(nullptr, screen);
    if (found == GDI_ERROR) return true;
    for (WORD glyph : glyphs)
        if (glyph == 0xFFFF) return false;
    return true;
}

// The first installed TrueType family of the Chinese character set that shows the
// captions; empty when there is none.
std::wstring ChineseFace() {
    std::vector<std::wstring> faces;
    HDC screen = ::GetDC(nullptr);
    if (screen == nullptr) return std::wstring();
    LOGFONTW wanted{};
    wanted.lfCharSet = GB2312_CHARSET;
    ::EnumFontFamiliesExW(
        screen, &wanted,
        [](const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM found) -> int {
            // Vertical variants ("@" names) do not suit a horizontal caption.
            if ((type & TRUETYPE_FONTTYPE) != 0 && font->lfFaceName[0] != L'@')
                reinterpret_cast<std::vector<std::wstring>*>(found)->emplace_back(font->lfFaceName);
            return 1;
        },
        reinterpret_cast<LPARAM>(&faces), 0);
    ::ReleaseDC(nullptr, screen);
    const FontSpec& normal = FontOf(ControlFont::Normal);
    for (const std::wstring& face : faces) {
        UniqueFont font(MakeFont(-normal.pixels, FW_NORMAL, GB2312_CHARSET, face.c_str()));
        if (font && ShowsCaptions(font.Get())) return face;
    }
    return std::wstring();
}

// The window's face (宋体) in the ANSI character set. Where no font of that name is
// installed, the system may pick one without Chinese glyphs: then an installed Chinese
// family takes its place.
HFONT MakeWindowFont(ControlFont which, int dpi) {
    const FontSpec& spec = FontOf(which);
    const int height = Scale(-spec.pixels, dpi);
    const int weight = spec.bold ? FW_BOLD : FW_NORMAL;
    UniqueFont font(MakeFont(height, weight, ANSI_CHARSET, Wide(spec.face)));
    if (font && ShowsCaptions(font.Get())) return font.Release();
    static const std::wstring chinese = ChineseFace();
    if (!chinese.empty()) {
        if (HFONT replacement = MakeFont(height, weight, GB2312_CHARSET, chinese.c_str())) return replacement;
    }
    return font.Release();
}

}  // namespace

// ---- hotkey controls -------------------------------------------------------------------------

void HotKeyControl::SetRules(std::uint16_t invalidCombinations, std::uint16_t modifiers) {
    ::SendMessageW(control_, HKM_SETRULES, invalidCombinations, MAKELPARAM(modifiers, 0));
}

void HotKeyControl::SetHotKey(std::uint16_t word) { ::SendMessageW(control_, HKM_SETHOTKEY, word, 0); }

std::uint16_t HotKeyControl::GetHotKey() {
    return LOWORD(::SendMessageW(control_, HKM_GETHOTKEY, 0, 0));
}

// ---- creation --------------------------------------------------------------------------------

MainWindow::~MainWindow() {
    // Normally Destroy has run; otherwise the form and the tray icon may be gone already.
    form_ = nullptr;
    tray_ = nullptr;
    DestroyHandle();
}

bool MainWindow::Create(HINSTANCE instance, HICON icon, HICON smallIcon) {
    class_ = std::make_unique<WindowClass>(instance, kClassName, &Window::Procedure, icon, smallIcon,
                                           ::GetSysColorBrush(COLOR_BTNFACE));
    if (!*class_) return false;

    // Created small on the primary screen, then sized for the density found there.
    if (!CreateTopLevel(instance, kClassName, L"", kWindowStyle, kWindowExStyle, 0, 0, 100, 100))
        return false;
    const int dpi = WindowDpi(Handle());

    RECT frame{0, 0, Scale(kWindowClientWidth, dpi), Scale(kWindowClientHeight, dpi)};
    AdjustFrameForDpi(frame, kWindowStyle, kWindowExStyle, dpi);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    ::SetWindowPos(Handle(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

    CreateControls(instance, dpi);
    return true;
}

void MainWindow::CreateControls(HINSTANCE instance, int dpi) {
    font_.Reset(MakeWindowFont(ControlFont::Normal, dpi));
    labelFont_.Reset(MakeWindowFont(ControlFont::Address, dpi));
    const Text makerAddress = MakerAddressLabel();

    for (const ControlSpec* control : CreationOrder()) {
        const ControlClass kind = ClassOf(control->kind);
        const RECT r = ScaledRect(WindowRect(*control), dpi);
        DWORD style = kind.style;
        // The first page is active.
        if (control->visible && PageOf(*control) != 2) style |= WS_VISIBLE;
        const wchar_t* text = control->caption != nullptr ? Wide(control->caption)
                              : control->kind == ControlKind::Label ? Wide(makerAddress)
                                                                     : L"";
        HWND window = ::CreateWindowExW(kind.exStyle, kind.className, text, style, r.left, r.top, r.right - r.left,
                                        r.bottom - r.top, Handle(),
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(*control))), instance,
                                        nullptr);
        if (window == nullptr) continue;
        if (control->kind == ControlKind::TextField) ::SetWindowSubclass(window, OneLineEditProc, 1, 0);
        HFONT font = control->font == ControlFont::Address ? labelFont_.Get() : font_.Get();
        ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }

    // Covered parts: the page control lies under its pages, and on a page a later control
    // lies over an earlier one.
    const ControlSpec& pageControl = *FindControl("PageControl1");
    CutOut(Control(IDC_PageControl1), ScaledRect(WindowRect(pageControl), dpi),
           ScaledRect(WindowRect(*FindControl("TabSheet1")), dpi));
    const auto& order = CreationOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const ControlSpec& lower = *order[i];
        if (PageOf(lower) == 0 || lower.kind == ControlKind::GroupBox) continue;
        const RECT lowerRect = ScaledRect(WindowRect(lower), dpi);
        for (std::size_t j = i + 1; j < order.size(); ++j) {
            const ControlSpec& upper = *order[j];
            if (PageOf(upper) != PageOf(lower) || upper.kind == ControlKind::GroupBox) continue;
            const RECT upperRect = ScaledRect(WindowRect(upper), dpi);
            if (Overlap(lowerRect, upperRect)) CutOut(Control(IdOf(lower)), lowerRect, upperRect);
        }
    }

    // The pages' tabs, in order; the first page's caption is set by FormCreate.
    HWND tabs = Control(IDC_PageControl1);
    int page = 0;
    for (const ControlSpec& control : WindowControls()) {
        if (control.kind != ControlKind::Page) continue;
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(control.caption != nullptr ? Wide(control.caption) : L"");
        ::SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(page++), reinterpret_cast<LPARAM>(&item));
    }

    for (int slot = 1; slot <= kSlotCount; ++slot)
        hotKeys_[static_cast<std::size_t>(slot - 1)].Attach(Control(IdOf(HotKeyFieldSpec(slot))));
}

void MainWindow::Attach(TForm1& form, TrayIcon& tray) {
    form_ = &form;
    tray_ = &tray;
}

void MainWindow::Show(int command) {
    ::ShowWindow(Handle(), command);
    ::UpdateWindow(Handle());
}

bool MainWindow::DialogMessage(MSG& message) {
    return Handle() != nullptr && ::IsDialogMessageW(Handle(), &message) != FALSE;
}

void MainWindow::Destroy() {
    if (destroying_ || Handle() == nullptr) return;
    destroying_ = true;
    ::ShowWindow(Handle(), SW_HIDE);
    if (form_ != nullptr) form_->OnEvent(WindowEvent::FormDestroy);
    ::DestroyWindow(Handle());
}

// ---- IMainWindow -------------------------------------------------------------------------------

IHotKeyControl& MainWindow::HotKeyControl(int slot) { return hotKeys_[static_cast<std::size_t>(slot - 1)]; }

Text MainWindow::EditText(int slot) { return WindowText(Control(IdOf(TextFieldSpec(slot)))); }

void MainWindow::SetEditText(int slot, const Text& text) {
    ::SetWindowTextW(Control(IdOf(TextFieldSpec(slot))), Wide(text));
}

Text MainWindow::SoftVerText() { return WindowText(Control(IDC_Edit_SoftVer)); }

bool MainWindow::CheckBoxChecked(int box) {
    return ::SendMessageW(Control(IdOf(CheckBoxSpec(box))), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::SetCaption(const Text& caption) { ::SetWindowTextW(Handle(), Wide(caption)); }

Text MainWindow::Caption() { return WindowText(Handle()); }

void MainWindow::SetPageCaption(int page, const Text& caption) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(Wide(caption));
    ::SendMessageW(Control(IDC_PageControl1), TCM_SETITEMW, static_cast<WPARAM>(page - 1),
                   reinterpret_cast<LPARAM>(&item));
}

void MainWindow::ShowWindow(int command) { ::ShowWindow(Handle(), command); }

void MainWindow::Close() { ::SendMessageW(Handle(), WM_CLOSE, 0, 0); }

// ---- messages ----------------------------------------------------------------------------------

void MainWindow::SelectPage(int page) {
    HWND focus = ::GetFocus();
    bool focusHidden = false;
    for (const ControlSpec* spec : CreationOrder()) {
        const int onPage = PageOf(*spec);
        if (onPage == 0) continue;
        HWND control = Control(IdOf(*spec));
        const bool visible = onPage == page + 1 && spec->visible;
        if (!visible && control == focus) focusHidden = true;
        ::ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
    }
    if (focusHidden) ::SetFocus(Control(IDC_PageControl1));
}

void MainWindow::FocusRemembered() {
    HWND target = lastFocus_;
    if (target == nullptr || !::IsChild(Handle(), target) || !::IsWindowVisible(target) || !::IsWindowEnabled(target))
        target = ::GetNextDlgTabItem(Handle(), nullptr, FALSE);
    if (target != nullptr && target != Handle()) ::SetFocus(target);
}

void MainWindow::Command(int id, int code, HWND control) {
    if (form_ == nullptr) return;
    TForm1& form = *form_;
    if (code == BN_CLICKED && control != nullptr) {
        for (const ControlSpec& spec : WindowControls())
            if (spec.click != WindowEvent::None && IdOf(spec) == id) form.OnEvent(spec.click);
        return;
    }
    // Enter outside a control that wants it: the keyboard navigation asks for the default
    // button. A focused push button is clicked, as a dialog does.
    if (id == IDOK && control == nullptr) {
        HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(Handle(), focus) &&
            (::SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0)
            ::SendMessageW(focus, BM_CLICK, 0, 0);
    }
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        Command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_PageControl1 && header->code == static_cast<UINT>(TCN_SELCHANGE))
            SelectPage(static_cast<int>(::SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
        return 0;
    }
    case WM_HOTKEY:
        if (form_ != nullptr) form_->OnHotKey(static_cast<std::uint32_t>(wParam));
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = ::GetFocus();
            if (focus != nullptr && ::IsChild(Handle(), focus)) lastFocus_ = focus;
        }
        return Default(message, wParam, lParam);
    case WM_SETFOCUS:
        FocusRemembered();
        return 0;
    case WM_CLOSE:
        Destroy();
        return 0;
    case WM_DESTROY:
        if (tray_ != nullptr) tray_->Remove();
        ::PostQuitMessage(0);
        return 0;
    default:
        return Default(message, wParam, lParam);
    }
}

}  // namespace vostrel::win32
