#pragma once

#include <QString>
#include <QStringList>

namespace norvik {

// Text fields of the store setup table O7SETUP.DBF in the data folder (its first row), trimmed, in
// the order asked; empty texts when the table, its row or a field is missing.
QStringList ReadSetupTexts(const QString &DataPath, const QStringList &Fields);

} // namespace norvik
