#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"
