#pragma once
// Lists whose files are on disk while no catalogue says they are on: after
// the user defaults were lost or set aside as unreadable (UserDefaults.h),
// the catalogue would show the shipped switches and the lists' rules files
// would feed no blocker, never be refreshed and never be removed.
//
// recoverCatalogueFromFiles() stores, for a catalogue that is not stored,
// the shipped one with every list switched on whose rules file exists and
// every other list off, when at least one such file exists. A catalogue
// that is stored, or one whose lists have no files (a first start), is left
// alone. At every start, before a screen reads the catalogue.

#include "Velmora/Catalogue/CatalogueKind.h"
#include "Velmora/Platform/AppPaths.h"
#include "Velmora/Platform/Bundle.h"
#include "Velmora/Platform/UserDefaults.h"

namespace velmora {

// Whether it stored a recovered catalogue.
bool recoverCatalogueFromFiles(CatalogueKind kind, const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle);

} // namespace velmora
