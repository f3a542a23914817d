#pragma once

namespace velmora {

// The one mutable count of failed rules of a conversion. One instance is
// shared by reference between the rule factory, the entry factory and the
// compiler; every rule that fails to parse or convert adds exactly 1.
struct ErrorsCounter {
    int count = 0;
};

} // namespace velmora
