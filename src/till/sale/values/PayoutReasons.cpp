/*
 * Keeps one list of reasons per kind in a shared table and completes a reason while it is typed.
 * Listing and adding both run through withAutoText, which leaves the table open or closed as it
 * found it. Adding compares the stored form with the list just read, so a duplicate shows even
 * when the typed text was too long.
 */
#include "PayoutReasons.h"

#include "till/foundation/KavData.h"

namespace norvik {

namespace {

const QString AutoTextCode = QStringLiteral("CODE");
const QString AutoTextReason = QStringLiteral("REASON");

// Runs Work on the open table, closing it again when it was closed.
template <typename F> auto withAutoText(TDbfDataSet &T, F Work)
{
    const bool wasOpen = T.Active();
    if (!wasOpen)
        T.Open();
    // Closing in a destructor also covers a throw from Work.
    struct Closer {
        TDbfDataSet &t;
        bool close;
        ~Closer()
        {
            if (close)
                t.Close();
        }
    } closer{T, !wasOpen};
    return Work();
}

} // namespace

QString TPayoutReasons::Stored(const QString &Text)
{
    QString s = Text.left(ReasonWidth);
    // Blanks go after the cut, because the cut itself can leave one at the end.
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

QStringList TPayoutReasons::Reasons(int Of)
{
    TDbfDataSet &t = m_dm.tAutoText;
    return withAutoText(t, [&] {
        QStringList list;
        for (t.First(); !t.Eof(); t.Next())
            if (t.AsInteger(AutoTextCode) == Of + 1)
                list << t.AsString(AutoTextReason);
        return list;
    });
}

bool TPayoutReasons::Add(int Of, const QString &Text)
{
    const QString reason = Stored(Text);
    // The comparison is case-sensitive: "Fuel" and "fuel" can both be listed.
    if (reason.trimmed().isEmpty() || Reasons(Of).contains(reason))
        return false;
    TDbfDataSet &t = m_dm.tAutoText;
    return withAutoText(t, [&] {
        t.Append();
        t.SetAsInteger(AutoTextCode, Of + 1);
        t.SetAsString(AutoTextReason, reason);
        t.Post();
        return true;
    });
}

TPayoutReasons::Completion TPayoutReasons::Complete(const QStringList &Reasons, const QString &Previous,
                                                    const QString &Typed)
{
    Completion c;
    QString text = Typed;
    // Typed "Fu" becomes "Fuel" with "el" selected. Deleting that gives "Fu" again, which equals
    // Previous; without the chop "Fuel" would come straight back.
    if (!text.isEmpty() && text == Previous)
        text.chop(1);
    c.Remember = text;
    c.Text = text;
    c.SelStart = int(text.size());
    if (text.isEmpty())
        return c;
    const QString upper = text.toUpper();
    for (const QString &r : Reasons) {
        if (r.toUpper().startsWith(upper)) {
            c.Text = r;
            break;
        }
    }
    return c;
}

} // namespace norvik
