#include "main_window.h"

#include <iterator>
#include <string>
#include <vector>

#include "app_window.h"
#include "control_ids.h"
#include "dpi.h"
#include "unit1.h"

namespace vostrel::win32 {

namespace {

constexpr wchar_t kClassName[] = L"TForm1";

// The window at 96 dpi: client area, and the page area inside the page control, where
// the pages' group boxes sit.
constexpr int kClientWidth = 520;
constexpr int kClientHeight = 334;
constexpr int kPageLeft = 4;
constexpr int kPageTop = 27;
constexpr int kPageWidth = 512;
constexpr int kPageHeight = 242;

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;

// Which page of the page control a control belongs to (shown with that page only).
enum class Page { None, Slots, About };
enum class FontKind { Normal, Label2 };

constexpr DWORD kChild = WS_CHILD | WS_CLIPSIBLINGS;
constexpr DWORD kButton = kChild | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheckBox = kChild | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kEdit = kChild | WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
constexpr DWORD kHotKey = kChild | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kLabel = kChild | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX;
constexpr DWORD kGroupBox = kChild | WS_VISIBLE | BS_GROUPBOX;

struct ControlLayout {
    int id;
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
    DWORD exStyle;
    int left, top, width, height;  // in the main window's client area, at 96 dpi
    Page page;
    FontKind font;
};

// Every control is a child of the main window, placed where the page control, the page
// and the group box put it. The order is the tab order (Tab and Shift+Tab follow it); the
// group boxes come last so that they lie under the controls they frame. Label2's text is
// the maker's address, set when it is created.
constexpr int P(int x) { return kPageLeft + x; }  // group box (0, 0 on the page) to window
constexpr int Q(int y) { return kPageTop + y; }
constexpr ControlLayout kLayout[] = {
    {IDC_STATUSBAR1, STATUSCLASSNAMEW, L"", kChild | WS_VISIBLE | CCS_NOPARENTALIGN | CCS_NORESIZE, 0,
     0, 315, 520, 19, Page::None, FontKind::Normal},
    {IDC_BUTTON1, L"BUTTON", L"系统托盘", kButton, 0, 423, 279, 75, 25, Page::None, FontKind::Normal},
    {IDC_EDIT_SOFTVER, L"EDIT", L"1.01.20200530", (kEdit & ~DWORD{WS_VISIBLE}), WS_EX_CLIENTEDGE, 24, 283,
     121, 20, Page::None, FontKind::Normal},
    {IDC_BUTTON_UPDATE, L"BUTTON", L"软件更新", kButton, 0, 333, 279, 75, 25, Page::None, FontKind::Normal},
    {IDC_PAGECONTROL1, WC_TABCONTROLW, L"", kChild | WS_VISIBLE | WS_TABSTOP | TCS_BUTTONS, 0, 0, 0, 520,
     273, Page::None, FontKind::Normal},

    {IDC_HOTKEY1 + 0, HOTKEY_CLASSW, L"", kHotKey, WS_EX_CLIENTEDGE, P(106), Q(28), 145, 19, Page::Slots, FontKind::Normal},
    {IDC_EDIT1 + 0, L"EDIT", L"Edit1", kEdit, WS_EX_CLIENTEDGE, P(270), Q(27), 224, 20, Page::Slots, FontKind::Normal},
    {IDC_HOTKEY1 + 1, HOTKEY_CLASSW, L"", kHotKey, WS_EX_CLIENTEDGE, P(106), Q(63), 145, 19, Page::Slots, FontKind::Normal},
    {IDC_EDIT1 + 1, L"EDIT", L"Edit2", kEdit, WS_EX_CLIENTEDGE, P(270), Q(63), 224, 20, Page::Slots, FontKind::Normal},
    {IDC_HOTKEY1 + 2, HOTKEY_CLASSW, L"", kHotKey, WS_EX_CLIENTEDGE, P(106), Q(98), 145, 19, Page::Slots, FontKind::Normal},
    {IDC_EDIT1 + 2, L"EDIT", L"Edit3", kEdit, WS_EX_CLIENTEDGE, P(270), Q(98), 224, 20, Page::Slots, FontKind::Normal},
    {IDC_HOTKEY1 + 3, HOTKEY_CLASSW, L"", kHotKey, WS_EX_CLIENTEDGE, P(106), Q(133), 145, 19, Page::Slots, FontKind::Normal},
    {IDC_EDIT1 + 3, L"EDIT", L"Edit4", kEdit, WS_EX_CLIENTEDGE, P(270), Q(133), 224, 20, Page::Slots, FontKind::Normal},
    {IDC_HOTKEY1 + 4, HOTKEY_CLASSW, L"", kHotKey, WS_EX_CLIENTEDGE, P(106), Q(168), 145, 19, Page::Slots, FontKind::Normal},
    {IDC_EDIT1 + 4, L"EDIT", L"Edit5", kEdit, WS_EX_CLIENTEDGE, P(270), Q(168), 224, 20, Page::Slots, FontKind::Normal},
    {IDC_BUTTON_SAVE, L"BUTTON", L"保存", kButton, 0, P(419), Q(206), 75, 25, Page::Slots, FontKind::Normal},
    {IDC_BUTTON3, L"BUTTON", L"重置", kButton, 0, P(329), Q(206), 75, 25, Page::Slots, FontKind::Normal},
    {IDC_CHECKBOX1 + 0, L"BUTTON", L"Ctrl", kCheckBox, 0, P(40), Q(206), 49, 17, Page::Slots, FontKind::Normal},
    {IDC_CHECKBOX1 + 1, L"BUTTON", L"Shif", kCheckBox, 0, P(95), Q(206), 46, 17, Page::Slots, FontKind::Normal},
    {IDC_CHECKBOX1 + 2, L"BUTTON", L"Alt", kCheckBox, 0, P(154), Q(206), 63, 17, Page::Slots, FontKind::Normal},
    {IDC_CHECKBOX1 + 3, L"BUTTON", L"EXT", kCheckBox, 0, P(212), Q(206), 51, 17, Page::Slots, FontKind::Normal},
    {IDC_LABEL1 + 0, L"STATIC", L"热键1", kLabel, 0, P(40), Q(30), 30, 12, Page::Slots, FontKind::Normal},
    {IDC_LABEL1 + 1, L"STATIC", L"热键2", kLabel, 0, P(40), Q(66), 30, 12, Page::Slots, FontKind::Normal},
    {IDC_LABEL1 + 2, L"STATIC", L"热键3", kLabel, 0, P(40), Q(101), 30, 12, Page::Slots, FontKind::Normal},
    {IDC_LABEL1 + 3, L"STATIC", L"热键4", kLabel, 0, P(40), Q(136), 30, 12, Page::Slots, FontKind::Normal},
    {IDC_LABEL1 + 4, L"STATIC", L"热键5", kLabel, 0, P(40), Q(171), 30, 12, Page::Slots, FontKind::Normal},

    {IDC_LABEL2, L"STATIC", nullptr, kLabel, 0, P(168), Q(104), 180, 16, Page::About, FontKind::Label2},

    {IDC_BUTTON2, L"BUTTON", L"查询小工具", kButton, 0, 216, 279, 99, 25, Page::None, FontKind::Normal},

    {IDC_GROUPBOX2, L"BUTTON", L"", kGroupBox, 0, P(0), Q(0), kPageWidth, kPageHeight, Page::Slots, FontKind::Normal},
    {IDC_GROUPBOX1, L"BUTTON", L"", kGroupBox, 0, P(0), Q(0), kPageWidth, kPageHeight, Page::About, FontKind::Normal},
};

// The pages' tabs, in order; the first page's caption is set by FormCreate.
constexpr const wchar_t* kPageCaptions[] = {L"", L"关于"};

RECT ScaledRect(int left, int top, int width, int height, int dpi) {
    return RECT{Scale(left, dpi), Scale(top, dpi), Scale(left + width, dpi), Scale(top + height, dpi)};
}

bool IsGroupBox(const ControlLayout& layout) {
    return layout.id == IDC_GROUPBOX1 || layout.id == IDC_GROUPBOX2;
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
    static constexpr wchar_t kSample[] = L"热键保存重置关于系统托盘Vostrel1Ctrl";
    WORD glyphs[std::size(kSample) - 1] = {};
    const DWORD found = ::GetGlyphIndicesW(screen, kSample, static_cast<int>(std::size(glyphs)), glyphs,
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
    for (const std::wstring& face : faces) {
        UniqueFont font(MakeFont(-12, FW_NORMAL, GB2312_CHARSET, face.c_str()));
        if (font && ShowsCaptions(font.Get())) return face;
    }
    return std::wstring();
}

// "宋体" in the ANSI character set. Where no font of that name is installed, the system
// may pick one without Chinese glyphs: then an installed Chinese family takes its place.
HFONT MakeWindowFont(int height, int weight) {
    UniqueFont font(MakeFont(height, weight, ANSI_CHARSET, L"宋体"));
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

    RECT frame{0, 0, Scale(kClientWidth, dpi), Scale(kClientHeight, dpi)};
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
    font_.Reset(MakeWindowFont(Scale(-12, dpi), FW_NORMAL));
    labelFont_.Reset(MakeWindowFont(Scale(-16, dpi), FW_BOLD));
    const Text makerAddress = MakerAddressLabel();

    for (const ControlLayout& layout : kLayout) {
        const RECT r = ScaledRect(layout.left, layout.top, layout.width, layout.height, dpi);
        DWORD style = layout.style;
        if (layout.page == Page::About) style &= ~DWORD{WS_VISIBLE};  // the first page is active
        const wchar_t* text = layout.text != nullptr ? layout.text : Wide(makerAddress);
        HWND control = ::CreateWindowExW(layout.exStyle, layout.className, text, style, r.left, r.top,
                                         r.right - r.left, r.bottom - r.top, Handle(),
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)), instance, nullptr);
        if (control == nullptr) continue;
        HFONT font = layout.font == FontKind::Label2 ? labelFont_.Get() : font_.Get();
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }

