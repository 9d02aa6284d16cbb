#pragma once

#include "till/app/TillModules.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace norvik {

class TfKavChild;
class TillUi;

// What the setup menu (TfSetup) opens, by the text of its entry: the pages embedded in its host
// panel and the two modal editors. Each page's module registers itself with one line in
// InstallBackOffice; an entry nobody registered is "Configuration Item NOT Found" on the menu.
// Part of the back office on the till's modules (BackOfficeModule); main thread.
struct TSetupRegistry {
    // What a maker gets: the till's modules, the user side and the panel to embed into (the maker
    // builds its page with TfKavChild::EmbedIn{Host}).
    struct Args {
        TillModules &Modules;
        TillUi &Ui;
        QWidget *Host;
    };
    using PageMaker = std::function<TfKavChild *(const Args &)>;
    // A modal editor run from the menu (the item editor, the menu editor); Parent is the menu.
    using Editor = std::function<void(TillModules &Modules, TillUi &Ui, QWidget *Parent)>;

    // Registers the page of an entry (again: replaces it).
    void AddPage(const QString &ItemText, PageMaker Make) { Pages.insert(ItemText, std::move(Make)); }
    // The page's maker; null when none is registered.
    PageMaker Page(const QString &ItemText) const { return Pages.value(ItemText); }
    QStringList PageNames() const { return Pages.keys(); }

    QHash<QString, PageMaker> Pages;
    // "PLU Items" and "Setup Menus"; unset: "Configuration Item NOT Found".
    Editor ItemEditor;
    Editor MenuEditor;
};

// One registration line: Modules' registry gets Make for ItemText.
void RegisterSetupPage(TillModules &Modules, const QString &ItemText, TSetupRegistry::PageMaker Make);

} // namespace norvik
