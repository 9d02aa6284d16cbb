// printjob-dump: the bytes a printer of a type gets for a spool job file.

#include "till/print/printer/PrintMarkup.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

using namespace norvik;

namespace {

int usage()
{
    // The text goes to standard error even for --help, since standard output is kept for printer
    // bytes.
    std::fputs("usage: printjob-dump [--codes DIR] [--type NAME] JOBFILE\n"
               "  writes to standard output the printer bytes of the job; DIR holds PRNTCODE.DBF\n"
               "  (default: the current folder); without a type no printer codes are sent\n",
               stderr);
    // Status 2 stands for a wrong call or an unreadable job, 1 for output that could not be
    // written. The --help branch ignores this value and returns 0.
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString codes = QStringLiteral(".");
    QString type;
    QString job;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // An option standing last has no value, fails this test and reaches the usage branch
        // through its leading dashes. A second job name ends there too.
        if ((a == QLatin1String("--codes") || a == QLatin1String("--type")) && i + 1 < args.size())
            (a == QLatin1String("--codes") ? codes : type) = args[++i];
        else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage();
            return 0;
        }
        else if (a.startsWith(QLatin1String("--")) || !job.isEmpty())
            return usage();
        else
            job = a;
    }
    if (job.isEmpty())
        return usage();

    QFile file(job);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "printjob-dump: cannot read %s: %s\n", qPrintable(job),
                     qPrintable(file.errorString()));
        return 2;
    }
    const QByteArray data = file.readAll();
    // readAll hands back whatever it got before a failure, so only the error state tells a part of
    // a job from the whole.
    if (file.error() != QFile::NoError) {
        std::fprintf(stderr, "printjob-dump: cannot read %s: %s\n", qPrintable(job),
                     qPrintable(file.errorString()));
        return 2;
    }
    const PrintMarkup::CodeSet set = PrintMarkup::CodeSet::load(
        codes, type, [](const QString &line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
    const QByteArray out = PrintMarkup::convertJob(data, set);
    const size_t written = std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    // fwrite may merely fill the buffer; a full disk can show up first at the flush.
    if (written != size_t(out.size()) || std::fflush(stdout) != 0)
        return 1;
    return 0;
}
