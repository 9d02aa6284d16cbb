#include "SettingRows.h"

#include "till/foundation/IniCacheObject.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/TillUi.h"

namespace norvik {

namespace {

QString plain(Currency C) { return QString::fromStdString(C.toPlain()); }

// "Section:Key" split at its first colon.
std::pair<QString, QString> splitKey(const QString &SectionKey)
{
    const qsizetype colon = SectionKey.indexOf(QLatin1Char(':'));
    if (colon <= 0 || colon + 1 >= SectionKey.size())
        throw std::invalid_argument("A setting is named Section:Key, not " + SectionKey.toStdString());
    return {SectionKey.left(colon), SectionKey.mid(colon + 1)};
}

TIniCacheObject *cachedKey(const TSettingRows::Row &R)
{
    auto *ini = dynamic_cast<TIni *>(R.Store);
    return ini ? ini->FindKey(R.Section, R.Key) : nullptr;
}

} // namespace

void TSettingRows::AddIni(const QString &Caption, Control Box, Type Kind, TDBFIni &Store, const QString &SectionKey,
                          const QString &Default)
{
    const auto [section, key] = splitKey(SectionKey);
    Row r;
    r.Caption = Caption;
    r.Box = std::move(Box);
    r.Kind = Kind;
    r.Store = &Store;
    r.Section = section;
    r.Key = key;
    r.Default = Default;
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
    if (!R.Store)
        return R.Setting.Read ? R.Setting.Read() : QString();
    if (TIniCacheObject *key = cachedKey(R)) {
        if (auto *k = dynamic_cast<TIniInteger *>(key))
            return QString::number(k->GetValue());
        if (auto *k = dynamic_cast<TIniBoolean *>(key))
            return k->GetValue() ? QStringLiteral("1") : QStringLiteral("0");
        if (auto *k = dynamic_cast<TIniCurrency *>(key))
            return plain(k->GetValue());
        if (auto *k = dynamic_cast<TIniString *>(key))
            return k->GetValue();
        if (auto *k = dynamic_cast<TIniSingle *>(key))
            return QString::number(double(k->GetValue()), 'g', 7);
    }
    return R.Store->ReadString(R.Section, R.Key, R.Default);
}

void TSettingRows::write(const Row &R, const QString &Text) const
{
    if (!R.Store) {
        if (R.Setting.Write)
            R.Setting.Write(Text);
        return;
    }
    if (TIniCacheObject *key = cachedKey(R)) {
        if (auto *k = dynamic_cast<TIniInteger *>(key)) {
            k->SetValue(Text.toInt());
            return;
        }
        if (auto *k = dynamic_cast<TIniBoolean *>(key)) {
            k->SetValue(Text == QLatin1String("1"));
            return;
        }
        if (auto *k = dynamic_cast<TIniCurrency *>(key)) {
            k->SetValue(Currency::parse(Text.toStdString()));
            return;
        }
        if (auto *k = dynamic_cast<TIniString *>(key)) {
            k->SetValue(Text);
            return;
        }
        // A key the store keeps as a float (a discount's rate): the amount's text converted.
        if (auto *k = dynamic_cast<TIniSingle *>(key)) {
            k->SetValue(TIniSingle::Parse(R.Section + QLatin1Char(':') + R.Key, Text));
            return;
        }
    }
    R.Store->WriteString(R.Section, R.Key, Text);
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
        if (!Normalised(r.Kind, stored(r), before) || before != values[i])
            write(r, values[i]);
    }
    return true;
}

} // namespace norvik
