#pragma once

#include <QString>
#include <QStringList>

namespace norvik {

class TDM;

// The reasons a clerk gives for the drawer events that are no sale, kept per kind in AUTOTEXT.DBF
// (CODE 1 pay-out, 2 no-sale, 3 cancelled sale; REASON of 40 characters), which the back office's
// reason editor edits too. Opens and closes the data module's table per call; main thread. A table
// that cannot be opened is passed on as the data module's error.
class TPayoutReasons {
public:
    // The kinds of the pay-out dialog; CODE is the kind + 1.
    enum Kind { PayOut = 0, NonSale = 1, CancelSale = 2 };
    static constexpr int ReasonWidth = 40;

    explicit TPayoutReasons(TDM &Dm) : m_dm(Dm) {}

    // The reasons of kind Of in table order; rows of other codes never show.
    QStringList Reasons(int Of);
    // Adds Reason (cut to 40) to the list of kind Of unless it is blank or in it already; true when added.
    bool Add(int Of, const QString &Reason);

    // The reason box's completion: Typed is the box's new text, Previous the text remembered from
    // the last change. A text equal to Previous (a deletion that took only the completed part)
    // loses its last character; the first reason that begins with it, compared in upper case,
    // replaces it and the completed part (from SelStart on) is selected.
    struct Completion {
        QString Text;
        int SelStart = 0;
        // The text to remember for the next change.
        QString Remember;
    };
    static Completion Complete(const QStringList &Reasons, const QString &Previous, const QString &Typed);

    // The stored form of a reason: cut to 40 characters, trailing blanks gone.
    static QString Stored(const QString &Reason);

private:
    TDM &m_dm;
};

} // namespace norvik
