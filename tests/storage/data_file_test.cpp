// Data files: the record line, the three commands, their failures.
#include <sys/resource.h>

#include <csignal>

#include "app/sequence_files.h"
#include "storage/data_file.h"
#include "storage/record_line.h"
#include "storage_fixture.h"

namespace kalvor::test {
namespace {

using DataFileTest = StorageTest;

// One step: the count 1 and eleven one-cell lines; empty notes are "".
TEST_F(DataFileTest, OneStepSavesAsElevenOneCellLines)
{
    EditorGrid& g = s.grid;
    g.setCell(0, 1, "1");
    g.setCell(1, 1, "0");
    for (int r = 4; r <= 11; ++r)
        g.setCell(r, 1, "127");
    ASSERT_TRUE(saveSequenceFileTo(s, path("one.KLV")));
    EXPECT_EQ(slurp(path("one.KLV")), "1,\"0\r\r\r127\r127\r127\r127\r127\r127\r127\r127\",\"\"\r\n");
}

// The written bytes of a three-step sequence with empty cells and notes over
// two lines, and everything Open Data sets from them.
TEST_F(DataFileTest, ThreeStepsWriteExactBytesAndOpenBack)
{
    fillSequence(s, 3);
    s.grid.setCell(2, 2, "");     // an empty dT between TABs
    s.grid.setCell(3, 3, "1.35"); // tT kept as shown
    editNotes(s, "Walk cycle\r\nleft leg first");
    const std::string bytes =
        "3,\"1\t1\t0\r51\t\t53\r\t\t1.35\r101\t102\t103\r111\t112\t113\r121\t122\t123\r131\t132\t133\r"
        "141\t142\t143\r151\t152\t153\r161\t162\t163\r171\t172\t173\",\"Walk cycle\r\nleft leg first\"\r\n";
    ASSERT_TRUE(saveSequenceFileTo(s, path("walk.KLV")));
    EXPECT_EQ(slurp(path("walk.KLV")), bytes);

    EditorState t;
    wire(t);
    t.grid.setColumnCount(8); // a longer sequence before, with data in what becomes the spare column
    t.grid.setCell(0, 4, "4");
    t.grid.setCell(5, 4, "99");
    t.vars.servosAtColumn = 6;
    ASSERT_TRUE(openSequenceFile(t, path("walk.KLV")));
    EXPECT_EQ(t.grid.columnCount(), 5);
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(t.grid.cell(0, c), std::to_string(c));
        for (int r = 1; r <= 11; ++r)
            EXPECT_EQ(t.grid.cell(r, c), s.grid.cell(r, c)) << r << "," << c;
    }
    for (int r = 0; r <= 11; ++r)
        EXPECT_EQ(t.grid.cell(r, 4), "") << "spare column row " << r;
    EXPECT_EQ(t.grid.cell(3, 3), "1.35"); // nothing recomputed
    EXPECT_EQ(t.view.notes, "Walk cycle\r\nleft leg first");
    EXPECT_TRUE(t.offLine());
    EXPECT_FALSE(t.onLine());
    EXPECT_EQ(t.grid.selectionStartColumn(), 1);
    EXPECT_EQ(t.grid.selectionEndColumn(), 1);
    EXPECT_EQ(t.grid.selectionStartRow(), 1);
    EXPECT_EQ(t.grid.selectionEndRow(), 11);
    EXPECT_EQ(t.grid.currentRow(), 1);
    EXPECT_EQ(t.grid.currentColumn(), 1);
    EXPECT_EQ(t.vars.dataFilePath, path("walk.KLV"));
    EXPECT_EQ(t.view.title, "Kalvor 2.0 - SSC Data Sending Environment - " + path("walk.KLV"));
    EXPECT_TRUE(t.view.saveDataAction.enabled);
    EXPECT_EQ(t.view.status, "Data file " + path("walk.KLV") + " Opened.");
    // The servos' column is brought back into the shorter sequence.
    EXPECT_EQ(t.vars.servosAtColumn, 3);

