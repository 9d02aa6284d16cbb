#pragma once

#include "till/backoffice/data/StartMenus.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QDialog;
class QMenu;

namespace norvik {

class TfBigMenu;
class TfWelcome;
class TillModules;
class TillShell;

// The start screen's Reports and Utilities menus, shown as large touch lists to the right of their
// buttons, and its Supplies form. The reports menu is for the clerk entered on the start screen's own
// keyboard (who stays current); the utilities menu opens only for a manager (the start screen
// checks). Lives as a child of the start screen, made on first use over the till's modules (which
// outlive it); the print preview form and the progress window it uses are the shell's. Main thread.
class TfStartMenus : public QObject {
public:
    TfStartMenus(TillShell &Shell, TillModules &Modules);
    // The menus of the shell's start screen, made on first use over Modules.
    static TfStartMenus &Of(TillShell &Shell, TillModules &Modules);

    // Reports for the clerk entered (blank or unknown: nothing; training: the refusal box).
    void CM_ReportsClick(const QString &Code);
    void CM_UtilitiesClick();
    void CM_SuppliesClick();

    QMenu *ReportPopup;
    QMenu *UtilityPopup;
    TfBigMenu *BigMenu;
    // ReportPopup's items in menu order (End of Shift Report first).
    QList<QAction *> ReportItems;
    QAction *UnlockTables1, *RebuildIndexes1, *CM_UpdateStockPLUs, *UpdateStockPLUsfromPath1, *Backup1,
        *ReindexData1, *CM_BugTrackOn, *CM_BugTrackOff;

    // The item handlers.
    void CM_EndOfShiftClick();
    void CM_EndOfDayClick(int Tag);
    void DatetoDateReport1Click();
    void CM_BestWorstClick();
    void PrintJournal1Click();
    void CM_PaidOutClick();
    void PLUReport1Click();
    void CM_LaybyClick();
    void CM_TimeAttendClick();
    void CM_ClerkReportClick();
    void UnlockTables1Click();
    void RebuildIndexes1Click();
    void CM_UpdateStockPLUsClick();
    void UpdateStockPLUsfromPath1Click();
    void Backup1Click();
    void ReindexData1Click();
    void CM_BugTrackOnClick();
    void CM_BugTrackOffClick();

    // What tests replace; each unset does the real thing.
    struct THooks {
        // The modal run of the report forms (unset: exec()).
        std::function<int(QDialog &Form)> RunModal;
        // The update-file dialog: the chosen file, empty for cancel.
        std::function<QString(const QString &Folder, const QString &Proposed)> ChooseUpdateFile;
        // The backup's save dialog: the chosen file, empty for cancel.
        std::function<QString(const QString &Proposed)> ChooseBackupFile;
        // The outstanding-laybys report's printing (unset: the print component's).
        std::function<void(const QList<QByteArray> &Lines)> PrintLines;
    } Hooks;

private:
    TStartMenus menus() const;
    void popup(QMenu *Menu, QWidget *Button);
    template <class Form> int runForm(Form &form, int (Form::*Show)());

    TillShell &m_shell;
    TfWelcome &m_welcome;
    TillModules &m_modules;
};

} // namespace norvik
