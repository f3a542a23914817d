/*
 * Delivers named notifications synchronously to observers kept in a map by token. Tokens count
 * upwards, so walking the map gives the order of registration.
 */
#include "Velmora/Screens/NotificationCenter.h"

#include <vector>

namespace velmora::screens {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

unsigned NotificationCenter::addObserver(const std::string& name, Observer observer)
{
    unsigned token = m_nextToken++;
    m_observers.emplace(token, Entry { name, std::move(observer) });
    return token;
}

void NotificationCenter::removeObserver(unsigned token)
{
    m_observers.erase(token);
}

void NotificationCenter::post(const std::string& name, GVariant* object)
{
    if (object)
        g_variant_ref_sink(object);
    // Tokens are collected first because observers may change the map while it would be iterated.
    std::vector<unsigned> tokens;
    for (const auto& [token, entry] : m_observers) {
        if (entry.name == name)
            tokens.push_back(token);
    }
    for (unsigned token : tokens) {
        // An observer may remove others (a screen released on the way).
        auto found = m_observers.find(token);
        if (found == m_observers.end())
            continue;
        // Calls a copy, so an observer that removes itself does not destroy the function being
        // run.
        Observer observer = found->second.observer;
        observer(object);
    }
    if (object)
        g_variant_unref(object);
}

} // namespace velmora::screens
