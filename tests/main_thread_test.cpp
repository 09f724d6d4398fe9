// The process's main thread as the library knows it: the thread that runs
// main, not whichever thread asks.
#include "misc/host/main_thread.h"

#include <pthread.h>

#include <thread>

#include <gtest/gtest.h>

using velor::misc::internal::MainThreadHandle;
using velor::misc::internal::OnMainThread;

// The test program's main runs the tests, so this thread is the main one;
// a thread it starts is not, and sees the same handle of the main thread.
TEST(OnMainThread, TrueOnTheThreadOfMainOnly) {
  const pthread_t self = pthread_self();
  EXPECT_TRUE(OnMainThread());
  pthread_t noted;
  ASSERT_TRUE(MainThreadHandle(&noted));
  EXPECT_TRUE(pthread_equal(noted, self));

  bool otherOnMain = true, otherKnows = false, otherSeesMain = false;
  std::thread other([&] {
    otherOnMain = OnMainThread();
    pthread_t seen;
    otherKnows = MainThreadHandle(&seen);
    otherSeesMain = otherKnows && pthread_equal(seen, self) && !pthread_equal(seen, pthread_self());
  });
  other.join();
  EXPECT_FALSE(otherOnMain);
  EXPECT_TRUE(otherKnows);
  EXPECT_TRUE(otherSeesMain);
  EXPECT_TRUE(OnMainThread());
}
