/*
 * Gathers what the item details window shows: labelled texts, notes, search results, filter
 * choices and media files. Show and Notes find the item through seekItem and open tables only for
 * the length of the call, while Search goes to the item cache instead. NotesLines builds its
 * output from both Show and Notes. The media functions look at file names and the first bytes of a
 * video, and work without the item table.
 */
#include "ItemDetails.h"

#include "core/FileResolver.h"
#include "till/sale/values/KavClerk.h"
#include "SaleModules.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"

#include <QtEndian>
#include <stdexcept>

namespace norvik {

namespace {

// The data module and its tables exist only once it is open, so callers get an exception here
// rather than a null pointer.
TDM &dataModule(SaleModules &Sale)
{
    TDM *dm = Sale.Foundation().Data().DataModule();
    if (!dm)
        throw std::logic_error("the data module is not open");
    return *dm;
}

// Opens a dataset for one call and closes it again when it was closed before.
class OpenedFor {
public:
    // The state is noted before opening, so a table someone else had open stays open afterwards.
    // The destructor also covers early returns and exceptions.
    explicit OpenedFor(TDbfDataSet &DataSet) : m_dataSet(DataSet), m_wasOpen(DataSet.Active())
    {
        if (!m_wasOpen)
            m_dataSet.Open();
    }
    ~OpenedFor()
    {
        if (!m_wasOpen)
            m_dataSet.Close();
    }
    OpenedFor(const OpenedFor &) = delete;
    OpenedFor &operator=(const OpenedFor &) = delete;

private:
    TDbfDataSet &m_dataSet;
    bool m_wasOpen;
};

QString dateText(const QDate &Day) { return Day.isValid() ? Day.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

// Seeks Code in the item table, else its first row; false when the table is empty.
bool seekItem(TDbfDataSet &Items, const QString &Code)
{
    // The key is brought to the index's form: " ab1 " becomes "AB1" followed by 13 blanks. An
    // unknown code is no failure: the caller then works with the first row of the table.
    if (Items.FindKey(Code.trimmed().toUpper().leftJustified(16, u' ')))
        return true;
    Items.First();
    return !Items.Eof();
}

// A number as its shortest decimal text ("2", "2.5").
QString generalNumber(Currency Value)
{
    // "2.5000" becomes "2.5" and "2.0000" becomes "2". Stripping stops at the point, so "100.0000"
    // ends as "100" and keeps its own zeros.
    QString text = QString::fromStdString(Value.toFixed(4));
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

// Does no range check: the caller must make sure that four bytes follow At.
quint32 le32(const QByteArray &Bytes, qsizetype At)
{
    return qFromLittleEndian<quint32>(Bytes.constData() + At);
}

} // namespace

TItemDetails::TItemDetails(SaleModules &Sale) : m_sale(Sale) {}

// Returns name and text pairs, or an empty list when the item table has no rows. The item's
// position set by seekItem must hold to the end, as fields are read from the current row
// throughout.
TItemDetails::TLabels TItemDetails::Show(const QString &Code)
{
    TDM &dm = dataModule(m_sale);
    TLabels labels;
    TDbfDataSet &items = dm.tPLU_;
    OpenedFor itemsOpen(items);
    if (!seekItem(items, Code))
        return labels;
    const QString caption = items.AsString(QStringLiteral("CAPTION")).trimmed();
    QString heading = caption;
    QString stockLabels[6];
    // These stay for an item without a stock code or without a matching stock row, so the six
    // stock labels are filled in either case.
    for (QString &label : stockLabels)
        label = QStringLiteral("N/A");
    const QString stockCode = items.AsString(QStringLiteral("STOKCODE")).trimmed();
    if (!stockCode.isEmpty()) {
        TDbfDataSet &stock = dm.tStock;
        const QString tag = QStringLiteral("STCOD") + StockText(m_sale.Foundation().Store().GetStoreNumber());
        // State and tag are noted before the switch to this store's index. If the table was
        // already open, its previous tag is put back below.
        const bool wasOpen = stock.Active();
        const QString oldTag = stock.IndexName();
        stock.SetIndexName(tag);
        OpenedFor stockOpen(stock);
        const QString key = stockCode.leftJustified(16, u' ');
        // The code is read back as well, so a row whose own code differs from the one sought is
        // not used.
        if (stock.FindKey(key) && stock.AsString(QStringLiteral("STOKCODE")).trimmed() == stockCode) {
            const QString stockName = stock.AsString(QStringLiteral("STKDESCR")).trimmed();
            if (!stockName.isEmpty())
                heading = stockName + QStringLiteral(" - ") + caption;
            Currency ratio = stock.AsCurrency(QStringLiteral("UNITSRATIO"));
            // The ratio divides below, so a zero is replaced by 1.
            if (ratio.isZero())
                ratio = Currency::fromInt(1);
            const Currency perSale = items.AsCurrency(QStringLiteral("QTYPERSALE"));
            // Rounds to a whole number with halves going to the even side: 1 per sale, a stock of
            // 5 and a ratio of 2 give 2.5, shown as 2, while a stock of 7 gives 3.5, shown as 4.
            const Currency onHand = Currency::mulDiv(perSale, stock.AsCurrency(QStringLiteral("TOTALSTOCK")), ratio)
                                        .roundTo(Currency::fromInt(1), Rounding::HalfEven);
            stockLabels[0] = stockCode;
            stockLabels[1] = QString::fromStdString(onHand.toFixed(0)) + u' ' +
                             stock.AsString(QStringLiteral("SALESUNITS")).trimmed();
            // A ratio of 12 with 2 on order shows "24", then the order date. Without a valid date
            // the text ends in a blank.
            stockLabels[2] = generalNumber(Currency::mul(ratio, stock.AsCurrency(QStringLiteral("QTYONORDER")))) +
                             u' ' + dateText(stock.AsDate(QStringLiteral("ORDERDATE")));
            stockLabels[3] = stock.AsString(QStringLiteral("SUP_CODE")).trimmed();
            stockLabels[4] = stock.AsString(QStringLiteral("LOCATION")).trimmed();
            // The cost needs both the clerk's Manager right and the store's item cost setting;
            // otherwise its label stays "N/A".
            if (m_sale.Clerk().Has(TClerkRight::Manager) && m_sale.Foundation().Store().GetItemCost())
                stockLabels[5] = FormatDollars(
                    m_sale.Services().Settings, true, Currency::mulDiv(perSale, stock.AsCurrency(QStringLiteral("AVGCOST")), ratio));
        }
        if (wasOpen)
            stock.SetIndexName(oldTag);
    }
    labels << qMakePair(QStringLiteral("ID_StockItem"), heading);
    labels << qMakePair(QStringLiteral("PLU_NUM"), items.AsString(QStringLiteral("PLU_NUM")).trimmed());
    for (int n = 1; n <= 6; ++n) {
        const QString field = QStringLiteral("PRICE%1").arg(n);
        labels << qMakePair(field, FormatDollars(m_sale.Services().Settings, true, items.AsCurrency(field)));
    }
    labels << qMakePair(QStringLiteral("QSALEP_MTD"), items.AsString(QStringLiteral("QSALEP_MTD")).trimmed());
    labels << qMakePair(QStringLiteral("QSALEP_YTD"), items.AsString(QStringLiteral("QSALEP_YTD")).trimmed());
    const Currency special = items.AsCurrency(QStringLiteral("SPECIAL1"));
    labels << qMakePair(QStringLiteral("SPECIAL1"), FormatDollars(m_sale.Services().Settings, true, special));
    // The special as the sale would charge it: today within its dates, an empty date read as two
    // days ago.
    const QDate today = m_sale.Services().Clock.Now().date();
    // The substitute date works in opposite ways at the two ends. On the 10th an empty date reads
    // as the 8th: as STARTDATE it has begun, but as ENDDATE it is already over, so the special is
    // not shown. A table without an ENDDATE field sets no end.
    auto dateOr = [&](const char *Field) {
        const QDate d = items.AsDate(QLatin1String(Field));
        return d.isValid() ? d : today.addDays(-2);
    };
    const bool shown = special > Currency() && dateOr("STARTDATE") <= today &&
                       (!items.HasField(QStringLiteral("ENDDATE")) || today <= dateOr("ENDDATE"));
    labels << qMakePair(QStringLiteral("GRP_Special"), shown ? QStringLiteral("true") : QStringLiteral("false"));
    // The order must match the indexes of stockLabels, from 0 for the stock code to 5 for the
    // cost.
    const char *names[] = {"ID_StockCode", "ID_QtyOnHand", "ID_OnOrder", "ID_Supplier", "ID_Location", "ID_ItemCost"};
    for (int i = 0; i < 6; ++i)
        labels << qMakePair(QLatin1String(names[i]), stockLabels[i]);
    const bool noNotes = items.AsString(QStringLiteral("NOTES")).trimmed().isEmpty();
    labels << qMakePair(QStringLiteral("StartTab"), noNotes ? QStringLiteral("Details") : QStringLiteral("Notes"));
    return labels;
}

QStringList TItemDetails::Notes(const QString &Code)
{
    TDbfDataSet &items = dataModule(m_sale).tPLU_;
    OpenedFor itemsOpen(items);
    if (!seekItem(items, Code))
        return {};
    // Line ends are unified and trailing empty lines dropped, while blank lines inside stay:
    // "A\r\n\r\nB\r\n" gives "A", "" and "B". Empty notes return an empty list, because split
    // would give one empty string.
    QString notes = items.AsString(QStringLiteral("NOTES"));
    notes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (notes.endsWith(u'\n'))
        notes.chop(1);
    return notes.isEmpty() ? QStringList() : notes.split(u'\n');
}

QList<TItemDetails::TFound> TItemDetails::Search(const QString &Words, char Filter, int Number)
{
    TDMS *cache = m_sale.Foundation().Data().ItemCache();
    if (!cache)
        throw std::logic_error("the item cache is not open");
    QList<TFound> found;
    for (const TDMS::TFoundItem &item : cache->SearchItems(Words, false, Filter, Number))
        found.append({item.PLU.trimmed(), item.Caption.trimmed()});
    return found;
}

QStringList TItemDetails::FilterEntries(char Filter)
{
    TDM &dm = dataModule(m_sale);
    QStringList entries;
    if (Filter == 'D')
        dm.AddDepartmentPairs(entries);
    else if (Filter == 'G')
        dm.AddGroupPairs(entries);
    // Added last so that it heads the list. A Filter other than 'D' or 'G' gets this entry alone.
    entries.prepend(QStringLiteral("-1=No Filter"));
    return entries;
}

TItemDetails::TMedia TItemDetails::Media(const QString &MediaFolder, const QString &Code)
{
    TMedia media;
    // The code becomes part of a file name, so one that is empty or contains a slash, a backslash
    // or ".." finds no media; it could otherwise point outside MediaFolder.
    const QString name = Code.trimmed().left(16);
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String("..")))
        return media;
    auto find = [&](const char *Extension) {
        const QString file = name + QLatin1String(Extension);
        return FileResolver::exists(MediaFolder, file) ? FileResolver::resolve(MediaFolder, file) : QString();
    };
    // The first extension found wins: .jpg before .bmp, and .avi before .wmv.
    media.Picture = find(".jpg");
    if (media.Picture.isEmpty())
        media.Picture = find(".bmp");
    media.Video = find(".avi");
    if (media.Video.isEmpty())
        media.Video = find(".wmv");
    if (!media.Picture.isEmpty())
        media.Page = QStringLiteral("Picture");
    else if (!media.Video.isEmpty())
        media.Page = QStringLiteral("Movie");
    // With both present the page is "Picture", and this flag tells the caller that there is a
    // video too. A sound is looked for only when there is neither.
    media.ShowVideo = !media.Picture.isEmpty() && !media.Video.isEmpty();
    if (media.Picture.isEmpty() && media.Video.isEmpty()) {
        media.Sound = find(".wav");
        if (!media.Sound.isEmpty())
            media.Page = QStringLiteral("Sound");
    }
    return media;
}

TItemDetails::TMedia TItemDetails::Media(const QString &Code) const
{
    return Media(m_sale.Services().Paths.GetMediaPath(), Code);
}

// Size is written only on success. Head may be just the start of the file, but it must reach past
// the height field of the main header.
bool TItemDetails::AviFrameSize(const QByteArray &Head, QSize &Size)
{
    if (Head.size() < 12 || !Head.startsWith("RIFF") || Head.mid(8, 4) != "AVI ")
        return false;
    // Chunks: id, little-endian size, data padded to even; "LIST" chunks hold a type and chunks.
    qsizetype at = 12;
    while (at + 8 <= Head.size()) {
        const QByteArray id = Head.mid(at, 4);
        const quint32 size = le32(Head, at + 4);
        if (id == "LIST") {
            if (at + 12 > Head.size())
                return false;
            // Lists are entered rather than skipped, since the main header lies inside one. If the
            // first list starts at 12 and the header chunk comes first in it, that chunk starts at
            // 24, with the width at 64 and the height at 68.
            at += 12; // into the list: its type, then its chunks
            continue;
        }
        if (id == "avih") {
            // dwWidth and dwHeight at 32 and 36 of the 56-byte main header.
            if (size < 40 || at + 8 + 40 > Head.size())
                return false;
            const quint32 width = le32(Head, at + 8 + 32);
            const quint32 height = le32(Head, at + 8 + 36);
            // QSize holds ints, so larger values would turn negative.
            if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
                return false;
            Size = QSize(int(width), int(height));
            return true;
        }
        // Worked out in 64 bits so that a huge size cannot wrap round. A chunk at 12 with size 5
        // leads to 12 + 8 + 5 + 1 = 26. A chunk running past the bytes given ends the search.
        const qint64 next = qint64(at) + 8 + qint64(size) + (size & 1);
        if (next <= at || next > Head.size())
            return false;
        at = qsizetype(next);
    }
    return false;
}

// Shrinks but never enlarges: 1920x1080 in a 640x480 panel becomes 640x360, and 320x240 stays as
// it is. An unknown frame size takes the whole panel; an empty panel gives an invalid size.
QSize TItemDetails::FitFrame(QSize Frame, QSize Panel)
{
    if (Frame.isEmpty() || Panel.isEmpty())
        return Panel.isEmpty() ? QSize() : Panel;
    if (Frame.width() <= Panel.width() && Frame.height() <= Panel.height())
        return Frame;
    return Frame.scaled(Panel, Qt::KeepAspectRatio);
}

QList<QByteArray> TItemDetails::NotesLines(const QString &Code,
                                           const std::function<QByteArray(const QString &)> &Plain)
{
    // The heading is picked out by label name, so it is the same text the details page shows. It
    // stays empty when Show returns nothing.
    QString heading;
    for (const auto &label : Show(Code))
        if (label.first == QLatin1String("ID_StockItem"))
            heading = label.second;
    QList<QByteArray> lines;
    // Two entries: the heading between its marks, then an empty line. The marks are added outside
    // Plain, so the caller's conversion only sees the text itself.
    lines << QByteArray("\xA6" "T1") + Plain(heading) + QByteArray("\xA6" "T0") << QByteArray();
    for (const QString &note : Notes(Code))
        lines << Plain(note);
    return lines;
}

} // namespace norvik
