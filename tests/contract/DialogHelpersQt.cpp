// The main dialog suite's helpers on the Qt backend.
#include <QApplication>
#include <QTimer>

#include "DialogHelpers.h"
#include "QtBridge.h"

void RunLater(int ms, std::function<void()> fn) {
    QTimer::singleShot(ms, qApp, std::move(fn));
}

CWnd* ModalDialogAbove(CWnd& owner) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || !owner.m_hWnd || modal == AfxWidget(owner.m_hWnd))
        return nullptr;
    return CWnd::FromHandle(AfxHandle(modal));
}
