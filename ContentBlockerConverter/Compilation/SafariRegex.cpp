#include "ContentBlockerConverter/Compilation/SafariRegex.h"
