// The dialog framework: window life, element values, script operations and
// `show dialog`, driven through the host tables by a fake dialog.
#include "fake_module.h"

#include <cmath>

namespace uitest {
namespace {

using standin::BreachCount;

using DialogTest = UiTest;

TEST_F(DialogTest, OpenBuildsTheWindowAndCloseTearsItDownWithItsElements) {
  FakeDialog dialog;
  EXPECT_FALSE(standin::HasOpenDialog());
  // Open sends CREATE_LAYOUT and then INIT_VALUES. After that the host reports the window as open
  // with the dialog's title, and Action reads 1.
  ASSERT_TRUE(dialog.Open());
  EXPECT_EQ(dialog.MessageIds(), (std::vector<int32_t>{OX_DLGMSG_CREATE_LAYOUT, OX_DLGMSG_INIT_VALUES}));
  ASSERT_NE(dialog.tree, nullptr);
  EXPECT_TRUE(standin::HasOpenDialog());
  EXPECT_EQ(standin::OpenDialogTitle(), "Remover");
  EXPECT_EQ(dialog.Int(kAction), 1);

  // Opening an open window builds nothing new.
  EXPECT_TRUE(dialog.Open());
  // Still two messages: the second Open sent nothing.
  EXPECT_EQ(dialog.messages.size(), 2u);

  dialog.messages.clear();
  OxElement* oldTree = dialog.tree;
  ASSERT_TRUE(dialog.Close());
  // A close asks first (ASK_CLOSE), then tears down (DESTROYED). After that no elements remain
  // live.
  EXPECT_EQ(dialog.MessageIds(), (std::vector<int32_t>{OX_DLGMSG_ASK_CLOSE, OX_DLGMSG_DESTROYED}));
  EXPECT_FALSE(standin::HasOpenDialog());
  EXPECT_EQ(standin::LiveElements(), 0u);
  EXPECT_EQ(dialog.Int(kAction), -99) << "a closed window has no values";
  EXPECT_FALSE(dialog.Close()) << "closing a closed window";
  EXPECT_EQ(BreachCount(), 0u);

  // Reopening builds fresh elements; the old element handle stays dead.
  ASSERT_TRUE(dialog.Open());
  EXPECT_NE(dialog.tree, oldTree);
  EXPECT_EQ(dialog.Int(kWarn), 1);
  // The stale tree handle is refused and counted as one breach. The fresh tree redraws and adds
  // none.
  EXPECT_FALSE(areas.element->redraw(oldTree, OX_LIBRARY_TREEVIEW));
  EXPECT_EQ(BreachCount(), 1u);
  EXPECT_TRUE(areas.element->redraw(dialog.tree, OX_LIBRARY_TREEVIEW));
  EXPECT_EQ(BreachCount(), 1u);
}

// After Close, each use of the old tree handle fails and adds exactly one breach. The layout
// container is created before Close and released at the end, so only the tree is stale.
TEST_F(DialogTest, EveryUseOfAnElementOfAClosedWindowIsABreach) {
  FakeDialog dialog;
  FakeModel model;
  ASSERT_TRUE(dialog.Open());
  OxElement* tree = dialog.tree;
  OxContainer* layout = areas.container->create(-1);
  ASSERT_TRUE(dialog.Close());

  const std::vector<std::function<bool()>> uses = {
      [&] { return areas.tree->setRoot(tree, &model.rows, &kModel, &model, nullptr) != 0; },
      [&] {
        // refresh returns nothing, so this lambda answers false and only the breach count shows
        // that the call was refused.
        areas.tree->refresh(tree);
        return false;
      },
      [&] { return areas.tree->setLayout(tree, 0, layout) != 0; },
      [&] { return areas.element->redraw(tree, OX_LIBRARY_TREEVIEW) != 0; },
  };
  for (size_t i = 0; i < uses.size(); ++i) {
    const size_t before = BreachCount();
    EXPECT_FALSE(uses[i]()) << i;
    EXPECT_EQ(BreachCount(), before + 1) << i;
  }
  areas.container->release(layout);
}

TEST_F(DialogTest, ARefusedCloseKeepsTheWindowAndItsElements) {
  FakeDialog dialog;
  ASSERT_TRUE(dialog.Open());
  // With refuseClose set, both the fixture's Close and standin::Close send ASK_CLOSE and stop
  // there. No DESTROYED follows, the window stays open and its tree still redraws.
  dialog.refuseClose = 1;
  dialog.messages.clear();
  EXPECT_FALSE(dialog.Close());
  const auto script = standin::Close();
  EXPECT_FALSE(script.ok);
  EXPECT_EQ(script.reason, "the dialog refused to close");
  EXPECT_EQ(dialog.MessageIds(), (std::vector<int32_t>{OX_DLGMSG_ASK_CLOSE, OX_DLGMSG_ASK_CLOSE}));
  EXPECT_TRUE(standin::HasOpenDialog());
  EXPECT_TRUE(areas.element->redraw(dialog.tree, OX_LIBRARY_TREEVIEW));
  // Clearing the flag lets the next Close finish.
  dialog.refuseClose = 0;
  EXPECT_TRUE(standin::Close().ok);
  EXPECT_FALSE(standin::HasOpenDialog());
}

// destroy, unlike Close, sends neither ASK_CLOSE nor DESTROYED, and it frees the dialog and its
// elements at once without any breach.
TEST_F(DialogTest, DestroySendsNothingAndLeavesEveryHandleStale) {
  auto dialog = std::make_unique<FakeDialog>();
  ASSERT_TRUE(dialog->Open());
  OxDialog* handle = dialog->handle;
  OxElement* tree = dialog->tree;
  dialog->messages.clear();
  areas.dialog->destroy(handle);
  EXPECT_TRUE(dialog->messages.empty());
  EXPECT_EQ(standin::LiveDialogs(), 0u);
  EXPECT_EQ(standin::LiveElements(), 0u);
  EXPECT_FALSE(standin::HasOpenDialog());
  EXPECT_EQ(BreachCount(), 0u);

  int32_t out = 7;
  // getInt, open and redraw on the dead handles each add one breach, three in all, and getInt
  // leaves `out` at 7.
  EXPECT_FALSE(areas.dialog->getInt(handle, kAction, &out));
  EXPECT_EQ(out, 7);
  EXPECT_FALSE(areas.dialog->open(handle, OX_DIALOG_NONMODAL, 0, 0, 0, 0, 0, 0));
  EXPECT_FALSE(areas.element->redraw(tree, OX_LIBRARY_TREEVIEW));
  EXPECT_EQ(BreachCount(), 3u);
  dialog->handle = nullptr;
}

// Adding an OX_ELEM_IS_OPEN element works as a query. It answers false before Open and after Close
// and true between them, with no breach in any state.
TEST_F(DialogTest, IsOpenQueryFollowsTheWindow) {
  FakeDialog dialog;
  OxElementDesc query{};
  query.size = sizeof query;
  query.kind = OX_ELEM_IS_OPEN;
  EXPECT_FALSE(areas.dialog->addElement(dialog.handle, &query, nullptr));
  ASSERT_TRUE(dialog.Open());
  EXPECT_TRUE(areas.dialog->addElement(dialog.handle, &query, nullptr));
  ASSERT_TRUE(dialog.Close());
  EXPECT_FALSE(areas.dialog->addElement(dialog.handle, &query, nullptr));
  EXPECT_EQ(BreachCount(), 0u);
}

TEST_F(DialogTest, ValuesAreClampedTruncatedAndUnknownIdsLeaveTheOutputAlone) {
  FakeDialog dialog;
  ASSERT_TRUE(dialog.Open());
  // Sets kNumber as a float with the given limits. It answers whether setValue accepted the value.
  auto setNumber = [&](double value, double min, double max) {
    OxDialogValue v{};
    v.size = sizeof v;
    v.kind = OX_DLGVALUE_FLOAT;
    v.value = value;
    v.min = min;
    v.max = max;
    return areas.dialog->setValue(dialog.handle, kNumber, &v) != 0;
  };
  struct Case {
    double value, min, max, stored;
    int32_t asInt;
  };
  // The stored value is clamped into [min, max], and the int read truncates toward zero: 12.9
  // reads 12 and -3.5 reads -3. 500 with max 100 stores 100. 1e18 fits its limits as a double but
  // not an int32, so the int read gives INT32_MAX; -1e18 gives INT32_MIN.
  const Case cases[] = {
      {12.9, -100, 100, 12.9, 12},          {-3.5, -100, 100, -3.5, -3},
      {500, -100, 100, 100, 100},           {-500, -100, 100, -100, -100},
      {1e18, -1e18, 1e18, 1e18, INT32_MAX}, {-1e18, -1e18, 1e18, -1e18, INT32_MIN},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(setNumber(c.value, c.min, c.max)) << c.value;
    double number = 0;
    ASSERT_TRUE(areas.dialog->getNumber(dialog.handle, kNumber, &number));
    EXPECT_EQ(number, c.stored) << c.value;
    EXPECT_EQ(dialog.Int(kNumber), c.asInt) << c.value;
  }

  // A check box stores 0 or 1.
  dialog.SetInt(kWarn, 5);
  EXPECT_EQ(dialog.Int(kWarn), 1);
  dialog.SetInt(kWarn, 0);
  EXPECT_EQ(dialog.Int(kWarn), 0);

  // Unknown ids and value-less elements answer false without touching `out`.
  for (int32_t id : {4242, kProcess, 10004, kList}) {
    int32_t i = 77;
    double n = 77;
    // The ids are 4242 (no element), Process (a button) and the list, all holding no value, plus
    // 10004.
    EXPECT_FALSE(areas.dialog->getInt(dialog.handle, id, &i)) << id;
    EXPECT_FALSE(areas.dialog->getNumber(dialog.handle, id, &n)) << id;
    EXPECT_EQ(i, 77);
    EXPECT_EQ(n, 77);
  }
  EXPECT_EQ(BreachCount(), 0u);

  // Reversed limits and null outputs are breaches that change nothing.
  EXPECT_FALSE(setNumber(5, 10, 1));
  EXPECT_FALSE(areas.dialog->getInt(dialog.handle, kAction, nullptr));
  EXPECT_EQ(BreachCount(), 2u);
  // Still INT32_MIN from the last table case: the refused set with reversed limits kept -1e18.
  EXPECT_EQ(dialog.Int(kNumber), INT32_MIN);
}

// One script operation run against the open fake dialog. A null reason means the operation
// succeeds and must send exactly one COMMAND carrying commandId; a failure must send no message.
struct ScriptCase {
  const char* name;
  std::function<standin::UiOutcome()> run;
  const char* reason; // nullptr: succeeds
  int32_t commandId;  // the command sent on success
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) {
  *os << c.name;
}

// Combines the UiTest fixture with the ScriptCase parameter, so each row gets the fixture's areas.
class ScriptOperationTest : public UiTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptOperationTest, FailsWithAReasonAndSendsNothingOrSendsTheCommand) {
  FakeDialog dialog;
  ASSERT_TRUE(dialog.Open());
  // Messages from Open are cleared, so only what c.run sends is checked.
  dialog.messages.clear();
  const ScriptCase& c = GetParam();
  const standin::UiOutcome outcome = c.run();
  if (c.reason == nullptr) {
    EXPECT_TRUE(outcome.ok) << outcome.reason;
    ASSERT_EQ(dialog.messages.size(), 1u);
    EXPECT_EQ(dialog.messages[0], std::make_pair(OX_DLGMSG_COMMAND, c.commandId));
  } else {
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_TRUE(dialog.messages.empty());
  }
  EXPECT_EQ(BreachCount(), 0u);
}

// The rows cover several refusals. Action's entries are 0, 1 and 2, so 3 is refused with that
// list. 5009 is disabled, and its label is quoted. A check box takes only 0 or 1. A button must be
// pressed, not set. Choose fails on a list with no rows. The last argument names each test after
// its row.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptOperationTest,
    ::testing::Values(
        ScriptCase{"SetDropDownEntry", [] { return standin::SetElement(kAction, 2); }, nullptr, kAction},
        ScriptCase{"SetDropDownWithoutSuchEntry", [] { return standin::SetElement(kAction, 3); },
                   "drop-down 5008 has no entry 3 (entries: 0, 1, 2)", 0},
        ScriptCase{"SetDisabledCheckBox", [] { return standin::SetElement(kWarn, 0); },
                   "element 5009 \"Warn Before Deleting\" is disabled", 0},
        ScriptCase{"SetCheckBoxToTwo", [] { return standin::SetElement(5010, 2); },
                   "check box 5010 takes 0 or 1", 0},
        ScriptCase{"SetCheckBox", [] { return standin::SetElement(5010, 1); }, nullptr, 5010},
        ScriptCase{"SetNumber", [] { return standin::SetElement(kNumber, 1012345); }, nullptr, kNumber},
        ScriptCase{"SetUnknown", [] { return standin::SetElement(4242, 1); },
                   "the dialog has no element 4242", 0},
        ScriptCase{"SetButton", [] { return standin::SetElement(kProcess, 1); },
                   "element 1002 is a button; use press", 0},
        ScriptCase{"PressButton", [] { return standin::Press(kProcess); }, nullptr, kProcess},
        ScriptCase{"PressDropDown", [] { return standin::Press(kAction); },
                   "element 5008 is a drop-down, not a button", 0},
        ScriptCase{"PressUnknown", [] { return standin::Press(4242); }, "the dialog has no element 4242", 0},
        ScriptCase{"MenuEntry", [] { return standin::Menu(kAbout); }, nullptr, kAbout},
        ScriptCase{"MenuUnknown", [] { return standin::Menu(5002); }, "the dialog's menu has no entry 5002",
                   0},
        ScriptCase{"ChooseInAnUnboundList", [] { return standin::Choose(0); }, "the list shows no rows", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Every script operation, Close included, gives the same reason when no window is open.
// DialogLines and ListLines are empty then.
TEST_F(DialogTest, ScriptOperationsWithoutAnOpenDialogFail) {
  for (const auto& outcome : {standin::SetElement(kAction, 1), standin::Press(kProcess),
                              standin::Menu(kAbout), standin::Close(), standin::Choose(0)}) {
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.reason, "no dialog is open");
  }
  EXPECT_TRUE(standin::DialogLines().empty());
  EXPECT_TRUE(standin::ListLines().empty());
}

TEST_F(DialogTest, ScriptValuesReachTheDialogBeforeItsCommand) {
  FakeDialog dialog;
  ASSERT_TRUE(dialog.Open());
  std::vector<int32_t> seen;
  // SetElement stores the value before it sends the command, so the handler reads the new value.
  // Action reads 2, and 5e18 stores as the field's 1e18 but reads as INT32_MAX.
  dialog.onCommand = [&](FakeDialog& d, int32_t id) { seen.push_back(d.Int(id)); };
  ASSERT_TRUE(standin::SetElement(kAction, 2).ok);
  ASSERT_TRUE(standin::SetElement(kNumber, 5e18).ok); // clamped like a person's typing
  EXPECT_EQ(seen, (std::vector<int32_t>{2, INT32_MAX}));
  double number = 0;
  areas.dialog->getNumber(dialog.handle, kNumber, &number);
  EXPECT_EQ(number, 1e18);
}

TEST_F(DialogTest, DropDownEntriesCanBeReplacedWhileTheWindowIsOpen) {
  FakeDialog dialog;
  ASSERT_TRUE(dialog.Open());
  // As a type change does: clear the entries, add new ones, show the first.
  dialog.onCommand = [](FakeDialog& d, int32_t id) {
    // Setting check box 5010 runs this handler. It replaces Action's entries with 0 and 2, so
    // entry 1 is now refused with the new list and entry 2 shows its new label.
    if (id != OX_ID_KEEP_LAYER_SHADERS)
      return;
    d.Add(OX_ELEM_DROPDOWN_CLEAR, kAction, "");
    d.Add(OX_ELEM_DROPDOWN_ENTRY, kAction, "All Materials", 0);
    d.Add(OX_ELEM_DROPDOWN_ENTRY, kAction, "Selected Materials Only", 2);
    d.SetInt(kAction, 0);
  };
  ASSERT_TRUE(standin::SetElement(5010, 1).ok);
  EXPECT_EQ(standin::SetElement(kAction, 1).reason, "drop-down 5008 has no entry 1 (entries: 0, 2)");
  ASSERT_TRUE(standin::SetElement(kAction, 2).ok);
  EXPECT_EQ(dialog.Int(kAction), 2);
  const auto lines = standin::DialogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Action to Take: [Selected Materials Only v]"),
            lines.end());
  EXPECT_EQ(BreachCount(), 0u);
}

TEST_F(DialogTest, RestoreOpensTheWindowLikeOpen) {
  FakeDialog dialog;
  // restore sends the same two messages as Open and leaves the window open.
  ASSERT_TRUE(areas.dialog->restore(dialog.handle, 1066888, 0, nullptr));
  EXPECT_EQ(dialog.MessageIds(), (std::vector<int32_t>{OX_DLGMSG_CREATE_LAYOUT, OX_DLGMSG_INIT_VALUES}));
  EXPECT_TRUE(standin::HasOpenDialog());
  EXPECT_TRUE(standin::Close().ok);
}

TEST_F(DialogTest, ADisabledButtonCannotBePressed) {
  FakeDialog dialog;
  ASSERT_TRUE(dialog.Open());
  // Disabling Process makes Press fail with the button's label and send no command.
  areas.dialog->enable(dialog.handle, kProcess, 0);
  dialog.messages.clear();
  const auto outcome = standin::Press(kProcess);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.reason, "element 1002 \"Process\" is disabled");
  EXPECT_TRUE(dialog.messages.empty());
}

