#pragma once

#include <QPushButton>
#include <QString>

namespace norvik {

// A plain push button known by its object name, its caption without "&" as its accessible name;
// Enter in the dialog does not press it.
inline QPushButton *namedButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setAccessibleName(QString(caption).remove(u'&'));
    return b;
}

} // namespace norvik
