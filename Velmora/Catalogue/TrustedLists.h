#pragma once
// The filter lists the project trusts to run code in pages: their raw script
// rules and trusted-only scriptlets are kept when they are converted (see
// ContentBlockerConverter/CosmeticRules/ScriptTrust.h); every other list
// loses them.
//
// The table holds the uBlock project's own lists (its filters, quick fixes,
// unbreak and privacy lists), on the addresses the shipped catalogue names
// and on the project's canonical ones, compared exactly. A list is trusted
// only when it is a list of the shipped catalogues under that address: a
// list the user added by address is never trusted, whatever its address.

#include "Velmora/Catalogue/SafariRuleItem.h"
#include "Velmora/Platform/Bundle.h"

#include <span>
#include <string_view>

namespace velmora {

std::span<const std::string_view> trustedListAddresses();

bool isTrustedListAddress(std::string_view address);

// `item` is in one of the shipped catalogues of `bundle` with the same id
// and address, and that address is in the table.
bool isTrustedList(const SafariRuleItem& item, const Bundle& bundle);

} // namespace velmora
