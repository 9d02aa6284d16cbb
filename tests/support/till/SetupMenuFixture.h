#pragma once

// The setup menu over a till's modules, for tests of its pages offscreen: a copy of the till's data
// folder (TillData.h) with its program folder, the modules with the data modules open and the back
// office installed, [Options] TouchScreen off, message boxes answered OK and noted as
// "Caption: Text". Header only: the programs that use it link the back office and the screen kit.

#include "support/TillTestServices.h"
#include "support/till/ScreenTestSupport.h"
#include "till/app/TillModules.h"
#include "till/backoffice/pages/InstallBackOffice.h"
#include "till/backoffice/pages/setup/Setup.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavStore.h"

#include <QDir>
#include <QListWidget>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace norvik::test {

class SetupMenuFixture {
public:
    SetupMenuFixture()
    {
        const QString prog = m_root.path() + QStringLiteral("/prog");
        if (!m_root.isValid() || !QDir().mkpath(prog) || !copyTillData(prog, DataFolder()))
            return;
        SetProgramFolder(prog);
        FreeConfig();
        m_services.Ui.OnAsked = [this](const QString &name, const QStringList &args) -> std::optional<QString> {
            if (name != u"MessageOk")
                return std::nullopt;
            Boxes << args.value(0) + QStringLiteral(": ") + args.value(1);
            return QStringLiteral("true");
        };
        TillSeams seams;
        seams.Ui = &m_services.Ui;
        seams.Links = [] { return TillLinks{}; };
        m_modules = std::make_unique<TillModules>(seams, DataFolder());
        m_modules->Foundation().Data().OpenDataModules();
        m_modules->Foundation().Store().SetTouchScreen(false);
        InstallBackOffice(*m_modules);
    }
    ~SetupMenuFixture()
    {
        m_menu.reset();
        m_modules.reset();
        FreeConfig();
        SetProgramFolder(QString());
    }
    SetupMenuFixture(const SetupMenuFixture &) = delete;
    SetupMenuFixture &operator=(const SetupMenuFixture &) = delete;

    // False when the folders or the modules could not be made.
    bool Ok() const { return m_modules != nullptr; }
    QString Root() const { return m_root.path(); }
    QString DataFolder() const { return m_root.path() + QStringLiteral("/data"); }
    TestServices &Services() { return m_services; }
    TillModules &Modules() { return *m_modules; }

    // The menu, made and shown on first use (1024 x 768, 40 pixels of task bar).
    TfSetup &Menu()
    {
        if (!m_menu) {
            m_menu = std::make_unique<TfSetup>(*m_modules, m_services.Ui, 40);
            m_menu->SetScreenSize(QSize(1024, 768));
            m_menu->show();
        }
        return *m_menu;
    }
    // The entry clicked on the menu's main list as a person does: a page that refuses to close
    // stays current. False when the list has no such entry.
    bool Click(const QString &Entry)
    {
        const QList<QListWidgetItem *> found = Menu().SetupList->findItems(Entry, Qt::MatchExactly);
        if (found.isEmpty())
            return false;
        emit Menu().SetupList->itemClicked(found.first());
        return true;
    }

    // Message boxes shown so far, "Caption: Text".
    QStringList Boxes;

private:
    QTemporaryDir m_root;
    TestServices m_services;
    std::unique_ptr<TillModules> m_modules;
    std::unique_ptr<TfSetup> m_menu;
};

} // namespace norvik::test
