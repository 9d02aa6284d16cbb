#pragma once

#include <QIODevice>
#include <QString>

namespace norvik {

// The barcode scanner of the keyboard's scan prompts: a serial port of the port map, claimed for its
// owner while the device is open. Received bytes arrive in the main thread and are read as from any
// sequential device; nothing is written to the scanner.
// The opener the start screen gives its keyboards (TfKeyBoard::SetScannerOpener). A port held by
// another owner or one that cannot be opened gives no scanner (null), logged; the prompt still
// takes typed text.
QIODevice *OpenScannerPort(const QString &Owner, const QString &Port, int Baud);

} // namespace norvik
