// The resource table look-ups the backend's pictures and tool bars use. The desktop program
// gets them from the shared platform code; this test program links no more than it needs.
#include "Resources.h"

namespace {
const ResourceTable* g_resources = nullptr;
}

void AfxSetResources(const ResourceTable* table) {
    g_resources = table;
}
const ResourceTable* AfxGetResources() {
    return g_resources;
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