TEST_F(DialogTest, CancelClosesTheWindowFromInsideItsOwnCommand) {
  FakeDialog dialog;
  ASSERT_TRUE(dialog.Open());
  OxElement* tree = dialog.tree;
  dialog.messages.clear();
  // Cancel's command closes the window within the same Press: COMMAND, ASK_CLOSE and DESTROYED all
  // arrive in one call. After it, no dialog is open and the old tree counts as a breach.
  EXPECT_TRUE(standin::Press(kCancel).ok);
  EXPECT_EQ(dialog.MessageIds(),
            (std::vector<int32_t>{OX_DLGMSG_COMMAND, OX_DLGMSG_ASK_CLOSE, OX_DLGMSG_DESTROYED}));
  EXPECT_FALSE(standin::HasOpenDialog());
  EXPECT_EQ(standin::Press(kProcess).reason, "no dialog is open");
  EXPECT_FALSE(areas.element->redraw(tree, OX_LIBRARY_TREEVIEW));
  EXPECT_EQ(BreachCount(), 1u);
}

TEST_F(DialogTest, ACloseWhileAskedIsRefusedAndTheFirstCloseGoesOn) {
  FakeDialog dialog;
  ASSERT_TRUE(dialog.Open());
  bool nestedClosed = true;
  // A Close attempted while ASK_CLOSE is being handled is refused, yet the outer Close still
  // completes, with no breach.
  dialog.onAskClose = [&](FakeDialog& d) { nestedClosed = d.Close(); };
  EXPECT_TRUE(dialog.Close());
  EXPECT_FALSE(nestedClosed);
  EXPECT_FALSE(standin::HasOpenDialog());
  EXPECT_EQ(BreachCount(), 0u);
}

