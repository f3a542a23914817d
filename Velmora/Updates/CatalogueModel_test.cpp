/*
 * Runs the model against a real controller and records the GObject signals that bound rows would
 * receive. The fixture loads two groups, reloads the model once and only then attaches the
 * recorder, so the recorded names and splices come from the test's own steps. Tests act on the
 * controller, pass the change on to the model as a screen would, and compare both the item values
 * and the notifications.
 */
#include "Velmora/Updates/CatalogueModel.h"

#include "Velmora/Updates/CatalogueController.h"
#include "Velmora/Updates/ListStatus.h"
#include "Velmora/Updates/UpdatesTestSupport.h"

#include <algorithm>

namespace velmora {
namespace {

using testing::RecordingScreen;
using testing::UpdatesFixture;
using testing::writeFile;
using Names = std::vector<std::string>;

// What the bound rows would be told: every property notification of every
// item ("<id>:<property>") and every change to a group's list of items.
struct Recorder {
    Names notified;
    int spliced = 0;

    // Connects only to the groups and items present now. Items that a later splice brings in are
    // not watched, so this has to follow the first reload.
    void watch(CatalogueModel& model)
    {
        for (int g = 0; g < model.groupCount(); ++g) {
            // The unary plus turns the captureless lambda into a plain function pointer, which
            // G_CALLBACK can cast; the recorder travels as user data.
            g_signal_connect(model.group(g), "items-changed", G_CALLBACK(+[](GListModel*, guint, guint, guint, Recorder* self) {
                ++self->spliced;
            }), this);
            // "notify" without a property name hears every property of the item.
            for (guint r = 0; r < g_list_model_get_n_items(model.group(g)); ++r)
                g_signal_connect(model.item(g, static_cast<int>(r)), "notify", G_CALLBACK(+[](GObject* item, GParamSpec* spec, Recorder* self) {
                    self->notified.push_back(std::to_string(catalogueListItemRule(VM_CATALOGUE_LIST_ITEM(item)).id) + ":" + spec->name);
                }), this);
        }
    }
    // Properties set together are notified together, in no fixed order.
    Names sorted() const
    {
        Names names = notified;
        std::ranges::sort(names);
        return names;
    }
    void clear()
    {
        notified.clear();
        spliced = 0;
    }
};

struct CatalogueModelTest : UpdatesFixture {
    RecordingScreen screen;
    std::shared_ptr<CatalogueController> controller;
    CatalogueModel model;
    Recorder recorder;

