// Drives the platform's windows the way a user does, on whichever backend the contract suite is
// built for. Nothing here names a toolkit type: each backend has one implementation
// (QtDriver.cpp, Win32Driver.cpp), and ContractTests.cpp sees only this and Afx.h.
//
// Every call is made on the dialog's thread (the test's main thread). Controls are named by the
// dialog they belong to and their identifier; a call on an identifier the dialog does not have
// returns false (or an empty result).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Afx.h"

class PlatformDriver {
public:
    virtual ~PlatformDriver() = default;

    // Runs the dialog thread's pending events and timers for about ms milliseconds.
    virtual void Process(int ms) = 0;

    // Gives control id the keyboard focus and types the characters (Latin-1 bytes, printable
    // ones) as keystrokes, one after the other.
    virtual bool Type(CWnd& dlg, int id, const std::string& latin1) = 0;
    enum class KeyName { Enter, CtrlEnter, Escape, Backspace, Space, End, Tab };
    // Gives control id the focus and presses key there.
    virtual bool Key(CWnd& dlg, int id, KeyName key) = 0;
    // A user's click on a push button or check box (nothing happens on a disabled one).
    virtual bool Click(CWnd& dlg, int id) = 0;
    // A user's click on the toolbar button of command.
    virtual bool ClickToolBar(CWnd& toolbar, UINT command) = 0;

    // What the control shows, read from the control itself, not through the framework: an
    // edit's text (line breaks as CR LF), a button's or static's label.
    virtual std::string Text(CWnd& dlg, int id) = 0;
    // The labels of the dialog's static text controls, whatever their identifiers, in any
    // order.
    virtual std::vector<std::string> StaticTexts(CWnd& dlg) = 0;
    // The identifier of the dialog's control that has (or gets, once the dialog is active) the
    // keyboard focus; 0 when none.
    virtual int FocusedId(CWnd& dlg) = 0;
    virtual bool Checked(CWnd& dlg, int id) = 0;
    virtual bool Enabled(CWnd& dlg, int id) = 0;
    virtual bool Visible(CWnd& dlg, int id) = 0;
    // The window's title bar text.
    virtual std::string Title(CWnd& dlg) = 0;
    // Drops the files (UTF-8 paths) on the dialog as the desktop does after a drag from a file
    // manager; true when the window took the drop (it accepted the drag).
    virtual bool DropFiles(CWnd& dlg, const std::vector<std::string>& paths) = 0;
    // The tooltip shown over the toolbar button of command: empty when there is none.
    virtual std::string ToolTip(CWnd& toolbar, UINT command) = 0;

    // The entries of the dialog's system menu as shown, "-" for a separator.
    virtual std::vector<std::string> SystemMenuTexts(CWnd& dlg) = 0;
    // Chooses the entry with this text as a user does; false when there is no such entry or it
    // is greyed.
    virtual bool ChooseSystemMenuEntry(CWnd& dlg, const std::string& text) = 0;

    // From now on every message box of the process that comes up is read and closed with
    // answer (IDOK, IDCANCEL, IDYES, IDNO); a box without that button is closed with its OK.
    // Until TakeMessageBoxTexts.
    virtual void ArmMessageBoxAnswer(int answer) = 0;
    struct MessageBoxSeen {
        std::string caption;
        std::string text;
        bool onDialogThread;  // the box's window belongs to the dialog's thread
        std::vector<std::string> buttons;  // labels of OK, Yes, No, Cancel, those it has
    };
    // The boxes closed since ArmMessageBoxAnswer, in order; stops answering.
    virtual std::vector<MessageBoxSeen> TakeMessageBoxTexts() = 0;
};

// Starts the backend's windowing for this process (with the program's arguments) and returns
// its driver; lives until the end of the tests.
std::unique_ptr<PlatformDriver> MakePlatformDriver(int& argc, char** argv);
