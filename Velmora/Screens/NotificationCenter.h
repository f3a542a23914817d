#pragma once
// NotificationCenter: the app's default notification centre.
//
// Screens observe named notifications ("SplitLeftDidSelected",
// "ApplicationDidBecomeActive") and post them with an optional object, a
// GVariant (an integer for a menu key). Observers run on the main thread, in
// the order they were added; an observer removes itself with its token before
// it goes away. A notification posted while observers run reaches the
// observers present at that moment.

#include <glib.h>

#include <functional>
#include <map>
#include <string>

namespace velmora::screens {

inline constexpr const char* splitLeftDidSelected = "SplitLeftDidSelected";
inline constexpr const char* applicationDidBecomeActive = "ApplicationDidBecomeActive";

class NotificationCenter {
public:
    using Observer = std::function<void(GVariant* object)>;
    static NotificationCenter& defaultCenter();

    unsigned addObserver(const std::string& name, Observer);
    void removeObserver(unsigned token);
    // `object` may be nullptr; a floating reference is sunk and released.
    void post(const std::string& name, GVariant* object);

private:
    struct Entry {
        std::string name;
        Observer observer;
    };
    std::map<unsigned, Entry> m_observers;
    unsigned m_nextToken = 1;
};

} // namespace velmora::screens
