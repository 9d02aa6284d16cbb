#pragma once

#include <QIODevice>
#include <QString>

namespace norvik {

// The barcode scanner of the keyboard's scan prompts: a serial port of the port map, claimed for its
// owner while the device is open. Received bytes arrive in the main thread and are read as from any
// sequential device; nothing is written to the scanner.
// Installs the opener the keyboard uses (TfKeyBoard::SetScannerOpener). A port held by another owner
// or one that cannot be opened gives no scanner, logged; the prompt still takes typed text.
void InstallScannerPort();

// One open scanner port; null when it cannot be opened.
QIODevice *OpenScannerPort(const QString &Owner, const QString &Port, int Baud);

} // namespace norvik
