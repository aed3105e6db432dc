// The holder life cycle with a holder that logs its hooks, and the precondition reports.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "ResourceContainer.h"
#include "crt.h"
#include "d3d9software.h"

namespace {

// Checks the holder life cycle with a small holder whose hooks append their names to this shared
// list, so that a test can compare the order of calls as one joined string. The fixture empties
// the list and the recorded assertion reports before each test, since both outlive a test. A table
// runs four events from both the Lost and the Restored state, and the last test breaks the
// preconditions on purpose and reads the reports.
std::vector<std::string> hooks;

class Holder : public ResourceContainer<Holder> {
 public:
  explicit Holder(int restoreResult = 0) : _restoreResult(restoreResult) {}
  void SetRestoreResult(int result) { _restoreResult = result; }
  bool HasObjects() const { return _objects; }

 protected:
  void OnCreate() override { hooks.push_back("create"); }
  void OnLose() override {
    hooks.push_back("lose");
    _objects = false;
  }
  int OnRestore() override {
    // Restore stores the device before it calls OnRestore; if that order changed, the second text
    // would spoil the compared list.
    hooks.push_back(GetDevice() ? "restore" : "restore without device");
    _objects = true;  // partly built even when it then fails
    return _restoreResult;
  }
  void OnRelease() override { hooks.push_back("release"); }

 private:
  int _restoreResult;
  bool _objects = false;
};

class ResourceContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hooks.clear();
    crt::ClearAssertReports();
    device = d3d9::SoftwareDevice::Create();
  }
  void TearDown() override { device->Release(); }

  // A holder brought to a state: "Lost" fresh from Create, "Restored" after a good Restore.
  Holder* Make(const std::string& state) {
    Holder* h = Holder::Create();
    if (state == "Restored") {
      EXPECT_EQ(h->Restore(device), 0);
    }
    // Drops the calls made while reaching the state, so a test sees just those of its own event.
    hooks.clear();
    return h;
  }

  d3d9::SoftwareDevice* device = nullptr;
};

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& e : v) s += (s.empty() ? "" : ",") + e;
  return s;
}

}  // namespace

TEST_F(ResourceContainerTest, CreateGivesALostHolderWithoutDevice) {
  Holder* h = Holder::Create(0);
  EXPECT_EQ(h->GetState(), ResourceState::Lost);
  EXPECT_FALSE(h->IsRestored());
  EXPECT_FALSE(h->HasDevice());
  EXPECT_EQ(h->GetDevice(), nullptr);
  EXPECT_EQ(Joined(hooks), "create");
  Holder::Destroy(h);
  EXPECT_TRUE(crt::AssertReports().empty());
}

TEST_F(ResourceContainerTest, StateTable) {
  // A failing restore still returns 0 and keeps the device, so the state, not the result, shows
  // the failure. From Restored that row runs lose, restore, lose: Restore drops the old objects,
  // OnRestore gives 103, and OnLose cleans up. With a null device the old objects are already
  // dropped when 101 comes back. Lose has no result, so its rows expect the -1 set before the
  // event.
  struct Case {
    const char* from;
    const char* event;  // restore, restore-failing, restore-null, lose
    ResourceState to;
    bool hasDevice;
    int result;
    const char* hooks;
  } cases[] = {
      {"Lost", "restore", ResourceState::Restored, true, 0, "restore"},
      {"Lost", "restore-failing", ResourceState::Lost, true, 0, "restore,lose"},
      {"Lost", "restore-null", ResourceState::Lost, false, 101, ""},
      {"Lost", "lose", ResourceState::Lost, false, -1, "lose"},
      {"Restored", "restore", ResourceState::Restored, true, 0, "lose,restore"},
      {"Restored", "restore-failing", ResourceState::Lost, true, 0, "lose,restore,lose"},
      {"Restored", "restore-null", ResourceState::Lost, false, 101, "lose"},
      {"Restored", "lose", ResourceState::Lost, false, -1, "lose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.event);
    Holder* h = Make(c.from);
    int result = -1;
    std::string event = c.event;
    ResourceContainerInterface* iface = h;  // the owner drives holders through the interface
    if (event == "restore") result = iface->Restore(device);
    if (event == "restore-failing") {
      // Set only now, because Make needs a first restore that succeeds.
      h->SetRestoreResult(103);
      result = iface->Restore(device);
    }
    if (event == "restore-null") result = iface->Restore(nullptr);
    if (event == "lose") iface->Lose();
    EXPECT_EQ(h->GetState(), c.to);
    EXPECT_EQ(h->IsRestored(), c.to == ResourceState::Restored);
    EXPECT_EQ(h->HasDevice(), c.hasDevice);
    EXPECT_EQ(h->GetDevice(), c.hasDevice ? device : nullptr);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Joined(hooks), c.hooks);
    // What a failed restore built has been cleaned up.
    EXPECT_EQ(h->HasObjects(), c.to == ResourceState::Restored);
    // Comes after the comparison, because Destroy logs a lose and a release of its own.
    Holder::Destroy(h);
    EXPECT_TRUE(crt::AssertReports().empty());
  }
}

