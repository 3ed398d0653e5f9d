// The Qt widgets behind the dialog controls. Internal to the platform.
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

#include "Afx.h"

enum class ControlKind { Dialog, Static, Bitmap, Edit, MultiEdit, PushButton, CheckBox, GroupBox, ToolBar };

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
    int limit = 0;        // characters that typing may reach; 0: none
    QString accepted;     // the text before the edit being validated
    bool programSet = false;
};

class VMultiEdit : public QPlainTextEdit, public ControlInfo {
public:
    explicit VMultiEdit(QWidget* parent);
    void SetTextFromProgram(const QString& text);
    // The text as set, character for character, until the user edits it (the document would
    // turn CR LF into a line break and a no-break space into a space).
    QString Text() const { return exact; }
    int limit = 0;
    bool programSet = false;
    QString exact;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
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
};

class VToolBar : public QToolBar, public ControlInfo {
public:
    explicit VToolBar(QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString ToolTipFor(UINT command);
    std::uint32_t barStyle = 0;
};

// The window procedure of the platform's controls: the messages the program sends them.
LRESULT AfxControlProc(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam);
