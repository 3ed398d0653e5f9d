// What the desktop tests share: where their profile lives, whole-file reads and writes, and a
// catcher for message boxes.
#pragma once

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QObject>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTimer>

// CTest gives each test a configuration folder of its own (shared Qt test folders let runs in
// other build trees overwrite the profile); run by hand, Qt's test folder keeps the user's
// untouched.
inline void UseOwnProfileFolder() {
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME")) QStandardPaths::setTestModeEnabled(true);
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Message boxes are modal: every 10 ms the one up, if any, has its text added to messages and
// is closed, so a test reads what was said and never waits on a box.
inline void CloseMessageBoxes(QTimer& timer, QObject* context, QStringList& messages) {
    QObject::connect(&timer, &QTimer::timeout, context, [&messages] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            messages << box->text();
            box->accept();
        }
    });
    timer.start(10);
}
