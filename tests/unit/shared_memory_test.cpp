// TSharedMemory over the simulated file mappings: creating and opening a name,
// closing and reopening through the setters, the four failures and the state
// each leaves, and a destructor that leaves the view in place.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "frame/error.h"
#include "frame/shared_memory.h"
#include "platform/sim/sim.h"

namespace {

using kl::TSharedMemory;
using kl::sim::W;

constexpr const char* kName = "Keyloom.test";
constexpr std::int32_t kSize = 64;

class TSharedMemoryTest : public ::testing::Test {
 protected:
  // Mappings, call counts and failure switches live in one simulated world that the tests share,
  // and a TSharedMemory keeps its mapping when destroyed, so without the reset one test would find
  // the previous test's mapping under kName.
  void SetUp() override { kl::sim::Reset(); }

  // The name goes in while Size is still 0 on a new object, so SetSize is the call that opens. The
  // errors of both setters are dropped here; callers check the fields instead, or call a setter
  // again to see the error.
  static void OpenObject(TSharedMemory& m, const char* name = kName, std::int32_t size = kSize) {
    m.SetName(name);
    m.SetSize(size);
  }
  static bool IsClosed(const TSharedMemory& m) { return m.MappingHandle() == nullptr && m.View() == nullptr; }
  static bool AllZero(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i)
      if (b[i] != 0) return false;
    return true;
  }
  // Counts handles and views together, so one open object accounts for 2 and a keeper plus a
  // second object for 4. Looking up with find keeps the question from adding an empty entry for a
  // name that has no mapping.
  static int Holders(const char* name) {
    auto it = W().Mappings.find(name);
    return it == W().Mappings.end() ? 0 : it->second->Holders;
  }
};

TEST_F(TSharedMemoryTest, NewObjectHoldsNothing) {
  TSharedMemory m;
  EXPECT_TRUE(IsClosed(m));
  EXPECT_EQ(m.Size(), 0);
  EXPECT_FALSE(m.Existed());
  EXPECT_STREQ(m.Name(), "");
  EXPECT_EQ(W().MappingCalls, 0);
}

TEST_F(TSharedMemoryTest, FirstHolderCreatesZeroFilledSecondOpensSameBytes) {
  TSharedMemory first;
  first.SetName(kName);
  EXPECT_EQ(W().MappingCalls, 0) << "the name alone, with size 0, must open nothing";
  first.SetSize(kSize);
  EXPECT_EQ(W().MappingCalls, 2) << "one CreateFileMappingA and one MapViewOfFile";
  ASSERT_NE(first.View(), nullptr);
  ASSERT_NE(first.MappingHandle(), nullptr);
  EXPECT_FALSE(first.Existed()) << "the first holder creates the mapping";
  EXPECT_STREQ(first.Name(), kName);
  EXPECT_EQ(first.Size(), kSize);
  EXPECT_TRUE(AllZero(first.View(), kSize)) << "a created mapping reads as zeros";

  // 21 is the 20 characters plus the NUL, which lets the second view be compared as a C string.
  std::memcpy(first.View(), "written by the first", 21);
  TSharedMemory second;
  OpenObject(second);
  EXPECT_TRUE(second.Existed()) << "the second holder opens the existing mapping";
  ASSERT_NE(second.View(), nullptr);
  EXPECT_STREQ(static_cast<const char*>(second.View()), "written by the first");
  EXPECT_NE(second.MappingHandle(), first.MappingHandle());
}

TEST_F(TSharedMemoryTest, SetterClosesAndReopensEvenForTheSameValue) {
  // The keeper holds the mapping across the moment when m has closed and not yet reopened. Without
  // it the text would be lost, as ReopeningWithNoOtherHolderGivesAFreshMapping shows.
  TSharedMemory keeper, m;
  OpenObject(keeper);
  OpenObject(m);
  std::memcpy(m.View(), "kept", 5);
  const int before = W().MappingCalls;
  m.SetSize(kSize);  // same value: no comparison, so close and open again
  EXPECT_EQ(W().MappingCalls - before, 4) << "unmap, close, create, map";
  EXPECT_TRUE(m.Existed()) << "the keeper holds the mapping, so the reopen finds it";
  EXPECT_STREQ(static_cast<const char*>(m.View()), "kept");

  m.SetName(kName);
  EXPECT_EQ(W().MappingCalls - before, 8);
  EXPECT_STREQ(static_cast<const char*>(m.View()), "kept");
}

