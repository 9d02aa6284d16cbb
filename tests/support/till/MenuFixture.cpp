/*
 * Writes menu tables and GIF pictures to disk and runs touch menus over a temporary till.
 * MenuStage sets the program folder and drops the old settings before it builds the foundation,
 * and then builds the menu from the foundation's services, settings and store. Its destructor
 * takes these down in reverse.
 */
#include "MenuFixture.h"

#include "dbf/NtxTable.h"
#include "support/SchemaTables.h"
#include "support/TestFiles.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/sale/menus/KavMenu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <stdexcept>

namespace norvik::test {

void writeMenuTable(const QString &Folder, const QList<MenuRow> &Rows)
{
    QDir().mkpath(Folder);
    const std::string table = createSiteTable(Folder, QStringLiteral("TLEXMENU.DBF"));
    createSiteIndex(Folder, QStringLiteral("TLEXMENU.NTX"));
    dbf::NtxTable t;
    t.open(table, dbf::DbfTable::OpenMode::Exclusive);
    // Attached before the first append, so the index is open while each row is posted.
    t.attach({LocalPath(Folder + "/TLEXMENU.NTX")});
    for (const MenuRow &row : Rows) {
        dbf::DbfTable &d = t.table();
        d.append();
        d.setText("MENU_NO", row.menu.toStdString());
        d.setText("ITEM_NO", row.item.toStdString());
        d.setText("TITLE", row.title.toStdString());
        d.setLogical("L_PLU", row.plu);
        d.setText("PLU_NUM", row.pluNum.toStdString());
        d.setText("IMAGE", row.image.toStdString());
        d.setText("SHAPE", row.shape.toStdString());
        d.setText("STYLE", row.style.toStdString());
        d.setNumber("FG_COLOUR", row.fg);
        d.setNumber("BG_COLOUR", row.bg);
        d.setNumber("MIN", row.min);
        d.setNumber("MAX", row.max);
        d.setText("FLAGS", row.flags.toStdString());
        d.post();
    }
    t.close();
}

// Colours are numbered in order of first appearance, and each pixel is written as one literal
// 9-bit LZW code. Nothing is compressed, so the data is larger than the pixels at one byte each.
QByteArray gifBytes(const QImage &Image)
{
    const QImage image = Image.convertToFormat(QImage::Format_RGB32);
    QList<QRgb> palette;
    QHash<QRgb, int> indexOf;
    QList<int> pixels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Drops the alpha byte, so colours are compared by red, green and blue alone.
            const QRgb c = image.pixel(x, y) & 0xFFFFFF;
            if (!indexOf.contains(c)) {
                if (palette.size() == 256)
                    throw std::runtime_error("gifBytes: more than 256 colours");
                indexOf.insert(c, int(palette.size()));
                palette << c;
            }
            pixels << indexOf.value(c);
        }
    }
    QByteArray out("GIF89a");
    // GIF stores words low byte first: 320 is written as the bytes 0x40 0x01.
    auto word = [&out](int v) {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    };
    word(image.width());
    word(image.height());
    out.append(char(0xF7)); // a global table of 256 colours
    out.append('\0');
    out.append('\0');
    // Entries past the last colour used are black; the table must hold all 256 that the header
    // announces.
    for (int i = 0; i < 256; ++i) {
        const QRgb c = palette.value(i);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    out.append(',');
    word(0);
    word(0);
    word(image.width());
    word(image.height());
    out.append('\0');
    out.append(char(8)); // minimum code size
    // 9-bit codes; a clear code before the table would grow to 10 bits.
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    // Codes are packed from the lowest bit up. The first one yields a whole byte and leaves one
    // bit waiting for the next.
    auto putCode = [&](int code) {
        bits |= quint32(code) << count;
        count += 9;
        while (count >= 8) {
            data.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    for (int i = 0; i < pixels.size(); ++i) {
        // A reader adds a table entry for each code after the first that follows a clear, starting
        // at 258. 254 pixels take it to 510, still short of the 512 at which codes widen to 10
        // bits.
        if (i % 254 == 0)
            putCode(256);
        putCode(pixels[i]);
    }
    // 257 is the end code; the bits left over are then padded with zeros to a full byte.
    putCode(257);
    if (count > 0)
        data.append(char(bits & 0xFF));
    // A block's length is one byte: 600 bytes go out as blocks of 255, 255 and 90. The zero length
    // after the loop ends the data.
    for (int pos = 0; pos < data.size(); pos += 255) {
        const QByteArray block = data.mid(pos, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append('\0');
    out.append(';');
    return out;
}

void writeGif(const QString &Path, const QImage &Image)
{
    writeFile(Path, gifBytes(Image));
}

MenuStage::MenuStage(const QStringList &MediaFiles)
{
    const QString prog = m_dir.path() + "/prog";
    QDir().mkpath(prog + "/Media");
    QDir().mkpath(m_dir.path() + "/data");
    // Copied by bare file name. QFile::copy does not overwrite, so of two files with the same name
    // the first stays.
    for (const QString &file : MediaFiles)
        QFile::copy(file, prog + "/Media/" + QFileInfo(file).fileName());
    SetProgramFolder(prog);
    // The settings (and with them the till's log) follow this program folder, not an earlier one.
    FreeConfig();
    m_foundation = std::make_unique<FoundationModules>(m_dir.path() + "/data", m_server, m_ui);
    m_menu = std::make_unique<TPosMenu>(true, SaleServices(m_foundation->Services(), m_state), m_foundation->Ini(),
                                        m_foundation->Store());
}

MenuStage::~MenuStage()
{
    // The menu goes first because it was built on the foundation's settings and store.
    m_menu.reset();
    m_foundation.reset();
    FreeConfig();
    SetProgramFolder(QString());
}

void MenuStage::setCountDown(const QString &Code, const QString &Qty)
{
    // The reply stays in force for every later query through this handler, not just the refresh
    // below. The texts are captured by copy because the handler outlives this call.
    m_server.OnSendQuery = [Code, Qty](TRxTx &rx, int) {
        // The last literal is split because D and A are hex digits and would otherwise be read as
        // part of the \xA6 escape.
        rx.ReplyLines = {"STAT\xA6OK", "DATA", Code.toLatin1() + "\xA6X\xA6" + Qty.toLatin1(), "\xA6" "DATA"};
        return true;
    };
    m_menu->RefreshCountDown();
}

TMyMenuItem *MenuStage::button(int Bg)
{
    // A pooled button may still carry values from earlier use, so the texts and colours are set
    // afresh.
    TMyMenuItem *item = m_menu->NewItem();
    item->TITLE.clear();
    item->STYLE.clear();
    item->SHAPE.clear();
    item->PLU_NUM.clear();
    item->PicturePath.clear();
    item->ExtraText.clear();
    item->FG_COLOUR = 0;
    item->BG_COLOUR = Bg;
    item->Dirty = true;
    return item;
}

} // namespace norvik::test
