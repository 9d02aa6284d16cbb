#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace norvik {

// A label seen through its "text" property, as the hub writes the sales form's table label; its
// owner says where the text goes.
class TTableNameLabel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit TTableNameLabel(QObject *Owner);
    QString text() const;
    void setText(const QString &Value);

    std::function<QString()> Text;
    std::function<void(const QString &)> SetText;
};

} // namespace norvik
