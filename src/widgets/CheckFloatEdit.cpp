/*
 * Judges an edit's text as a finite number and, when it is not one, either repairs the text or
 * sends the user back to it.
 */
#include "CheckFloatEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <cmath>

namespace norvik {

bool CheckFloatEdit(QLineEdit *Edit, bool Lenient)
{
    if (!Edit)
        return false;
    const QString text = Edit->text();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok && std::isfinite(value))
        return true;
    if (Lenient) {
        if (!text.isEmpty())
            Edit->setText(QStringLiteral("0.00"));
        return true;
    }
    Edit->selectAll();
    if (Edit->isEnabled() && Edit->isVisible())
        Edit->setFocus();
    QApplication::beep();
    return false;
}

} // namespace norvik
