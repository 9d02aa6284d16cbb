#pragma once

#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;

namespace norvik {

class TillDataModules;
class TillModules;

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

    // The till's modules the start-up opens the data of and tells that the store opened; without
    // them (a splash run alone) the splash opens data modules of its own.
    void SetModules(TillModules *modules) { m_modules = modules; }

    // The rest of the start-up, in order; an exception ends it where it happened.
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
    // The data module and item cache of a run without modules.
    std::unique_ptr<TillDataModules> m_ownData;
    QStringList m_madeForms;
};

} // namespace norvik
