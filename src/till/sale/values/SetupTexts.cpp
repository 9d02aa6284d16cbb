/*
 * Reads named text fields from the first row of the setup table and decodes them from code page
 * 1252. The result starts with one empty text per field and is filled in place, so positions match
 * the request and a failure partway keeps the texts already read.
 */
#include "SetupTexts.h"

#include "core/base/Cp1252.h"
#include "core/FileResolver.h"
#include "dbf/DbfTable.h"
#include "schema/FieldValues.h"

namespace norvik {

QStringList ReadSetupTexts(const QString &DataPath, const QStringList &Fields)
{
    QStringList texts;
    for (qsizetype i = 0; i < Fields.size(); ++i)
        texts << QString();
    const QString path = FileResolver::resolve(DataPath, QStringLiteral("O7SETUP.DBF"));
    try {
        dbf::DbfTable setup;
        setup.open(FileResolver::nativePath(path), dbf::DbfTable::OpenMode::ReadOnly);
        setup.goTop();
        if (setup.eof())
            return texts;
        for (qsizetype i = 0; i < Fields.size(); ++i) {
            const std::string name = Fields[i].toStdString();
            // A field the table lacks keeps its empty text.
            if (setup.fieldIndex(name) >= 0)
                texts[i] = Cp1252::toUnicode(QByteArray::fromStdString(fields::trimmedText(setup, name)));
        }
    } catch (const std::exception &) {
        // No readable setup table: empty texts.
    }
    return texts;
}

} // namespace norvik