TEST_F(ResourceContainerTest, FailingRestoreCanBeRetried) {
  Holder* h = Holder::Create(103);
  EXPECT_EQ(h->Restore(device), 0);
  EXPECT_EQ(h->GetState(), ResourceState::Lost);
  EXPECT_TRUE(h->HasDevice());
  h->SetRestoreResult(0);
  hooks.clear();
  EXPECT_EQ(h->Restore(device), 0);
  EXPECT_EQ(h->GetState(), ResourceState::Restored);
  // The failed attempt left the state Lost, so the retry does not call Lose first.
  EXPECT_EQ(Joined(hooks), "restore");
  Holder::Destroy(h);
}

TEST_F(ResourceContainerTest, DestroyFromEachStateLosesThenReleases) {
  for (const char* from : {"Lost", "Restored"}) {
    SCOPED_TRACE(from);
    Holder* h = Make(from);
    Holder::Destroy(h);
    EXPECT_EQ(Joined(hooks), "lose,release");
    EXPECT_TRUE(crt::AssertReports().empty());
    // Needed for the check after the loop that a null target calls no hook.
    hooks.clear();
  }
  Holder::Destroy(nullptr);  // ignored
  EXPECT_TRUE(hooks.empty());
}

TEST_F(ResourceContainerTest, BrokenPreconditionsAreReportedAndTheOperationGoesOn) {
  // A holder constructed without Create is in state 0.
  Holder* raw = new Holder();
  // The named states begin at 1, so state 0 is neither Lost nor Restored and the check reports.
  raw->Lose();
  ASSERT_EQ(crt::AssertReports().size(), 1u);
  EXPECT_EQ(crt::AssertReports()[0].expression, "(_state == ResourceState::Restored || _state == ResourceState::Lost) && 0");
  EXPECT_NE(crt::AssertReports()[0].file.find("ResourceContainer.h"), std::string::npos);
  EXPECT_GT(crt::AssertReports()[0].line, 0);
  EXPECT_EQ(raw->GetState(), ResourceState::Lost);  // Lose went on

  crt::ClearAssertReports();
  Holder* zero = new Holder();
  EXPECT_EQ(zero->Restore(device), 0);
  ASSERT_EQ(crt::AssertReports().size(), 1u);
  EXPECT_EQ(crt::AssertReports()[0].expression, "(GetState() == ResourceState::Lost) && 0");
  EXPECT_EQ(zero->GetState(), ResourceState::Restored);

  crt::ClearAssertReports();
  Holder* another = new Holder();
  hooks.clear();
  Holder::Destroy(another);
  // Just one report: Destroy sets Released before it deletes, so the destructor's own check
  // passes.
  ASSERT_EQ(crt::AssertReports().size(), 1u);
  // The macro turns its condition into text, and the preprocessor joins the two source lines with
  // a single space.
  EXPECT_EQ(crt::AssertReports()[0].expression,
            "(target->GetState() == ResourceState::Lost || target->GetState() == ResourceState::Restored) && 0");
  EXPECT_EQ(Joined(hooks), "lose,release");

  // Ending a holder with its destructor instead of Destroy.
  crt::ClearAssertReports();
  // The earlier Lose left this holder in state Lost, not Released, so the base destructor reports
  // it.
  delete raw;
  ASSERT_EQ(crt::AssertReports().size(), 1u);
  EXPECT_EQ(crt::AssertReports()[0].expression, "(_state == ResourceState::Released) && 0");
  Holder::Destroy(zero);
}
