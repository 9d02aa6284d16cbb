#pragma once

#include <QByteArray>
#include <QList>

namespace norvik {

class TPosPrinter;

// Answers the preview events of a print-job component while no preview form hosts it: keeps the
// lines of the latest preview and counts how often one began and was presented.
class TPreviewRecorder {
public:
    // Assigns OnShowPreview, OnAddToMemo and OnHidePreview of printer to this recorder.
    void Attach(TPosPrinter &printer);

    QList<QByteArray> Lines;
    int Shown = 0;
    int Presented = 0;
};

} // namespace norvik
