#pragma once

#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;

namespace norvik {

class StartUpForms;
class TillModules;
class TillShell;

// The splash screen: "Loading..." over a gauge of 30 steps. Once the server link is up the start-up
// calls RunStartUp, which opens the data modules, makes the forms, reads the store defaults, starts
// the printers and hides the splash.
class TfSplash : public QWidget {
public:
    explicit TfSplash(QWidget *parent = nullptr);
    // Frees the data module it made.
    ~TfSplash() override;

    // Adds steps to the gauge; it is never reset.
    void Step(int steps);
    void SetTitle(const QString &text);
    QString TitleText() const;
    int Progress() const;

    // What the start-up works on: the till's modules it opens the data of and tells that the store
    // opened, the start screen's shell its forms are made in and the table of their makers (the
    // screen's own forms are added to it). All outlive the run.
    void SetStartUp(TillModules &modules, TillShell &shell, StartUpForms &forms);

    // The rest of the start-up, in order; an exception ends it where it happened. std::logic_error
    // before SetStartUp.
    void RunStartUp();

    // The start-up forms made by this splash's run, in order.
    QStringList MadeForms() const { return m_madeForms; }

    QProgressBar *Gauge;
    QLabel *Title;

private:
    // The steps that show something: forms, printers and the media files.
    void CreateFormGroup(int group);
    void InstallKeyRouter();
    void StartPrinters();
    void WriteMediaFiles();

    TillModules *m_modules = nullptr;
    TillShell *m_shell = nullptr;
    StartUpForms *m_forms = nullptr;
    QStringList m_madeForms;
    bool m_formsRegistered = false;
};

} // namespace norvik
