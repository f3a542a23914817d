#pragma once
// Where a catalogue lives: the shipped resource document, or, once the user
// has changed a switch, the copy stored in the user defaults under the
// catalogue's key (the whole document as data).
//
// load() is the screen's loadRuleLists without the table: it returns the
// catalogue to show and whether it must be stored at once (after the
// carry-over of switches from a stored copy whose first list has no
// address onto the resource, by position). A stored copy that cannot be
// decoded is logged and left untouched, and the resource is shown; the next
// save() replaces it. A resource that is missing or cannot be decoded is
// logged and gives an empty catalogue.
// readStored() is what the refresh reads: the stored copy or nothing.

#include "Velmora/Catalogue/CatalogueKind.h"
#include "Velmora/Catalogue/SafariRuleItem.h"
#include "Velmora/Platform/Bundle.h"
#include "Velmora/Platform/UserDefaults.h"

#include <optional>

namespace velmora {

class CatalogueStore {
public:
    CatalogueStore(CatalogueKind kind, UserDefaults& userDefaults, const Bundle& bundle)
        : m_kind(kind), m_userDefaults(userDefaults), m_bundle(bundle) { }

    struct Loaded {
        Catalogue catalogue;
        bool mustSave = false;     // the carry-over ran: store the result now
        bool fromStorage = false;  // read from the stored copy (with or without carry-over)
    };
    Loaded load() const;
    void save(const Catalogue& catalogue);
    // The stored copy, without the carry-over; nothing when none is stored or
    // it cannot be decoded (logged).
    std::optional<Catalogue> readStored() const;
    // The resource document; nothing when missing or undecodable (logged).
    std::optional<Catalogue> readResource() const;
    // What the user sees: the stored copy when readable, else the resource.
    Catalogue effective() const;

    CatalogueKind kind() const { return m_kind; }

private:
    CatalogueKind m_kind;
    UserDefaults& m_userDefaults;
    const Bundle& m_bundle;
};

// The carry-over of step 3-5: `stored`'s open flags (by id, later items
// winning) copied onto `resource` by position.
Catalogue carryOverOpenFlags(const Catalogue& stored, Catalogue resource);
// Whether a stored catalogue takes the carry-over path: its first group has a
// first item, and that item's url is empty.
bool needsCarryOver(const Catalogue& stored);

} // namespace velmora
