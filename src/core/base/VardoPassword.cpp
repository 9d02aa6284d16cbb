/*
 * Turns a password into text for an INI file and back, with a key kept in a file of its own.
 * protect gets or makes the key, draws a new nonce, and stores nonce and XORed bytes in base64
 * behind the prefix; unprotect takes the same steps backwards but never makes a key.
 */
#include "VardoPassword.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace norvik::VardoPassword {

namespace {

constexpr int KeySize = 32;
constexpr int NonceSize = 16;
const QLatin1StringView Prefix("enc1:");

// Filled in 32-bit words, so n must be a multiple of 4, as KeySize and NonceSize are; a remainder
// would stay zero.
QByteArray randomBytes(int n)
{
    QByteArray b(n, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(b.data()), n / 4);
    return b;
}

bool readKey(const QString &configDir, QByteArray &key)
{
    QFile f(keyFile(configDir));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    key = f.readAll();
    return key.size() == KeySize;
}

bool makeKey(const QString &configDir, QByteArray &key, QString *errorText)
{
    if (readKey(configDir, key))
        return true;
    const QByteArray path = QFile::encodeName(keyFile(configDir));
    // O_EXCL keeps an existing key file from being overwritten, even one of the wrong length that
    // readKey refused; replacing it would make the values stored under it unreadable.
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errorText)
            *errorText = QStringLiteral("Cannot make the key file %1: %2")
                             .arg(keyFile(configDir), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    key = randomBytes(KeySize);
    bool ok = ::write(fd, key.constData(), KeySize) == KeySize;
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    // A partly written file is removed, as it would block the O_EXCL open of the next attempt.
    if (!ok) {
        ::unlink(path.constData());
        if (errorText)
            *errorText = QStringLiteral("Cannot write the key file %1").arg(keyFile(configDir));
    }
    return ok;
}

// XOR undoes itself, so the same call with the same key and nonce both hides and restores. Data of
// 40 bytes takes two blocks: 32 bytes of the first and 8 of the second.
QByteArray crypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &data)
{
    QByteArray out = data;
    for (qsizetype block = 0; block * 32 < data.size(); ++block) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(key);
        h.addData(nonce);
        const quint32 n = quint32(block);
        const char counter[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        h.addData(QByteArrayView(counter, 4));
        const QByteArray stream = h.result();
        for (qsizetype i = block * 32; i < data.size() && i < (block + 1) * 32; ++i)
            out[i] = char(out[i] ^ stream[i - block * 32]);
    }
    return out;
}

} // namespace

QString keyFile(const QString &configDir)
{
    return configDir + QStringLiteral("/VardoBI.key");
}

bool isProtected(const QString &stored)
{
    return stored.startsWith(Prefix);
}

QString protect(const QString &plain, const QString &configDir, QString *errorText)
{
    QByteArray key;
    if (!makeKey(configDir, key, errorText))
        return {};
    const QByteArray nonce = randomBytes(NonceSize);
    // The nonce leads, for unprotect to cut off again. A 10-byte password makes 26 bytes, 36
    // base64 characters, 41 with the prefix.
    const QByteArray sealed = nonce + crypt(key, nonce, plain.toUtf8());
    return Prefix + QString::fromLatin1(sealed.toBase64());
}

QString unprotect(const QString &stored, const QString &configDir, bool *ok)
{
    if (ok)
        *ok = true;
    if (!isProtected(stored))
        return stored;
    QByteArray key;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(Prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Exactly NonceSize bytes are allowed: that is an empty password.
    if (!decoded || decoded.decoded.size() < NonceSize || !readKey(configDir, key)) {
        if (ok)
            *ok = false;
        return {};
    }
    const QByteArray nonce = decoded.decoded.left(NonceSize);
    return QString::fromUtf8(crypt(key, nonce, decoded.decoded.mid(NonceSize)));
}

} // namespace norvik::VardoPassword
