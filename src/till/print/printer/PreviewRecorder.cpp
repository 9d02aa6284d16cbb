/*
 * Hooks a recorder into a printer's preview events; the callbacks capture this, so the recorder
 * must outlive them.
 */
#include "PreviewRecorder.h"

#include "KavPrint.h"

namespace norvik {

void TPreviewRecorder::Attach(TPosPrinter &printer)
{
    printer.OnShowPreview = [this] {
        Lines.clear();
        ++Shown;
    };
    printer.OnAddToMemo = [this](const QByteArray &line) { Lines.append(line); };
    printer.OnHidePreview = [this] { ++Presented; };
}

} // namespace norvik