TEST_F(TSharedMemoryTest, ReopeningWithNoOtherHolderGivesAFreshMapping) {
  TSharedMemory m;
  OpenObject(m);
  // A non-zero fill, so that zeros after the reopen can come only from a new mapping.
  std::memset(m.View(), 0x5A, kSize);
  m.SetSize(kSize);
  EXPECT_FALSE(m.Existed()) << "the last holder closed it, so the reopen creates it anew";
  ASSERT_NE(m.View(), nullptr);
  EXPECT_TRUE(AllZero(m.View(), kSize)) << "the old contents went with the last holder";
}

TEST_F(TSharedMemoryTest, SizeZeroOrEmptyNameClosesAndThenCallsNothing) {
  struct Row {
    const char* what;
    void (*apply)(TSharedMemory&);
  };
  const Row rows[] = {
      {"size 0", [](TSharedMemory& m) { m.SetSize(0); }},
      {"empty name", [](TSharedMemory& m) { m.SetName(""); }},
      {"null name", [](TSharedMemory& m) { m.SetName(nullptr); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // SetUp runs once per test, not per row, and the keeper of the row before has left its handle
    // and view behind; with them still there, Holders would be too high.
    kl::sim::Reset();
    TSharedMemory keeper, m;
    OpenObject(keeper);
    OpenObject(m);
    ASSERT_TRUE(m.Existed());
    const int before = W().MappingCalls;
    row.apply(m);
    EXPECT_TRUE(IsClosed(m)) << "expected closed after " << row.what;
    EXPECT_FALSE(m.Existed()) << "Close clears Existed";
    EXPECT_EQ(W().MappingCalls - before, 2) << "unmap and close only, no new mapping";
    // Four holders before the call, less m's view and handle.
    EXPECT_EQ(Holders(kName), 2) << "only the keeper's handle and view remain";

    row.apply(m);  // a second Close finds nothing open
    EXPECT_EQ(W().MappingCalls - before, 2) << "closing a closed object must call no Windows function";
    EXPECT_TRUE(IsClosed(m));
  }
}

TEST_F(TSharedMemoryTest, DestructorLeavesTheViewMappedAndTheMappingAlive) {
  // Held by pointer so that the test can pick the moment of destruction and look at the view
  // afterwards.
  auto m = std::make_unique<TSharedMemory>();
  OpenObject(*m);
  void* view = m->View();
  std::memcpy(view, "still here", 11);
  const int before = W().MappingCalls;
  m.reset();
  EXPECT_EQ(W().MappingCalls, before) << "the destructor must not unmap or close";
  EXPECT_EQ(Holders(kName), 2) << "handle and view stay in the process";
  EXPECT_STREQ(static_cast<const char*>(view), "still here") << "the view stays readable at the same address";

  TSharedMemory later;
  OpenObject(later);
  EXPECT_TRUE(later.Existed());
  EXPECT_STREQ(static_cast<const char*>(later.View()), "still here");
}

// Each failure gives its fixed text and leaves the fields as listed. The object
// under test opens a mapping that a keeper holds too, so Existed starts true.
TEST_F(TSharedMemoryTest, EachFailureRaisesItsMessageAndLeavesItsFields) {
  enum Fail { CreateMapping, MapView, UnmapView, CloseHandle };
  enum Handle { NoHandle, OldHandle, NewHandle };
  struct Row {
    const char* what;
    Fail fail;
    bool resize;  // true: SetSize(kSize * 2); false: SetName("Other")
    const char* message;
    Handle handle;     // MappingHandle afterwards
    bool viewKept;     // View still the old one (else null)
    // False even where the old handle and view stay: by the time a failed unmap or close returns,
    // Existed has been cleared.
    bool existed;      // Existed afterwards
    bool valueStored;  // the setter's new value was stored
    // Failed calls count too. A setter that reopens goes unmap, close, create, map, so a failure
    // at each step gives 1, 2, 3 or 4 calls.
    int calls;         // Windows mapping calls the setter made
  };
  const Row rows[] = {
      {"create fails in SetSize", CreateMapping, true, "TSharedmemory.create handle error", NoHandle, false, false,
       true, 3},
      {"create fails in SetName", CreateMapping, false, "TSharedmemory.create handle error", NoHandle, false, false,
       true, 3},
      // The keeper still holds the mapping, so the create found it: Existed
      // says so even though no view could be mapped.
      {"map fails in SetSize", MapView, true, "Tfilemapping map view error", NewHandle, false, true, true, 4},
      {"unmap fails in SetSize", UnmapView, true, "TFilemapping unmapview error", OldHandle, true, false, false, 1},
      {"unmap fails in SetName", UnmapView, false, "TFilemapping unmapview error", OldHandle, true, false, false, 1},
      {"close fails in SetSize", CloseHandle, true, "TFileMapping close handle error", OldHandle, false, false,
       false, 2},
      {"close fails in SetName", CloseHandle, false, "TFileMapping close handle error", OldHandle, false, false,
       false, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    kl::sim::Reset();
    TSharedMemory keeper, m;
    OpenObject(keeper);
    OpenObject(m);
    ASSERT_TRUE(m.Existed());
    const kl::win::HANDLE oldHandle = m.MappingHandle();
    void* const oldView = m.View();

    // The switch is thrown only after both objects are open; set earlier, it could make the
    // preparation fail instead of the setter under test.
    switch (row.fail) {
      case CreateMapping: W().FailCreateMapping = true; break;
      case MapView: W().FailMapView = true; break;
      case UnmapView: W().FailUnmapView = true; break;
      case CloseHandle: W().FailCloseHandle = true; break;
    }
    const int before = W().MappingCalls;
    const kl::TError e = row.resize ? m.SetSize(kSize * 2) : m.SetName("Other");
    EXPECT_TRUE(e.Failed);
    // Building a std::string from a null pointer is undefined, so a missing message becomes a text
    // that matches no row.
    EXPECT_EQ(std::string(e.Message ? e.Message : "(nothing)"), row.message);
    EXPECT_NE(e.Address, nullptr) << "the failure records where it was found";
    EXPECT_EQ(W().MappingCalls - before, row.calls);
    EXPECT_EQ(m.Existed(), row.existed);

    switch (row.handle) {
      case NoHandle: EXPECT_EQ(m.MappingHandle(), nullptr); break;
      case OldHandle: EXPECT_EQ(m.MappingHandle(), oldHandle) << "the handle must be left open and recorded"; break;
      case NewHandle:
        // Null would mean the handle was lost, and the old value that the field was not updated;
        // without the new one recorded, a later close could not release it.
        EXPECT_TRUE(m.MappingHandle() != nullptr && m.MappingHandle() != oldHandle)
            << "the handle of the new mapping must be recorded";
        break;
    }
    EXPECT_EQ(m.View(), row.viewKept ? oldView : nullptr);

    // The setter closes, stores, then opens. After a failed unmap Size is thus still 64, while
    // after a failed create it is already 128.
    const bool stored = row.resize ? m.Size() == kSize * 2 : std::string(m.Name()) == "Other";
    EXPECT_EQ(stored, row.valueStored) << (row.valueStored ? "Open fails after the value is stored"
                                                           : "Close fails before the value is stored");
  }
}

// The view covers Size bytes. A mapping of the name that its creator made
// smaller cannot be mapped at that size; a larger one gives its first Size bytes.
TEST_F(TSharedMemoryTest, AMappingSmallerThanSizeCannotBeMapped) {
  struct Row {
    const char* what;
    std::int32_t created;  // the size the other holder created the mapping with
    bool maps;
  };
  const Row rows[] = {
      {"smaller", kSize / 2, false},
      {"one byte short", kSize - 1, false},
      {"the same size", kSize, true},
      {"larger", kSize * 4, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    kl::sim::Reset();
    TSharedMemory creator, m;
    // The creator opens first, so its size fixes the length of the mapping: 32, 63, 64 or 256
    // bytes against the 64 that m asks to view.
    OpenObject(creator, kName, row.created);
    OpenObject(m);
    EXPECT_TRUE(m.Existed());
    EXPECT_EQ(m.View() != nullptr, row.maps);
    EXPECT_NE(m.MappingHandle(), nullptr) << "the handle is recorded either way";
    if (!row.maps) {
      // OpenObject dropped the error, so the same size is set again: that closes the handle
      // recorded by the failed open and runs into the same refusal, since the creator still holds
      // the small mapping.
      const kl::TError e = m.SetSize(kSize);
      EXPECT_TRUE(e.Failed);
      EXPECT_STREQ(e.Message, "Tfilemapping map view error");
    }
  }
}

TEST_F(TSharedMemoryTest, CloseAfterMapViewFailureClosesTheHandle) {
  TSharedMemory m;
  m.SetName(kName);
  // Set after SetName, which opens nothing at size 0, so SetSize is the call that creates the
  // mapping and then fails to map it.
  W().FailMapView = true;
  EXPECT_TRUE(m.SetSize(kSize).Failed);
  ASSERT_NE(m.MappingHandle(), nullptr);
  ASSERT_EQ(m.View(), nullptr);
  W().FailMapView = false;

  const int before = W().MappingCalls;
  // Size 0 closes without opening again, so the single call is the release of the handle that the
  // failed open left recorded.
  m.SetSize(0);
  EXPECT_EQ(W().MappingCalls - before, 1) << "only CloseHandle: there is no view to unmap";
  EXPECT_TRUE(IsClosed(m));
  EXPECT_EQ(W().Mappings.count(kName), 0u) << "the last handle is gone, so is the mapping";
}

}  // namespace
