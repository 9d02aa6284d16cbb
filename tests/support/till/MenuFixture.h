#pragma once

// Touch-menu fixtures: TLEXMENU tables written with the DBF engine and GIF pictures.

#include "support/ScriptedTillUi.h"
#include "support/TillTestServices.h"
#include "till/foundation/base/SaleState.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace norvik {
class FoundationModules;
class TPosMenu;
class TMyMenuItem;
} // namespace norvik

namespace norvik::test {

struct MenuRow {
    MenuRow(QString Menu, QString Item, QString Title, bool Plu = true, QString PluNum = {}, int Fg = 0,
            int Bg = 0, int Min = 0, int Max = 0, QString Flags = {})
        : menu(Menu), item(Item), title(Title), plu(Plu), pluNum(PluNum), fg(Fg), bg(Bg), min(Min), max(Max),
          flags(Flags)
    {
    }
    QString menu;
    QString item;
    QString title;
    bool plu = true;
    QString pluNum;
    int fg = 0;
    int bg = 0;
    int min = 0;
    int max = 0;
    QString flags;
    QString style;
    QString shape;
    QString image;
};

// TLEXMENU.DBF and TLEXMENU.NTX ("(menu_no+item_no)") in Folder holding Rows, replacing any pair.
void writeMenuTable(const QString &Folder, const QList<MenuRow> &Rows);
// A GIF of an image of at most 256 colours (uncompressed codes; any reader decodes it).
QByteArray gifBytes(const QImage &Image);
void writeGif(const QString &Path, const QImage &Image);

// Touch menus that paint pictures, over the till's foundation with its settings and store in a temporary folder
// whose program folder's Media holds copies of MediaFiles; for the programs outside GoogleTest
// (button pictures, the painting benchmark). Sets the program folder while it lives.
class MenuStage {
public:
    explicit MenuStage(const QStringList &MediaFiles);
    ~MenuStage();
    MenuStage(const MenuStage &) = delete;
    MenuStage &operator=(const MenuStage &) = delete;
    TPosMenu &menu() { return *m_menu; }
    FoundationModules &foundation() { return *m_foundation; }
    // The countdown list holds Code with the quantity text Qty.
    void setCountDown(const QString &Code, const QString &Qty);
    // A pooled button 80 x 50 would show: blank title and style, colours 0 on Bg.
    TMyMenuItem *button(int Bg);

private:
    QTemporaryDir m_dir;
    ScriptedServer m_server;
    ScriptedTillUi m_ui;
    SaleState m_state;
    std::unique_ptr<FoundationModules> m_foundation;
    std::unique_ptr<TPosMenu> m_menu;
};

} // namespace norvik::test
