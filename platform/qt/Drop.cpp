// Files dropped on a window from the desktop: the pointer says whether the window takes them now,
// and a drop reaches the window's message table as WM_DROPFILES with the paths.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "Internal.h"
#include "Marshal.h"
#include "Widgets.h"

namespace {

// The local files of a drag, in its order; other addresses (web pages, text) are not files.
std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QByteArray bytes = QFile::encodeName(url.toLocalFile());
        paths.emplace_back(bytes.constData(), std::size_t(bytes.size()));
    }
    return paths;
}

// Whether the window takes this drag now: it accepts drops and the first file is a file, not a
// folder (the first is the one a drop opens). Anything else shows the "no drop" pointer.
bool Wanted(QWidget* window, const QMimeData* data) {
    if (!window->acceptDrops()) return false;
    const std::vector<std::string> paths = LocalFiles(data);
    return !paths.empty() && QFileInfo(QFile::decodeName(paths.front().c_str())).isFile();
}

}  // namespace

void VDialog::dragEnterEvent(QDragEnterEvent* event) {
    if (Wanted(this, event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VDialog::dragMoveEvent(QDragMoveEvent* event) {
    if (Wanted(this, event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VDialog::dropEvent(QDropEvent* event) {
    // The window may have stopped taking drops since the drag entered (a load began).
    if (!notify || !Wanted(this, event->mimeData())) {
        event->ignore();
        return;
    }
    std::vector<std::string> paths = LocalFiles(event->mimeData());
    event->acceptProposedAction();
    notify->WindowProc(WM_DROPFILES, 0, reinterpret_cast<LPARAM>(&paths));
}

void CWnd::DragAcceptFiles(BOOL accept) {
    AfxOnGui([&] {
        if (m_hWnd) AfxWidget(m_hWnd)->setAcceptDrops(accept != FALSE);
    });
}

std::vector<std::string> AfxDroppedFiles(WPARAM, LPARAM lParam) {
    // On this backend the drop hands its own list, alive for the message.
    const auto* paths = reinterpret_cast<const std::vector<std::string>*>(lParam);
    return paths ? *paths : std::vector<std::string>();
}