    // Saving what was opened gives the same bytes.
    ASSERT_TRUE(saveSequenceFileTo(t, path("again.KLV")));
    EXPECT_EQ(slurp(path("again.KLV")), bytes);
    EXPECT_EQ(t.grid.selectionStartColumn(), 3);
    EXPECT_EQ(t.grid.currentColumn(), 3);
}

TEST_F(DataFileTest, SaveDialogsAndNamingFollowTheCommands)
{
    fillSequence(s, 2);
    s.vars.servosAtColumn = 2;
    prompter.paths = {path("first.KLV")};
    saveSequence(s); // untitled: asks for a name
    ASSERT_EQ(prompter.dialogs.size(), 1u);
    const FileDialogRequest& d = prompter.dialogs[0];
    EXPECT_EQ(d.title, "Save Data As...");
    EXPECT_EQ(d.filter, "Kalvor files|*.KLV|All files|*.*");
    EXPECT_EQ(d.filterIndex, 1);
    EXPECT_EQ(d.defaultExt, "KLV");
    EXPECT_TRUE(d.confirmOverwrite);
    EXPECT_EQ(s.vars.dataFilePath, path("first.KLV"));
    EXPECT_EQ(s.view.title, "Kalvor 2.0 - SSC Data Sending Environment - " + path("first.KLV"));
    EXPECT_EQ(s.view.status, "Data file " + path("first.KLV") + " Saved.");
    EXPECT_TRUE(s.view.saveDataAction.enabled);
    EXPECT_EQ(s.grid.selectionStartColumn(), 2);
    EXPECT_EQ(s.grid.selectionEndColumn(), 2);
    EXPECT_EQ(s.grid.currentColumn(), 2);

    // Save As to another name, then Save writes there without a dialog.
    prompter.paths = {path("second.KLV")};
    saveSequenceAs(s);
    s.grid.setCell(4, 1, "7");
    saveSequence(s);
    EXPECT_EQ(prompter.dialogs.size(), 2u);
    EXPECT_EQ(s.view.status, "Data file " + path("second.KLV") + " Saved.");
    EXPECT_NE(slurp(path("second.KLV")).find("\r7\t"), std::string::npos);
    EXPECT_EQ(slurp(path("first.KLV")).find("\r7\t"), std::string::npos);

    // The open dialog.
    prompter.paths = {path("second.KLV")};
    askAndOpenSequence(s);
    const FileDialogRequest& o = prompter.dialogs.back();
    EXPECT_EQ(o.title, "Open data ...");
    EXPECT_EQ(o.filter, "Kalvor files|*.KLV|All files|*.*");
    EXPECT_EQ(o.filterIndex, 1);
    EXPECT_EQ(o.defaultExt, "");
    EXPECT_EQ(s.view.status, "Data file " + path("second.KLV") + " Opened.");
}

TEST_F(DataFileTest, CancelIsAFailureThatChangesNothing)
{
    fillSequence(s, 4);
    s.vars.servosAtColumn = 3;
    s.grid.select(1, 1, 11, 4);
    const Snapshot before = Snapshot::of(s);

    askAndOpenSequence(s);
    EXPECT_EQ(s.view.status, "Data not opened.");
    EXPECT_TRUE(Snapshot::of(s) == before);

    saveSequence(s);
    EXPECT_EQ(s.view.status, "Data not saved.");
    EXPECT_EQ(s.vars.dataFilePath, "");
    EXPECT_EQ(s.view.title, "Kalvor 2.0 - SSC Data Sending Environment");
    EXPECT_FALSE(s.view.saveDataAction.enabled);
    EXPECT_EQ(s.grid.selectionStartColumn(), 3);
    EXPECT_EQ(s.grid.selectionEndColumn(), 3);
    EXPECT_EQ(s.grid.currentColumn(), 3);

    saveSequenceAs(s);
    EXPECT_EQ(s.view.status, "Data not saved.");
    EXPECT_EQ(s.vars.dataFilePath, "");
    EXPECT_EQ(listing(), std::vector<std::string>{});
}

// Every one of these is read and rejected whole: grid, notes, mode, names and
// tables stay as they were.
TEST_F(DataFileTest, UnusableFilesAreNotOpened)
{
    auto block = [](int n, const std::string& cell) {
        std::string b;
        for (int r = 1; r <= 11; ++r) {
            if (r > 1)
                b += '\r';
            for (int c = 1; c <= n; ++c)
                b += (c > 1 ? "\t" : "") + cell;
        }
        return b;
    };
    const std::string good = "1,\"" + block(1, "5") + "\",\"notes\"\r\n";
    ASSERT_TRUE(parseDataRecord(good));
    ASSERT_TRUE(parseDataRecord("500,\"" + block(500, "1") + "\",\"\"\r\n"));

    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"only a count", "3"},
        {"count and comma", "3,"},
        {"count and one text", "1,\"" + block(1, "5") + "\"\r\n"},
        {"notes without closing quote", "1,\"" + block(1, "5") + "\",\"notes\r\n"},
        {"block without closing quote", "1,\"" + block(1, "5")},
        {"not a record line", "hello world\r\n"},
        {"quote in notes", "1,\"" + block(1, "5") + "\",\"say \"hi\"\"\r\n"},
        {"more after the notes before the line end", good.substr(0, good.size() - 2) + "x\r\n"},
        {"count zero", "0,\"" + block(1, "5") + "\",\"\"\r\n"},
        {"count with sign", "-1,\"" + block(1, "5") + "\",\"\"\r\n"},
        {"count too large for 16 bits", "99999,\"" + block(1, "5") + "\",\"\"\r\n"},
        {"501 steps", "501,\"" + block(501, "1") + "\",\"\"\r\n"},
        {"count below the block", "1,\"" + block(2, "5") + "\",\"\"\r\n"},
        {"one line longer than the count", "2,\"1\t0\r5\t5\t5\",\"\"\r\n"},
        {"a word in a cell", "1,\"" + block(1, "abc") + "\",\"\"\r\n"},
        {"a negative cell", "1,\"" + block(1, "-5") + "\",\"\"\r\n"},
        {"spaces around the comma", "1 ,\"" + block(1, "5") + "\",\"\"\r\n"},
    };
    fillSequence(s, 6);
    s.vars.servosAtColumn = 4;
    s.view.notes = "keep me";
    line.forceOpen(1);
    s.lineMode = LineMode::OnLine;
    const Snapshot before = Snapshot::of(s);
    for (const auto& c : cases) {
        spit(path("bad.KLV"), c.bytes);
        std::string why;
        EXPECT_FALSE(parseDataRecord(c.bytes, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        s.setStatus("");
        EXPECT_FALSE(openSequenceFile(s, path("bad.KLV"))) << c.what;
        EXPECT_EQ(s.view.status, "Data not opened.") << c.what;
        EXPECT_TRUE(Snapshot::of(s) == before) << c.what;
    }
    // A missing file, a folder, a path through a file.
    spit(path("plain"), "x");
    for (const std::string& p : {path("missing.KLV"), dir.string(), path("plain/inner.KLV")}) {
        prompter.paths = {p};
        askAndOpenSequence(s);
        EXPECT_EQ(s.view.status, "Data not opened.") << p;
        EXPECT_TRUE(Snapshot::of(s) == before) << p;
    }
}

// What the format allows and hand-edited files hold: the block is laid in as
// the grid takes one, so cells and lines it does not reach are empty (never
// what the grid showed before), text after line 11 is ignored, and so is
// whatever follows the record's line end.
TEST_F(DataFileTest, AcceptedBlocksAreLaidInAsTheGridTakesThem)
{
    auto lines = [](std::initializer_list<std::string> l) {
        std::string b;
        for (const auto& x : l)
            b += (&x == l.begin() ? "" : "\r") + x;
        return b;
    };
    const std::string two = lines({"1\t0", "50\t60", "0.5\t1.1", "100\t101", "102\t103", "104\t105", "106\t107",
                                   "108\t109", "110\t111", "112\t113", "114\t115"});
    const struct {
        const char* what;
        int steps;
        std::string block;
        std::string after; // bytes after the record's CR LF
        std::string laidOut;
    } cases[] = {
        {"complete", 2, two, "", two},
        {"rows of one cell", 2, lines({"1", "50", "", "100", "102", "104", "106", "108", "110", "112", "114"}), "",
         lines({"1\t", "50\t", "\t", "100\t", "102\t", "104\t", "106\t", "108\t", "110\t", "112\t", "114\t"})},
        {"rows of different lengths", 3, lines({"1\t1\t0", "", "", "5\t6", "7", "", "", "", "", "", "9\t9\t9"}), "",
         lines({"1\t1\t0", "\t\t", "\t\t", "5\t6\t", "7\t\t", "\t\t", "\t\t", "\t\t", "\t\t", "\t\t", "9\t9\t9"})},
        {"three lines", 2, lines({"1\t0", "50", "0.5"}), "",
         lines({"1\t0", "50\t", "0.5\t", "\t", "\t", "\t", "\t", "\t", "\t", "\t", "\t"})},
        {"empty block", 1, "", "", std::string(10, '\r')},
        {"text after line 11", 2, two + "\rnotes\tof\tthe\tauthor\r-1", "", two},
        {"a CR after line 11", 2, two + "\r", "", two},
        {"bytes after the line end", 2, two, "2,\"junk\",\"\"\r\n\x1A", two},
        {"an LF line end and more", 2, two, "\n\n\n", two},
    };
    for (const auto& c : cases) {
        const std::string bytes = std::to_string(c.steps) + ",\"" + c.block + "\",\"n\"\r\n" + c.after;
        std::string why;
        const auto rec = parseDataRecord(bytes, &why);
        ASSERT_TRUE(rec) << c.what << ": " << why;
        EXPECT_EQ(rec->sequence, c.laidOut) << c.what;
        EXPECT_EQ(rec->info, "n") << c.what;

        EditorState t;
        wire(t);
        fillSequence(t, 6); // every cell holds text the file must not leave behind
        spit(path("hand.KLV"), bytes);
        ASSERT_TRUE(openSequenceFile(t, path("hand.KLV"))) << c.what;
        EXPECT_EQ(t.grid.columnCount(), c.steps + 2) << c.what;
        t.grid.select(1, 1, 11, c.steps);
        EXPECT_EQ(t.grid.selectionBlock(), c.laidOut) << c.what;
        ASSERT_TRUE(saveSequenceFileTo(t, path("saved.KLV"))) << c.what;
        EXPECT_EQ(slurp(path("saved.KLV")), std::to_string(c.steps) + ",\"" + c.laidOut + "\",\"n\"\r\n") << c.what;
    }
}

// The reader takes what other tools may do to a line end, and a file the
// program saved with a pasted "1.2.3" or LF in a cell opens again.
TEST_F(DataFileTest, ReaderAcceptsWhatTheProgramCanWrite)
{
    const std::string block = "0\r\r1.5E+07\r1.2.3\r\n7\r1\r2\r3\r4\r5\r6";
    for (const std::string end : {"\r\n", "", "\n", "\r"}) {
        const auto rec = parseDataRecord("1,\"" + block + "\",\"a\r\nb\"" + end);
        ASSERT_TRUE(rec) << end.size();
        EXPECT_EQ(rec->steps, 1);
        EXPECT_EQ(rec->sequence, block);
        EXPECT_EQ(rec->info, "a\r\nb");
    }
    EXPECT_TRUE(parseDataRecord("001,\"" + block + "\",\"\"\r\n")); // leading zeros
}

// Notes travel as Windows-1252; what it cannot hold becomes '?'.
TEST_F(DataFileTest, NotesAreWindows1252OnDisk)
{
    s.view.notes = "Caf\u00E9 \u20AC5 \u201Cok\u201D";
    int replaced = -1;
    ASSERT_TRUE(saveSequenceFileTo(s, path("euro.KLV"), &replaced));
    EXPECT_EQ(replaced, 0);
    const std::string bytes = slurp(path("euro.KLV"));
    EXPECT_NE(bytes.find("\"Caf\xE9 \x80"
                         "5 \x93ok\x94\"\r\n"),
              std::string::npos);
    EditorState t;
    wire(t);
    ASSERT_TRUE(openSequenceFile(t, path("euro.KLV")));
    EXPECT_EQ(t.view.notes, s.view.notes);

    EXPECT_EQ(s.view.status, "Data file " + path("euro.KLV") + " Saved.");

    // The replacement stays, and both save commands say how much was replaced.
    s.view.notes = "a\u2192b \u65E5\u672C \U0001F600!";
    ASSERT_TRUE(saveSequenceFileTo(s, path("lossy.KLV"), &replaced));
    EXPECT_EQ(replaced, 4);
    EXPECT_EQ(s.view.status,
              "Data file " + path("lossy.KLV") + " Saved. 4 characters not in Windows-1252 were stored as \"?\".");
    ASSERT_TRUE(openSequenceFile(t, path("lossy.KLV")));
    EXPECT_EQ(t.view.notes, "a?b ?? ?!");
    s.view.notes = "\u03A9";
    saveSequence(s);
    EXPECT_EQ(s.view.status,
              "Data file " + path("lossy.KLV") + " Saved. 1 character not in Windows-1252 was stored as \"?\".");

    // A NUL in the notes is a byte like any other.
    s.view.notes = std::string("before\0after\r\nend", 18);
    saveSequence(s);
    EXPECT_EQ(s.view.status, "Data file " + path("lossy.KLV") + " Saved.");
    ASSERT_TRUE(openSequenceFile(t, path("lossy.KLV")));
    EXPECT_EQ(t.view.notes, s.view.notes);
}

TEST_F(DataFileTest, DoubleQuotesNeverReachTheFile)
{
    editNotes(s, "say \"hi\"\nbye\r");
    EXPECT_EQ(s.view.notes, "say \u201Dhi\u201D\r\nbye\r\n");
    // Even a quote that bypassed the notes box is written as the stand-in.
    s.view.notes = "raw \"quote\"";
    ASSERT_TRUE(saveSequenceFileTo(s, path("q.KLV")));
    const std::string bytes = slurp(path("q.KLV"));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '"'), 4);
    EditorState t;
    wire(t);
    ASSERT_TRUE(openSequenceFile(t, path("q.KLV")));
    EXPECT_EQ(t.view.notes, "raw \u201Dquote\u201D");
}

