/*
 * Starts a due refresh on construction and at every timer tick, counting starts and ends in a
 * state its callbacks can outlive.
 */
#include "Velmora/Updates/DueRefreshSchedule.h"

#include "Velmora/Updates/ListRefresher.h"
#include "Velmora/Updates/UpdatePipeline.h"

#include <glib.h>

namespace velmora {

DueRefreshSchedule::DueRefreshSchedule(AppServices services, std::chrono::seconds interval)
    : m_state(std::make_shared<State>(State { std::move(services) }))
{
    refreshNow();
    // The timer holds a bare pointer to this object, so the destructor has to remove it.
    m_timer = g_timeout_add_seconds(static_cast<unsigned>(interval.count()), +[](gpointer data) -> gboolean {
        static_cast<DueRefreshSchedule*>(data)->refreshNow();
        return G_SOURCE_CONTINUE;
    }, this);
}

DueRefreshSchedule::~DueRefreshSchedule()
{
    if (m_timer)
        g_source_remove(m_timer);
}

void DueRefreshSchedule::refreshNow()
{
    ++m_state->started;
    // A weak pointer, so a refresh that ends after the schedule is gone neither counts nor reloads
    // anything.
    std::weak_ptr<State> weak = m_state;
    ListRefresher::shared(m_state->services)->refresh(ListRefresher::Scope::due, {}, [weak](const ListRefresher::Result& result) {
        auto state = weak.lock();
        if (!state)
            return;
        ++state->finished;
        if (result.succeeded > 0)
            UpdatePipeline(state->services).reloadAllBlockers();
    });
}

} // namespace velmora
