// Calls from the shared code into the backend. Internal to the platform.
#pragma once

#include "Afx.h"

// An item was added to menu's list; a backend with a system menu (m_hMenu) shows it there.
void AfxMenuAppended(CMenu& menu, const CMenu::Item& item);
// Item id of menu was enabled or greyed (flags: MF_GRAYED or MF_ENABLED).
void AfxMenuItemEnabled(CMenu& menu, UINT id, UINT flags);
