#pragma once

#include <QString>
#include <functional>

namespace norvik {

class TillUi;

// What a box of a setup page or editor may store. These texts are printed and sent: 0xA6 followed
// by a code is a printer function and splits request fields, CR and LF split request lines. So a
// stored text holds no 0xA6, no control character (below 0x20, 0x7F) and nothing outside
// Windows-1252 (the five unassigned bytes included). Only a memo that is allowed line breaks keeps
// CR and LF. Pure functions; any thread.
class StoredText {
public:
    enum class Breaks { Refused, Kept };

    // UTF-8 (QString::fromUtf8).
    static constexpr const char *RefusedText =
        "The character \u00A6 and line breaks are not allowed in this text.";
    static constexpr const char *RefusedCaption = "Try Again";

    // True when every character may be stored.
    static bool Allowed(const QString &Text, Breaks LineBreaks = Breaks::Refused);
    static bool AllowedChar(QChar Ch, Breaks LineBreaks = Breaks::Refused);

    // A keyboard prompt's answer checked: Ask shows the prompt with a text and gives back the answer
    // (the text itself when cancelled). A refused answer shows RefusedText «Try Again» and asks again
    // with that answer; an answer equal to the text shown (cancelled) gives back Original. Gives
    // back a refused text only when Original was one.
    using Ask = std::function<QString(const QString &Shown)>;
    static QString Prompted(TillUi &Ui, const QString &Original, const Ask &Prompt,
                            Breaks LineBreaks = Breaks::Refused);
    // The same through TillUi::KeyBoardText at Len characters under Title.
    static QString PromptText(TillUi &Ui, const QString &Original, int Len, const QString &Title,
                              Breaks LineBreaks = Breaks::Refused);
};

} // namespace norvik
