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

TIniCacheObject::TIniCacheObject(TIni &ini, const QString &section, const QString &ident)
    : Section(section), Ident(ident), m_ini(ini)
{
    ini.AddCachedKey(this);
}

// ---- integer ----

TIniInteger::TIniInteger(TIni &ini, const QString &section, int fallback, const QString &ident)
    : TIniCacheObject(ini, section, ident), Default(fallback)
{
}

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
    Cached = false;
    if (GetValue() == NewValue)
        return;
    m_ini.WriteInteger(Section, Ident, NewValue);
    Value = NewValue;
}

// ---- single ----

TIniSingle::TIniSingle(TIni &ini, const QString &section, float fallback, const QString &ident)
    : TIniCacheObject(ini, section, ident), Default(fallback)
{
}

QString TIniSingle::Text(float value)
{
    return QString::number(double(value), 'g', 15);
}

float TIniSingle::Parse(const QString &key, const QString &text)
{
    QString t = text.trimmed();
    if (!t.contains(u'.'))
        t.replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max()))
        notANumber(key, text);
    return float(v);
}

float TIniSingle::GetValue()
{
    if (!Cached) {
        const QString text = m_ini.ReadString(Section, Ident, Text(Default));
        Value = text.trimmed().isEmpty() ? Default : Parse(keyOf(*this), text);
        Cached = true;
    }
    return Value;
}

void TIniSingle::SetValue(float NewValue)
{
    Cached = false;
    if (GetValue() == NewValue)
        return;
    m_ini.WriteString(Section, Ident, Text(NewValue));
    Value = NewValue;
}

// ---- currency ----

TIniCurrency::TIniCurrency(TIni &ini, const QString &section, Currency fallback, const QString &ident)
    : TIniCacheObject(ini, section, ident), Default(fallback)
{
}

Currency TIniCurrency::GetValue()
{
    if (!Cached) {
        const QString text = m_ini.ReadString(Section, Ident, QString::fromStdString(Default.toPlain()));
        if (text.trimmed().isEmpty()) {
            Value = Default;
        } else {
            const QByteArray latin = text.toLatin1();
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

TIniString::TIniString(TIni &ini, const QString &section, const QString &fallback, const QString &ident)
    : TIniCacheObject(ini, section, ident), Default(fallback)
{
}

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

TIniBoolean::TIniBoolean(TIni &ini, const QString &section, bool fallback, const QString &ident)
    : TIniCacheObject(ini, section, ident), Default(fallback)
{
}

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
    : Name(ini, "Disc", "", "Name" + QString::number(n)),
      Rate(ini, "Disc", 0.0f, "Rate" + QString::number(n)),
      Days(ini, "Disc", 127, "Days" + QString::number(n)),
      Apply(ini, "Disc", 2, "Apply" + QString::number(n))
{
}

} // namespace norvik
