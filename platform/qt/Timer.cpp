// Window timers: a QTimer child of the window that sends it WM_TIMER.
#include <QTimer>
#include <QWidget>

#include "Internal.h"
#include "Marshal.h"

namespace {
const char kTimerProperty[] = "vantor.timerId";

QTimer* FindTimer(QWidget* widget, UINT_PTR id) {
    for (QTimer* timer : widget->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        if (timer->property(kTimerProperty).toULongLong() == id) return timer;
    return nullptr;
}
}  // namespace

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse) {
    return AfxOnGui([&]() -> UINT_PTR {
        if (!m_hWnd || id == 0) return 0;
        QWidget* widget = AfxWidget(m_hWnd);
        QTimer* timer = FindTimer(widget, id);
        if (!timer) {
            timer = new QTimer(widget);
            timer->setProperty(kTimerProperty, qulonglong(id));
            QObject::connect(timer, &QTimer::timeout, widget, [widget, id] {
                // Whoever is bound to the window now gets it.
                if (CWnd* wnd = CWnd::FromHandle(AfxHandle(widget)))
                    wnd->WindowProc(WM_TIMER, id, 0);
            });
        }
        timer->start(int(elapse));
        return id;
    });
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    return AfxOnGui([&]() -> BOOL {
        if (!m_hWnd) return FALSE;
        QTimer* timer = FindTimer(AfxWidget(m_hWnd), id);
        if (!timer) return FALSE;
        // Deleting the timer also drops a timeout already queued for it.
        delete timer;
        return TRUE;
    });
}
