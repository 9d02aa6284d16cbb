#pragma once

#include <QByteArray>
#include <optional>

namespace norvik {

// The window's question for the default store number of the offers conversion, proposing
// `proposed`; nullopt when the operator cancels.
std::optional<QByteArray> AskDefaultStore(const QByteArray &proposed);

} // namespace norvik
