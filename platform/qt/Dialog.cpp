// Dialogs built from templates, their modal loop, their end and their default processing.
#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <QtMath>
#include <cstdlib>
#include <cstring>

#include "Backend.h"
#include "Internal.h"
#include "Marshal.h"
#include "Widgets.h"
#include "Xpm.h"

// Builds a window from a dialog template, runs it and takes it down again. BuildWindow creates the
// VDialog and its controls, scaled by the base units computed here, and then calls OnInitDialog;
// Create only shows the result, while DoModal runs a loop that EndDialog ends. The destructor,
// DoModal and DestroyWindow all go through FinishWindow, which cuts the links between widgets and
// CWnd objects before deleting the widgets. The horizontal unit is the rounded average letter
// width: 52 letters 364 pixels wide give (364 / 26 + 1) / 2 = 7.
DialogBaseUnits AfxDialogBaseUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const int advance = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogBaseUnits{(advance / 26 + 1) / 2, fm.height()};
}

CDialog::~CDialog() {
    // The derived part of the object is already destroyed here, so its handlers no longer see the
    // WM_DESTROY that FinishWindow sends.
    if (m_hWnd) FinishWindow(false);
}

namespace {
// The label an edit field is known by: the text right above it at the same left edge, else the
// innermost group box around it.
QString LabelFor(const DialogTemplate& t, const ControlTemplate& edit) {
    const ControlTemplate* best = nullptr;
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        if (std::strcmp(c.windowClass, "STATIC") != 0 || (c.style & SS_TYPEMASK) == SS_BITMAP)
            continue;
        if (!c.text || !*c.text) continue;
        // The left edges may differ by 2 units and the label may start 1 to 16 units higher. For
        // an edit at y 30, labels at y 14 and y 20 both qualify and the next line keeps the one at
        // 20; a label at y 13 is too far away.
        if (std::abs(c.x - edit.x) > 2 || c.y >= edit.y || edit.y - c.y > 16) continue;
        if (!best || c.y > best->y) best = &c;
    }
    if (best) return QString::fromLatin1(best->text);
    const ControlTemplate* group = nullptr;
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        if (std::strcmp(c.windowClass, "BUTTON") != 0 || (c.style & BS_TYPEMASK) != BS_GROUPBOX)
            continue;
        const bool inside = edit.x >= c.x && edit.y >= c.y && edit.x + edit.cx <= c.x + c.cx &&
                            edit.y + edit.cy <= c.y + c.cy;
        // The smallest area counts as innermost; of two equal boxes the first in the template
        // stays.
        if (inside && (!group || c.cx * c.cy < group->cx * group->cy)) group = &c;
    }
    return group ? QString::fromLatin1(group->text) : QString();
}
}  // namespace

