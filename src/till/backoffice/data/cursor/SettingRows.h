#pragma once

#include "core/base/Currency.h"

#include <QString>
#include <functional>
#include <vector>

namespace norvik {

class TDBFIni;
class TillUi;

// The rows of a settings page: each ties a control's text to one setting (a key of the shared store
// TIni, the terminal store TLIni, or a ClientConfig.ini value) with its type and default.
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
        Type Kind = Type::Text;
        // Store rows: Section:Key of Store; ClientConfig rows: Setting.
        TDBFIni *Store = nullptr;
        QString Section;
        QString Key;
        QString Default;
        Value Setting;
    };

    static constexpr const char *InvalidCaption = "Invalid Number";

    void AddIni(const QString &Caption, Control Box, Type Kind, TDBFIni &Store, const QString &SectionKey,
                const QString &Default = {});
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
    void write(const Row &R, const QString &Text) const;
    std::vector<Row> m_rows;
};

} // namespace norvik