    // Covered parts: the page control lies under its pages, and on a page a later control
    // lies over an earlier one.
    const RECT pageArea = ScaledRect(kPageLeft, kPageTop, kPageWidth, kPageHeight, dpi);
    const ControlLayout& pageControl = kLayout[4];
    CutOut(Control(IDC_PAGECONTROL1),
           ScaledRect(pageControl.left, pageControl.top, pageControl.width, pageControl.height, dpi), pageArea);
    for (std::size_t i = 0; i < std::size(kLayout); ++i) {
        const ControlLayout& lower = kLayout[i];
        if (lower.page == Page::None || IsGroupBox(lower)) continue;
        const RECT lowerRect = ScaledRect(lower.left, lower.top, lower.width, lower.height, dpi);
        for (std::size_t j = i + 1; j < std::size(kLayout); ++j) {
            const ControlLayout& upper = kLayout[j];
            if (upper.page != lower.page || IsGroupBox(upper)) continue;
            const RECT upperRect = ScaledRect(upper.left, upper.top, upper.width, upper.height, dpi);
            if (Overlap(lowerRect, upperRect)) CutOut(Control(lower.id), lowerRect, upperRect);
        }
    }

    HWND tabs = Control(IDC_PAGECONTROL1);
    for (int page = 0; page < static_cast<int>(std::size(kPageCaptions)); ++page) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(kPageCaptions[page]);
        ::SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(page), reinterpret_cast<LPARAM>(&item));
    }

    for (int slot = 1; slot <= kSlotCount; ++slot)
        hotKeys_[static_cast<std::size_t>(slot - 1)].Attach(Control(IDC_HOTKEY1 + slot - 1));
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
    if (form_ != nullptr) form_->Dispatch([this] { form_->FormDestroy(); });
    ::DestroyWindow(Handle());
}