    CatalogueModelTest()
    {
        // Tests address these lists by place: group 0 holds ids 1, 2 and 99, group 1 holds id 3.
        // Only list 1 starts switched on.
        setResource(CatalogueKind::category,
            { { "general", { item(1, "/ads.txt", true), item(2, "/gone.txt"), item(99, "") } },
                { "trackers", { item(3, "/track.txt") } } });
        setResource(CatalogueKind::regional, { });
        controller = CatalogueController::create(CatalogueKind::category, *services, screen);
        // Has to precede the reload, which copies whatever catalogue the controller holds at that
        // moment.
        controller->loadRuleLists();
        EXPECT_TRUE(model.reload(*controller)) << "the first load lays out the groups";
        recorder.watch(model);
    }
    ~CatalogueModelTest() override
    {
        // The handlers point at the recorder: the items go first.
        model = CatalogueModel();
    }
    bool open(int group, int row) const
    {
        // g_object_get writes a gboolean, which is an int; the address of a bool would be too
        // small for it.
        gboolean on = FALSE;
        g_object_get(model.item(group, row), "open", &on, nullptr);
        return on;
    }
    std::string status(int group, int row) const { return catalogueListItemStatus(model.item(group, row)); }
};

TEST_F(CatalogueModelTest, HoldsEveryGroupsListsWithWhatTheirRowsShow)
{
    ASSERT_EQ(model.groupCount(), 2);
    EXPECT_EQ(model.groupTitle(0), "general");
    EXPECT_EQ(model.groupTitle(1), "trackers");
    EXPECT_EQ(g_list_model_get_n_items(model.group(0)), 3u);
    EXPECT_EQ(g_list_model_get_item_type(model.group(0)), VM_TYPE_CATALOGUE_LIST_ITEM);
    // One past the last row, then one past the last group.
    EXPECT_EQ(model.item(0, 3), nullptr);
    EXPECT_EQ(model.item(2, 0), nullptr);

    struct Expected {
        int group, row;
        const char* title;
        bool open, builtIn;
        const char* status;
    };
    // Only a list that is on has a status line: list 1 has no files yet and says so, while the
    // lists that are off and the built-in one show an empty text.
    const Expected rows[] = {
        { 0, 0, "List 1", true, false, "Not downloaded yet" },
        { 0, 1, "List 2", false, false, "" },
        { 0, 2, "List 99", false, true, "" },
        { 1, 0, "List 3", false, false, "" },
    };
    for (const Expected& expected : rows) {
        SCOPED_TRACE(expected.title);
        char* title = nullptr;
        // Starts as TRUE, so the check for false below passes only if the property was really
        // read.
        gboolean open = FALSE, builtIn = FALSE, switching = TRUE;
        g_object_get(model.item(expected.group, expected.row), "title", &title, "open", &open, "built-in", &builtIn,
            "switching", &switching, nullptr);
        EXPECT_STREQ(title, expected.title);
        // g_object_get returns a copy of the string, which the caller frees.
        g_free(title);
        EXPECT_EQ(open != FALSE, expected.open);
        EXPECT_EQ(builtIn != FALSE, expected.builtIn);
        EXPECT_FALSE(switching);
        EXPECT_EQ(status(expected.group, expected.row), expected.status);
    }
}

TEST_F(CatalogueModelTest, AStateCheckThatChangesNothingTellsTheRowsNothing)
{
    // The enable section comes and goes: the groups and their items stay.
    CatalogueListItem* first = model.item(0, 0);
    for (bool allEnabled : { true, false, false, true }) {
        SCOPED_TRACE(allEnabled);
        controller->applyBlockerStates(allEnabled);
        // While the enable section is shown, the status of group 0 is asked for at section 1. A
        // wrong offset would fetch another row's text and show up as a status notification.
        EXPECT_FALSE(model.reload(*controller));
    }
    EXPECT_EQ(recorder.notified, Names {});
    EXPECT_EQ(recorder.spliced, 0);
    // Compares the object itself: an equal but newly made item would fail here.
    EXPECT_EQ(model.item(0, 0), first);
}

TEST_F(CatalogueModelTest, SwitchingOneListChangesOnlyItsItem)
{
    writeFile(paths.container() / "1.json", "[]");
    // The controller reloads the row it switched off, as the screen does.
    controller->toggleRule(0, 0);
    // Switching off reports its row before toggleRule() returns, so the main queue need not run.
    // Switching on, further down, is waited for.
    ASSERT_EQ(screen.events.back(), "row:0:0");
    model.reloadRow(*controller, 0, 0);
    EXPECT_FALSE(open(0, 0));
    EXPECT_EQ(status(0, 0), "") << "a list off has no status line";
    // Open goes from true to false and the status from "Not downloaded yet" to empty. `switching`
    // was false already, so ending it adds no third entry.
    EXPECT_EQ(recorder.sorted(), (Names { "1:open", "1:status" }));
    EXPECT_EQ(recorder.spliced, 0);

    // With the enable section shown, table section 1 is group 0.
    controller->applyBlockerStates(false);
    controller->applyBlockerStates(false);
    ASSERT_TRUE(controller->showEnableBlocking());
    // Done before the recorder is cleared, so that anything this reload notifies is not counted
    // against the switch that follows.
    model.reload(*controller);
    recorder.clear();
    controller->toggleRule(2, 0); // group 1: list 3, switched on
    ASSERT_TRUE(runMainQueueUntil([&] { return !controller->isBusy(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(screen.saw("row:2:0"));
    // Section 2 less the enable section is group 1, so the item changed is list 3.
    model.reloadRow(*controller, 2, 0);
    EXPECT_TRUE(open(1, 0));
    EXPECT_EQ(status(1, 0), "Updated just now · 1 rule");
    EXPECT_EQ(recorder.sorted(), (Names { "3:open", "3:status" }));
}

TEST_F(CatalogueModelTest, AnsweredRowEndsSwitchingEvenWhenItsListDidNotChange)
{
    CatalogueListItem* lost = model.item(0, 1);
    // Set directly, standing in for the row that marks its item before it asks the controller.
    catalogueListItemSetSwitching(lost, true);
    controller->toggleRule(0, 1); // HTTP 404: stays off
    ASSERT_TRUE(runMainQueueUntil([&] { return !controller->isBusy(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(catalogueListItemIsSwitching(lost)) << "only the answer ends it";
    ASSERT_TRUE(screen.saw("row:0:1")) << "a failed switch-on gives the row its list again";
    model.reloadRow(*controller, 0, 1);
    EXPECT_FALSE(catalogueListItemIsSwitching(lost));
    EXPECT_FALSE(open(0, 1));
    // One entry for the start and one for the end. The list stayed off with an empty status, so
    // reloadRow() had nothing else to notify. The two come from separate calls, so their order is
    // fixed and needs no sorting.
    EXPECT_EQ(recorder.notified, (Names { "2:switching", "2:switching" }));

    // A state check in between leaves the request pending.
    catalogueListItemSetSwitching(lost, true);
    model.reload(*controller);
    EXPECT_TRUE(catalogueListItemIsSwitching(lost));
}

TEST_F(CatalogueModelTest, StatusChangesAndNewListsReachTheirItems)
{
    // Another refresh wrote list 1's files: only its status line changes.
    writeFile(paths.files() / "1.txt", "||ads.example^\n");
    ASSERT_TRUE(writeRuleCount(paths, 1, 1));
    // No enable section is shown here, so section 0 is group 0.
    model.statusChanged(*controller, 0, 0);
    EXPECT_EQ(status(0, 0), "Updated just now · 1 rule");
    EXPECT_EQ(recorder.notified, (Names { "1:status" }));

    // A place that holds another list gets a new item, in one splice of its
    // group; the other group keeps its items untouched.
    recorder.clear();
    CatalogueListItem* tracker = model.item(1, 0);
    Catalogue changed = controller->ruleLists();
    // Removes list 2, leaving ids 1 and 99: list 99 moves from row 2 to row 1.
    changed[0].list.erase(changed[0].list.begin() + 1);
    setStored(CatalogueKind::category, changed);
    // The model outlives the controller it was first loaded from, and is simply given the new one
    // in the next reload.
    controller = CatalogueController::create(CatalogueKind::category, *services, screen);
    controller->loadRuleLists();
    EXPECT_FALSE(model.reload(*controller)) << "the same groups";
    EXPECT_EQ(g_list_model_get_n_items(model.group(0)), 2u);
    EXPECT_EQ(catalogueListItemRule(model.item(0, 1)).id, 99);
    // Three items against two lists fails the size check, so the whole group is replaced at once,
    // list 1 included although its place did not change.
    EXPECT_EQ(recorder.spliced, 1);
    EXPECT_EQ(model.item(1, 0), tracker);
    // The replaced items were never changed, only dropped, and list 3 was assigned the values it
    // already had.
    EXPECT_EQ(recorder.notified, Names {});
}

} // namespace
} // namespace velmora
