/*
 * Answers a left click on an attached line edit with the on-screen keyboard and puts the answer
 * into the box. Attach records the kind and title of each box and installs this object as its
 * event filter; eventFilter picks the prompt from that record. Text prompts pass the box's length
 * on to the keyboard, while number and percent prompts go through askUntilFits, which checks the
 * length of the formatted answer.
 */
#include "EditPrompts.h"

#include "core/base/Prompter.h"
#include "till/backoffice/data/cursor/StoredText.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/MoneyText.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/screen/prompts/RunGuarded.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace norvik {

namespace {

// QLineEdit's default limit stands for "no limit".
constexpr int UnlimitedLength = 32767;

} // namespace

// Store and Ui are kept by reference and must outlive this object.
TEditPrompts::TEditPrompts(const TStore &Store, TillUi &Ui, QObject *parent)
    : QObject(parent), m_store(Store), m_ui(Ui)
{
}

int TEditPrompts::MaxLengthOf(const QLineEdit *Edit)
{
    const int max = Edit->maxLength();
    // A box left at Qt's default of 32767 gives 0, a box set to 20 gives 20.
    return max >= UnlimitedLength ? 0 : max;
}

void TEditPrompts::Attach(QLineEdit *Edit, Kind K, const QString &Title)
{
    // Attaching a box again replaces its kind and title.
    m_attached.insert(Edit, Attached{K, Title});
    Edit->installEventFilter(this);
    // The entry goes with its box; otherwise a later object at the same address would be taken for
    // an attached one.
    connect(Edit, &QObject::destroyed, this, [this](QObject *gone) { m_attached.remove(gone); });
}

bool TEditPrompts::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease || !m_attached.contains(watched))
        return QObject::eventFilter(watched, event);
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit || !edit->isEnabled() || edit->isReadOnly() || !m_store.GetTouchScreen()
        || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return QObject::eventFilter(watched, event);
    // Taken as a copy, because the entry may be removed while the prompt is open.
    const Attached a = m_attached.value(watched);
    RunGuarded("TEditPrompts.Click", [&] {
        switch (a.K) {
        case Kind::Text:
            TextEditClick(edit, a.Title);
            break;
        case Kind::Number:
            NumEditClick(edit, a.Title);
            break;
        case Kind::Percent:
            PercentEditClick(edit, a.Title);
            break;
        }
    });
    // The release ends here and does not reach the box, as the prompt has dealt with the click.
    return true;
}

void TEditPrompts::TextEditClick(QLineEdit *Edit, const QString &Title)
{
    const QString title = Title.isEmpty() ? QStringLiteral("Enter String") : Title;
    const int len = MaxLengthOf(Edit);
    const QString answer = StoredText::Prompted(m_ui, Edit->text(), [len, &title](const QString &Shown) {
        return keyboardPrompter().text(Shown, len, title);
    });
    if (answer != Edit->text())
        Edit->setText(answer);
}

void TEditPrompts::NumEditClick(QLineEdit *Edit, const QString &Title)
{
    const QString title = Title.isEmpty() ? QStringLiteral("Enter Number") : Title;
    Currency value = ParseMoney(Edit->text());
    // The value is captured by reference, so each further round starts from the answer just
    // refused and not from the box's text.
    askUntilFits(Edit, [&value, &title] {
        value = keyboardPrompter().number(value, false, title);
        return QString::fromStdString(value.toPlain());
    });
}

void TEditPrompts::PercentEditClick(QLineEdit *Edit, const QString &Title)
{
    const QString title = Title.isEmpty() ? QStringLiteral("Enter Percent") : Title;
    Currency value = ParsePercent(Edit->text());
    askUntilFits(Edit, [&value, &title] {
        value = keyboardPrompter().percent(value, false, title);
        // The length is checked on the text as formatted, so the percent sign counts too: 12.5%
        // needs five characters.
        return FormatPercent(true, value);
    });
}

void TEditPrompts::askUntilFits(QLineEdit *Edit, const std::function<QString()> &Ask)
{
    // A box cannot hold more than its length: an answer that does not fit is refused and asked
    // again from that answer, never cut.
    const int len = MaxLengthOf(Edit);
    for (;;) {
        const QString text = Ask();
        // With a length of 4 the number 12345 is refused and asked again, while 1234 as four
        // characters fits. Setting a longer text directly would make QLineEdit cut it to its
        // maximum length, leaving a different number.
        if (len == 0 || text.size() <= len) {
            Edit->setText(text);
            return;
        }
        MiscFuncs::MessageOk(QString::fromLatin1(TooLargeText), QString::fromLatin1(TooLargeCaption));
    }
}

} // namespace norvik