// ---- IMainWindow -------------------------------------------------------------------------------

IHotKeyControl& MainWindow::HotKeyControl(int slot) { return hotKeys_[static_cast<std::size_t>(slot - 1)]; }

Text MainWindow::EditText(int slot) { return WindowText(Control(IDC_EDIT1 + slot - 1)); }

void MainWindow::SetEditText(int slot, const Text& text) {
    ::SetWindowTextW(Control(IDC_EDIT1 + slot - 1), Wide(text));
}

Text MainWindow::SoftVerText() { return WindowText(Control(IDC_EDIT_SOFTVER)); }

bool MainWindow::CheckBoxChecked(int box) {
    return ::SendMessageW(Control(IDC_CHECKBOX1 + box - 1), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::SetCaption(const Text& caption) { ::SetWindowTextW(Handle(), Wide(caption)); }

Text MainWindow::Caption() { return WindowText(Handle()); }

void MainWindow::SetPageCaption(int page, const Text& caption) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(Wide(caption));
    ::SendMessageW(Control(IDC_PAGECONTROL1), TCM_SETITEMW, static_cast<WPARAM>(page - 1),
                   reinterpret_cast<LPARAM>(&item));
}

void MainWindow::ShowWindow(int command) { ::ShowWindow(Handle(), command); }

void MainWindow::Close() { ::SendMessageW(Handle(), WM_CLOSE, 0, 0); }

// ---- messages ----------------------------------------------------------------------------------

void MainWindow::SelectPage(int page) {
    const Page shown = page == 0 ? Page::Slots : Page::About;
    HWND focus = ::GetFocus();
    bool focusHidden = false;
    for (const ControlLayout& layout : kLayout) {
        if (layout.page == Page::None) continue;
        HWND control = Control(layout.id);
        const bool visible = layout.page == shown;
        if (!visible && control == focus) focusHidden = true;
        ::ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
    }
    if (focusHidden) ::SetFocus(Control(IDC_PAGECONTROL1));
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
        switch (id) {
        case IDC_BUTTON1: form.Dispatch([&] { form.Button1Click(); }); return;
        case IDC_BUTTON_UPDATE: form.Dispatch([&] { form.Button_UpdateClick(); }); return;
        case IDC_BUTTON2: form.Dispatch([&] { form.Button2Click(); }); return;
        case IDC_BUTTON_SAVE: form.Dispatch([&] { form.Button_SaveClick(); }); return;
        case IDC_BUTTON3: form.Dispatch([&] { form.Button3Click(); }); return;
        case IDC_CHECKBOX1 + 0: form.Dispatch([&] { form.CheckBox1Click(); }); return;
        case IDC_CHECKBOX1 + 1: form.Dispatch([&] { form.CheckBox2Click(); }); return;
        case IDC_CHECKBOX1 + 2: form.Dispatch([&] { form.CheckBox3Click(); }); return;
        case IDC_CHECKBOX1 + 3: form.Dispatch([&] { form.CheckBox4Click(); }); return;
        default: return;
        }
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
        if (header->idFrom == IDC_PAGECONTROL1 && header->code == static_cast<UINT>(TCN_SELCHANGE))
            SelectPage(static_cast<int>(::SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
        return 0;
    }
    case WM_HOTKEY:
        if (form_ != nullptr) {
            const auto id = static_cast<std::uint32_t>(wParam);
            form_->Dispatch([this, id] { form_->WMHotKey(id); });
        }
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
