#pragma once
// How the browser hands the engine to its web processes: one GVariant, the
// initialization data of the web-process extension and the parameters of
// the message that names a newer engine.
//
//   a{sv} { "engine-image": <s path> }   the engine's image is in this file
//   a{sv} { "engine-file": <s path> }    the stored form is in this file
//   a{sv} { "engine-text": <ay bytes> }  the stored form itself (when no
//                                        file could be written)
//   and with either "allowed-hosts": <as> (absent: none)
//
//   GVariant* handover = engineHandover(StoredEngine::inFile(path));   // floating
//   std::optional<StoredEngine> stored = storedEngineFromVariant(handover);

#include "Velmora/Browser/WebProcess/FrameEngine.h"

#include <glib.h>

#include <optional>

namespace velmora::browser {

inline constexpr const char* engineMessageName = "velmora.engine";

// A new floating reference.
GVariant* engineHandover(const StoredEngine& stored);
// Nothing for a variant of another shape (or none).
std::optional<StoredEngine> storedEngineFromVariant(GVariant* handover);

} // namespace velmora::browser
