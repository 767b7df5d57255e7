// The command registry: what a registration keeps, which registrations are
// refused (and which of those are breaches), the host's calls into a
// command, and that every registered command is destroyed exactly once.
#include "core/texts.h"
#include "runtime/support.h"

namespace standin::test {
namespace {

// Counters that each callback in kCallbacks bumps, so a test can see how often the registry called
// into the command; layout keeps the last pointer that restoreLayout was given.
struct FakeCommand {
  int executed = 0;
  int destroyed = 0;
  int restored = 0;
  void* layout = nullptr;
};

// The registry hands back the `self` of the registration, and every registration made here uses a
// FakeCommand (or null in a refused case), so the cast holds.
FakeCommand* Self(void* self) {
  return static_cast<FakeCommand*>(self);
}

// A complete callback table: size covers the whole struct, so the registry takes every slot as
// present; execute counts and answers 1, and state answers 0x40000000, which the tests expect back
// from CommandState unchanged.
const OxCommandCallbacks kCallbacks{
    .size = sizeof(OxCommandCallbacks),
    .destroy = [](void* self) { ++Self(self)->destroyed; },
    .execute = [](void* self, OxDocument*) -> OxBool { return ++Self(self)->executed, 1; },
    .unused3 = [](void*) -> OxBool { return 0; },
    .unused4 = [](void*) -> OxBool { return 0; },
    .state = [](void*, OxDocument*) -> int32_t { return 0x40000000; },
    .unused6 = [](void*) -> OxBool { return 0; },
    .restoreLayout = [](void* self, void* layout) -> OxBool {
      // The comma operator bumps the count, stores the layout pointer, then yields 1 as the
      // answer.
      return ++Self(self)->restored, Self(self)->layout = layout, 1;
    },
    .text = [](void*) -> OxText* { return nullptr; },
    .message = [](void*, int32_t, void*) -> OxBool { return 1; },
};

// Each test gets fresh name and help texts; registrations only borrow them, which is what lets
// KeepsCopiesOfWhatItIsGiven release one mid-test.
class CommandsTest : public RuntimeTest {
protected:
  // The base SetUp must run first, since NewText needs the runtime it prepares.
  void SetUp() override {
    RuntimeTest::SetUp();
    name = NewText("Orphanex");
    help = NewText("Removes plug-in instances");
  }
  // The texts are released before the base TearDown resets the runtime that owns them.
  void TearDown() override {
    ReleaseText(name, "test");
    ReleaseText(help, "test");
    RuntimeTest::TearDown();
  }
  // The areas are looked up in the host tables on each call rather than cached.
  const OxCommandArea* commands() const { return AreaOf<OxCommandArea>(tables(), OX_AREA_COMMAND); }
  const OxBitmapArea* bitmaps() const { return AreaOf<OxBitmapArea>(tables(), OX_AREA_BITMAP); }

  // Builds a registration that is valid in every field, with size set to the full record; the
  // malformed cases start from this and spoil exactly one field.
  OxCommandRegistration Registration(int32_t id, FakeCommand* self,
                                     const OxCommandCallbacks* callbacks = &kCallbacks) const {
    OxCommandRegistration r{};
    r.size = sizeof r;
    r.pluginId = id;
    r.name = name;
    r.infoFlags = 0;
    r.help = help;
    r.apiVersion = OX_API_VERSION_WIN;
    r.callbacks = callbacks;
    r.self = self;
    return r;
  }

