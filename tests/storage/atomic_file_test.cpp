// Replacing a file on disk: links, permissions, owners and folders that
// refuse new files, each produced for real. Cases that need another user run
// the save in a child process that becomes "nobody" when the tests run as
// root, and as the tester otherwise.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/atomic_file.h"

namespace kalvor {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

class AtomicFileTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kalvor-atomic-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        // "nobody" must be able to reach the folders inside.
        ::chmod(dir.c_str(), 0755);
    }
    void TearDown() override
    {
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
            if (e.is_directory(ec) && !e.is_symlink(ec))
                ::chmod(e.path().c_str(), 0755);
        std::filesystem::remove_all(dir, ec);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    static void spit(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    static std::string slurp(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static struct stat statOf(const std::string& p)
    {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st;
    }
    std::vector<std::string> listing(const std::string& sub) const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path(sub)))
            names.push_back(e.path().filename().string());
        return names;
    }

    // Runs a save in a child process as "nobody" (when root) or as the
    // tester; true when it reported success.
    static bool saveAsAnotherUser(const std::string& target, const std::string& bytes)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (runningAsRoot() && (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0))
                ::_exit(2);
            ::_exit(writeFileAtomically(target, bytes) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Makes a file or folder belong to the user the child runs as.
    static void giveToSaver(const std::string& p)
    {
        if (runningAsRoot()) {
            ASSERT_EQ(::chown(p.c_str(), kNobody, kNoGroup), 0);
        }
    }
};

TEST_F(AtomicFileTest, ALoopOfLinksFailsAndStaysALoop)
{
    std::filesystem::create_symlink("b.KLV", path("a.KLV"));
    std::filesystem::create_symlink("a.KLV", path("b.KLV"));
    std::string error;
    EXPECT_FALSE(writeFileAtomically(path("a.KLV"), "new", &error));
    EXPECT_NE(error.find("Too many levels of symbolic links"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(path("a.KLV")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("b.KLV")));
    EXPECT_EQ(listing("").size(), 2u);

    // A long chain that does end is followed to its file.
    spit(path("end.KLV"), "old");
    std::string prev = "end.KLV";
    for (int i = 0; i < 30; ++i) {
        const std::string name = "hop" + std::to_string(i);
        std::filesystem::create_symlink(prev, path(name));
        prev = name;
    }
    ASSERT_TRUE(writeFileAtomically(path(prev), "new"));
    EXPECT_EQ(slurp(path("end.KLV")), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(path(prev)));
}

TEST_F(AtomicFileTest, AReplacementDropsSetIdBitsAndKeepsTheRest)
{
    spit(path("run.KLV"), "old");
    ASSERT_EQ(::chmod(path("run.KLV").c_str(), 06754), 0);
    ASSERT_TRUE(writeFileAtomically(path("run.KLV"), "new"));
    EXPECT_EQ(statOf(path("run.KLV")).st_mode & 07777, 0754u);
    EXPECT_EQ(slurp(path("run.KLV")), "new");
}

TEST_F(AtomicFileTest, SavingOverAnotherUsersFileKeepsItsOwnerWherePossible)
{
    if (!runningAsRoot()) {
        GTEST_SKIP() << "only root can make a test file belong to another user";
    }
    // Root saving over nobody's file: the file stays nobody's.
    spit(path("theirs.KLV"), "old");
    ASSERT_EQ(::chown(path("theirs.KLV").c_str(), kNobody, kNoGroup), 0);
    ASSERT_EQ(::chmod(path("theirs.KLV").c_str(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(path("theirs.KLV"), "new"));
    struct stat st = statOf(path("theirs.KLV"));
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNoGroup);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Nobody saving over root's file in a shared folder cannot give the file
    // back to root: the save is kept all the same.
    std::filesystem::create_directory(path("shared"));
    ASSERT_EQ(::chmod(path("shared").c_str(), 0777), 0);
    spit(path("shared/root.KLV"), "old");
    ASSERT_EQ(::chmod(path("shared/root.KLV").c_str(), 0644), 0);
    ASSERT_TRUE(saveAsAnotherUser(path("shared/root.KLV"), "new"));
    EXPECT_EQ(slurp(path("shared/root.KLV")), "new");
    EXPECT_EQ(statOf(path("shared/root.KLV")).st_uid, kNobody);
}

TEST_F(AtomicFileTest, AWritableFileInAReadOnlyFolderIsRewrittenInPlace)
{
    std::filesystem::create_directory(path("ro"));
    const std::string file = path("ro/seq.KLV");
    spit(file, "a much longer old content that the new one must not leave behind");
    giveToSaver(file);
    giveToSaver(path("ro"));
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(path("ro").c_str(), 0555), 0);
    const ino_t inode = statOf(file).st_ino;

    ASSERT_TRUE(saveAsAnotherUser(file, "new"));
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(statOf(file).st_ino, inode);
    EXPECT_EQ(listing("ro"), std::vector<std::string>{"seq.KLV"});

    // A read-only file there stays as it was.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_FALSE(saveAsAnotherUser(file, "newer"));
    EXPECT_EQ(slurp(file), "new");
    // No file of that name yet: nothing to write in place.
    EXPECT_FALSE(saveAsAnotherUser(path("ro/other.KLV"), "x"));
    EXPECT_EQ(listing("ro"), std::vector<std::string>{"seq.KLV"});

    // A folder that takes new files keeps the atomic replacement.
    spit(path("rw.KLV"), "old");
    const ino_t before = statOf(path("rw.KLV")).st_ino;
    ASSERT_TRUE(writeFileAtomically(path("rw.KLV"), "new"));
    EXPECT_NE(statOf(path("rw.KLV")).st_ino, before);
}

} // namespace
} // namespace kalvor
