#pragma once
// instantiateScreen: builds a screen from the interface file "Safari" or
// "Main" (resources/ui/<name>.ui in the app's resources) by its class name.
//
// The object built is the one whose id is the screen's unqualified class
// name; it must be of that class. Interface files and classes ship together,
// so a missing id or another class is fatal. `tryInstantiateScreen` reports
// the same faults as text instead, for the tests that check them.
// The caller owns the returned (sunk) reference.

#include "Velmora/Platform/ObjectRef.h"

#include <gtk/gtk.h>

#include <string>

namespace velmora::screens {

// Registers the app's resources, icons and style sheet and every screen type
// (idempotent). Needs GTK initialised.
void registerScreens();

struct ScreenResult {
    GObject* screen = nullptr; // owned by the caller when set
    std::string error;
};

ScreenResult tryInstantiateScreen(const std::string& storyboard, GType type);

template <typename T>
ObjectRef<T> instantiateScreen(const std::string& storyboard, GType type)
{
    ScreenResult result = tryInstantiateScreen(storyboard, type);
    if (!result.screen)
        g_error("%s", result.error.c_str());
    return ObjectRef<T>::adopt(reinterpret_cast<T*>(result.screen));
}

} // namespace velmora::screens