  OxText* name = nullptr;
  OxText* help = nullptr;
};

// The registry must copy the name, help and icon size at registration: after the borrowed bitmap
// and name text are released, the kept record still reports them, with the 32x24 icon read as
// width 32 and height 24.
TEST_F(CommandsTest, KeepsCopiesOfWhatItIsGiven) {
  TempDir dir;
  WritePng(dir / "icon.png", 32, 24);
  OxBitmap* icon = bitmaps()->create();
  OxText* iconPath = NewText(dir / "icon.png");
  ASSERT_TRUE(bitmaps()->load(icon, iconPath));
  ReleaseText(iconPath, "test");

  FakeCommand command;
  OxCommandRegistration r = Registration(1066888, &command);
  r.icon = icon;
  r.infoFlags = 3;
  ASSERT_TRUE(commands()->registerCommand(&r));
  // Everything borrowed goes away; the registry still has its copies.
  bitmaps()->release(icon);
  ReleaseText(name, "test");
  // TearDown releases `name` again, so the field is cleared once it is gone here.
  name = nullptr;

  const RegisteredCommand* kept = FindCommand(1066888);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->name, "Orphanex");
  EXPECT_EQ(kept->help, "Removes plug-in instances");
  EXPECT_EQ(kept->infoFlags, 3);
  EXPECT_TRUE(kept->hasIcon);
  EXPECT_EQ(kept->iconWidth, 32u);
  EXPECT_EQ(kept->iconHeight, 24u);
  EXPECT_EQ(kept->apiVersion, OX_API_VERSION_WIN);
  // The object pointer is kept as given, the same address, unlike the texts.
  EXPECT_EQ(kept->self, &command);
  EXPECT_EQ(BreachCount(), 0u);
  // destroy runs here, while `command` still lives on this stack frame.
  DestroyCommands();
}

// A created bitmap that was never loaded still counts as an icon, but with width 0.
TEST_F(CommandsTest, AnIconThatNeverLoadedIsAnIconWithoutSize) {
  FakeCommand command;
  OxBitmap* icon = bitmaps()->create();
  OxCommandRegistration r = Registration(7, &command);
  r.icon = icon;
  ASSERT_TRUE(commands()->registerCommand(&r));
  EXPECT_TRUE(FindCommand(7)->hasIcon);
  EXPECT_EQ(FindCommand(7)->iconWidth, 0u);
  bitmaps()->release(icon);
  DestroyCommands();
}

// Each case differs from a good registration in one field, and each must be refused with exactly
// one new breach.
TEST_F(CommandsTest, MalformedRegistrationsAreBreachesAndRefused) {
  FakeCommand command;
  OxCommandCallbacks shortTable = kCallbacks;
  // The table claims to end before the message slot, so it is one slot short.
  shortTable.size = offsetof(OxCommandCallbacks, message);
  OxCommandCallbacks nullSlot = kCallbacks;
  nullSlot.destroy = nullptr;
  // Created then released, so these handles are stale when the registration names them.
  OxText* stale = NewText("gone");
  ReleaseText(stale, "test");
  OxBitmap* staleIcon = bitmaps()->create();
  bitmaps()->release(staleIcon);

  struct Case {
    const char* what;
    OxCommandRegistration registration;
  };
  std::vector<Case> cases = {
      {"null object", Registration(1, nullptr)},
      {"null callbacks", Registration(1, &command, nullptr)},
      {"short callbacks", Registration(1, &command, &shortTable)},
      {"null destroy", Registration(1, &command, &nullSlot)},
      {"short record", Registration(1, &command)},
      {"stale name", Registration(1, &command)},
      {"stale icon", Registration(1, &command)},
  };
  // The indices follow the order of `cases` above; case 4 claims a record that ends before its
  // `self` field.
  cases[4].registration.size = offsetof(OxCommandRegistration, self);
  cases[5].registration.name = stale;
  cases[6].registration.icon = staleIcon;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = BreachCount();
    EXPECT_FALSE(commands()->registerCommand(&c.registration));
    EXPECT_EQ(BreachCount(), before + 1);
  }
  // A null record is refused too; its breach count is not checked.
  EXPECT_FALSE(commands()->registerCommand(nullptr));
  EXPECT_TRUE(Commands().empty());
  DestroyCommands();
  EXPECT_EQ(command.destroyed, 0) << "a refused command stays the module's";
}

// A taken id and the RefuseRegistrations switch both make registerCommand answer false, but
// neither counts as a breach.
TEST_F(CommandsTest, RefusalsAHostMayGiveAreNoBreaches) {
  FakeCommand first, second, third;
  OxCommandRegistration r = Registration(1066888, &first);
  ASSERT_TRUE(commands()->registerCommand(&r));
  // The same record, still with id 1066888, now carries `second`, so it collides with `first`.
  r.self = &second;
  EXPECT_FALSE(commands()->registerCommand(&r)) << "id taken";
  RefuseRegistrations(true);
  OxCommandRegistration other = Registration(5, &third);
  EXPECT_FALSE(commands()->registerCommand(&other)) << "refused by switch";
  RefuseRegistrations(false);
  EXPECT_TRUE(commands()->registerCommand(&other));
  EXPECT_EQ(BreachCount(), 0u);
  EXPECT_EQ(Commands().size(), 2u);
  DestroyCommands();
  // Only the accepted commands are destroyed: `second` was refused and stays untouched.
  EXPECT_EQ(first.destroyed, 1);
  EXPECT_EQ(second.destroyed, 0);
  EXPECT_EQ(third.destroyed, 1);
}

// The host calls answer an optional: nullopt when no command has the id (99 here), otherwise the
// callback's answer.
TEST_F(CommandsTest, HostCallsReachTheCommandAndDestroyEndsEachOnce) {
  FakeCommand a, b;
  OxCommandRegistration ra = Registration(1066888, &a), rb = Registration(42, &b);
  ASSERT_TRUE(commands()->registerCommand(&ra));
  ASSERT_TRUE(commands()->registerCommand(&rb));

  EXPECT_EQ(ExecuteCommand(1066888), std::optional<bool>(true));
  EXPECT_EQ(ExecuteCommand(1066888), std::optional<bool>(true));
  int layout = 0;
  EXPECT_EQ(RestoreCommand(42, &layout), std::optional<bool>(true));
  EXPECT_EQ(CommandState(1066888), std::optional<int32_t>(0x40000000));
  EXPECT_EQ(ExecuteCommand(99), std::nullopt);
  EXPECT_EQ(a.executed, 2);
  EXPECT_EQ(b.restored, 1);
  EXPECT_EQ(b.layout, &layout);

  DestroyCommands();
  // A second DestroyCommands finds the registry empty, so each destroy count stays at 1.
  DestroyCommands();
  EXPECT_EQ(a.destroyed, 1);
  EXPECT_EQ(b.destroyed, 1);
  EXPECT_EQ(ExecuteCommand(1066888), std::nullopt) << "gone after destruction";
}

// ResetRuntime drops the registry without calling destroy on anything.
TEST_F(CommandsTest, ResetForgetsCommandsWithoutCallingThem) {
  FakeCommand command;
  OxCommandRegistration r = Registration(1066888, &command);
  ASSERT_TRUE(commands()->registerCommand(&r));
  ResetRuntime();
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(command.destroyed, 0);
}

} // namespace
} // namespace standin::test