// Makes the next writes fail with EFBIG once a file would grow past `bytes`.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = saved_;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_);
    }

private:
    rlimit saved_{};
    void (*old_)(int);
};

TEST_F(DataFileTest, FailedSaveLeavesTheOldFile)
{
    fillSequence(s, 30);
    s.vars.servosAtColumn = 5;
    const std::string old = "1,\"0\r\r\r1\r2\r3\r4\r5\r6\r7\r8\",\"old\"\r\n";
    spit(path("seq.KLV"), old);

    // The disk refuses the write half way.
    prompter.paths = {path("seq.KLV")};
    {
        FileSizeLimit limit(64);
        saveSequenceAs(s);
    }
    EXPECT_EQ(s.view.status, "Data not saved.");
    EXPECT_EQ(slurp(path("seq.KLV")), old);
    EXPECT_EQ(listing(), std::vector<std::string>{"seq.KLV"});
    EXPECT_EQ(s.vars.dataFilePath, "");
    EXPECT_EQ(s.view.title, "Kalvor 2.0 - SSC Data Sending Environment");
    EXPECT_EQ(s.grid.selectionStartColumn(), 5);
    EXPECT_EQ(s.grid.currentColumn(), 5);

    // A folder where the file should be, a folder that is a file.
    spit(path("plain"), "x");
    std::filesystem::create_directory(path("taken.KLV"));
    for (const std::string& p : {path("taken.KLV"), path("plain/seq.KLV"), path("nowhere/seq.KLV")}) {
        EXPECT_FALSE(saveSequenceFileTo(s, p)) << p;
        EXPECT_EQ(s.view.status, "Data not saved.");
    }
    EXPECT_TRUE(std::filesystem::is_directory(path("taken.KLV")));
    EXPECT_EQ(slurp(path("plain")), "x");

    // The first Save of an untitled sequence keeps the name it was given.
    prompter.paths = {path("plain/seq.KLV")};
    saveSequence(s);
    EXPECT_EQ(s.view.status, "Data not saved.");
    EXPECT_EQ(s.vars.dataFilePath, path("plain/seq.KLV"));
    EXPECT_FALSE(s.view.saveDataAction.enabled);
}

