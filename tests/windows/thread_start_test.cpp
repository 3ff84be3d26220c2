#include "base/thread_start.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace orv {
namespace {

// The thread owns what its body captured: the caller's copy may go at once,
// and the body's copy goes when the body has run.
TEST(StartThread, BodyRunsWithWhatItOwnsAndReleasesItAtTheEnd) {
    auto value = std::make_shared<int>(42);
    std::weak_ptr<int> watch = value;
    std::atomic<int> seen{0};
    auto thread = start_thread([value, &seen] { seen.store(*value); });
    value.reset();
    ASSERT_TRUE(thread) << thread.error().to_string();
    ASSERT_EQ(WaitForSingleObject(thread->get(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(seen.load(), 42);
    EXPECT_TRUE(watch.expired());
}

// An exception that leaves a body ends that body, not the process.
TEST(StartThread, ExceptionEndsOnlyTheBody) {
    auto thread = start_thread([] { throw std::runtime_error("x"); });
    ASSERT_TRUE(thread);
    ASSERT_EQ(WaitForSingleObject(thread->get(), 10000), WAIT_OBJECT_0);
    DWORD code = 1;
    ASSERT_TRUE(GetExitCodeThread(thread->get(), &code));
    EXPECT_EQ(code, 0u);
}

}  // namespace
}  // namespace orv
