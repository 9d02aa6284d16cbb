/*
 * Keeps an in-memory sorted list of pump entries, loaded from the settings by Show and written
 * back by Close. Click splits an entry into two fields, SetFields changes them, and Add and
 * Replace join them again and insert the result at its sorted place. The selection is an index
 * into that list, so each change to the list also updates it.
 */
#include "FuelPumps.h"

#include "till/backoffice/data/cursor/StoredText.h"
#include "till/foundation/KavIni.h"

#include <algorithm>
#include <stdexcept>

namespace norvik {

namespace {

// Only A to Z are folded, so the order does not depend on the locale; other characters compare by
// their code.
QChar asciiLower(QChar c)
{
    return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
}

} // namespace

bool TFuelPumps::Before(const QString &A, const QString &B)
{
    const qsizetype n = std::min(A.size(), B.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QChar a = asciiLower(A[i]), b = asciiLower(B[i]);
        if (a != b)
            return a < b;
    }
    // When one text is the beginning of the other, the shorter comes first: "02=P1" precedes
    // "02=P12".
    return A.size() < B.size();
}

void TFuelPumps::Show()
{
    m_list.clear();
    m_selected = -1;
    const int count = std::min(m_ini.ReadInteger(Setting::FuelPumpCount), TIni::MaxFuelPumps);
    if (count <= 0) {
        // The samples are already in order, so they can be appended directly.
        m_list << QStringLiteral("02=P12345") << QStringLiteral("03=P54321");
    } else {
        for (int n = 1; n <= count; ++n)
            insertSorted(m_ini.ReadString(Setting::FuelPumpData, n));
    }
}

void TFuelPumps::Close()
{
    // Settings are written only where they differ. With a stored count of 0 and the two samples
    // untouched, 2 is written and both samples are stored.
    if (m_ini.ReadInteger(Setting::FuelPumpCount) != m_list.size())
        m_ini.WriteInteger(Setting::FuelPumpCount, 0, int(m_list.size()));
    for (int n = 1; n <= m_list.size(); ++n) {
        const QString &e = m_list[n - 1];
        if (m_ini.ReadString(Setting::FuelPumpData, n) != e)
            m_ini.WriteString(Setting::FuelPumpData, n, e);
    }
    m_ini.FuelPumps = m_list;
}

void TFuelPumps::Click(int Index)
{
    if (Index < 0 || Index >= m_list.size())
        throw std::out_of_range("No pump entry " + std::to_string(Index));
    m_selected = Index;
    const QString &e = m_list[Index];
    // The first "=" divides the entry, so "02=P=1" gives "02" and "P=1". Without one, the whole
    // text becomes the pump id.
    const qsizetype eq = e.indexOf(u'=');
    m_pumpId = eq < 0 ? e : e.left(eq);
    m_plu = eq < 0 ? QString() : e.mid(eq + 1);
}

void TFuelPumps::SetFields(const QString &PumpId, const QString &Plu)
{
    m_pumpId = PumpId.left(PumpIdLength);
    m_plu = Plu.left(PluLength);
}

// Both fields filled with storable text, the pump id without "=".
bool TFuelPumps::fieldsUsable() const
{
    // An "=" in the pump id would move the split that Click makes; in the item number it does no
    // harm.
    return !m_pumpId.trimmed().isEmpty() && !m_plu.trimmed().isEmpty() && !m_pumpId.contains(u'=') &&
           StoredText::Allowed(m_pumpId) && StoredText::Allowed(m_plu);
}

QString TFuelPumps::entry() const
{
    return m_pumpId.trimmed() + u'=' + m_plu.trimmed();
}

int TFuelPumps::insertSorted(const QString &Entry)
{
    // The upper bound places an entry after those that compare equal, so duplicates are kept in
    // order of arrival.
    const auto at = std::upper_bound(m_list.begin(), m_list.end(), Entry, Before);
    const int i = int(at - m_list.begin());
    m_list.insert(i, Entry);
    return i;
}

bool TFuelPumps::Add()
{
    if (!fieldsUsable() || m_list.size() >= TIni::MaxFuelPumps)
        return false;
    m_selected = insertSorted(entry());
    return true;
}

bool TFuelPumps::Replace()
{
    if (m_selected < 0 || !fieldsUsable())
        return false;
    // Removed and inserted anew rather than overwritten, because the changed text may sort
    // elsewhere; the selection follows it.
    m_list.removeAt(m_selected);
    m_selected = insertSorted(entry());
    return true;
}

bool TFuelPumps::Delete()
{
    if (m_selected < 0 || m_selected >= m_list.size())
        return false;
    m_list.removeAt(m_selected);
    // After the last entry is deleted the selection moves to the one before it; deleting the sole
    // entry gives 0 - 1 = -1, which means none.
    if (m_selected >= m_list.size())
        m_selected = int(m_list.size()) - 1;
    return true;
}

} // namespace norvik