TEST_F(DialogTest, DestroyFromInsideACommandIsSafe) {
  FakeDialog dialog;
  ASSERT_TRUE(dialog.Open());
  // The handler destroys its own dialog during the Process command. Press still reports ok, and
  // the dialog and its elements are all freed without a breach.
  dialog.onCommand = [](FakeDialog& d, int32_t id) {
    if (id == kProcess) {
      d.areas.dialog->destroy(d.handle);
      d.handle = nullptr;
    }
  };
  EXPECT_TRUE(standin::Press(kProcess).ok);
  EXPECT_FALSE(standin::HasOpenDialog());
  EXPECT_EQ(standin::LiveDialogs(), 0u);
  EXPECT_EQ(standin::LiveElements(), 0u);
  EXPECT_EQ(BreachCount(), 0u);
}

TEST_F(DialogTest, TheMostRecentlyOpenedDialogIsTheOneScriptsUse) {
  FakeDialog first, second;
  second.withTree = false;
  // The later-opened dialog receives the script's press. Opening the first again moves it to the
  // front, so the next press reaches it, and closing it leaves the second open.
  ASSERT_TRUE(first.Open());
  ASSERT_TRUE(second.Open());
  first.messages.clear();
  second.messages.clear();
  ASSERT_TRUE(standin::Press(kProcess).ok);
  EXPECT_TRUE(first.messages.empty());
  EXPECT_EQ(second.messages.size(), 1u);
  ASSERT_TRUE(first.Open()); // brought to the front
  ASSERT_TRUE(standin::Press(kProcess).ok);
  EXPECT_EQ(first.messages.size(), 1u);
  ASSERT_TRUE(standin::Close().ok);
  EXPECT_TRUE(standin::HasOpenDialog()) << "the other one is still open";
}

