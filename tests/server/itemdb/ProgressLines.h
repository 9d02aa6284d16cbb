#pragma once

// Collects the progress lines the item database and its loader send to the server window.

#include "server/protocol/ServerUi.h"

#include <QByteArray>
#include <QList>
#include <mutex>
#include <utility>

namespace norvik::test {

class ProgressLines {
public:
    ProgressLines()
    {
        TServerUiHooks hooks;
        hooks.progress = [this](const QByteArray &text) {
            std::lock_guard lock(m_mutex);
            m_lines << text;
        };
        SetServerUiHooks(hooks);
    }
    ~ProgressLines() { SetServerUiHooks({}); }
    ProgressLines(const ProgressLines &) = delete;
    ProgressLines &operator=(const ProgressLines &) = delete;
    QList<QByteArray> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lines, {});
    }

private:
    std::mutex m_mutex;
    QList<QByteArray> m_lines;
};

} // namespace norvik::test
