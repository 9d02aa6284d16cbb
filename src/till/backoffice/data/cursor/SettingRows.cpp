/*
 * Moves settings between a page's controls and their stores as text. Load reads each row through
 * stored and hands the text to its control; Save normalises every control's text first and then
 * writes the rows that differ from the store. Normalised is the common form both sides are
 * compared in. Reads and writes of shared settings try the cached key before the store itself, so
 * the two paths must keep the same preference.
 */
#include "SettingRows.h"

#include "till/foundation/IniCacheObject.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/TillUi.h"

namespace norvik {

namespace {

QString plain(Currency C) { return QString::fromStdString(C.toPlain()); }

TSettingRows::Type rowType(const SettingKey &Key)
{
    switch (Key.Type) {
    case SettingType::Text: return TSettingRows::Type::Text;
    case SettingType::Integer: return TSettingRows::Type::Integer;
    case SettingType::Boolean: return TSettingRows::Type::Boolean;
    case SettingType::Money: return TSettingRows::Type::Money;
    // Stored floats are rates.
    case SettingType::Float: return TSettingRows::Type::Percent;
    }
    return TSettingRows::Type::Text;
}

} // namespace

TSettingRows::TSettingRows(TIni &Shared, TLIni *Local)
    : m_shared(&Shared)
    , m_local(Local)
{
}

void TSettingRows::Add(const QString &Caption, Control Box, const SettingKey &Key, int N)
{
    (void)Key.IdentOf(N); // a number the setting has
    // Checked when the row is added, because storedOf and write dereference m_local without
    // testing it.
    if (Key.Store == SettingStore::Local && !m_local)
        throw std::invalid_argument("No terminal store for the row of " + Key.Name(N).toStdString());
    Row r;
    r.Caption = Caption;
    r.Box = std::move(Box);
    r.Kind = rowType(Key);
    // Only the address is kept, so the declared setting must outlive the rows.
    r.Key = &Key;
    r.Number = N;
    m_rows.push_back(std::move(r));
}

void TSettingRows::AddConfig(const QString &Caption, Control Box, Type Kind, Value Setting)
{
    Row r;
    r.Caption = Caption;
    r.Box = std::move(Box);
    r.Kind = Kind;
    r.Setting = std::move(Setting);
    m_rows.push_back(std::move(r));
}

TSettingRows::Value TSettingRows::ConfigValue(bool &Member)
{
    // Both functions hold a reference to the member, which must outlive the row. Text other than
    // "1" stores false.
    return {[&Member] { return Member ? QStringLiteral("1") : QStringLiteral("0"); },
            [&Member](const QString &Text) { Member = Text == QLatin1String("1"); }};
}

TSettingRows::Value TSettingRows::ConfigValue(int &Member)
{
    return {[&Member] { return QString::number(Member); }, [&Member](const QString &Text) { Member = Text.toInt(); }};
}

bool TSettingRows::Normalised(Type Kind, const QString &Text, QString &Stored)
{
    QString t = Text.trimmed();
    switch (Kind) {
    case Type::Text:
        Stored = Text;
        return true;
    case Type::Boolean:
        Stored = (t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                     ? QStringLiteral("1")
                     : QStringLiteral("0");
        return true;
    case Type::Money: {
        if (t.startsWith(QLatin1Char('$')))
            t.remove(0, 1);
        Currency c;
        // An amount that does not convert becomes zero, so a money row cannot make Save refuse.
        if (!Currency::tryParse(t.toStdString(), c))
            c = Currency();
        Stored = plain(c);
        return true;
    }
    case Type::Integer:
    case Type::Percent: {
        Currency c;
        if (t.isEmpty() || !Currency::tryParse(t.toStdString(), c))
            return false;
        // A whole number: the fraction is cut, as the number prompt does.
        Stored = Kind == Type::Integer ? QString::number(c.raw() / 10000) : plain(c);
        return true;
    }
    }
    return false;
}

QString TSettingRows::stored(const Row &R) const
{
    if (!R.Key)
        return R.Setting.Read ? R.Setting.Read() : QString();
    return storedOf(*R.Key, R.Number);
}

QString TSettingRows::storedOf(const SettingKey &Key, int N) const
{
    if (Key.Store == SettingStore::Shared) {
        if (TIniCacheObject *key = m_shared->CachedKey(Key, N))
            return key->ValueText();
    }
    // A default may come from another setting: its stored value under number 0 is used, with that
    // setting's own default behind it. The chain of DefaultFrom must therefore end at a setting
    // with a literal default.
    const QString def = Key.DefaultFrom ? storedOf(*Key.DefaultFrom, 0) : QString::fromLatin1(Key.Default);
    TDBFIni &store = Key.Store == SettingStore::Shared ? static_cast<TDBFIni &>(*m_shared) : *m_local;
    return store.ReadString(QLatin1String(Key.Section), Key.IdentOf(N), def);
}

void TSettingRows::write(const Row &R, const QString &Text) const
{
    if (!R.Key) {
        if (R.Setting.Write)
            R.Setting.Write(Text);
        return;
    }
    const SettingKey &key = *R.Key;
    if (key.Store == SettingStore::Shared) {
        if (TIniCacheObject *cached = m_shared->CachedKey(key, R.Number)) {
            cached->SetValueText(Text);
            return;
        }
    }
    TDBFIni &store = key.Store == SettingStore::Shared ? static_cast<TDBFIni &>(*m_shared) : *m_local;
    store.WriteString(QLatin1String(key.Section), key.IdentOf(R.Number), Text);
}

void TSettingRows::Load()
{
    for (const Row &r : m_rows) {
        if (r.Box.Set)
            r.Box.Set(stored(r));
    }
}

bool TSettingRows::Save(TillUi &Ui)
{
    std::vector<QString> values;
    values.reserve(m_rows.size());
    // All rows are checked in this pass before the next one writes, so one refused row leaves the
    // stores as they were.
    for (const Row &r : m_rows) {
        QString v;
        if (!Normalised(r.Kind, r.Box.Get ? r.Box.Get() : QString(), v)) {
            Ui.MessageOk(r.Caption + QStringLiteral(" needs a number."), QString::fromLatin1(InvalidCaption));
            return false;
        }
        values.push_back(v);
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row &r = m_rows[i];
        QString before;
        // The stored text is normalised as well, so a mere difference in spelling causes no write:
        // a stored "true" equals a ticked box's "1". Stored text that does not normalise, such as
        // an empty integer, is replaced.
        if (!Normalised(r.Kind, stored(r), before) || before != values[i])
            write(r, values[i]);
    }
    return true;
}

} // namespace norvik
