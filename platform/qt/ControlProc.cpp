// The window procedure of the controls: what the messages the program sends them do.
#include <QAction>

#include "Widgets.h"

// Carries out the messages the program sends a control as calls on the Qt widget behind it,
// picking the cast by the kind stored in its ControlInfo. Each cast is valid only while that kind
// matches the class the widget was built as. A widget without a ControlInfo and a message not
// listed here both answer 0, and a kind that a message does not apply to is left unchanged.
LRESULT AfxControlProc(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlInfo* info = AfxControlInfo(widget);
    if (!info) return 0;
    switch (message) {
        case WM_SETTEXT: {
            const QString text = QString::fromLatin1(reinterpret_cast<const char*>(lParam));
            switch (info->kind) {
                case ControlKind::Edit:
                    // Sends EN_CHANGE even for an unchanged text, so the parent's handler runs
                    // before this message returns.
                    static_cast<VEdit*>(widget)->SetTextFromProgram(text);
                    break;
                case ControlKind::MultiEdit:
                    static_cast<VMultiEdit*>(widget)->SetTextFromProgram(text);
                    break;
                case ControlKind::Static: {
                    auto* label = static_cast<VLabel*>(widget);
                    label->setText(text);
                    label->setAccessibleName(text);
                    break;
                }
                case ControlKind::PushButton:
                case ControlKind::CheckBox:
                    static_cast<QAbstractButton*>(widget)->setText(text);
                    break;
                case ControlKind::GroupBox:
                    static_cast<QGroupBox*>(widget)->setTitle(text);
                    break;
                case ControlKind::Dialog:
                    widget->setWindowTitle(text);
                    break;
                default:
                    break;
            }
            return TRUE;
        }
        case EM_LIMITTEXT:
            // Only stored here: a longer text already in the field is not cut. The edits read the
            // limit at the next input, and 0 means no limit.
            if (info->kind == ControlKind::Edit) static_cast<VEdit*>(widget)->limit = int(wParam);
            if (info->kind == ControlKind::MultiEdit)
                static_cast<VMultiEdit*>(widget)->limit = int(wParam);
            return 0;
        case EM_SETREADONLY:
            if (info->kind == ControlKind::Edit)
                static_cast<VEdit*>(widget)->setReadOnly(wParam != 0);
            if (info->kind == ControlKind::MultiEdit)
                static_cast<VMultiEdit*>(widget)->setReadOnly(wParam != 0);
            return TRUE;
        case BM_SETCHECK:
            if (info->kind == ControlKind::CheckBox) {
                auto* box = static_cast<VCheckBox*>(widget);
                // setChecked emits its signals before it returns, so the flag is up just while
                // they run. Left set, it would mark later clicks by the user as the program's.
                box->programSet = true;
                box->setChecked(wParam == BST_CHECKED);
                box->programSet = false;
            }
            return 0;
        case BM_GETCHECK:
            if (info->kind == ControlKind::CheckBox)
                return static_cast<QCheckBox*>(widget)->isChecked() ? BST_CHECKED : BST_UNCHECKED;
            return 0;
        case TB_ENABLEBUTTON:
        case TB_ISBUTTONENABLED:
            if (info->kind == ControlKind::ToolBar) {
                QAction* action = static_cast<VToolBar*>(widget)->ActionFor(UINT(wParam));
                if (!action) return FALSE;
                if (message == TB_ISBUTTONENABLED) return action->isEnabled();
                // The new state is the low word of lParam alone: 0x00010000 disables the button,
                // 0x00000001 enables it.
                action->setEnabled(LOWORD(WPARAM(lParam)) != 0);
                return TRUE;
            }
            return FALSE;
        default:
            return 0;
    }
}
