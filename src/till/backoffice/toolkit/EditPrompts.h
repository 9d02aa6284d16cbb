#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class QLineEdit;

namespace norvik {

class TStore;
class TillUi;

// The keyboard prompts of a settings page's plain boxes. With [Options] TouchScreen on, a click on
// an attached box asks on the on-screen keyboard (KeyboardPrompter):
// - text: the box's text at its maximum length, title "Enter String"; an answer holding a character
//   no stored text may hold is refused («Try Again») and asked again;
// - number: the answer to "Enter Number" shown as a plain number; an answer longer than the box's
//   maximum length → "Number entered is too large, try again." «Invalid Number» and asked again
//   from it (a box never holds more than its length, so the answer is checked, not the box);
// - percent: the same with "Enter Percent", the answer shown with one decimal and "%".
// With TouchScreen off a click does nothing special: the box is typed into. The setting is read
// at each click, so switching it applies at once. Main thread.
class TEditPrompts : public QObject {
    Q_OBJECT

public:
    enum class Kind { Text, Number, Percent };

    static constexpr const char *TooLargeText = "Number entered is too large, try again.";
    static constexpr const char *TooLargeCaption = "Invalid Number";

    TEditPrompts(const TStore &Store, TillUi &Ui, QObject *parent = nullptr);

    // Prompts on clicks of Edit (title empty: the kind's own).
    void Attach(QLineEdit *Edit, Kind K, const QString &Title = {});

    // The prompts a click runs (TouchScreen already checked).
    void TextEditClick(QLineEdit *Edit, const QString &Title = {});
    void NumEditClick(QLineEdit *Edit, const QString &Title = {});
    void PercentEditClick(QLineEdit *Edit, const QString &Title = {});

    // A QLineEdit's maximum length as a prompt's limit (0: none).
    static int MaxLengthOf(const QLineEdit *Edit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void askUntilFits(QLineEdit *Edit, const std::function<QString()> &Ask);

    struct Attached {
        Kind K;
        QString Title;
    };
    const TStore &m_store;
    TillUi &m_ui;
    QHash<QObject *, Attached> m_attached;
};

} // namespace norvik
