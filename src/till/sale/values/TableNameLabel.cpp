/*
 * Passes reads and writes of the label's text to callbacks; while unset, reads give empty text and
 * writes do nothing.
 */
#include "TableNameLabel.h"

namespace norvik {

TTableNameLabel::TTableNameLabel(QObject *Owner) : QObject(Owner) {}

QString TTableNameLabel::text() const
{
    return Text ? Text() : QString();
}

void TTableNameLabel::setText(const QString &Value)
{
    if (SetText)
        SetText(Value);
}

} // namespace norvik
