// The common-controls tool bar behind CToolBar, on plain window handles.
#include <vector>

#include "Win32Backend.h"

HWND AfxCreateToolBarWindow(HWND parent, UINT id, bool visible, HINSTANCE instance) {
    if (!parent) return nullptr;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    DWORD style = WS_CHILD | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_TOP | CCS_NODIVIDER;
    if (visible) style |= WS_VISIBLE;
    HWND bar =
        CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance, nullptr);
    if (bar) SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    return bar;
}

bool AfxFillToolBar(HWND bar, const ToolBarTemplate& t) {
    if (!bar) return false;
    // The pictures are drawn for the bar's scale.
    if (!AfxScaleToolBar(bar, t.id, t.buttonWidth, t.buttonHeight, AfxDpiOf(bar))) return false;
    // Loading again replaces the buttons rather than adding a second row of them.
    for (LRESULT n = SendMessageW(bar, TB_BUTTONCOUNT, 0, 0); n > 0; --n)
        SendMessageW(bar, TB_DELETEBUTTON, WPARAM(n - 1), 0);
    std::vector<TBBUTTON> buttons;
    int picture = 0;
    for (std::size_t i = 0; i < t.commandCount; ++i) {
        TBBUTTON button{};
        if (t.commands[i] == 0) {
            button.fsStyle = BTNS_SEP;
        } else {
            button.iBitmap = picture++;
            button.idCommand = int(t.commands[i]);
            button.fsState = TBSTATE_ENABLED;
            button.fsStyle = BTNS_BUTTON;
            button.iString = -1;  // no label: the tooltip names the command
        }
        buttons.push_back(button);
    }
    if (!buttons.empty() && !SendMessageW(bar, TB_ADDBUTTONSW, buttons.size(),
                                          reinterpret_cast<LPARAM>(buttons.data())))
        return false;
    SendMessageW(bar, TB_AUTOSIZE, 0, 0);
    return true;
}

void AfxShowToolBarTips(HWND bar, bool show) {
    if (!bar) return;
    if (HWND tips = reinterpret_cast<HWND>(SendMessageW(bar, TB_GETTOOLTIPS, 0, 0)))
        SendMessageW(tips, TTM_ACTIVATE, show ? TRUE : FALSE, 0);
}

namespace {
BOOL CALLBACK AutoSizeToolBar(HWND child, LPARAM dialog) {
    wchar_t name[64] = {};
    if (GetParent(child) == reinterpret_cast<HWND>(dialog) &&
        GetClassNameW(child, name, int(sizeof name / sizeof name[0])) > 0 &&
        lstrcmpiW(name, TOOLBARCLASSNAMEW) == 0)
        SendMessageW(child, TB_AUTOSIZE, 0, 0);
    return TRUE;
}
}  // namespace

void AfxRepositionToolBars(HWND dialog) {
    // A CCS_TOP bar spans its parent's width at the top when it sizes itself.
    if (dialog) EnumChildWindows(dialog, AutoSizeToolBar, reinterpret_cast<LPARAM>(dialog));
}
