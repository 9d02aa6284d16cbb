#pragma once

#include "till/backoffice/toolkit/SetupPage.h"

#include <QStringList>
#include <array>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace norvik {

class TIni;
class TStore;

// "Report Editor": the six report definitions of REPORTS.DBF that the end-of-period run reads, and
// what a day Z does at its end.
//
// "Reports" binds name, X or Z, period, the nine sections' flags and the item order to the data
// module's tReports through the page's cursor, in natural order (the run's): the sixth record is
// the date-to-date report, for which X/Z and period are hidden (the "Date to Date Report" group
// shows behind them) and D2DPanel covers "Always Clear". The navigator moves, edits, posts and
// cancels; no record is added or deleted here. Typing or ticking starts an edit; moving to another
// record or closing posts it; a post refused by a lock («Record in Use») keeps the page and the edit.
// A missing or damaged REPORTS.DBF is a box naming it; the page then shows no record.
//
// "Settings": Options:Export, Options:DeleteDays (0..1000; a click asks "Enter Number of Days",
// cut to whole), Store:Email (stored as typed, ";" between addresses; with [Options] TouchScreen
// on a click asks "Enter String") and option row 14 Options:ExportToVardo. Loaded by ShowChild;
// CloseChild writes the three store settings only when they changed here and the option row every
// time. The name and the e-mail text take the stored-text rule (no ¦, no line breaks).
//
// Embedded in the setup menu the close button is hidden. Main thread.
class TfReports : public TSetupPage {
    Q_OBJECT

public:
    TfReports(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui, QWidget *owner = nullptr);
    TfReports(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui, EmbedIn embed);
    ~TfReports() override;

    // The flag grid: a row's caption and the field under each column (null: no box there).
    static constexpr int FlagColumnCount = 5;
    struct FlagRow {
        const char *Caption;
        std::array<const char *, FlagColumnCount> Fields;
    };
    static const std::array<FlagRow, 9> &FlagRows();
    static const std::array<const char *, FlagColumnCount> &FlagColumns();
    // The column D2DPanel covers on the date-to-date record.
    static constexpr int AlwaysClearColumn = 3;
    // Row index (natural order) of the date-to-date definition: record 6.
    static constexpr int DateToDateRow = 5;
    // Option row of Options:ExportToVardo in the settings store.
    static constexpr int ExportToVardoRow = 14;
    static constexpr int MaxDeleteDays = 1000;

    void ShowChild() override;
    void CloseChild() override;

    TTableCursor &Reports() const { return *m_cursor; }
    // The box of a grid cell (null where the row has none).
    QCheckBox *Flag(int Row, int Column) const { return m_flags[std::size_t(Row)][std::size_t(Column)]; }
    // The current record is the date-to-date definition.
    bool DateToDateShown() const;

    // Record moved or changed: the date-to-date face on record 6, the ordinary one elsewhere.
    void sReportsDataChange();
    // The keypad "Enter Number of Days" from the spin box's value; the answer cut to whole.
    void ID_DelDaysClick();
    void CM_CloseClick();

    QTabWidget *PC = nullptr;
    QWidget *TS_Reports = nullptr;
    QWidget *TS_Settings = nullptr;
    QLineEdit *DB_RName = nullptr;
    QGroupBox *DB_XorZ = nullptr;
    QGroupBox *ID_D2D = nullptr;
    QGroupBox *DB_Period = nullptr;
    QGroupBox *DB_OrderBy = nullptr;
    QButtonGroup *XorZButtons = nullptr;
    QButtonGroup *PeriodButtons = nullptr;
    QButtonGroup *OrderButtons = nullptr;
    QWidget *FlagGrid = nullptr;
    QWidget *D2DPanel = nullptr;
    TDbNavigator *Navigator = nullptr;
    QCheckBox *ID_OptExport = nullptr;
    QSpinBox *ID_DelDays = nullptr;
    QLineEdit *ID_SalesEmail = nullptr;
    QCheckBox *chExportToVardo = nullptr;
    QWidget *ClosePanel = nullptr;
    QPushButton *CM_Close = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Settings {
        bool Export = true;
        int DeleteDays = 0;
        QString Email;
    };

    void build();
    QWidget *buildReports();
    QWidget *buildSettings();
    void openReports();
    // Hands the boxes over, refuses a bad e-mail text, posts a pending edit (SilentAbort when
    // refused) and writes the settings.
    void saveAndPost();
    void emailEdited(const QString &Text);

    TIni &m_ini;
    TStore &m_rwStore;
    TTableCursor *m_cursor = nullptr;
    TRecordBinder *m_binder = nullptr;
    std::array<int, 2> m_handlers{};
    std::array<std::array<QCheckBox *, FlagColumnCount>, 9> m_flags{};
    // What ShowChild loaded: a store setting is written only when the page changed it.
    Settings m_loaded;
    bool m_settingsLoaded = false;
    // The e-mail text last accepted while typing.
    QString m_emailShown;
    bool m_leaving = false;
};

} // namespace norvik
