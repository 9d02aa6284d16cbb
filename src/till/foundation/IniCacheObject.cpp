/*
 * Keeps single settings of the shared store in memory: GetValue asks the TIni on first use, falls
 * back on the declared default and answers from Value until Reset clears Cached. SetValue drops
 * the cached value first, compares with what the TIni answers now and writes only a difference.
 * ValueText and SetValueText carry the same values as text, for callers that do not know the type.
 * The objects work through a reference to the TIni, so it must outlive their use.
 */
#include "IniCacheObject.h"

#include "core/base/Exceptions.h"
#include "KavIni.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace norvik {

namespace {

QString keyOf(const TIniCacheObject &o)
{
    return o.Section + u':' + o.Ident;
}

[[noreturn]] void notANumber(const QString &key, const QString &text)
{
    throw ConversionError(
        QStringLiteral("Setting %1: '%2' is not a valid number").arg(key, text).toStdString());
}

} // namespace

TIniCacheObject::TIniCacheObject(TIni &ini, const SettingKey &Key, int N, SettingType Type)
    : Declared(Key), Number(N), Section(QLatin1String(Key.Section)), Ident(Key.IdentOf(N)), m_ini(ini)
{
    // Checked before the object is registered, so a refused declaration never leaves the TIni with
    // the address of an object whose constructor threw.
    if (Key.Type != Type || Key.Store != SettingStore::Shared)
        throw AssertionFailure(TDBFIni::Module, "A cached key of another type or store: " + Key.Name(N).toStdString());
    ini.AddCachedKey(this);
}

// ---- integer ----

TIniInteger::TIniInteger(TIni &ini, const SettingKey &Key, int N)
    : TIniCacheObject(ini, Key, N, SettingType::Integer), Default(QLatin1String(Key.Default).toInt())
{
}

QString TIniInteger::ValueText() { return QString::number(GetValue()); }

// Text that is no whole number becomes 0 here, as QString::toInt answers; only the float form goes
// through Parse and throws.
void TIniInteger::SetValueText(const QString &Text) { SetValue(Text.toInt()); }

int TIniInteger::GetValue()
{
    if (!Cached) {
        Value = m_ini.ReadInteger(Section, Ident, Default);
        Cached = true;
    }
    return Value;
}

void TIniInteger::SetValue(int NewValue)
{
    // Without this the comparison would be with the remembered value, and a setting changed
    // elsewhere in the meantime could wrongly pass as equal and stay unwritten.
    Cached = false;
    if (GetValue() == NewValue)
        return;
    m_ini.WriteInteger(Section, Ident, NewValue);
    // Set after the write, so if the write throws the object still holds the value that was read.
    Value = NewValue;
}

// ---- single ----

TIniSingle::TIniSingle(TIni &ini, const SettingKey &Key, int N)
    : TIniCacheObject(ini, Key, N, SettingType::Float), Default(Parse(Key.Name(N), QLatin1String(Key.Default)))
{
}

// Seven digits, for reading: 10.1 shows as "10.1", while Text gives the longer form that is
// stored.
QString TIniSingle::ValueText() { return QString::number(double(GetValue()), 'g', 7); }

void TIniSingle::SetValueText(const QString &Text) { SetValue(Parse(keyOf(*this), Text)); }

QString TIniSingle::Text(float value)
{
    return QString::number(double(value), 'g', 15);
}

float TIniSingle::Parse(const QString &key, const QString &text)
{
    QString t = text.trimmed();
    // A comma is the decimal point only where there is no point: "1,5" becomes "1.5".
    if (!t.contains(u'.'))
        t.replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // The range is tested as a double before narrowing: 1e39 is a finite double but beyond the
    // largest float.
    if (!ok || !std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max()))
        notANumber(key, text);
    return float(v);
}

