#pragma once

// Names of the parked-sale operations: the over-the-counter table and the transfer files the
// server hands out.

#include <QRegularExpression>
#include <QString>

namespace norvik {

inline const QString &OverTheCounterTable()
{
    static const QString name = QStringLiteral("OTC");
    return name;
}

// "SUS_" and four digits, ".DBF" in any case: the only transfer-file names the till opens.
inline bool IsServerTransferName(const QString &Name)
{
    static const QRegularExpression pattern(QStringLiteral("^SUS_[0-9]{4}\\.DBF$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(Name).hasMatch();
}

} // namespace norvik
