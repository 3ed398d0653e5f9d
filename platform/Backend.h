// Calls from the shared code into the backend. Internal to the platform.
#pragma once

#include <string>
#include <vector>

#include "Afx.h"

// An item was added to menu's list; a backend with a system menu (m_hMenu) shows it there.
void AfxMenuAppended(CMenu& menu, const CMenu::Item& item);
// Item id of menu was enabled or greyed (flags: MF_GRAYED or MF_ENABLED).
void AfxMenuItemEnabled(CMenu& menu, UINT id, UINT flags);

// The responder tests installed with CFileDialog::SetResponder; empty when none.
const CFileDialog::Responder& AfxFileDialogResponder();
// A file dialog's filter ("desc|patterns|...||") cut at each '|'; a last empty part is dropped.
std::vector<std::string> AfxSplitFilter(const std::string& mfcFilter);