BOOL CDialog::BuildWindow() {
    const DialogTemplate* t = AfxFindDialogTemplate(int(m_nIDTemplate));
    // Nothing has been created yet, so on failure m_hWnd is still null and DoModal can answer -1.
    if (!t || !QApplication::instance()) return FALSE;
    AfxEnsureCarrier();

    // The given parent comes first, then the main window, unless this dialog is itself the main
    // window. Without an owner it becomes a plain top-level window and is centred at the end.
    QWidget* owner = nullptr;
    if (m_pParentWnd && m_pParentWnd->m_hWnd)
        owner = AfxWidget(m_pParentWnd->m_hWnd);
    else if (CWnd* main = AfxGetMainWnd(); main && main != this && main->m_hWnd)
        owner = AfxWidget(main->m_hWnd);

    auto* dlg = new VDialog(this, owner);
    m_hWnd = AfxHandle(dlg);
    dlg->id = 0;
    QFont font = QApplication::font();
    if ((t->style & DS_SETFONT) && t->fontName) {
        font = QFont(QString::fromLatin1(t->fontName), t->pointSize);
    }
    // The controls inherit this font, the same one the base units are measured from, so texts and
    // layout scale together.
    dlg->setFont(font);
    const DialogBaseUnits units = AfxDialogBaseUnits(font);

    // CustomizeWindowHint switches off Qt's default decorations, so the title bar and its buttons
    // appear only as the template's styles ask for them.
    Qt::WindowFlags flags = (owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint;
    if (t->style & WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (t->style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((t->style & WS_SYSMENU) && (t->style & WS_MINIMIZEBOX))
        flags |= Qt::WindowMinimizeButtonHint;
    dlg->setWindowFlags(flags);
    dlg->setWindowTitle(QString::fromLatin1(t->caption ? t->caption : ""));
    dlg->setFixedSize(units.X(t->cx), units.Y(t->cy));

    std::vector<QWidget*>& controls = ControlsOf(dlg);
    controls.clear();
    QWidget* previousTab = nullptr;
    for (std::size_t i = 0; i < t->controlCount; ++i) {
        const ControlTemplate& c = t->controls[i];
        const QString text = QString::fromLatin1(c.text ? c.text : "");
        QWidget* widget = nullptr;
        if (std::strcmp(c.windowClass, "STATIC") == 0) {
            const bool bitmap = (c.style & SS_TYPEMASK) == SS_BITMAP;
            auto* label = new VLabel(bitmap ? ControlKind::Bitmap : ControlKind::Static, dlg);
            label->setFocusPolicy(Qt::NoFocus);
            if (bitmap) {
                // The picture drawn for the screen's pixel ratio, shown at its 100 % size.
                const ImageResource* base = AfxFindImage(c.imageId);
                const qreal ratio = dlg->devicePixelRatioF();
                // Asks for a picture as tall in device pixels as the base is on this screen: a
                // base of 32 at ratio 1.5 asks for 48.
                const ImageResource* image =
                    base ? AfxFindImageForHeight(c.imageId, qCeil(XpmHeight(*base) * ratio)) : nullptr;
                if (image) {
                    QPixmap picture(image->xpm);
                    // Computed from the picture actually found, not from the screen: one 64 pixels
                    // tall for a base of 32 gets ratio 2 and still takes up 32 logical pixels.
                    picture.setDevicePixelRatio(qreal(picture.height()) / XpmHeight(*base));
                    label->setPixmap(picture);
                }
            } else {
                label->setText(text);
                label->setAccessibleName(text);
            }
            widget = label;
        } else if (std::strcmp(c.windowClass, "EDIT") == 0) {
            if (c.style & ES_MULTILINE) {
                auto* edit = new VMultiEdit(dlg);
                edit->setReadOnly(c.style & ES_READONLY);
                if (!(c.style & WS_BORDER)) edit->setFrameShape(QFrame::NoFrame);
                edit->SetTextFromProgram(text);
                widget = edit;
            } else {
                auto* edit = new VEdit(dlg);
                edit->setReadOnly(c.style & ES_READONLY);
                edit->setFrame(c.style & WS_BORDER);
                // Set through this method rather than setText, so that the typing limit's
                // validator already knows the text and does not cut it.
                edit->SetTextFromProgram(text);
                widget = edit;
            }
            widget->setAccessibleName(LabelFor(*t, c));
            widget->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        } else if (std::strcmp(c.windowClass, "BUTTON") == 0) {
            const std::uint32_t type = c.style & BS_TYPEMASK;
            if (type == BS_GROUPBOX) {
                auto* group = new VGroupBox(dlg);
                group->setTitle(text);
                group->setAccessibleName(StripAmpersands(text));
                widget = group;
            } else if (type == BS_AUTOCHECKBOX) {
                auto* box = new VCheckBox(dlg);
                box->setText(text);
                box->setAccessibleName(StripAmpersands(text));
                widget = box;
            } else {
                auto* button = new VPushButton(dlg);
                button->setText(text);
                button->setAccessibleName(StripAmpersands(text));
                button->setDefault(type == BS_DEFPUSHBUTTON);
                widget = button;
            }
            if (type != BS_GROUPBOX)
                widget->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        } else {
            // A window class other than these three gets no widget and no entry in the control
            // list.
            continue;
        }
        ControlInfo* info = AfxControlInfo(widget);
        info->id = c.id;
        // The initial texts are already set, so the EN_CHANGE raised for them came before this
        // target was known.
        info->notify = this;
        widget->setGeometry(units.X(c.x), units.Y(c.y), units.X(c.cx), units.Y(c.cy));
        // A bitmap takes the size of its picture; the template's width and height do not count.
        if (info->kind == ControlKind::Bitmap) widget->resize(widget->sizeHint());
        // The substitute font is wider than the one the layout was made for: a label grows to
        // its text rather than cutting it.
        if (info->kind == ControlKind::Static && widget->sizeHint().width() > widget->width())
            widget->resize(widget->sizeHint().width(), widget->height());
        widget->setEnabled(!(c.style & WS_DISABLED));
        widget->setVisible(c.style & WS_VISIBLE);
        // Tab order follows template order. Controls with click focus or none are left out of the
        // chain.
        if (widget->focusPolicy() & Qt::TabFocus) {
            if (previousTab) QWidget::setTabOrder(previousTab, widget);
            previousTab = widget;
        }
        controls.push_back(widget);
    }
    // Group boxes are frames behind their controls, never in front.
    for (QWidget* control : controls)
        if (AfxControlInfo(control)->kind == ControlKind::GroupBox) control->lower();

    if (t->style & WS_SYSMENU) {
        // The dialog object owns the menu and the widget only borrows the pointer, which
        // FinishWindow clears. It is in place before OnInitDialog runs.
        m_pSysMenu = std::make_unique<CMenu>();
        const bool minimise = (t->style & WS_MINIMIZEBOX) != 0;
        m_pSysMenu->AppendMenu(MF_STRING | MF_GRAYED, SC_RESTORE, "&Restore");
        m_pSysMenu->AppendMenu(MF_STRING, SC_MOVE, "&Move");
        m_pSysMenu->AppendMenu(MF_STRING, SC_SIZE, "&Size");
        m_pSysMenu->AppendMenu(MF_STRING | (minimise ? MF_ENABLED : MF_GRAYED), SC_MINIMIZE,
                               "Mi&nimize");
        m_pSysMenu->AppendMenu(MF_STRING, SC_MAXIMIZE, "Ma&ximize");
        m_pSysMenu->AppendMenu(MF_SEPARATOR);
        m_pSysMenu->AppendMenu(MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
        dlg->systemMenu = m_pSysMenu.get();
    }

    // TRUE leaves the focus to this loop, which gives it to the first usable tab stop; FALSE means
    // OnInitDialog has placed it itself. isVisibleTo is needed because isVisible stays false for
    // controls until the dialog is shown.
    if (OnInitDialog()) {
        for (QWidget* control : controls) {
            if ((control->focusPolicy() & Qt::TabFocus) && control->isEnabled() &&
                control->isVisibleTo(dlg)) {
                control->setFocus();
                break;
            }
        }
    }
    if (!owner) {
        // Centred in the work area of the screen.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // With a work area of 1920 x 1040 at the origin and a dialog of 400 x 300, the centres
            // are (959, 519) and (199, 149), so the dialog moves to (760, 370).
            dlg->move(area.center() - dlg->rect().center());
        }
    }
    return TRUE;
}

BOOL CDialog::Create() {
    if (!BuildWindow()) return FALSE;
    // There is no loop of its own here: the window stays until DestroyWindow or the destructor
    // takes it down.
    AfxWidget(m_hWnd)->show();
    return TRUE;
}

std::intptr_t CDialog::DoModal() {
    if (m_hWnd || !BuildWindow()) return -1;
    // Remains the result when the loop ends without a call to EndDialog.
    m_nModalResult = -1;
    static_cast<QDialog*>(AfxWidget(m_hWnd))->exec();
    // Only the main window waits for running workers on its way out.
    FinishWindow(AfxGetMainWnd() == this);
    return m_nModalResult;
}

void CDialog::EndDialog(int result) {
    // The lambda captures by reference, so it has to run before EndDialog returns. done only ends
    // the loop; DoModal then deletes the window.
    AfxOnGui([&] {
        m_nModalResult = result;
        if (m_hWnd) static_cast<QDialog*>(AfxWidget(m_hWnd))->done(result);
    });
}

void CDialog::DestroyWindow() {
    if (m_hWnd) FinishWindow(true);
}

void CDialog::FinishWindow(bool waitForWorkers) {
    QWidget* widget = AfxWidget(m_hWnd);
    widget->hide();
    // Sent while the handle and the controls still exist, so the handler can read them a last
    // time.
    WindowProc(WM_DESTROY, 0, 0);
    // A load still running reaches the controls; they stay until it has returned.
    if (waitForWorkers) AfxWaitForWorkers();
    for (QWidget* control : ControlsOf(widget)) {
        ControlInfo* info = AfxControlInfo(control);
        // CWnd objects bound to controls can outlive the widgets, so their handles are cleared
        // before the widgets go. This dialog's own handle is left until the end because the steps
        // between still belong to a live window.
        if (info->bound && info->bound != this) info->bound->m_hWnd = nullptr;
        info->bound = nullptr;
        info->notify = nullptr;
    }
    // Covers children that are not in the template's control list as well.
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (ControlInfo* info = AfxControlInfo(child)) {
            if (info->bound && info->bound != this) info->bound->m_hWnd = nullptr;
            info->bound = nullptr;
            info->notify = nullptr;
        }
    }
    // Events that arrive during the deletion must not find a way back to this object or its menu.
    static_cast<VDialog*>(widget)->notify = nullptr;
    static_cast<VDialog*>(widget)->bound = nullptr;
    static_cast<VDialog*>(widget)->systemMenu = nullptr;
    ForgetControls(widget);
    // Cleared before the delete, so a call made meanwhile sees no window and the destructor does
    // not finish it twice. Deleting the dialog widget deletes its child widgets too.
    m_hWnd = nullptr;
    delete widget;
    // The main window is gone: boxes shown from now on have no owner.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget* widget = AfxWidget(m_hWnd);
    switch (message) {
        case WM_SYSCOMMAND:
            if (!widget) return 0;
            // The low four bits of a system command are reserved for the system, so 0xF062 must
            // count as 0xF060.
            switch (UINT(wParam) & 0xFFF0) {
                case SC_CLOSE:
                    // Goes through WindowProc, so the dialog's own WM_CLOSE handling gets its turn
                    // before the default below.
                    return WindowProc(WM_CLOSE, 0, 0);
                case SC_MINIMIZE:
                    if (widget->windowFlags() & Qt::WindowMinimizeButtonHint)
                        widget->showMinimized();
                    return 0;
                case SC_RESTORE:
                    widget->showNormal();
                    return 0;
                case SC_MOVE:
                    // The native window handle is null until Qt has created the window.
                    if (QWindow* window = widget->windowHandle()) window->startSystemMove();
                    return 0;
                // Sizing and maximizing end here: the window has a fixed size.
                default:
                    return 0;
            }
        case WM_CLOSE:
            // Closing is treated as pressing Cancel, so the IDCANCEL handling decides whether the
            // dialog really ends.
            return WindowProc(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        default:
            return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// ---- System menu ----------------------------------------------------------------------------

// The dialog's context menu is drawn from m_items each time it opens: nothing to mirror.
void AfxMenuAppended(CMenu&, const CMenu::Item&) {}
void AfxMenuItemEnabled(CMenu&, UINT, UINT) {}
