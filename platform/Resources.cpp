// The resource table the program hands over at start, and look-ups by identifier.
#include "Resources.h"

namespace {
// Answers look-ups by identifier from the one table installed with AfxSetResources. Only the
// pointer is kept, so the table must outlive its use; while it is null, the finds return null and
// AfxLoadString gives an empty string. Searches are linear and stop at the first match, so of two
// entries with the same identifier the earlier wins.
const ResourceTable* g_resources = nullptr;
}

void AfxSetResources(const ResourceTable* table) {
    g_resources = table;
}
const ResourceTable* AfxGetResources() {
    return g_resources;
}

const DialogTemplate* AfxFindDialogTemplate(int id) {
    if (!g_resources) return nullptr;
    for (std::size_t i = 0; i < g_resources->dialogCount; ++i)
        if (g_resources->dialogs[i]->id == id) return g_resources->dialogs[i];
    return nullptr;
}

const ToolBarTemplate* AfxFindToolBar(int id) {
    if (!g_resources) return nullptr;
    for (std::size_t i = 0; i < g_resources->toolbarCount; ++i)
        if (g_resources->toolbars[i]->id == id) return g_resources->toolbars[i];
    return nullptr;
}

const ImageResource* AfxFindImage(int id) {
    if (!g_resources) return nullptr;
    for (std::size_t i = 0; i < g_resources->imageCount; ++i)
        if (g_resources->images[i].id == id) return &g_resources->images[i];
    return nullptr;
}

int AfxLoadString(unsigned id, char* buffer, int max) {
    if (max <= 0) return 0;
    // Emptied first, so that the returns of 0 below leave a valid empty string.
    buffer[0] = 0;
    if (!g_resources) return 0;
    for (std::size_t i = 0; i < g_resources->stringCount; ++i) {
        if (g_resources->strings[i].id != id) continue;
        const char* text = g_resources->strings[i].text;
        int n = 0;
        for (; n < max - 1 && text[n]; ++n) buffer[n] = text[n];
        buffer[n] = 0;
        return n;
    }
    return 0;
}
