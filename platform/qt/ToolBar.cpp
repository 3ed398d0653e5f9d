// The toolbar: buttons from a toolbar template and its image strip, commands to the owner.
#include <QAction>
#include <QBitmap>
#include <QPixmap>
#include <vector>

#include "Internal.h"
#include "Marshal.h"
#include "Widgets.h"
#include "Xpm.h"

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
        // Every size the table has of the strip (100 % to 200 %), each at its own pixel ratio:
        // the icons take the sharpest for the screen they are on.
        std::vector<QPixmap> strips;
        const ResourceTable* table = AfxGetResources();
        for (std::size_t i = 0; table && i < table->imageCount; ++i) {
            const ImageResource& sized = table->images[i];
            if (sized.id != int(id) || XpmHeight(sized) <= 0) continue;
            QPixmap strip(sized.xpm);
            if (strip.isNull()) continue;
            // Light grey is the button face: let the bar's own colour show through.
            strip.setMask(strip.createMaskFromColor(QColor(192, 192, 192), Qt::MaskInColor));
            strip.setDevicePixelRatio(qreal(strip.height()) / t->buttonHeight);
            strips.push_back(strip);
        }
        bar->setIconSize(QSize(t->buttonWidth, t->buttonHeight));
        int image_index = 0;
        for (std::size_t i = 0; i < t->commandCount; ++i) {
            const UINT command = t->commands[i];
            if (command == 0) {
                bar->addSeparator();
                continue;
            }
            QIcon icon;
            for (const QPixmap& strip : strips) {
                const qreal ratio = strip.devicePixelRatio();
                const int w = qRound(t->buttonWidth * ratio), h = qRound(t->buttonHeight * ratio);
                QPixmap picture = strip.copy(image_index * w, 0, w, h);
                picture.setDevicePixelRatio(ratio);
                icon.addPixmap(picture);
            }
            ++image_index;
            QAction* action = bar->addAction(icon, QString());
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
