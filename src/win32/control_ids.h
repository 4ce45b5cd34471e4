// Control identifiers of the main window (child window IDs): each control of the window
// table (core/window_layout.cpp) by its name there, and its identifier. The one place
// that pairs them: the window builds its controls from it, and the tests read it (the
// inspector program, and winehost.py, which reads the lines of this table).
#pragma once

#define VOSTREL_CONTROL_IDS(X) \
    X(StatusBar1, 100)         \
    X(Button1, 101)            \
    X(Edit_SoftVer, 102)       \
    X(Button_Update, 103)      \
    X(PageControl1, 104)       \
    X(GroupBox2, 105)          \
    X(Label1, 110)             \
    X(Label3, 111)             \
    X(Label4, 112)             \
    X(Label5, 113)             \
    X(Label6, 114)             \
    X(HotKey1, 120)            \
    X(HotKey2, 121)            \
    X(HotKey3, 122)            \
    X(HotKey4, 123)            \
    X(HotKey5, 124)            \
    X(Edit1, 130)              \
    X(Edit2, 131)              \
    X(Edit3, 132)              \
    X(Edit4, 133)              \
    X(Edit5, 134)              \
    X(Button_Save, 140)        \
    X(Button3, 141)            \
    X(CheckBox1, 150)          \
    X(CheckBox2, 151)          \
    X(CheckBox3, 152)          \
    X(CheckBox4, 153)          \
    X(GroupBox1, 160)          \
    X(Label2, 161)             \
    X(Button2, 162)

// IDC_<name>: one control's identifier, for code that names that control.
enum ControlIdentifier : int {
#define VOSTREL_CONTROL_ID_CONSTANT(name, id) IDC_##name = id,
    VOSTREL_CONTROL_IDS(VOSTREL_CONTROL_ID_CONSTANT)
#undef VOSTREL_CONTROL_ID_CONSTANT
};

// Tray menu command identifiers (N1..N4).
#define IDM_N1 201
#define IDM_N2 202
#define IDM_N3 203
#define IDM_N4 204

#define IDI_MAINICON 1
