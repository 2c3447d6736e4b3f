// The low-level path's start when a part of it fails: the system gives no
// event, cannot start a thread, or the hook thread cannot install the hook.
// Each is reported with the error of the call that failed, on the thread
// where it failed, and leaves nothing running. The system's side is a fake
// whose calls that succeed set an error of their own, as some calls of the
// system do, so that an error read too late shows.
#include "controller/low_level/path_start.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace klctl {
namespace {

constexpr int kEvents = 5;  // steps, stop, ready, look, notes
constexpr std::uint32_t kNotEnoughMemory = 8, kAlreadyExists = 183, kHookRefused = 1428, kOtherThreads = 5;

class TFakeStarter final : public TPathStarter {
 public:
  bool MakeEvents() override {
    for (int i = 0; i < kEvents; ++i) {
      if (i == failEvent) return Fail(kNotEnoughMemory);
      Succeed();
      ++events;
    }
    return true;
  }
  void MakePath() override { running = true; }
  bool StartThread(TThread thread) override {
    EXPECT_TRUE(running) << "a thread started before the path's state";
    if (failThread == static_cast<int>(thread)) return Fail(kNotEnoughMemory);
    Succeed();
    threads.insert(thread);
    return true;
  }
  bool AwaitHook() override {
    EXPECT_TRUE(threads.count(tHook)) << "awaited a hook thread that is not there";
    lastError = kOtherThreads;  // whatever this thread did meanwhile
    return !hookRefused;
  }
  std::uint32_t LastError() override { return lastError; }
  std::uint32_t HookError() override { return kHookRefused; }
  void Stop() override {
    threads.clear();
    running = false;
    ++stops;
  }

  int failEvent = -1;   // which of the events the system does not give
  int failThread = -1;  // which thread it does not start
  bool hookRefused = false;
  int events = 0, stops = 0;
  bool running = false;  // the path is the program's running path
  std::set<TThread> threads;

 private:
  bool Fail(std::uint32_t error) {
    lastError = error;
    return false;
  }
  void Succeed() { lastError = kAlreadyExists; }
  std::uint32_t lastError = 0;
};

TEST(LowLevelStart, AFailedPartIsReportedWithItsOwnErrorAndLeavesNothingRunning) {
  const std::string noEvents = "the low-level path's events cannot be made (error 8)";
  const std::string noHook = "the low-level keyboard hook is not installed (error ";
  struct Row {
    const char* what;
    int failEvent, failThread;
    bool hookRefused;
    std::string error;
  } rows[] = {
      {"the first event", 0, -1, false, noEvents},
      {"the last event", kEvents - 1, -1, false, noEvents},
      {"the playback thread", -1, TPathStarter::tPlayback, false, noHook + "8)"},
      {"the notifier thread", -1, TPathStarter::tNotifier, false, noHook + "8)"},
      {"the classifier thread", -1, TPathStarter::tClassifier, false, noHook + "8)"},
      {"the hook thread", -1, TPathStarter::tHook, false, noHook + "8)"},
      {"the hook, on its thread", -1, -1, true, noHook + "1428)"},
  };
  for (const Row& r : rows) {
    TFakeStarter starter;
    starter.failEvent = r.failEvent;
    starter.failThread = r.failThread;
    starter.hookRefused = r.hookRefused;
    std::string error;
    EXPECT_FALSE(StartPath(starter, error)) << r.what;
    EXPECT_EQ(error, r.error) << r.what;
    EXPECT_TRUE(starter.threads.empty()) << r.what << ": a thread is left running";
    EXPECT_FALSE(starter.running) << r.what << ": the path is left as the running one";
  }
}

TEST(LowLevelStart, AStartThatWorksRunsEveryThreadAndSaysNothing) {
  TFakeStarter starter;
  std::string error;
  EXPECT_TRUE(StartPath(starter, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(starter.events, kEvents);
  EXPECT_EQ(starter.threads.size(), 4u);
  EXPECT_TRUE(starter.running);
  EXPECT_EQ(starter.stops, 0);
}

}  // namespace
}  // namespace klctl
