// Libraries opened on first use: their functions, and clear errors when the library or a
// function is missing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/shared_library.hpp"

namespace {

// Holds bare pointers and no library handle, so calling them after open_math returns relies on the
// library staying loaded.
struct MathFunctions {
    double (*cos)(double);
};

framework::Result<MathFunctions> open_math() {
    auto library = framework::SharedLibrary::open("libm.so.6", "libm");
    if (!library) return library.error();
    MathFunctions math{};
    library->resolve("cos", math.cos);
    // A failed lookup shows up here and not at the resolve call, so this check must come before
    // the table is handed out; otherwise a caller could call a null pointer.
    if (auto resolved = library->all_resolved(); !resolved) return resolved.error();
    return math;
}

// Counts runs of open_missing, raised before the opening is tried so that failed attempts count
// too. The last test expects exactly 1, so another direct call to open_missing would break it.
std::atomic<int> missing_opened{0};

framework::Result<MathFunctions> open_missing() {
    ++missing_opened;
    auto library = framework::SharedLibrary::open("libzarn-not-installed.so.0", "libzarn-not-installed");
    if (!library) return library.error();
    return MathFunctions{};
}

}  // namespace

TEST(SharedLibrary, ResolvesTheFunctionsOfAnInstalledLibrary) {
    auto math = open_math();
    ASSERT_TRUE(math) << math.error_text();
    EXPECT_DOUBLE_EQ(math->cos(0.0), 1.0);
}

TEST(SharedLibrary, AMissingLibraryIsNamedWithTheLoadersReason) {
    auto library = framework::SharedLibrary::open("libzarn-not-installed.so.0", "libzarn-not-installed");
    ASSERT_FALSE(library);
    // With a start position of 0, rfind can match at index 0 alone, which makes this a prefix
    // test.
    EXPECT_EQ(library.error_text().rfind("libzarn-not-installed could not be loaded: ", 0), 0u) << library.error_text();
    EXPECT_NE(library.error_text().find("libzarn-not-installed.so.0"), std::string::npos);
}

TEST(SharedLibrary, TheFirstMissingFunctionIsNamed) {
    auto library = framework::SharedLibrary::open("libm.so.6", "libm");
    ASSERT_TRUE(library) << library.error_text();
    double (*found)(double) = nullptr;
    double (*first)(double) = nullptr;
    double (*second)(double) = nullptr;
    library->resolve("cos", found);
    EXPECT_TRUE(library->all_resolved());
    library->resolve("zarn_no_such_function", first);
    library->resolve("zarn_nor_this_one", second);
    EXPECT_NE(found, nullptr);
    EXPECT_EQ(first, nullptr);
    // Two lookups have failed by now; the error must keep the first name and not be overwritten by
    // the second.
    auto resolved = library->all_resolved();
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error_text(), "libm has no function zarn_no_such_function");
}

TEST(SharedLibrary, IsOpenedOnceForEveryCallerAndThread) {
    // Sized before the threads start, so each one writes its own element without a lock and no
    // element moves. The joins must come before the answers are read. Equal addresses show that
    // every caller got the same table.
    std::vector<const MathFunctions*> answers(8);
    std::vector<std::thread> callers;
    for (auto& answer : answers) {
        callers.emplace_back([&answer] {
            auto math = framework::opened_once<open_math>();
            answer = math ? *math : nullptr;
        });
    }
    for (auto& caller : callers) caller.join();
    ASSERT_NE(answers.front(), nullptr);
    for (const auto* answer : answers) EXPECT_EQ(answer, answers.front());
    EXPECT_DOUBLE_EQ(answers.front()->cos(0.0), 1.0);
}

TEST(SharedLibrary, AFailedOpeningIsAnsweredAgainWithoutTryingAgain) {
    auto first = framework::opened_once<open_missing>();
    auto second = framework::opened_once<open_missing>();
    ASSERT_FALSE(first);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error_text(), first.error_text());
    EXPECT_EQ(missing_opened.load(), 1);
}
