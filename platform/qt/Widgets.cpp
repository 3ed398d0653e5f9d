// The control widgets: each a Qt widget and a ControlInfo, notifying its parent the Win32 way.
#include "Widgets.h"

#include <qdrawutil.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

ControlInfo* AfxControlInfo(QWidget* widget) {
    return dynamic_cast<ControlInfo*>(widget);
}

void AfxNotifyParent(QWidget* control, UINT code) {
    ControlInfo* info = AfxControlInfo(control);
    if (!info || !info->notify) return;
    info->notify->WindowProc(WM_COMMAND, MAKEWPARAM(UINT(info->id), code),
                             LPARAM(AfxHandle(control)));
}

// ---- Dialog -------------------------------------------------------------------------------

VDialog::VDialog(CWnd* owner, QWidget* parent) : QDialog(parent) {
    kind = ControlKind::Dialog;
    notify = owner;
    bound = owner;
    // Alt+Space opens the window menu, as on the desktop this program comes from.
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(shortcut, &QShortcut::activated, this, [this] {
        QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(0, 0), mapToGlobal(QPoint(0, 0)));
        contextMenuEvent(&e);
    });
}

void VDialog::reject() {
    // Escape: the cancel command, as the dialog's message table routes it.
    if (notify) notify->WindowProc(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
}

void VDialog::accept() {
    if (notify) notify->WindowProc(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
}

void VDialog::ActivateDefault() {
    for (QPushButton* pb : findChildren<QPushButton*>()) {
        if (pb->isDefault() && pb->isVisible()) {
            if (pb->isEnabled()) pb->click();
            return;
        }
    }
}

void AfxCentreOverOwner(QWidget* window) {
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible()) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    window->move(frame.topLeft());
}

void VDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt places a dialog by a guessed frame (10 x 40 px where the window system reports none);
    // now that the size is final, centre it over its owner.
    AfxCentreOverOwner(this);
}

void VMessageBox::showEvent(QShowEvent* event) {
    // The box takes its final size in its own show event; centre after it.
    QMessageBox::showEvent(event);
    AfxCentreOverOwner(this);
}

void VDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (notify) notify->WindowProc(WM_PAINT, 0, 0);
}

void VDialog::closeEvent(QCloseEvent* event) {
    // The close box is the system command Close; whether the window goes is the table's call.
    event->ignore();
    if (notify) notify->WindowProc(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void VDialog::contextMenuEvent(QContextMenuEvent* event) {
    if (!systemMenu) return;
    QMenu menu(this);
    for (const CMenu::Item& item : systemMenu->m_items) {
        if (item.flags & MF_SEPARATOR) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromLatin1(item.text.c_str()));
        action->setEnabled(!(item.flags & MF_GRAYED));
        action->setData(item.id);
    }
    // An entry counts when it is triggered, however that happens: a click, a key, or an
    // assistive tool's "Press" (which triggers the entry without ending the menu's run).
    // The command runs once the menu has closed, as a chosen menu command does.
    QAction* chosen = nullptr;
    connect(&menu, &QMenu::triggered, &menu, [&menu, &chosen](QAction* action) {
        if (chosen) return;
        chosen = action;
        menu.close();
    });
    menu.exec(event->globalPos());
    if (chosen && notify) notify->WindowProc(WM_SYSCOMMAND, chosen->data().toUInt(), 0);
}

void VDialog::keyPressEvent(QKeyEvent* event) {
    QDialog::keyPressEvent(event);
}

// ---- Static text and pictures ---------------------------------------------------------------

VLabel::VLabel(ControlKind k, QWidget* parent) : QLabel(parent) {
    kind = k;
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void VLabel::paintEvent(QPaintEvent* event) {
    if (!bound) {
        QLabel::paintEvent(event);
        return;
    }
    // A bound static asks its object for colours, as the reflected control-colour message does.
    QPainter painter(this);
    CDC dc;
    dc.m_painter = &painter;
    dc.m_hFont = nullptr;  // the control's own font until a handler selects one
    dc.m_crText = GetSysColor(COLOR_WINDOWTEXT);
    dc.m_nBkMode = OPAQUE;
    LRESULT brush = 0;
    if (!bound->OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, WPARAM(&dc), CTLCOLOR_STATIC, &brush) ||
        !brush) {
        painter.end();
        QLabel::paintEvent(event);
        return;
    }
    painter.fillRect(rect(), AfxBrushColor(reinterpret_cast<HBRUSH>(brush)));
    painter.setFont(AfxFontOf(dc.m_hFont, font()));
    const COLORREF c = dc.m_crText;
    painter.setPen(QColor(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))));
    if (dc.m_nBkMode == OPAQUE) painter.setBackgroundMode(Qt::OpaqueMode);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
}

