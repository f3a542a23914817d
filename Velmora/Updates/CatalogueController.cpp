#include "Velmora/Updates/CatalogueController.h"
#include "Velmora/Updates/ExtensionFeeds.h"
#include "Velmora/Catalogue/CatalogueDocument.h"
