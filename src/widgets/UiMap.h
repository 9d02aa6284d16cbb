#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QRect>
#include <QString>
#include <QTimer>

namespace norvik {

// A widget that paints entries no widget of their own stands for (the buttons of a touch menu)
// names them for the map: each one's text and rectangle in the widget's coordinates.
class UiMapEntries {
public:
    virtual ~UiMapEntries();
    virtual QList<QPair<QString, QRect>> MapEntries() const = 0;
};

// A map of what is on screen for process tests that drive a program as a person does (keys and
// clicks on an X display): every visible top-level window with its visible controls (object name,
// accessible name, text, a drop-down list's choice or a read-only text view's text, global rectangle,
// enabled), the active window
// and the focused control, for item views the current cell and the rows' texts (a table's with the
// places of its rows and columns), and a UiMapEntries widget's entries. Written as JSON to one file,
// replaced atomically (write beside it, rename) whenever the picture changed; looked at every
// Interval ms. Installed only when the program is started with NORVIK_UI_MAP naming the file. Main
// thread only; a file that cannot be written is skipped silently (the next change tries again).
class UiMap : public QObject {
public:
    explicit UiMap(QString file, QObject *parent = nullptr);
    // Installs the map when the environment names a file; returns it (owned by qApp) or null.
    static UiMap *installFromEnvironment();
    // The current picture as JSON text.
    static QByteArray snapshot();

    static constexpr int Interval = 50;

private:
    void refresh();

    QString m_file;
    QByteArray m_last;
    QTimer m_timer;
};

} // namespace norvik