TEST_F(DialogTest, LayoutMisuseIsReportedAndChangesNothing) {
  FakeDialog dialog;
  const auto breaches = [] { return BreachCount(); };
  // No window yet: layout calls are breaches.
  Txt t("x");
  // Before Open, groupBegin and addElement are each a breach, two in all.
  EXPECT_FALSE(areas.dialog->groupBegin(dialog.handle, 1, 0, 1, 0, t, 0, 0, 0));
  OxElementDesc d{};
  d.size = sizeof d;
  d.kind = OX_ELEM_BUTTON;
  EXPECT_FALSE(areas.dialog->addElement(dialog.handle, &d, nullptr));
  EXPECT_EQ(breaches(), 2u);

  dialog.extraLayout = [](FakeDialog& f) {
    // Layout adds six refused calls: groupEnd with no group, an entry for a missing drop-down, an
    // entry id already taken, an unknown kind, an unmatched submenu end and a null description.
    // That brings the total to 8.
    EXPECT_FALSE(f.areas.dialog->groupEnd(f.handle)); // nothing open
    OxElementDesc e{};
    e.size = sizeof e;
    e.kind = OX_ELEM_DROPDOWN_ENTRY;
    e.id = 4242; // no such drop-down
    EXPECT_FALSE(f.areas.dialog->addElement(f.handle, &e, nullptr));
    e.id = kAction;
    e.extra = 1; // entry id taken
    EXPECT_FALSE(f.areas.dialog->addElement(f.handle, &e, nullptr));
    e.kind = 999;
    EXPECT_FALSE(f.areas.dialog->addElement(f.handle, &e, nullptr));
    e.kind = OX_ELEM_SUBMENU_END;
    EXPECT_FALSE(f.areas.dialog->addElement(f.handle, &e, nullptr));
    EXPECT_FALSE(f.areas.dialog->addElement(f.handle, nullptr, nullptr));
  };
  ASSERT_TRUE(dialog.Open());
  EXPECT_EQ(breaches(), 8u);
  const auto elements = standin::OpenDialogElements();
  const auto action =
      std::find_if(elements.begin(), elements.end(), [](const auto& e) { return e.id == kAction; });
  ASSERT_NE(action, elements.end());
  // Action still has three entries, so the refused entry with id 1 added nothing.
  EXPECT_EQ(action->entries.size(), 3u);
  // Open kind 10 is refused as a ninth breach; only non-modal windows open.
  EXPECT_FALSE(areas.dialog->open(dialog.handle, 10, 0, 0, 0, 0, 0, 0)) << "modal is not offered";
  EXPECT_EQ(breaches(), 9u);
}

