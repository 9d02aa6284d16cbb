#pragma once

#include <QHash>
#include <QString>

namespace norvik {

// What the event hub and its number helpers read of the two settings stores: the shared store
// (Tillex.DBF, `TIni`) and the terminal store (TillexL.DBF, `TLIni`). The settings stores install
// their own reader when they are made; until then every read gives its default, and a value
// written during the run is read back from memory. Main thread only.
class HubSettings {
public:
    enum Store { Shared, Terminal };

    virtual ~HubSettings() = default;

    virtual QString readString(Store store, const QString &section, const QString &key, const QString &def);
    virtual int readInteger(Store store, const QString &section, const QString &key, int def);
    virtual bool readBool(Store store, const QString &section, const QString &key, bool def);
    virtual void writeString(Store store, const QString &section, const QString &key, const QString &value);

    // The reader in use; install(nullptr) goes back to the defaults.
    static HubSettings &current();
    static void install(HubSettings *settings);

private:
    static QString memoryKey(Store store, const QString &section, const QString &key);
    QHash<QString, QString> m_written;
};

} // namespace norvik
