// Menus keep their items here for every backend; the backend mirrors them to a system menu.
#include "Afx.h"
#include "Backend.h"

BOOL CMenu::AppendMenu(UINT flags, UINT id, const char* text) {
    m_items.push_back({flags, id, text ? text : ""});
    AfxMenuAppended(*this, m_items.back());
    return TRUE;
}

UINT CMenu::EnableMenuItem(UINT id, UINT enable) {
    for (Item& item : m_items) {
        if (item.id != id || (item.flags & MF_SEPARATOR)) continue;
        const UINT old = item.flags & MF_GRAYED;
        item.flags = (item.flags & ~MF_GRAYED) | (enable & MF_GRAYED);
        AfxMenuItemEnabled(*this, id, item.flags & MF_GRAYED);
        return old;
    }
    return UINT(-1);
}