TEST_F(DialogTest, ForeignAndNullHandlesAreRefusedByEveryDialogFunction) {
  FakeDialog dialog;
  ASSERT_TRUE(dialog.Open());
  // A container handle cast to OxDialog and a null pointer are each passed to all 13 dialog
  // functions. Every call adds one breach, destroy included even though it returns nothing.
  OxContainer* container = areas.container->create(1);
  // A handle of another kind in the dialog's place.
  auto* foreign = reinterpret_cast<OxDialog*>(container);
  Txt t("x");
  OxElementDesc desc{};
  desc.size = sizeof desc;
  desc.kind = OX_ELEM_BUTTON;
  OxDialogValue value{};
  value.size = sizeof value;
  value.kind = OX_DLGVALUE_INT;
  int32_t i = 3;
  double n = 3;
  for (OxDialog* bad : {foreign, static_cast<OxDialog*>(nullptr)}) {
    const size_t before = BreachCount();
    EXPECT_FALSE(areas.dialog->addElement(bad, &desc, nullptr));
    EXPECT_FALSE(areas.dialog->groupBegin(bad, 1, 0, 1, 0, t, 0, 0, 0));
    EXPECT_FALSE(areas.dialog->groupEnd(bad));
    EXPECT_FALSE(areas.dialog->groupBorder(bad, 5));
    EXPECT_FALSE(areas.dialog->groupSpacing(bad, 1, 1, 1, 1));
    EXPECT_FALSE(areas.dialog->getInt(bad, kAction, &i));
    EXPECT_FALSE(areas.dialog->getNumber(bad, kNumber, &n));
    EXPECT_FALSE(areas.dialog->setValue(bad, kAction, &value));
    EXPECT_FALSE(areas.dialog->enable(bad, kAction, 1));
    EXPECT_FALSE(areas.dialog->open(bad, OX_DIALOG_NONMODAL, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(areas.dialog->restore(bad, 0, 0, nullptr));
    EXPECT_FALSE(areas.dialog->close(bad));
    areas.dialog->destroy(bad);
    EXPECT_EQ(BreachCount(), before + 13);
  }
  // The refused getInt and getNumber calls left i and n untouched.
  EXPECT_EQ(i, 3);
  EXPECT_EQ(n, 3);
  // create with null arguments returns null, and the real dialog stays open through all of this.
  EXPECT_EQ(areas.dialog->create(nullptr, nullptr), nullptr);
  EXPECT_TRUE(standin::HasOpenDialog());
  areas.container->release(container);
}

TEST_F(DialogTest, ShowDialogDrawsTheLayoutRowByRow) {
  FakeDialog dialog;
  FakeModel model;
  model.rows = {{0, "Cube", "Wobble"}};
  dialog.model = &model;
  ASSERT_TRUE(dialog.Open());
  // Lines are rendered in order: title, menu, group label, indented rows, buttons, then the list
  // label, header and each row with its cells joined by " | ".
  const std::vector<std::string> expected = {
      "Remover",
      "Menu: Help [About...]",
      "Options",
      "  Action to Take: [Generate List v]",
      "  [x] Warn Before Deleting (disabled)  [ ] Keep",
      "  Plugin ID: [0]",
      "[Process]  [Cancel]",
      "List:",
      "  Object | Tag",
      "  Cube | Wobble",
  };
  EXPECT_EQ(standin::DialogLines(), expected);

  // Passing true appends each element's id after it. For the menu entry and the list, the id goes
  // inside the brackets or before the colon.
  const std::vector<std::string> withIds = {
      "Remover",
      "Menu: Help [About... #5001]",
      "Options",
      "  Action to Take: [Generate List v] #5008",
      "  [x] Warn Before Deleting #5009 (disabled)  [ ] Keep #5010",
      "  Plugin ID: [0] #1005",
      "[Process] #1002  [Cancel] #1003",
      "List #10000:",
      "  Object | Tag",
      "  Cube | Wobble",
  };
  EXPECT_EQ(standin::DialogLines(true), withIds);
  EXPECT_EQ(BreachCount(), 0u);
}

TEST_F(DialogTest, ShowDialogMarksUnknownDropDownValuesAndDisabledLists) {
  FakeDialog dialog;
  ASSERT_TRUE(dialog.Open());
  // Action 9 has no entry, so it is drawn as "?". A disabled list gets "(disabled)" after its
  // label.
  dialog.SetInt(kAction, 9);
  areas.dialog->enable(dialog.handle, kList, 0);
  const auto lines = standin::DialogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Action to Take: [? v]"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "List: (disabled)"), lines.end());
}

} // namespace
} // namespace uitest
