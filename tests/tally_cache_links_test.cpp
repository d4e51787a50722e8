// A symbolic link put on the cache's way between the look at its links and SQLite's opening of
// it: another user's hand in a folder they may write, which could otherwise lead the cache onto
// a file of the user's. The test's hand acts in that moment, just before SQLite opens the file.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tally_cache.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::function<void()> beforeOpen;

}  // namespace

// Stands in for SQLite's own, which it calls once the test's hand, where there is one, has acted:
// the program's definition comes before the library's.
extern "C" int sqlite3_open_v2(const char* name, sqlite3** db, int flags, const char* vfs) {
    using Open = int (*)(const char*, sqlite3**, int, const char*);
    static const Open real = [] {
        Open open = nullptr;
        void* found = ::dlsym(RTLD_NEXT, "sqlite3_open_v2");
        std::memcpy(&open, &found, sizeof open);
        return open;
    }();
    std::function<void()> hand = std::exchange(beforeOpen, nullptr);
    if (hand) {
        hand();
    }
    return real(name, db, flags, vfs);
}

namespace {

// A link of another user's where that can be made (run as root), else of the user's own: SQLite
// refuses either, as neither was there when the links were looked at.
void plantLink(const std::string& target, const std::string& at) {
    fs::create_symlink(target, at);
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(at.c_str(), 65534, 65534), 0);
    }
}

std::string openedOrWhyNot(const std::string& path) {
    try {
        TallyCache cache(path, TallyCache::Opening::use);
        return "opened";
    } catch (const CacheError& error) {
        return error.what();
    }
}

struct Case {
    const char* name;
    const char* cache;                                // below the scratch folder
    std::function<void(const std::string&)> prepare;  // before the cache is opened
    std::function<void(const std::string&)> plant;    // as SQLite is about to open it
    const char* kept;                                 // the file of the user's, left empty
    const char* why;                                  // the failure, where it is ours to word
};

constexpr const char* linkPutInPlace =
    "it, or a folder on its way, became a symbolic link as it was opened (not followed)";

TEST(TallyCacheLinks, ALinkPutInPlaceAsTheCacheOpensIsNotFollowed) {
    const auto makeCache = [](const std::string& path) {
        TallyCache made(path, TallyCache::Opening::use);
    };
    const auto nothing = [](const std::string&) {};
    const std::vector<Case> cases = {
        {"in place of a cache not made yet", "cache.db", nothing,
         [](const std::string& dir) { plantLink("thesis.db", dir + "/cache.db"); }, "thesis.db",
         linkPutInPlace},
        {"in place of the cache", "cache.db",
         [&](const std::string& dir) { makeCache(dir + "/cache.db"); },
         [](const std::string& dir) {
             fs::rename(dir + "/cache.db", dir + "/moved.db");
             plantLink("thesis.db", dir + "/cache.db");
         },
         "thesis.db", linkPutInPlace},
        {"in place of a folder on the way", "sub/cache.db",
         [](const std::string& dir) { fs::create_directory(dir + "/sub"); },
         [](const std::string& dir) {
             fs::rename(dir + "/sub", dir + "/moved");
             fs::create_directory(dir + "/mine");
             plantLink("mine", dir + "/sub");
         },
         "mine/cache.db", linkPutInPlace},
        // SQLite follows no link at its log or its index: it goes on without the log, or fails
        // in words of its own.
        {"at its log", "cache.db", nothing,
         [](const std::string& dir) { plantLink("thesis.db", dir + "/cache.db-wal"); }, "thesis.db",
         nullptr},
        {"at its index", "cache.db", nothing,
         [](const std::string& dir) { plantLink("thesis.db", dir + "/cache.db-shm"); }, "thesis.db",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDirectory scratch;
        const std::string dir = scratch.path();
        c.prepare(dir);
        const std::string kept = dir + "/" + c.kept;
        if (!fs::exists(kept)) {
            scratch.write(c.kept, "");
        }
        beforeOpen = [&] { c.plant(dir); };
        const std::string found = openedOrWhyNot(dir + "/" + c.cache);
        beforeOpen = nullptr;
        if (c.why != nullptr) {
            EXPECT_EQ(found, c.why);
        }
        EXPECT_EQ(fs::file_size(kept), 0u);
    }
}

// With nothing put in place, the same hand sees the cache opened, through the user's own links
// to it and to its folder, where they lead.
TEST(TallyCacheLinks, TheUsersOwnLinksLeadToTheCache) {
    const ScratchDirectory scratch;
    const std::string dir = scratch.path();
    fs::create_directory(dir + "/caches");
    fs::create_directory_symlink("caches", dir + "/folder");
    fs::create_symlink("folder/cache.db", dir + "/cache.db");
    bool opened = false;
    beforeOpen = [&] { opened = true; };
    EXPECT_EQ(openedOrWhyNot(dir + "/cache.db"), "opened");
    EXPECT_TRUE(opened);
    EXPECT_TRUE(fs::is_symlink(dir + "/cache.db"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/caches/cache.db")));
}

}  // namespace
