// Reaches the real widgets behind windows for tests. Linked by tests only.
#include <QAction>
#include <QToolBar>

#include "Internal.h"
#include "QtBridge.h"
#include "Widgets.h"

QWidget* AfxDlgItemWidget(const CWnd* dialog, int id) {
    if (!dialog || !dialog->m_hWnd) return nullptr;
    // The list is in template order, so of several controls sharing an id the first is returned.
    for (QWidget* control : ControlsOf(AfxWidget(dialog->m_hWnd)))
        if (AfxControlInfo(control)->id == id) return control;
    return nullptr;
}

QAction* AfxToolBarAction(const CWnd* toolbar, UINT command) {
    if (!toolbar || !toolbar->m_hWnd) return nullptr;
    auto* bar = qobject_cast<QToolBar*>(AfxWidget(toolbar->m_hWnd));
    if (!bar) return nullptr;
    // Separators carry no data, which reads as 0, so command 0 finds the first separator.
    for (QAction* action : bar->actions())
        if (action->data().toUInt() == command) return action;
    return nullptr;
}

QString AfxToolTipFor(const CWnd* toolbar, UINT command) {
    if (!toolbar || !toolbar->m_hWnd) return {};
    // VToolBar declares no meta-object of its own, so C++ type information tells it from a plain
    // QToolBar.
    auto* bar = dynamic_cast<VToolBar*>(AfxWidget(toolbar->m_hWnd));
    return bar ? bar->ToolTipFor(command) : QString();
}

// Gives one string per entry in menu order: a separator is "-", and a greyed "Close" reads "Close
// [grey]". The list is empty for a window that is no dialog or has no menu.
QStringList AfxSystemMenuTexts(const CWnd* dialog) {
    QStringList texts;
    auto* d = dynamic_cast<const CDialog*>(dialog);
    if (!d) return texts;
    CMenu* menu = const_cast<CDialog*>(d)->GetSystemMenu(FALSE);
    if (!menu) return texts;
    for (const CMenu::Item& item : menu->m_items)
        texts << ((item.flags & MF_SEPARATOR)
                      ? QStringLiteral("-")
                      : QString::fromLatin1(item.text.c_str()) +
                            ((item.flags & MF_GRAYED) ? QStringLiteral(" [grey]") : QString()));
    return texts;
}

// The text must equal the entry's own, without the " [grey]" mark: greyed entries and separators
// are passed over, and false means nothing was sent.
bool AfxChooseSystemMenuEntry(CWnd* dialog, const QString& text) {
    auto* d = dynamic_cast<CDialog*>(dialog);
    CMenu* menu = d ? d->GetSystemMenu(FALSE) : nullptr;
    if (!menu) return false;
    for (const CMenu::Item& item : menu->m_items) {
        if ((item.flags & (MF_SEPARATOR | MF_GRAYED)) ||
            QString::fromLatin1(item.text.c_str()) != text)
            continue;
        // Nothing of the menu is read after this call, as the handler may change it.
        dialog->WindowProc(WM_SYSCOMMAND, item.id, 0);
        return true;
    }
    return false;
}
