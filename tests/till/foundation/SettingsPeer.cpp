// Another terminal: writes shared settings through its own program folder.
// till_settings_peer PROGRAM_FOLDER DATA_FOLDER Section:Ident=Value...

#include "support/TillTestServices.h"
#include "till/foundation/KavIni.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: till_settings_peer PROGRAM_FOLDER DATA_FOLDER "
                             "Section:Ident=Value...\n");
        return 2;
    }
    try {
        norvik::test::TestServices till;
        norvik::TIni ini(till.Services(), QString::fromLocal8Bit(argv[1]));
        ini.SetFileName(QString::fromLocal8Bit(argv[2]) + "/Tillex.INI");
        // Arguments are applied in order, so the writes before a bad one have already gone to
        // WriteString when the program returns 2.
        for (int i = 3; i < argc; ++i) {
            const QString write = QString::fromLocal8Bit(argv[i]);
            const qsizetype colon = write.indexOf(u':');
            // The search starts at the colon, so an equals sign in the section name does not count
            // and later ones stay in the value: Store:ID=a=b writes a=b to ident ID of section
            // Store.
            const qsizetype equals = write.indexOf(u'=', colon);
            if (colon < 0 || equals < 0) {
                std::fprintf(stderr, "bad write: %s\n", argv[i]);
                return 2;
            }
            ini.WriteString(write.left(colon), write.mid(colon + 1, equals - colon - 1),
                            write.mid(equals + 1));
        }
    } catch (const std::exception &e) {
        // A failed write gives exit code 1 and bad arguments give 2, so the caller can tell them
        // apart.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
