#pragma once

#include <QString>
#include <QStringList>

namespace norvik {

class TIni;

// The fuel-pump mapping without windows: entries "<pump id>=<item number>" in the shared settings,
// section FuelPump (Count, Data1..Data<Count>). The list is kept sorted by its whole entry text,
// ASCII letters compared case-blind; a fresh store (Count 0) starts with the two samples. Close
// writes Count and the entries in list order (keys beyond Count are left as they are) and hands the
// list to the shared settings' in-memory pump list. Main thread.
class TFuelPumps {
public:
    static constexpr int PumpIdLength = 2;
    static constexpr int PluLength = 18;

    explicit TFuelPumps(TIni &Ini) : m_ini(Ini) {}

    // Loads the list; nothing selected.
    void Show();
    void Close();

    const QStringList &List() const { return m_list; }
    // -1 when none.
    int Selected() const { return m_selected; }
    // A list entry clicked: the fields take its two halves (std::out_of_range for a bad index).
    void Click(int Index);
    QString PumpId() const { return m_pumpId; }
    QString Plu() const { return m_plu; }
    // The fields as typed (cut at their lengths).
    void SetFields(const QString &PumpId, const QString &Plu);
    // False when a field is blank or holds what cannot be stored ("=" in the pump id, the broken bar,
    // control characters), or, for Replace, nothing is selected: nothing changes.
    bool Add();
    bool Replace();
    bool Delete();

    // Entry order of the list.
    static bool Before(const QString &A, const QString &B);

private:
    int insertSorted(const QString &Entry);
    QString entry() const;
    bool fieldsUsable() const;

    TIni &m_ini;
    QStringList m_list;
    int m_selected = -1;
    QString m_pumpId;
    QString m_plu;
};

} // namespace norvik
