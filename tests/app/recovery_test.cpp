// Recovery copies of unsaved work: a program killed with SIGKILL after an
// edit leaves its copy, which the next start offers and restores whole; a
// running program's copy is never offered; copies are written at most once
// a minute and go when nothing is unsaved or the program ends cleanly.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/recovery.h"
#include "app/configuration_commands.h"
#include "app/sequence_files.h"
#include "recovery_session.h"
#include "storage/data_file.h"

extern char** environ;

using namespace kalvor;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Recovery : ::testing::Test {
    fs::path root = fs::path(::testing::TempDir()) / ("kalvor-recovery-" + std::to_string(::getpid()));
    fs::path copies = root / "settings/recovery";
    fs::path configDir = root / "config";
    fs::path data = root / "docs/wave.KLV";

    void SetUp() override
    {
        fs::remove_all(root);
        fs::create_directories(configDir);
        fs::create_directories(data.parent_path());
        fs::copy_file(fs::path(DEMO_DIR) / "config/Default.CFG", configDir / "Default.CFG");
        fs::copy_file(fs::path(DEMO_DIR) / "sequences/wave.KLV", data);
    }
    void TearDown() override { fs::remove_all(root); }

    // Starts the program that edits and keeps its copy, waits for its
    // "ready", and kills it with SIGKILL.
    void killAfterEdit()
    {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string a0 = RECOVERY_CHILD, a1 = copies.string(), a2 = configDir.string(), a3 = data.string();
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, RECOVERY_CHILD, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char said[6] = {};
        const ssize_t n = ::read(out[0], said, 5);
        ::close(out[0]);
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_EQ(std::string(said, n > 0 ? static_cast<std::size_t>(n) : 0), "ready");
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
};

} // namespace

TEST_F(Recovery, AKilledProgramsWorkIsRestoredAtTheNextStart)
{
    const std::string original = readFile(data);
    killAfterEdit();

    // What the killed program held, made again here.
    test::RecoverySession expected(configDir.string(), data.string());
    expected.editSequence(7);
    expected.editConfiguration();

    test::RecoverySession next(configDir.string(), "");
    next.prompter.answers = {MsgAnswer::Restore};
    ASSERT_TRUE(offerLeftCopies(next.s, copies.string()));
    ASSERT_EQ(next.prompter.boxes.size(), 1u);
    const MessageBoxRequest& box = next.prompter.boxes[0];
    EXPECT_EQ(box.buttons, MsgButtons::RestoreDiscard);
    EXPECT_NE(box.text.find("the sequence " + data.string()), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("the robot configuration Default.CFG"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find(" kept at 20"), std::string::npos) << "names the time: " << box.text;

    const DataRecord got = dataRecordFromEditor(next.s), want = dataRecordFromEditor(expected.s);
    EXPECT_EQ(got.sequence, want.sequence);
    EXPECT_EQ(got.info, want.info);
    EXPECT_EQ(next.s.robot, expected.s.robot);
    // Restored work keeps its file names and is still unsaved.
    EXPECT_EQ(next.s.vars.dataFilePath, data.string());
    EXPECT_EQ(next.s.view.title, std::string(kMainTitle) + " - " + data.string());
    EXPECT_TRUE(hasUnsavedChanges(next.s));
    EXPECT_TRUE(next.s.configurationUnsaved());
    EXPECT_EQ(next.s.vars.configFilePath, "Default.CFG");
    EXPECT_EQ(readFile(data), original) << "the user's file is never written";

    // Offered once: the copy is gone.
    EXPECT_TRUE(findLeftCopies(copies.string()).empty());
    // Save Data writes the restored sequence to its own file.
    ASSERT_TRUE(saveDataCommand(next.s));
    EXPECT_EQ(readDataRecord(data.string())->sequence, want.sequence);
}

TEST_F(Recovery, DiscardRemovesTheCopyAndChangesNothing)
{
    killAfterEdit();
    test::RecoverySession next(configDir.string(), "");
    const DataRecord before = dataRecordFromEditor(next.s);
    const Robot robot = next.s.robot;
    next.prompter.answers = {MsgAnswer::Discard};
    EXPECT_FALSE(offerLeftCopies(next.s, copies.string()));
    EXPECT_EQ(next.prompter.boxes.size(), 1u);
    EXPECT_EQ(dataRecordFromEditor(next.s).sequence, before.sequence);
    EXPECT_EQ(next.s.robot, robot);
    EXPECT_TRUE(findLeftCopies(copies.string()).empty());
    EXPECT_TRUE(fs::is_empty(copies));
}

TEST_F(Recovery, CopiesAreWrittenAtMostOnceAMinuteAndGoWithNothingUnsaved)
{
    test::RecoverySession session(configDir.string(), data.string());
    RecoveryKeeper keeper(copies.string());
    const fs::path copy = fs::path(keeper.copyFolder()) / "sequence.KLV";
    EXPECT_EQ(keeper.update(session.s, 0), 0);
    EXPECT_FALSE(fs::exists(keeper.copyFolder())) << "nothing unsaved, nothing written";

    session.editSequence(1);
    EXPECT_EQ(keeper.update(session.s, 100), 0);
    const std::string first = readFile(copy);
    ASSERT_FALSE(first.empty());
    // A running program's copy is not taken for a crash's.
    EXPECT_TRUE(findLeftCopies(copies.string()).empty());

    session.editSequence(2);
    EXPECT_DOUBLE_EQ(keeper.update(session.s, 130), 30) << "due a minute after the last copy";
    EXPECT_EQ(readFile(copy), first);
    EXPECT_EQ(keeper.update(session.s, 160), 0);
    EXPECT_EQ(readDataRecord(copy.string())->sequence, dataRecordFromEditor(session.s).sequence);

    // The configuration joins the copy; then saving both leaves nothing.
    session.editConfiguration();
    keeper.update(session.s, 220);
    EXPECT_TRUE(fs::exists(fs::path(keeper.copyFolder()) / "configuration.CFG"));
    ASSERT_TRUE(saveDataCommand(session.s));
    keeper.update(session.s, 230);
    EXPECT_FALSE(fs::exists(copy));
    session.prompter.paths = {(configDir / "Default.CFG").string()};
    ASSERT_TRUE(saveConfigurationAs(session.s));
    keeper.update(session.s, 240);
    EXPECT_FALSE(fs::exists(keeper.copyFolder()));

    // A clean end removes the copy of work left unsaved.
    session.editSequence(3);
    keeper.update(session.s, 400);
    ASSERT_TRUE(fs::exists(copy));
    keeper.remove();
    EXPECT_FALSE(fs::exists(keeper.copyFolder()));
}
