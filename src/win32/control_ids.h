// Control identifiers of the main window (child window IDs). Shared with the tests'
// inspector program, which finds controls by these IDs.
#pragma once

#define IDC_STATUSBAR1 100
#define IDC_BUTTON1 101        // 系统托盘
#define IDC_EDIT_SOFTVER 102   // hidden, the version
#define IDC_BUTTON_UPDATE 103  // 软件更新
#define IDC_PAGECONTROL1 104   // tab control, tabs drawn as buttons
#define IDC_GROUPBOX2 105
#define IDC_LABEL1 110         // 热键1; Label3..Label6 are 111..114
#define IDC_HOTKEY1 120        // HotKey1..HotKey5 are 120..124
#define IDC_EDIT1 130          // Edit1..Edit5 are 130..134
#define IDC_BUTTON_SAVE 140    // 保存
#define IDC_BUTTON3 141        // 重置
#define IDC_CHECKBOX1 150      // Ctrl; CheckBox2..CheckBox4 are 151..153
#define IDC_GROUPBOX1 160
#define IDC_LABEL2 161         // maker address
#define IDC_BUTTON2 162        // 查询小工具

// Tray menu command identifiers (N1..N4).
#define IDM_N1 201
#define IDM_N2 202
#define IDM_N3 203
#define IDM_N4 204

#define IDI_MAINICON 1
