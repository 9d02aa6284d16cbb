#pragma once

#include "core/base/Currency.h"

#include <QString>

namespace norvik {

class TIni;

// One key of the shared settings store read once and kept until the store resets it (when its
// read copy is refreshed, or on request). Each object registers with the TIni it reads from.
class TIniCacheObject {
public:
    TIniCacheObject(TIni &ini, const QString &Section, const QString &Ident);
    virtual ~TIniCacheObject() = default;
    TIniCacheObject(const TIniCacheObject &) = delete;
    TIniCacheObject &operator=(const TIniCacheObject &) = delete;

    void Reset() { Cached = false; }

    bool Cached = false;
    const QString Section;
    const QString Ident;

protected:
    TIni &m_ini;
};

class TIniInteger : public TIniCacheObject {
public:
    TIniInteger(TIni &ini, const QString &Section, int Default, const QString &Ident);
    int GetValue();
    void SetValue(int NewValue);

    const int Default;
    int Value = 0;
};

// Stored as "%.15g" of the value widened to double (10.1 is written 10.1000003814697); "." or ","
// is read as the decimal point.
class TIniSingle : public TIniCacheObject {
public:
    TIniSingle(TIni &ini, const QString &Section, float Default, const QString &Ident);
    float GetValue();
    void SetValue(float NewValue);

    static QString Text(float value);
    // Throws ConversionError naming key and text for anything that is not a finite number.
    static float Parse(const QString &key, const QString &text);

    const float Default;
    float Value = 0;
};

// Stored as the amount ("1.5" for 15000), written with "." and read with "." or ",".
class TIniCurrency : public TIniCacheObject {
public:
    TIniCurrency(TIni &ini, const QString &Section, Currency Default, const QString &Ident);
    Currency GetValue();
    void SetValue(Currency NewValue);

    const Currency Default;
    Currency Value;
};

class TIniString : public TIniCacheObject {
public:
    TIniString(TIni &ini, const QString &Section, const QString &Default, const QString &Ident);
    QString GetValue();
    void SetValue(const QString &NewValue);

    const QString Default;
    QString Value;
};

class TIniBoolean : public TIniCacheObject {
public:
    TIniBoolean(TIni &ini, const QString &Section, bool Default, const QString &Ident);
    bool GetValue();
    void SetValue(bool NewValue);

    const bool Default;
    bool Value = false;
};

// One preset discount n (1-10) of section Disc.
class TiniDisc {
public:
    TiniDisc(TIni &ini, int n);

    QString GetName() { return Name.GetValue(); }
    void SetName(const QString &Value) { Name.SetValue(Value); }
    // Percent.
    float GetRate() { return Rate.GetValue(); }
    void SetRate(float Value) { Rate.SetValue(Value); }
    // Mask of the seven weekdays.
    int GetDays() { return Days.GetValue(); }
    void SetDays(int Value) { Days.SetValue(Value); }
    int GetApply() { return Apply.GetValue(); }
    // Only the low 7 bits are stored.
    void SetApply(int Value) { Apply.SetValue(Value & 0x7F); }

    TIniString Name;
    TIniSingle Rate;
    TIniInteger Days;
    TIniInteger Apply;
};

} // namespace norvik
