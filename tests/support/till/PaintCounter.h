#pragma once

// Counts the paint events the application delivers to widgets of one object name while it lives:
// a test runs a long job and then sees whether the job's progress display was painted meanwhile.

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QString>

namespace norvik::test {

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QString ObjectName) : m_name(std::move(ObjectName)) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int Paints() const { return m_paints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == m_name)
            ++m_paints;
        return false;
    }

private:
    QString m_name;
    int m_paints = 0;
};

} // namespace norvik::test
