#pragma once

#include "core/base/Currency.h"
#include "till/foundation/base/SettingKeys.h"

#include <QString>
#include <functional>
#include <vector>

namespace norvik {

class TIni;
class TLIni;
class TillUi;

// The rows of a settings page: each ties a control's text to one declared setting (SettingKeys.h:
// a key of the shared store TIni or of the terminal store TLIni, with its type and default) or to a
// ClientConfig.ini value.
//
// Load puts every stored value in its control. Save checks every row first: an integer or percent
// box that is empty or does not convert → "<caption> needs a number." «Invalid Number», nothing is
// written and Save answers false; integer answers are cut to whole ("2.5" is 2). Then it writes the
// changed values only, through the store's cached key where there is one (so readers see it at
// once). Main thread only; a box is shown through the till's user side.
class TSettingRows {
public:
    enum class Type { Text, Integer, Percent, Money, Boolean };

    // The control's side: its text ("1"/"0" for a check box) read and set.
    struct Control {
        std::function<QString()> Get;
        std::function<void(const QString &)> Set;
    };
    // A ClientConfig.ini value (or any setting outside the stores): read and written as text.
    struct Value {
        std::function<QString()> Read;
        std::function<void(const QString &)> Write;
    };

    struct Row {
        QString Caption;
        Control Box;
        // The declared setting's type as the row checks and stores it.
        Type Kind = Type::Text;
        // Store rows: the declared setting (key Number of a numbered one); ClientConfig rows: Setting.
        const SettingKey *Key = nullptr;
        int Number = 0;
        Value Setting;
    };

    static constexpr const char *InvalidCaption = "Invalid Number";

    // Rows of the shared store and, when Local is given, of the terminal store.
    explicit TSettingRows(TIni &Shared, TLIni *Local = nullptr);

    // A row of a declared setting (key N of a numbered one), of the setting's type (a float is a
    // percent). Throws std::out_of_range for a number the setting does not have and
    // std::invalid_argument for a terminal setting on rows without the terminal store.
    void Add(const QString &Caption, Control Box, const SettingKey &Key, int N = 0);
    void AddConfig(const QString &Caption, Control Box, Type Kind, Value Setting);
    // A ClientConfig.ini value of the program's tConfig (written back to the file when the program
    // ends, as every key of it is).
    static Value ConfigValue(bool &Member);
    static Value ConfigValue(int &Member);
    const std::vector<Row> &Rows() const { return m_rows; }

    // The stored value of every row into its control.
    void Load();
    // Checks, then writes the changed rows. False (after the box) when a row refused; nothing written.
    bool Save(TillUi &Ui);
    // The text a row stores for a control's text: integers whole ("2.5" is "2"), percent and money
    // as plain amounts ("$" first dropped; money unconvertible is 0), booleans "1"/"0". False when an
    // integer or percent text is empty or no number.
    static bool Normalised(Type Kind, const QString &Text, QString &Stored);

private:
    QString stored(const Row &R) const;
    QString storedOf(const SettingKey &Key, int N) const;
    void write(const Row &R, const QString &Text) const;
    TIni *m_shared;
    TLIni *m_local;
    std::vector<Row> m_rows;
};

// A setup page whose settings are rows (each page that keeps TSettingRows shows them here, so that
// every row can be checked against its declaration).
class TSettingRowsPage {
public:
    virtual ~TSettingRowsPage() = default;
    virtual const TSettingRows &SettingRows() const = 0;
};

} // namespace norvik
