#pragma once

#include <chrono>
#include <functional>

namespace norvik {

// How long a lock that someone else holds is tried for: `tries` attempts, `gap` apart.
// The programs' policies are named here and nowhere else.
struct LockRetry {
    int tries;
    std::chrono::milliseconds gap;

    // True as soon as attempt() succeeds; false once every try failed.
    bool run(const std::function<bool()> &attempt) const;

    // Record and table locks on shared data in the server: 100 x 50 ms.
    static const LockRetry Server;
    // The till's record locks on its settings and data tables: 10 x 50 ms.
    static const LockRetry Till;
    // Export files that tills append to while the server takes them away: 10 x 33 ms.
    static const LockRetry ExportFiles;
    // Copying an item database that SQLite reports busy or locked: 401 x 50 ms (20 s).
    static const LockRetry ItemDbCopy;
    // A program's single-instance lock: 21 x 10 ms (200 ms).
    static const LockRetry Instance;
    // A report's cut of the sales summary and the summary's bookings waiting for each other (each
    // side holds it only while it reads or books): 600 x 50 ms (30 s).
    static const LockRetry ReportCut;
};

inline constexpr LockRetry LockRetry::Server{100, std::chrono::milliseconds(50)};
inline constexpr LockRetry LockRetry::Till{10, std::chrono::milliseconds(50)};
inline constexpr LockRetry LockRetry::ExportFiles{10, std::chrono::milliseconds(33)};
inline constexpr LockRetry LockRetry::ItemDbCopy{401, std::chrono::milliseconds(50)};
inline constexpr LockRetry LockRetry::Instance{21, std::chrono::milliseconds(10)};
inline constexpr LockRetry LockRetry::ReportCut{600, std::chrono::milliseconds(50)};

} // namespace norvik
