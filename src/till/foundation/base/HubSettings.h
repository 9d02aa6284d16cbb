#pragma once

#include <QHash>
#include <QString>

namespace norvik {

struct SettingKey;

// What the event hub and its number helpers read of the two settings stores: the shared store
// (Tillex.DBF, `TIni`) and the terminal store (TillexL.DBF, `TLIni`). Handed to its readers with
// the till's services (TillServices::Settings). This base reads every value as its default and a
// value written during the run back from memory; the foundation's reader (DbfHubSettings) reads
// the stores while they are open. Main thread only.
class HubSettings {
public:
    enum Store { Shared, Terminal };

    virtual ~HubSettings() = default;

    virtual QString readString(Store store, const QString &section, const QString &key, const QString &def);
    virtual int readInteger(Store store, const QString &section, const QString &key, int def);
    virtual bool readBool(Store store, const QString &section, const QString &key, bool def);
    virtual void writeString(Store store, const QString &section, const QString &key, const QString &value);

    // A declared setting (key n of a numbered one) in its own store, read with its declared default;
    // one that takes its default from another setting reads that one's value while it is unset.
    QString readString(const SettingKey &key, int n = 0);
    int readInteger(const SettingKey &key, int n = 0);
    bool readBool(const SettingKey &key, int n = 0);
    void writeString(const SettingKey &key, int n, const QString &value);

private:
    static QString memoryKey(Store store, const QString &section, const QString &key);
    QHash<QString, QString> m_written;
};

} // namespace norvik
