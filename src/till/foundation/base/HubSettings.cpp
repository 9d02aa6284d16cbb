/*
 * Answers setting reads from a hash of the values written during the run, or with the default. The
 * integer and bool reads go through the virtual string read, so a subclass that overrides only
 * that one changes them too. The SettingKey overloads work out store, names and default, then call
 * the overloads that take them one by one.
 */
#include "HubSettings.h"

#include "SettingKeys.h"

namespace norvik {

QString HubSettings::memoryKey(Store store, const QString &section, const QString &key)
{
    // Upper-casing makes lookups ignore letter case. The line breaks keep section "AB" with key
    // "C" apart from section "A" with key "BC".
    return QString::number(int(store)) + u'\n' + section.toUpper() + u'\n' + key.toUpper();
}

QString HubSettings::readString(Store store, const QString &section, const QString &key, const QString &def)
{
    return m_written.value(memoryKey(store, section, key), def);
}

int HubSettings::readInteger(Store store, const QString &section, const QString &key, int def)
{
    bool ok = false;
    // An unset value arrives as a null string, which fails to convert like "12x" does, so both
    // give def; " 7 " gives 7.
    int v = readString(store, section, key, QString()).trimmed().toInt(&ok);
    return ok ? v : def;
}

bool HubSettings::readBool(Store store, const QString &section, const QString &key, bool def)
{
    const QString v = readString(store, section, key, QString()).trimmed();
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // Any other text must be a whole number: "2" is true, "0" false, while "yes" or an unset value
    // gives def.
    bool ok = false;
    int n = v.toInt(&ok);
    return ok ? n != 0 : def;
}

void HubSettings::writeString(Store store, const QString &section, const QString &key, const QString &value)
{
    m_written.insert(memoryKey(store, section, key), value);
}

namespace {

HubSettings::Store storeOf(const SettingKey &key)
{
    return key.Store == SettingStore::Shared ? HubSettings::Shared : HubSettings::Terminal;
}

} // namespace

QString HubSettings::readString(const SettingKey &key, int n)
{
    // The other setting is read with n = 0 whatever n was asked for, and may take its own default
    // from a third, so such a chain must not loop back.
    const QString def = key.DefaultFrom ? readString(*key.DefaultFrom) : key.DefaultText();
    return readString(storeOf(key), key.SectionText(), key.IdentOf(n), def);
}

int HubSettings::readInteger(const SettingKey &key, int n)
{
    // A declared default that is not a number (none is) counts as 0.
    const int def = key.DefaultFrom ? readInteger(*key.DefaultFrom) : key.DefaultText().toInt();
    return readInteger(storeOf(key), key.SectionText(), key.IdentOf(n), def);
}

bool HubSettings::readBool(const SettingKey &key, int n)
{
    // As a declared default only the text "1" means true, narrower than what a stored value may
    // say.
    const bool def = key.DefaultFrom ? readBool(*key.DefaultFrom) : key.DefaultText() == QLatin1String("1");
    return readBool(storeOf(key), key.SectionText(), key.IdentOf(n), def);
}

void HubSettings::writeString(const SettingKey &key, int n, const QString &value)
{
    writeString(storeOf(key), key.SectionText(), key.IdentOf(n), value);
}

} // namespace norvik
