/*
 * Tests the ASCII code export, which turns the grid's sequence into one file for 2400 baud and one
 * for 9600 baud, chosen by the name's ending. Each test runs in a fresh temporary folder with a
 * scripted prompter, and checks the exact bytes written, the set of files left behind, the status
 * and result text, and the state that every export restores. The failure and cancel cases check
 * that an old file is kept byte for byte and that no extra file appears. The cancel cases drive
 * the split API by hand: beginExport builds the request, runExportWork does the generating and
 * writing with progress reports and a cancel flag, and endExport applies the outcome to the
 * session.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/editor_state.h"
#include "app/export_commands.h"
#include "app/export_work.h"
#include "motion/stream_generator.h"
#include "app/selection_stream.h"
#include "motion_fixture.h"
#include "storage/atomic_file.h"
#include "storage/file_io.h"
#include "support/scripted_prompter.h"
#include "support/small_disk.h"

namespace kalvor::test {
namespace {

namespace fs = std::filesystem;

// Each command becomes three bytes, the 0xff sync byte, the servo and the position, which is the
// layout that decode in the fixture reads back.
std::string bytesOf(const Commands& commands)
{
    std::string out;
    for (const auto& [servo, pos] : commands) {
        out += '\xff';
        out += static_cast<char>(servo);
        out += static_cast<char>(pos);
    }
    return out;
}

// Servo 1 from 100 to 104 with code 1 in 0.1 s.
const std::vector<Col> kOneMove{col("1", "10", {{1, 100}}), col("0", "", {{1, 104}})};
// At 2400 baud the line carries 240 bytes a second, or 80 three-byte commands, so the 0.1 s move
// takes 8 commands; each file ends with CR LF.
const std::string kAt2400 =
    bytesOf({{0, 100}, {0, 101}, {0, 102}, {0, 102}, {0, 102}, {0, 103}, {0, 104}, {0, 104}}) + "\r\n";
// At 9600 baud there are four times as many commands a second, so the same 0.1 s takes 4+7+9+7+5 =
// 32 commands.
const std::string kAt9600 =
    bytesOf(times(4, 0, 100) + times(7, 0, 101) + times(9, 0, 102) + times(7, 0, 103) + times(5, 0, 104)) + "\r\n";

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX with a unique suffix in place, so each test writes into its
        // own folder.
        std::string tmpl = (fs::temp_directory_path() / "kalvor-export-XXXXXX").string();
        // An ASSERT failing in SetUp ends the test before its body runs.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        s.prompter = &prompter;
        // The current column (1) and the selection are put away from the servos' column (2), so
        // expectRestored can show that the export moved them back to the servos.
        setSequence(s, kOneMove);
        // The servos at column 2; the current cell and selection elsewhere.
        s.vars.servosAtColumn = 2;
        s.grid.setCurrentRow(4);
        s.grid.setCurrentColumn(1);
        s.grid.select(1, 1, 11, 1);
    }
    // Removes the folder with everything an export left in it.
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Only the folder's top level is listed; comparing this set proves that no temporary or extra
    // file remains.
    std::set<std::string> files() const
    {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir))
            out.insert(entry.path().filename().string());
        return out;
    }

    // EXPECT rather than ASSERT: a missing file is reported with its name and yields an empty
    // string, so the test goes on.
    std::string contents(const std::string& name) const
    {
        std::string bytes;
        EXPECT_TRUE(readWholeFile(path(name), bytes)) << name;
        return bytes;
    }

    // Ends of every export: the stream is gone, the speed as before, the
    // current column and selection on the servos' column.
    void expectRestored(std::int16_t baud)
    {
        EXPECT_TRUE(s.vars.outputStream.empty());
        EXPECT_EQ(s.robot.baudRate, baud);
        EXPECT_EQ(s.grid.currentColumn(), 2);
        EXPECT_EQ(s.grid.selectionStartColumn(), 2);
        EXPECT_EQ(s.grid.selectionEndColumn(), 2);
    }

    fs::path dir;
    ScriptedPrompter prompter;
    EditorState s;
};

// A nullopt path scripts a cancelled dialog, so only the dialog's request is checked.
TEST_F(ExportTest, AsksWithTheExportDialog)
{
    prompter.paths.push_back(std::nullopt);
    askAndExportAscii(s);
    ASSERT_EQ(prompter.dialogs.size(), 1u);
    const FileDialogRequest& d = prompter.dialogs[0];
    EXPECT_EQ(d.title, "Export ASCII code");
    EXPECT_EQ(d.filter, "2400/9600 baud Code|*.A*|2400 baud Code|*.A24|9600 baud Code|*.A96");
    EXPECT_EQ(d.filterIndex, 1);
    EXPECT_EQ(d.defaultExt, "");
    EXPECT_TRUE(d.confirmOverwrite);
}

// One case of the chosen name: which files it must produce and how the status begins.
struct NameCase {
    const char* label;
    const char* chosen;
    std::int16_t baudBefore;
    // Every file expected in the folder, with its exact bytes; no other file may be there.
    std::vector<std::pair<std::string, std::string>> written; // file, bytes
    // The status is this head, then the chosen path, then " Saved.".
    const char* statusHead;
};

// Lets gtest print a case by its label in failure messages.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

class ExportNames : public ExportTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ExportNames, WritesTheFilesTheNameSays)
{
    const NameCase& c = GetParam();
    // The cases start at both 9600 and 2400 baud, so the speed is shown to be restored whichever
    // file was written last.
    s.robot.baudRate = c.baudBefore;
    prompter.paths.push_back(path(c.chosen));
    askAndExportAscii(s);
    std::set<std::string> expectedFiles;
    for (const auto& [file, bytes] : c.written) {
        expectedFiles.insert(file);
        EXPECT_EQ(contents(file), bytes) << file;
    }
    EXPECT_EQ(files(), expectedFiles);
    EXPECT_EQ(s.view.status, c.statusHead + path(c.chosen) + " Saved.");
    expectRestored(c.baudBefore);
    EXPECT_EQ(s.grid.selectionStartRow(), 1);
    EXPECT_EQ(s.grid.selectionEndRow(), 11);
    EXPECT_TRUE(prompter.boxes.empty());
}

const NameCase kNames[] = {
    {"NoExtension",
     "robot",
     9600,
     {{"robot.A24", kAt2400}, {"robot.A96", kAt9600}},
     "ASC files for 2400 and for 9600 baud: "},
    {"A24", "robot.A24", 9600, {{"robot.A24", kAt2400}}, "ASC file for 2400 baud: "},
    {"A96", "robot.A96", 2400, {{"robot.A96", kAt9600}}, "ASC file for 9600 baud: "},
    // Endings are known in any case; the name stays as it was given.
    {"SmallLetters", "robot.a24", 2400, {{"robot.a24", kAt2400}}, "ASC file for 2400 baud: "},
    {"MixedCase", "robot.a96", 2400, {{"robot.a96", kAt9600}}, "ASC file for 9600 baud: "},
};

// The label becomes the test name, so each label must be unique and usable as a gtest name.
INSTANTIATE_TEST_SUITE_P(Names, ExportNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

// A single column has no move to send, so each file is only its closing CR LF.
TEST_F(ExportTest, OneColumnGivesOnlyLineEnds)
{
    setSequence(s, {col("0", "", {{1, 100}})});
    s.vars.servosAtColumn = 1;
    EXPECT_TRUE(exportAsciiCode(s, path("one")));
    EXPECT_EQ(contents("one.A24"), "\r\n");
    EXPECT_EQ(contents("one.A96"), "\r\n");
}

TEST_F(ExportTest, DerivedNamesAreReplacedWithoutAsking)
{
    // The old file is longer than the new one, so the equality below also shows that nothing of it
    // is left past the new end.
    ASSERT_TRUE(writeFileAtomically(path("robot.A24"), "old and longer than the new file........"));
    EXPECT_TRUE(exportAsciiCode(s, path("robot")));
    EXPECT_EQ(contents("robot.A24"), kAt2400);
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(ExportTest, CancelSavesNothing)
{
    // A non-default starting speed shows that a cancel also restores the speed.
    s.robot.baudRate = 2400;
    prompter.paths.push_back(std::nullopt);
    askAndExportAscii(s);
    EXPECT_EQ(s.view.status, "Data not saved.");
    EXPECT_TRUE(files().empty());
    expectRestored(2400);
}

// Success, an empty name and a cancelled dialog all give their own reason text.
TEST_F(ExportTest, ResultsCarryTheStatusAndWhyNothingWasSaved)
{
    const CommandResult saved = exportAsciiCode(s, path("robot"));
    EXPECT_TRUE(saved.succeeded);
    EXPECT_EQ(saved.status, "ASC files for 2400 and for 9600 baud: " + path("robot") + " Saved.");
    EXPECT_EQ(saved.reason, "");

    const CommandResult unnamed = exportAsciiCode(s, "");
    EXPECT_FALSE(unnamed.succeeded);
    EXPECT_EQ(unnamed.status, "Data not saved.");
    EXPECT_EQ(unnamed.reason, "no file name");

    prompter.paths.push_back(std::nullopt);
    const CommandResult cancelled = askAndExportAscii(s);
    EXPECT_FALSE(cancelled.succeeded);
    EXPECT_EQ(cancelled.status, "Data not saved.");
    EXPECT_EQ(cancelled.reason, "no file name chosen");
}

TEST_F(ExportTest, GeneratorFailureLeavesTheOldFile)
{
    ASSERT_TRUE(writeFileAtomically(path("robot.A24"), "old"));
    std::vector<Col> cols = kOneMove;
    // Row 8 (servo 5) of column 2 is not a number, so the generator fails.
    cols[1].pos[4] = "1.2.3";
    setSequence(s, cols);
    // A stale stream shows that even a failed export clears the output stream.
    s.vars.outputStream = "stale";
    prompter.paths.push_back(path("robot.A24"));
    askAndExportAscii(s);
    EXPECT_EQ(s.view.status, "Data not saved.");
    EXPECT_EQ(contents("robot.A24"), "old");
    EXPECT_EQ(files(), (std::set<std::string>{"robot.A24"}));
    expectRestored(9600);
}

// Both files must be ready before either replaces the old one, so a failure on the .A96 leaves the
// .A24 as it was.
TEST_F(ExportTest, FailureOfTheSecondFileReplacesNeither)
{
    // A folder where the 9600 baud file should go cannot be replaced.
    ASSERT_TRUE(writeFileAtomically(path("robot.A24"), "old"));
    fs::create_directory(dir / "robot.A96");
    const CommandResult r = exportAsciiCode(s, path("robot"));
    EXPECT_FALSE(r);
    EXPECT_EQ(r.reason, path("robot.A96") + ": a folder, not a regular file");
    EXPECT_EQ(s.view.status, "Data not saved.");
    EXPECT_EQ(contents("robot.A24"), "old");
    EXPECT_TRUE(fs::is_directory(dir / "robot.A96"));
    EXPECT_EQ(files(), (std::set<std::string>{"robot.A24", "robot.A96"}));
    expectRestored(9600);
}

// A name that can only be a folder would give hidden files named ".A24" in it.
TEST_F(ExportTest, AFolderIsNoFileName)
{
    fs::create_directory(dir / "sub");
    // "sub/.." is the test folder itself; each of these names resolves to a folder.
    for (const std::string name : {".", "sub/", "sub/.", "sub/..", "sub"}) {
        const CommandResult r = exportAsciiCode(s, path(name));
        EXPECT_FALSE(r) << name;
        EXPECT_EQ(r.reason, path(name) + ": a folder, not a file name");
        EXPECT_EQ(s.view.status, "Data not saved.");
    }
    EXPECT_EQ(files(), std::set<std::string>{"sub"});
    // An empty sub folder proves that no hidden ".A24" or ".A96" file was written into it.
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
    expectRestored(9600);
}

// On a disk with room for the new .A24 but not the .A96, both old files stay.
TEST_F(ExportTest, AFullDiskLeavesBothOldFiles)
{
    // SmallDisk gives a reason when it cannot be used here, and the test is then skipped.
    if (const std::string why = SmallDisk::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    // Every servo across its range in a minute.
    std::vector<Col> cols{col("1", "6000"), col("0", "")};
    // Column 1 holds every servo at 0 and column 2 at 255; with dT 6000 the move lasts 60 s.
    for (int servo = 0; servo < 8; ++servo) {
        cols[0].pos[servo] = "0";
        cols[1].pos[servo] = "255";
    }
    setSequence(s, cols);
    // A first export on the normal disk gives the real sizes of both files.
    ASSERT_TRUE(exportAsciiCode(s, path("sizes")));
    const auto a24 = fs::file_size(dir / "sizes.A24"), a96 = fs::file_size(dir / "sizes.A96");
    // The .A96 has four times the commands of the .A24, so it must be much larger for the
    // half-room limit below to mean anything.
    ASSERT_GT(a96, 3 * a24);

    // The disk holds the new .A24 and half of the new .A96, with 64 KiB of slack for file system
    // overhead.
    SmallDisk disk(a24 + a96 / 2 + 64 * 1024);
    ASSERT_TRUE(disk.mounted()) << disk.error();
    const std::string name = disk.path("T");
    ASSERT_TRUE(writeFileAtomically(name + ".A24", "old 2400"));
    ASSERT_TRUE(writeFileAtomically(name + ".A96", "old 9600"));
    // After this fill the new .A96 cannot fit, even though the new .A24 can.
    disk.fillLeaving(a24 + a96 / 2);
    const CommandResult r = exportAsciiCode(s, name);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.reason, name + ".A96: cannot write: No space left on device");
    std::string bytes;
    EXPECT_TRUE(readWholeFile(name + ".A24", bytes) && bytes == "old 2400") << bytes.size();
    EXPECT_TRUE(readWholeFile(name + ".A96", bytes) && bytes == "old 9600") << bytes.size();
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(disk.path()))
        left.insert(e.path().filename().string());
    // "filler" is the file that fillLeaving created; no temporary file may remain beside the old
    // pair.
    EXPECT_EQ(left, (std::set<std::string>{"T.A24", "T.A96", "filler"}));
}

// A sequence long enough that each of the two halves of the .A96 file goes
// out in several pieces: the files must hold the streams as generated whole
// in memory.
std::vector<Col> longSequence()
{
    std::vector<Col> cols;
    // Codes 3 are followed by 0 so that 3-point moves appear among the 1 and 2 steps.
    const char* codes[] = {"1", "2", "3", "0", "2", "1", "3", "0", "1", "2", "1", "0"};
    for (int k = 0; k < 48; ++k) {
        // Steps last 300 s or 50 s; together the 48 steps are long enough to make multi-megabyte
        // streams.
        Col c = col(codes[k % 12], k % 4 == 2 || k % 4 == 3 ? "5000" : "30000");
        for (int r = 0; r < 8; ++r)
            c.pos[r] = std::to_string((37 * k + 53 * r) % 256);
        cols.push_back(c);
    }
    // The last column closes the sequence with code 0.
    cols.back().in = "0";
    return cols;
}

TEST_F(ExportTest, StreamedFileEqualsTheStreamGeneratedWhole)
{
    const std::vector<Col> cols = longSequence();
    setSequence(s, cols);
    const std::int16_t baudBefore = s.robot.baudRate;
    ASSERT_TRUE(exportAsciiCode(s, path("long")));
    for (int baud : {2400, 9600}) {
        EditorState whole;
        whole.robot.baudRate = static_cast<std::int16_t>(baud);
        // The reference is generated in one piece in a separate state at each speed, with a ply
        // equal to the column count.
        generateSelectionStream(whole, blockText(cols), static_cast<int>(cols.size()));
        if (baud == 9600) {
            // 3u << 20 is 3 MiB; a shorter stream would not test the writing in pieces.
            ASSERT_GT(whole.vars.outputStream.size(), 3u << 20) << "too short to go out in several pieces";
        }
        EXPECT_TRUE(contents(baud == 2400 ? "long.A24" : "long.A96") == whole.vars.outputStream + "\r\n") << baud;
    }
    expectRestored(baudBefore);
}

// A cancel at a boundary in either half of the work (a piece made, a piece
// on the disk), in either file, up to the last byte: the old file is kept
// byte for byte, the absent one stays absent, and no temporary file is left.
struct CancelCase {
    // Used as the test name.
    const char* label;
    // The name given to the export: "robot" writes both files, "robot.A96" writes one.
    const char* chosen;
    // The stage whose report triggers the cancel.
    ExportStage stage;
    double atPercent; // the first report of that stage at or past this share
};

void PrintTo(const CancelCase& c, std::ostream* os)
{
    *os << c.label;
}

class ExportCancel : public ExportTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(ExportCancel, LeavesTheOldFileAndNothingElse)
{
    const CancelCase& c = GetParam();
    setSequence(s, longSequence());
    // The length is given explicitly so that the NUL and the 0xff byte stay in the string; this
    // shows that the old file is kept byte for byte.
    const std::string old("old 2400\0\xff bytes", 18);
    ASSERT_TRUE(writeFileAtomically(path("robot.A24"), old));
    ASSERT_TRUE(writeFileAtomically(path("robot.A96"), old + "96"));
    // For a two-file export one old file is present and one is absent, covering both kinds of
    // leftover.
    if (std::string(c.chosen) == "robot")
        fs::remove(dir / "robot.A96");
    const auto before = files();

    CommandResult refused;
    // beginExport returns an empty request and fills refused when it refuses; here it must accept.
    const auto request = beginExport(s, path(c.chosen), &refused);
    ASSERT_TRUE(request);
    std::atomic<bool> cancel{false};
    int reports = 0;
    double last = 0;
    bool piecesAfter = false;
    double cancelledAt = -1;
    // The reporter checks that percentages never go down, sets the cancel flag at the first report
    // of the chosen stage at or past the case's share, and marks any later report as work done
    // after the cancel.
    const ExportOutcome outcome = runExportWork(request->work, &cancel, [&](ExportStage stage, double pct) {
        ++reports;
        EXPECT_GE(pct, last);
        last = pct;
        if (cancel) {
            piecesAfter = true; // nothing may go on after a cancel
        } else if (stage == c.stage && pct >= c.atPercent) {
            cancel = true;
            cancelledAt = pct;
        }
    });
    EXPECT_EQ(outcome.kind, ExportOutcome::Kind::Cancelled);
    EXPECT_FALSE(piecesAfter);
    EXPECT_GE(reports, 1);
    // A piece is about an eighth of a file here: the cancel fell where the case meant.
    EXPECT_LT(cancelledAt, c.atPercent + 15);

    // endExport applies the cancel to the session: the status, the restored state and a progress
    // of 0.
    const CommandResult r = endExport(s, *request, outcome);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.status, "Export cancelled.");
    EXPECT_EQ(files(), before);
    EXPECT_EQ(contents("robot.A24"), old);
    // The .A96 is compared only when it was present at the start; otherwise files() has already
    // shown it is still absent.
    if (before.count("robot.A96"))
        EXPECT_EQ(contents("robot.A96"), old + "96");
    expectRestored(9600);
    EXPECT_EQ(s.view.progress, 0);
}

// The .A24 is about a fifth of the pair: 10 % falls in it, 60 % in the .A96.
const CancelCase kCancels[] = {
    {"BeforeAnyPiece", "robot", ExportStage::Generating, 0},
    {"GeneratingTheA24", "robot", ExportStage::Generating, 10},
    {"WritingTheA24", "robot", ExportStage::Writing, 10},
    {"GeneratingTheA96", "robot", ExportStage::Generating, 60},
    {"WritingTheA96", "robot", ExportStage::Writing, 60},
    {"AfterTheLastByte", "robot", ExportStage::Writing, 100},
    {"OneFileWriting", "robot.A96", ExportStage::Writing, 50},
};

INSTANTIATE_TEST_SUITE_P(Points, ExportCancel, ::testing::ValuesIn(kCancels),
                         [](const auto& info) { return std::string(info.param.label); });

// The work alone, with nothing to cancel it, writes what the command writes.
TEST_F(ExportTest, WorkWithoutCancelSavesAndReportsUpToTheWhole)
{
    CommandResult refused;
    const auto request = beginExport(s, path("robot"), &refused);
    ASSERT_TRUE(request);
    double last = -1;
    // A null cancel flag is allowed; the last report must reach exactly 100.
    const ExportOutcome outcome = runExportWork(request->work, nullptr, [&](ExportStage, double pct) { last = pct; });
    EXPECT_EQ(outcome.kind, ExportOutcome::Kind::Saved);
    EXPECT_DOUBLE_EQ(last, 100.0);
    EXPECT_TRUE(endExport(s, *request, outcome));
    EXPECT_EQ(contents("robot.A24"), kAt2400);
    EXPECT_EQ(contents("robot.A96"), kAt9600);
}

TEST_F(ExportTest, MissingFolderSavesNothing)
{
    // A path under folders that do not exist fails to save, and the session is restored as after
    // any other failure.
    EXPECT_FALSE(exportAsciiCode(s, path("no/such/folder/robot.A96")));
    EXPECT_EQ(s.view.status, "Data not saved.");
    expectRestored(9600);
}

} // namespace
} // namespace kalvor::test
