#pragma once
// The app's own updates: refreshes the due lists (ListRefresher, Scope::due)
// when started and then every `interval` while it lives, quietly (no
// overlay, no message), and reloads every blocker after a refresh that
// updated a list. Main thread; the refreshes share the folder's refresher,
// so they never overlap one started from a screen.

#include "Velmora/Platform/AppServices.h"

#include <chrono>
#include <memory>

namespace velmora {

class DueRefreshSchedule {
public:
    static constexpr std::chrono::seconds defaultInterval = std::chrono::hours(1);

    explicit DueRefreshSchedule(AppServices services, std::chrono::seconds interval = defaultInterval);
    ~DueRefreshSchedule();
    DueRefreshSchedule(const DueRefreshSchedule&) = delete;
    DueRefreshSchedule& operator=(const DueRefreshSchedule&) = delete;

    // One refresh of the due lists now (the timer's own step).
    void refreshNow();
    // Refreshes started so far, and finished.
    int started() const { return m_state->started; }
    int finished() const { return m_state->finished; }

private:
    struct State {
        AppServices services;
        int started = 0;
        int finished = 0;
    };
    std::shared_ptr<State> m_state;
    unsigned m_timer = 0;
};

} // namespace velmora