// ---- Buttons ----------------------------------------------------------------------------------

VPushButton::VPushButton(QWidget* parent) : QPushButton(parent) {
    kind = ControlKind::PushButton;
    connect(this, &QPushButton::clicked, this, [this] { AfxNotifyParent(this, BN_CLICKED); });
}

VCheckBox::VCheckBox(QWidget* parent) : QCheckBox(parent) {
    kind = ControlKind::CheckBox;
    // A toggle the program did not cause is the user's click, whether it came from the mouse,
    // the keyboard or assistive technology (which toggles without a click signal). The box
    // already shows its new state.
    connect(this, &QCheckBox::toggled, this, [this] {
        if (!programSet) AfxNotifyParent(this, BN_CLICKED);
    });
}

VGroupBox::VGroupBox(QWidget* parent) : QGroupBox(parent) {
    kind = ControlKind::GroupBox;
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

int VGroupBox::FrameTop() const {
    return QFontMetrics(font()).height() / 2;
}

void VGroupBox::paintEvent(QPaintEvent*) {
    // As desktop group boxes draw it: the frame's top line runs through the middle of the
    // title, which stands on the line. The template places the controls inside for that; a
    // title above the frame would push the line down through them.
    // An etched frame of its own: styles put their group frame below a title line.
    QPainter painter(this);
    qDrawShadeRect(&painter, rect().adjusted(0, FrameTop(), 0, 0), palette(), true, 1, 0);
    if (title().isEmpty()) return;
    const QFontMetrics metrics(font());
    const int gap = metrics.horizontalAdvance(QLatin1Char(' ')) / 2 + 1;
    const int left = metrics.averageCharWidth();
    const QRect text(left + gap, 0, metrics.horizontalAdvance(title()), metrics.height());
    painter.fillRect(text.adjusted(-gap, 0, gap, 0), palette().color(backgroundRole()));
    style()->drawItemText(&painter, text, Qt::AlignLeft | Qt::AlignTop | Qt::TextHideMnemonic,
                          palette(), isEnabled(), title(), QPalette::WindowText);
}

// ---- Toolbar ------------------------------------------------------------------------------------

VToolBar::VToolBar(QWidget* parent) : QToolBar(parent) {
    kind = ControlKind::ToolBar;
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::NoFocus);
}

QAction* VToolBar::ActionFor(UINT command) const {
    for (QAction* action : actions())
        if (action->data().toUInt() == command) return action;
    return nullptr;
}

QString VToolBar::ToolTipFor(UINT command) {
    if (!notify) return {};
    TOOLTIPTEXTW ttt{};
    ttt.hdr.hwndFrom = nullptr;  // the tooltip control, identifier 0
    ttt.hdr.idFrom = command;
    ttt.hdr.code = TTN_NEEDTEXTW;
    LRESULT result = 0;
    if (!notify->OnWndMsg(WM_NOTIFY, 0, LPARAM(&ttt), &result)) return {};
    if (ttt.lpszText) return QString::fromWCharArray(ttt.lpszText);
    ttt.szText[79] = 0;
    return QString::fromWCharArray(ttt.szText);
}

bool VToolBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QToolBar::eventFilter(watched, event);
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!button || !button->defaultAction() || !(barStyle & CBRS_TOOLTIPS)) return true;
    const QString text = ToolTipFor(button->defaultAction()->data().toUInt());
    auto* help = static_cast<QHelpEvent*>(event);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, button);
    return true;
}