float TIniSingle::GetValue()
{
    if (!Cached) {
        const QString text = m_ini.ReadString(Section, Ident, Text(Default));
        // An entry that is present but blank counts as the default; Parse would throw on it. When
        // Parse throws, Cached stays false and the next read tries again.
        Value = text.trimmed().isEmpty() ? Default : Parse(keyOf(*this), text);
        Cached = true;
    }
    return Value;
}

void TIniSingle::SetValue(float NewValue)
{
    Cached = false;
    // An exact comparison works because the 15 digits stored for a float read back as the same
    // float.
    if (GetValue() == NewValue)
        return;
    m_ini.WriteString(Section, Ident, Text(NewValue));
    Value = NewValue;
}

// ---- currency ----

TIniCurrency::TIniCurrency(TIni &ini, const SettingKey &Key, int N)
    : TIniCacheObject(ini, Key, N, SettingType::Money), Default(Currency::parse(Key.Default))
{
}

QString TIniCurrency::ValueText() { return QString::fromStdString(GetValue().toPlain()); }

void TIniCurrency::SetValueText(const QString &Text) { SetValue(Currency::parse(Text.toStdString())); }

Currency TIniCurrency::GetValue()
{
    if (!Cached) {
        const QString text = m_ini.ReadString(Section, Ident, QString::fromStdString(Default.toPlain()));
        if (text.trimmed().isEmpty()) {
            Value = Default;
        } else {
            const QByteArray latin = text.toLatin1();
            // Parses straight into Value. On failure the exception leaves Cached false, so
            // whatever Value holds is not served later.
            if (!Currency::tryParse(std::string_view(latin.constData(), size_t(latin.size())), Value))
                notANumber(keyOf(*this), text);
        }
        Cached = true;
    }
    return Value;
}

void TIniCurrency::SetValue(Currency NewValue)
{
    Cached = false;
    if (GetValue() == NewValue)
        return;
    m_ini.WriteString(Section, Ident, QString::fromStdString(NewValue.toPlain()));
    Value = NewValue;
}

// ---- string ----

TIniString::TIniString(TIni &ini, const SettingKey &Key, int N)
    : TIniCacheObject(ini, Key, N, SettingType::Text), Default(QLatin1String(Key.Default))
{
}

QString TIniString::ValueText() { return GetValue(); }

void TIniString::SetValueText(const QString &Text) { SetValue(Text); }

QString TIniString::GetValue()
{
    if (!Cached) {
        Value = m_ini.ReadString(Section, Ident, Default);
        Cached = true;
    }
    return Value;
}

void TIniString::SetValue(const QString &NewValue)
{
    Cached = false;
    if (GetValue() == NewValue)
        return;
    m_ini.WriteString(Section, Ident, NewValue);
    Value = NewValue;
}

// ---- boolean ----

TIniBoolean::TIniBoolean(TIni &ini, const SettingKey &Key, int N)
    : TIniCacheObject(ini, Key, N, SettingType::Boolean), Default(QLatin1String(Key.Default) == QLatin1String("1"))
{
}

QString TIniBoolean::ValueText() { return GetValue() ? QStringLiteral("1") : QStringLiteral("0"); }

// Only the exact text "1" is true; "01" or "true" sets false.
void TIniBoolean::SetValueText(const QString &Text) { SetValue(Text == QLatin1String("1")); }

bool TIniBoolean::GetValue()
{
    if (!Cached) {
        Value = m_ini.ReadBool(Section, Ident, Default);
        Cached = true;
    }
    return Value;
}

void TIniBoolean::SetValue(bool NewValue)
{
    Cached = false;
    if (GetValue() == NewValue)
        return;
    m_ini.WriteBool(Section, Ident, NewValue);
    Value = NewValue;
}

// ---- preset discount ----

TiniDisc::TiniDisc(TIni &ini, int n)
    : Name(ini, Setting::DiscName, n),
      Rate(ini, Setting::DiscRate, n),
      Days(ini, Setting::DiscDays, n),
      Apply(ini, Setting::DiscApply, n)
{
}

} // namespace norvik
