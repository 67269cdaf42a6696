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
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/atomic_file.h"
#include "support/small_disk.h"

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

// Only a regular file, or a name that is free, is written: a device, FIFO,
// socket or folder, reached directly or through a link, is refused with its
// kind and left as it was.
TEST_F(AtomicFileTest, OnlyRegularFilesAreReplaced)
{
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(path("folder"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path("socket").c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const bool devices = runningAsRoot() && ::mknod(path("devnull").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    struct Case {
        const char* target;
        const char* linkTo; // nullptr: the target itself is written
        const char* kind;
    } cases[] = {
        {"fifo", nullptr, "a FIFO"},
        {"sink.A96", "fifo", "a FIFO"},
        {"socket", nullptr, "a socket"},
        {"folder", nullptr, "a folder"},
        {"into-folder.KLV", "folder", "a folder"},
        {"devnull", nullptr, "a character device"},
        {"null.A96", "devnull", "a character device"},
        {"chain.png", "null.A96", "a character device"},
    };
    for (const Case& c : cases) {
        if (!devices && std::string(c.kind) == "a character device")
            continue; // only root makes device nodes
        if (c.linkTo)
            std::filesystem::create_symlink(c.linkTo, path(c.target));
        const std::string resolved = c.linkTo ? path(std::string(c.target) == "chain.png" ? "devnull" : c.linkTo) : "";
        std::string error;
        EXPECT_FALSE(writeFileAtomically(path(c.target), "new", &error)) << c.target;
        EXPECT_NE(error.find(c.kind), std::string::npos) << c.target << ": " << error;
        if (c.linkTo)
            EXPECT_NE(error.find("a link to " + resolved), std::string::npos) << error;
        const AtomicFileWriter writer(path(c.target));
        EXPECT_FALSE(writer.ok()) << c.target;
        EXPECT_NE(writer.error().find(c.kind), std::string::npos) << writer.error();
    }
    ::close(sock);
    struct stat st {};
    ASSERT_EQ(::lstat(path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat(path("socket").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    if (devices) {
        ASSERT_EQ(::lstat(path("devnull").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    EXPECT_TRUE(std::filesystem::is_empty(path("folder")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("sink.A96")));
    // A link to a regular file, or to no file yet, is still followed.
    spit(path("real.KLV"), "old");
    std::filesystem::create_symlink("real.KLV", path("link.KLV"));
    std::filesystem::create_symlink("fresh.KLV", path("dangling.KLV"));
    EXPECT_TRUE(writeFileAtomically(path("link.KLV"), "new"));
    EXPECT_TRUE(writeFileAtomically(path("dangling.KLV"), "made"));
    EXPECT_EQ(slurp(path("real.KLV")), "new");
    EXPECT_EQ(slurp(path("fresh.KLV")), "made");
}

// A full disk fails the save with the system's reason and leaves the old
// content, whether the file is replaced or (in a folder that refuses new
// files) rewritten in place, and no temporary file.
TEST_F(AtomicFileTest, AFullDiskLeavesTheOldContent)
{
    if (const std::string why = test::SmallDisk::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string oldContent(8 * 1024, 'o');
    const std::string newContent(64 * 1024, 'n');
    for (const bool inPlace : {false, true}) {
        test::SmallDisk disk(256 * 1024);
        ASSERT_TRUE(disk.mounted()) << disk.error();
        ::chmod(disk.path().c_str(), 0755);
        std::filesystem::create_directory(disk.path("seq"));
        const std::string file = disk.path("seq/wave.KLV");
        spit(file, oldContent);
        giveToSaver(file);
        giveToSaver(disk.path("seq"));
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        if (inPlace)
            ASSERT_EQ(::chmod(disk.path("seq").c_str(), 0555), 0);
        disk.fillLeaving(16 * 1024);
        ASSERT_LT(disk.available(), newContent.size());

        EXPECT_FALSE(saveAsAnotherUser(file, newContent)) << (inPlace ? "in place" : "replaced");
        EXPECT_TRUE(slurp(file) == oldContent) << (inPlace ? "in place" : "replaced");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(disk.path("seq")))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"wave.KLV"});
        std::string error;
        EXPECT_FALSE(writeFileAtomically(file, newContent, &error));
        EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
        ::chmod(disk.path("seq").c_str(), 0755);
    }
}

// Files put in place together: when one cannot go in place, the others get
// their old content back, or go where there was none.
TEST_F(AtomicFileTest, FilesCommittedTogetherAllGoInPlaceOrNone)
{
    spit(path("pair.A24"), "old 2400");
    {
        AtomicFileWriter a(path("pair.A24")), b(path("pair.A96")), c(path("other.A96"));
        ASSERT_TRUE(a.writeAt(0, "new 2400", 8) && b.writeAt(0, "new 9600", 8) && c.writeAt(0, "new", 3));
        // Something takes the second file's name meanwhile: its rename fails.
        std::filesystem::create_directory(path("pair.A96"));
        spit(path("pair.A96/inside"), "x");
        EXPECT_FALSE(commitTogether({&c, &a, &b}, AtomicFileWriter::Durability::Unsynced));
        EXPECT_FALSE(b.ok());
    }
    EXPECT_EQ(slurp(path("pair.A24")), "old 2400");
    EXPECT_FALSE(std::filesystem::exists(path("other.A96")));
    EXPECT_EQ(listing("").size(), 2u); // pair.A24 and the folder: nothing hidden

    std::filesystem::remove_all(path("pair.A96"));
    AtomicFileWriter a(path("pair.A24")), b(path("pair.A96"));
    ASSERT_TRUE(a.writeAt(0, "new 2400", 8) && b.writeAt(0, "new 9600", 8));
    EXPECT_TRUE(commitTogether({&a, &b}, AtomicFileWriter::Durability::Synced));
    EXPECT_EQ(slurp(path("pair.A24")), "new 2400");
    EXPECT_EQ(slurp(path("pair.A96")), "new 9600");
    EXPECT_EQ(listing("").size(), 2u);
}

// Where the file system has unnamed files, a file being written has no name
// until it is committed: a killed program leaves nothing behind.
TEST_F(AtomicFileTest, AFileBeingWrittenHasNoNameUntilCommitted)
{
    const int probe = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        GTEST_SKIP() << "this file system has no unnamed files (O_TMPFILE)";
    ::close(probe);
    AtomicFileWriter w(path("big.A96"));
    ASSERT_TRUE(w.reserve(1 << 20));
    ASSERT_TRUE(w.writeAt(0, "bytes", 5));
    EXPECT_TRUE(listing("").empty());
    ASSERT_TRUE(w.commit(AtomicFileWriter::Durability::Unsynced));
    EXPECT_EQ(listing(""), std::vector<std::string>{"big.A96"});
    EXPECT_EQ(slurp(path("big.A96")), "bytes"); // the reservation adds nothing to its length
}

} // namespace
} // namespace kalvor
