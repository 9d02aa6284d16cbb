#pragma once

#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;

namespace norvik {

class TDM;
class TDMS;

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

    // The rest of the start-up, in order; an exception ends it where it happened.
    void RunStartUp();

    QProgressBar *Gauge;
    QLabel *Title;

private:
    // Progress text (fires the hub's splash message and yields) and progress step.
    static void ShowProgressText(const QString &text);
    static void StepProgress();

    // Steps filled by the data module, item cache, forms, store settings, printers and shopper link.
    void OpenDataModules();
    void OpenItemCache();
    void CreateFormGroup(int group);
    void InstallKeyRouter();
    void OpenStore(const QString &storeNumber);
    void SetStartClerk();
    void StartPrinters();
    void ConnectShopperServer();
    void WriteMediaFiles();

    // The data module of the run (DM), made by the "Open Database" step.
    std::unique_ptr<TDM> m_dataModule;
    // The item cache of the run (DMS), made by the "Open Local Database" step.
    std::unique_ptr<TDMS> m_itemCache;
};

} // namespace norvik
