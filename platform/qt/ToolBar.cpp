// The toolbar: buttons from a toolbar template and its image strip, commands to the owner.
#include <QAction>
#include <QBitmap>
#include <QPixmap>

#include "Internal.h"
#include "Marshal.h"
#include "Widgets.h"

BOOL CToolBar::Create(CWnd* parent, std::uint32_t style, UINT id) {
    return AfxOnGui([&]() -> BOOL {
        if (!parent || !parent->m_hWnd) return FALSE;
        auto* bar = new VToolBar(AfxWidget(parent->m_hWnd));
        bar->id = int(id);
        bar->notify = parent;
        bar->bound = this;
        m_hWnd = AfxHandle(bar);
        m_dwStyle = style & 0xFFFF;
        bar->barStyle = m_dwStyle;
        bar->setVisible((style & WS_VISIBLE) != 0);
        return TRUE;
    });
}

BOOL CToolBar::LoadToolBar(UINT id) {
    return AfxOnGui([&]() -> BOOL {
        const ToolBarTemplate* t = AfxFindToolBar(int(id));
        const ImageResource* image = AfxFindImage(int(id));
        if (!m_hWnd || !t || !image) return FALSE;
        auto* bar = static_cast<VToolBar*>(AfxWidget(m_hWnd));
        QPixmap strip(image->xpm);
        // Light grey is the button face: let the bar's own colour show through.
        strip.setMask(strip.createMaskFromColor(QColor(192, 192, 192), Qt::MaskInColor));
        bar->setIconSize(QSize(t->buttonWidth, t->buttonHeight));
        int image_index = 0;
        for (std::size_t i = 0; i < t->commandCount; ++i) {
            const UINT command = t->commands[i];
            if (command == 0) {
                bar->addSeparator();
                continue;
            }
            const QPixmap picture =
                strip.copy(image_index++ * t->buttonWidth, 0, t->buttonWidth, t->buttonHeight);
            QAction* action = bar->addAction(QIcon(picture), QString());
            action->setData(command);
            QObject::connect(action, &QAction::triggered, bar, [bar, command] {
                if (bar->notify)
                    bar->notify->WindowProc(WM_COMMAND, MAKEWPARAM(command, 0),
                                            LPARAM(AfxHandle(bar)));
            });
            if (QWidget* button = bar->widgetForAction(action)) {
                button->installEventFilter(bar);
                // Screen readers get the same words as the tooltip.
                button->setAccessibleName(bar->ToolTipFor(command));
            }
        }
        bar->resize(bar->sizeHint());
        return TRUE;
    });
}

void CToolBar::SetBarStyle(std::uint32_t style) {
    AfxOnGui([&] {
        m_dwStyle = style;
        if (m_hWnd) static_cast<VToolBar*>(AfxWidget(m_hWnd))->barStyle = style;
    });
}
