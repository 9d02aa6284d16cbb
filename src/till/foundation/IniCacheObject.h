#pragma once

#include "core/base/Currency.h"
#include "till/foundation/base/SettingKeys.h"

#include <QString>

namespace norvik {

class TIni;

// One key of the shared settings store read once and kept until the store resets it (when its
// read copy is refreshed, or on request). Each object registers with the TIni it reads from. Its
// key and default are those of its declaration (number N of a numbered one); a declaration of
// another type or store is refused with AssertionFailure.
class TIniCacheObject {
public:
    TIniCacheObject(TIni &ini, const SettingKey &Key, int N, SettingType Type);
    virtual ~TIniCacheObject() = default;
    TIniCacheObject(const TIniCacheObject &) = delete;
    TIniCacheObject &operator=(const TIniCacheObject &) = delete;

    void Reset() { Cached = false; }

    // The value as the text it is stored as ("1"/"0", plain amounts), and set from such a text
    // (written when it differs; a float that is no number throws ConversionError).
    virtual QString ValueText() = 0;
    virtual void SetValueText(const QString &Text) = 0;

    bool Cached = false;
    const SettingKey &Declared;
    const int Number;
    const QString Section;
    const QString Ident;

protected:
    TIni &m_ini;
};

class TIniInteger : public TIniCacheObject {
public:
    explicit TIniInteger(TIni &ini, const SettingKey &Key, int N = 0);
    int GetValue();
    void SetValue(int NewValue);
    QString ValueText() override;
    void SetValueText(const QString &Text) override;

    const int Default;
    int Value = 0;
};

// Stored as "%.15g" of the value widened to double (10.1 is written 10.1000003814697); "." or ","
// is read as the decimal point.
class TIniSingle : public TIniCacheObject {
public:
    explicit TIniSingle(TIni &ini, const SettingKey &Key, int N = 0);
    float GetValue();
    void SetValue(float NewValue);
    QString ValueText() override;
    void SetValueText(const QString &Text) override;

    static QString Text(float value);
    // Throws ConversionError naming key and text for anything that is not a finite number.
    static float Parse(const QString &key, const QString &text);

    const float Default;
    float Value = 0;
};

// Stored as the amount ("1.5" for 15000), written with "." and read with "." or ",".
class TIniCurrency : public TIniCacheObject {
public:
    explicit TIniCurrency(TIni &ini, const SettingKey &Key, int N = 0);
    Currency GetValue();
    void SetValue(Currency NewValue);
    QString ValueText() override;
    void SetValueText(const QString &Text) override;

    const Currency Default;
    Currency Value;
};

class TIniString : public TIniCacheObject {
public:
    explicit TIniString(TIni &ini, const SettingKey &Key, int N = 0);
    QString GetValue();
    void SetValue(const QString &NewValue);
    QString ValueText() override;
    void SetValueText(const QString &Text) override;

    const QString Default;
    QString Value;
};

class TIniBoolean : public TIniCacheObject {
public:
    explicit TIniBoolean(TIni &ini, const SettingKey &Key, int N = 0);
    bool GetValue();
    void SetValue(bool NewValue);
    QString ValueText() override;
    void SetValueText(const QString &Text) override;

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
