#pragma once

#include "Prompter.h"
#include "TestFiles.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace norvik::test {

// Answers message boxes from a script (Ok when the script is empty) and records what was asked.
class ScriptedPrompter : public Prompter {
public:
    QList<int> answers;
    QStringList asked;
    int ask(MsgKind kind, const QString &text, const QString &caption) override
    {
        asked << QStringLiteral("%1:%2:%3").arg(int(kind)).arg(caption, text);
        return answers.isEmpty() ? mrYes : answers.takeFirst();
    }
    void showWait(const QString &text, const QString &) override { asked << QStringLiteral("wait:") + text; }
    void hideWait() override { asked << QStringLiteral("hide"); }
};

// Runs fn on the modal dialog that the next call opens, once it waits for input.
inline void onNextModal(std::function<void(QDialog *)> fn)
{
    QTimer::singleShot(0, qApp, [fn = std::move(fn)] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog)
            fn(dialog);
    });
}

// The till's fixture data folder (the tables of store 100) copied to dataFolder, and Halcyon.cfg of
// programFolder naming it.
inline bool copyTillData(const QString &programFolder, const QString &dataFolder)
{
    if (!copyFolder(QStringLiteral(NORVIK_SOURCE_DIR "/tests/till/fixtures/data"), dataFolder))
        return false;
    QFile cfg(programFolder + "/Halcyon.cfg");
    return cfg.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        cfg.write("[Alias]\r\nPOSPATH=" + QFile::encodeName(dataFolder) + "\r\n") > 0;
}

} // namespace norvik::test
