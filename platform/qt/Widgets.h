// The Qt widgets behind the dialog controls. Internal to the Qt backend.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QValidator>
#include <vector>

#include "Internal.h"

enum class ControlKind {
    Dialog,
    Static,
    Bitmap,
    Edit,
    MultiEdit,
    PushButton,
    CheckBox,
    GroupBox,
    ToolBar
};

// What every control widget carries: its identifier, kind, the window whose message table
// gets its notifications, and the object bound to it by DDX_Control, if any.
struct ControlInfo {
    ControlKind kind;
    int id = 0;
    CWnd* notify = nullptr;
    CWnd* bound = nullptr;
};

ControlInfo* AfxControlInfo(QWidget* widget);
// Sends WM_COMMAND with the control's identifier and code to its notify window.
void AfxNotifyParent(QWidget* control, UINT code);

class VDialog : public QDialog, public ControlInfo {
public:
    VDialog(CWnd* owner, QWidget* parent);
    void reject() override;
    void accept() override;
    void ActivateDefault();
    CMenu* systemMenu = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Files from the desktop (Drop.cpp): offered while the window accepts drops, one drop
    // handed on as WM_DROPFILES.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// A message box centred over its owner window.
class VMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override;
};

// Centres a window over its owner's window, as dialogs and message boxes on the desktop are.
void AfxCentreOverOwner(QWidget* window);

class VLabel : public QLabel, public ControlInfo {
public:
    VLabel(ControlKind kind, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class VEdit : public QLineEdit, public ControlInfo {
public:
    explicit VEdit(QWidget* parent);
    void SetTextFromProgram(const QString& text);
    int limit = 0;     // characters that typing may reach; 0: none
    QString accepted;  // the text before the edit being validated
    bool programSet = false;
};

// The multi-line edit keeps the bytes behind its text: one stored piece per character of the
// document, so that line separators the user did not touch go back exactly as they came (CR,
// LF or CR LF: the document turns each into the same line break), whatever is edited elsewhere.
// A line break the user types or pastes is stored as CR LF.
class VMultiEdit : public QPlainTextEdit, public ControlInfo {
public:
    explicit VMultiEdit(QWidget* parent);
    void SetTextFromProgram(const QString& text);
    QString Text() const;
    int limit = 0;  // stored characters (a typed line break counts 2) that typing may reach
    bool programSet = false;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Brings the pieces in step with the document after an edit.
    void Follow();
    int StoredLength(int from, int to) const;
    std::vector<QString> m_pieces;  // per document character
    QString m_shown;                // the document's characters the pieces belong to
    struct Change {
        int position = -1;  // -1: none seen; -2: more than one
        int removed = 0;
        int added = 0;
    } m_change;
};

class VPushButton : public QPushButton, public ControlInfo {
public:
    explicit VPushButton(QWidget* parent);
};

class VCheckBox : public QCheckBox, public ControlInfo {
public:
    explicit VCheckBox(QWidget* parent);
    bool programSet = false;
};

class VGroupBox : public QGroupBox, public ControlInfo {
public:
    explicit VGroupBox(QWidget* parent);
    // The frame's top line, from the box's top: the middle of the title.
    int FrameTop() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class VToolBar : public QToolBar, public ControlInfo {
public:
    explicit VToolBar(QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The button's action for command, or null.
    QAction* ActionFor(UINT command) const;
    QString ToolTipFor(UINT command);
    std::uint32_t barStyle = 0;
};

// The window procedure of the platform's controls: the messages the program sends them.
LRESULT AfxControlProc(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam);
