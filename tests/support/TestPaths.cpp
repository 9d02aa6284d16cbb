#include "TestPaths.h"

#include <QDir>
#include <QFileInfo>

// Defined by the address sanitizer's runtime when the program links it; null otherwise.
extern "C" __attribute__((weak)) void __asan_init();

namespace norvik::test {

QString binaryDir()
{
    static const QString dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
                                   .absoluteDir()
                                   .absoluteFilePath(QStringLiteral(".."));
    return QDir::cleanPath(dir);
}

bool sanitized()
{
    return &__asan_init != nullptr;
}

} // namespace norvik::test
