#pragma once

#include <QString>

namespace norvik::VardoPassword {

// A password kept in an INI file (the FTP password of the business-intelligence upload in Server.Ini,
// the till's mail password in ClientConfig.ini [Mail]) is stored as
// "enc1:" + base64(16-byte random nonce + password XOR keystream), the keystream being
// SHA-256(key + nonce + 32-bit big-endian block counter). The 32-byte key lives in VardoBI.key in the
// program's own folder (the server's config folder, the till's state folder; mode 0600), never in the
// shared data folder.

QString keyFile(const QString &configDir);
bool isProtected(const QString &stored);
// Makes the key on first use. Empty text on failure (errorText says why).
QString protect(const QString &plain, const QString &configDir, QString *errorText = nullptr);
// A value without "enc1:" is an older plain one and comes back as it is. ok is false when the key
// is missing or the value is damaged; the result is then empty.
QString unprotect(const QString &stored, const QString &configDir, bool *ok = nullptr);

} // namespace norvik::VardoPassword