TEST_F(DataFileTest, SavingThroughALinkKeepsTheLink)
{
    spit(path("real.KLV"), "old");
    std::filesystem::create_symlink("real.KLV", path("link.KLV"));
    ASSERT_TRUE(saveSequenceFileTo(s, path("link.KLV")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.KLV")));
    EXPECT_EQ(slurp(path("real.KLV")).substr(0, 2), "1,");
}

// A caller without a window learns why from the result: the reader's words
// about the file, the system's about a write, and a Cancel told apart.
TEST_F(DataFileTest, FailedFileCommandsSayWhy)
{
    spit(path("bad.KLV"), "0,\"\",\"\"\r\n");
    std::string readerWhy;
    ASSERT_FALSE(readDataRecord(path("bad.KLV"), &readerWhy));
    const CommandResult opened = openSequenceFile(s, path("bad.KLV"));
    EXPECT_FALSE(opened.succeeded);
    EXPECT_EQ(opened.status, "Data not opened.");
    EXPECT_EQ(opened.reason, readerWhy);

    std::filesystem::create_directory(path("taken.KLV"));
    const CommandResult saved = saveSequenceFileTo(s, path("taken.KLV"));
    EXPECT_FALSE(saved.succeeded);
    EXPECT_EQ(saved.status, "Data not saved.");
    EXPECT_FALSE(saved.reason.empty());

    prompter.paths = {std::nullopt};
    const CommandResult cancelled = saveSequenceAs(s);
    EXPECT_EQ(cancelled.status, "Data not saved.");
    EXPECT_NE(cancelled.reason, saved.reason);

    const CommandResult good = saveSequenceFileTo(s, path("good.KLV"));
    EXPECT_TRUE(good.succeeded);
    EXPECT_EQ(good.status, "Data file " + path("good.KLV") + " Saved.");
    EXPECT_TRUE(good.reason.empty());
}

} // namespace
} // namespace kalvor::test
