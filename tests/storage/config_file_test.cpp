// Configuration files: the record line, putConfigurationInSpareColumns, applyConfiguration, the three
// commands and start-up.
#include "app/main_form.h"
#include "sequence/numbers.h"
#include "app/configuration_commands.h"
#include "storage/config_file.h"
#include "app/sequence_files.h"
#include "storage/record_line.h"
#include "storage_fixture.h"

namespace kalvor::test {
namespace {

// Fixture for configuration-file tests: it builds a robot whose table entries all differ and
// spells out, byte for byte, the record a save of that robot must produce.
class ConfigFileTest : public StorageTest {
protected:
    // A robot whose every table entry is different.
    static void fillTables(EditorState& x)
    {
        auto& v = x.robot;
        for (int r = 4; r <= 11; ++r) {
            // Row 5 (servo 2) gets via 0 and the other rows get 60 + r, so row 4 reads 64 and row
            // 11 reads 71. The zero value is also written out.
            v.atRow(r).via = static_cast<std::int16_t>(r == 5 ? 0 : 60 + r);
            v.atRow(r).home = static_cast<std::int16_t>(120 + r);
            v.atRow(r).lower = static_cast<std::int16_t>(10 + r);
            v.atRow(r).upper = static_cast<std::int16_t>(240 + r);
            // Velocity k of row r is 100 * k + r. For example, row 11's fifth velocity is 511,
            // which the staging test finds in the ninth settings cell.
            for (int k = 1; k <= 5; ++k)
                v.atRow(r).velocity[k - 1] = static_cast<std::int16_t>(100 * k + r);
            // Rows 4..11 get the captions S1..S8, because servo numbers are r - 3.
            v.atRow(r).caption = "S" + std::to_string(r - 3);
        }
        // Row 6's empty caption checks that an empty caption is written as an empty line and is
        // read back as empty.
        v.atRow(6).caption = "";
        // The accented letter and the euro sign are expected on disk as the single bytes E9 and
        // 80, not as multi-byte text.
        v.atRow(7).caption = "Ellbogen \u00E9\u20AC";
        v.baudRate = 9600;
        v.commPort = 2;
    }

    // Builds the saved form of one servo row: via, home, lower, upper and five velocities, each
    // followed by a TAB. For row 4 that is 64, 124, 14, 244, 104, 204, 304, 404, 504.
    static std::string servoLine(int r)
    {
        std::string l = std::to_string(r == 5 ? 0 : 60 + r) + "\t" + std::to_string(120 + r) + "\t" +
            std::to_string(10 + r) + "\t" + std::to_string(240 + r);
        for (int k = 1; k <= 5; ++k)
            l += "\t" + std::to_string(100 * k + r);
        // A save always ends the line with a TAB. Reading accepts lines without it, as the
        // accepted-blocks test shows.
        return l + "\t";
    }

    static std::string expectedBytes()
    {
        std::string settings = "\t\t\t\t\t\t\t\t\t9600\r\t\t\t\t\t\t\t\t\t2\r\t\t\t\t\t\t\t\t\t";
        for (int r = 4; r <= 11; ++r)
            settings += "\r" + servoLine(r);
        // The caption block starts with three empty lines so that captions also line up with rows
        // 4..11. Row 6's caption is written as an empty line. The record ends with CR LF.
        return "\"" + settings + "\",\"\r\r\rS1\rS2\r\rEllbogen \xE9\x80\rS5\rS6\rS7\rS8\"\r\n";
    }
};

TEST_F(ConfigFileTest, SaveAsWritesExactBytesAndRestoresTheGrid)
{
    fillTables(s);
    fillSequence(s, 4);
    // With 4 steps the grid has 6 columns. After the save, the selection must come back to servo
    // column 3, covering rows 1..11.
    s.vars.servosAtColumn = 3;
    prompter.paths = {path("robot.CFG")};
    saveConfigurationAs(s);
    ASSERT_EQ(prompter.dialogs.size(), 1u);
    const FileDialogRequest& d = prompter.dialogs[0];
    EXPECT_EQ(d.title, "Save Config As...");
    EXPECT_EQ(d.filter, "Kalvor Config files|*.CFG");
    EXPECT_EQ(d.filterIndex, 1);
    EXPECT_EQ(d.defaultExt, "");
    EXPECT_TRUE(d.confirmOverwrite);

    EXPECT_EQ(slurp(path("robot.CFG")), expectedBytes());
    EXPECT_EQ(s.view.status, "Config file " + path("robot.CFG") + " Saved.");
    EXPECT_EQ(s.vars.configFilePath, path("robot.CFG"));
    // Save As leaves Save Configuration disabled, whereas a successful import enables it.
    EXPECT_FALSE(s.view.saveConfigurationAction.enabled);
    // The columns used to stage the tables are removed again, which leaves 4 steps plus 2 columns.
    EXPECT_EQ(s.grid.columnCount(), 6);
    EXPECT_EQ(s.grid.selectionStartColumn(), 3);
    EXPECT_EQ(s.grid.selectionEndColumn(), 3);
    EXPECT_EQ(s.grid.selectionStartRow(), 1);
    EXPECT_EQ(s.grid.selectionEndRow(), 11);
    EXPECT_EQ(s.grid.currentColumn(), 3);
    EXPECT_EQ(s.grid.currentRow(), 11);
}

TEST_F(ConfigFileTest, PrepareToSaveLaysTheTablesBehindTheSpareColumn)
{
    fillTables(s);
    // Two steps give columns 0..3, with column 3 as the spare column. The ten settings cells and
    // one caption column make 11 new columns.
    fillSequence(s, 2); // Cols 4: the new columns are 4..14
    putConfigurationInSpareColumns(s);
    const EditorGrid& g = s.grid;
    // 4 existing columns plus 11 new ones gives 15 columns.
    EXPECT_EQ(g.columnCount(), 15);
    EXPECT_EQ(g.cell(4, 3), ""); // the spare column stays empty
    // The tenth settings cell lands at column 4 + 9 = 13.
    EXPECT_EQ(g.cell(1, 13), "9600");
    EXPECT_EQ(g.cell(2, 13), "2");
    EXPECT_EQ(g.cell(4, 4), "64");
    // Row 11's fifth velocity, 511, sits in the ninth settings cell, at column 12.
    EXPECT_EQ(g.cell(11, 12), "511");
    // In the grid, captions stay as ordinary text; conversion to Windows-1252 bytes happens only
    // when the file is written.
    EXPECT_EQ(g.cell(7, 14), "Ellbogen \u00E9\u20AC");
    // The selection spans only the settings columns 4..13, while the current cell sits in the
    // caption column on row 11.
    EXPECT_EQ(g.selectionStartColumn(), 4);
    EXPECT_EQ(g.selectionEndColumn(), 13);
    EXPECT_EQ(g.currentRow(), 11);
    EXPECT_EQ(g.currentColumn(), 14);
}

TEST_F(ConfigFileTest, ImportGivesBackTablesCaptionsAndBytes)
{
    fillTables(s);
    // Writes directly to the path, with no dialog, so the import that follows reads a known file.
    ASSERT_TRUE(saveConfigurationTo(s, path("robot.CFG")));

    EditorState t;
    wire(t);
    // Five columns means 3 steps, with column 4 as the spare column that the caption block passes
    // through.
    t.grid.setColumnCount(5);
    // The caption block passes through the spare column, which gets its own
    // text back (rows 4..11 are then emptied by the homing of Off Line).
    t.grid.setCell(1, 4, "spare text");
    t.grid.setCell(2, 4, "more");
    t.vars.servosAtColumn = 2;
    // Starting from 2400 proves that the 9600 read from the file replaces the table value.
    t.robot.baudRate = 2400;
    prompter.paths = {path("robot.CFG")};
    askAndImportConfiguration(t);
    const FileDialogRequest& d = prompter.dialogs.back();
    EXPECT_EQ(d.title, "Open Configuration file...");
    EXPECT_EQ(d.filter, "Kalvor Config files|*.CFG");
    EXPECT_EQ(d.defaultExt, "");
    EXPECT_FALSE(d.confirmOverwrite);

    EXPECT_EQ(homesOf(t.robot), homesOf(s.robot));
    EXPECT_EQ(limitsOf(t.robot), limitsOf(s.robot));
    EXPECT_EQ(velocitiesOf(t.robot), velocitiesOf(s.robot));
    EXPECT_EQ(captionsOf(t.robot), captionsOf(s.robot));
    EXPECT_EQ(t.robot.baudRate, 9600);
    EXPECT_EQ(t.robot.commPort, 2);
    // Each imported caption appears in three places: the table, grid column 0 and the servo label.
    for (int r = 4; r <= 11; ++r) {
        EXPECT_EQ(t.grid.cell(r, 0), s.robot.atRow(r).caption);
        EXPECT_EQ(t.view.servoLabels[r - 4], s.robot.atRow(r).caption);
    }
    EXPECT_EQ(t.view.servoLabels[2], ""); // an empty caption leaves the labels empty
    EXPECT_EQ(t.grid.cell(1, 4), "spare text");
    EXPECT_EQ(t.grid.cell(2, 4), "more");
    EXPECT_EQ(t.grid.cell(5, 4), "");
    EXPECT_EQ(t.vars.configFilePath, path("robot.CFG"));
    EXPECT_TRUE(t.view.saveConfigurationAction.enabled);
    // Importing switches the editor to Off Line.
    EXPECT_TRUE(t.offLine());
    EXPECT_EQ(t.grid.selectionStartColumn(), 2);
    EXPECT_EQ(t.grid.currentColumn(), 2);
    EXPECT_EQ(t.grid.currentRow(), 11);
    // The port was reopened with what the file holds.
    EXPECT_EQ(line.port, 2);
    // The line's settings string begins with the baud rate, so its first four characters identify
    // the rate that was applied.
    EXPECT_EQ(line.settings.substr(0, 4), "9600");

    // Save Configuration writes to the imported file without a dialog.
    const auto dialogs = prompter.dialogs.size();
    // Deleting the file first shows that Save Configuration really wrote it again, to the stored
    // path.
    std::filesystem::remove(path("robot.CFG"));
    saveConfiguration(t);
    EXPECT_EQ(prompter.dialogs.size(), dialogs);
    EXPECT_EQ(t.view.status, "Config file " + path("robot.CFG") + " Saved.");
    EXPECT_EQ(slurp(path("robot.CFG")), expectedBytes());
    // The grid returns to its five columns after the staging columns are removed.
    EXPECT_EQ(t.grid.columnCount(), 5);
}

TEST_F(ConfigFileTest, CaptionBlockIsReadAsTheGridWouldTakeIt)
{
    std::string settings = "\t\t\t\t\t\t\t\t\t2400\r\t\t\t\t\t\t\t\t\t3\r\t\t\t\t\t\t\t\t\t";
    for (int r = 4; r <= 11; ++r)
        settings += "\r1\t2\t3\t4\t5\t6\t7\t8\t9\t";
    // A TAB cuts a caption; a fraction rounds half to even; lines past the
    // block's end leave the spare column's text.
    settings.replace(settings.find("1\t2\t3"), 1, "2.5");
    spit(path("odd.CFG"), "\"" + settings + "\",\"x\ry\rz\rArm\tmore\rLeg\"\r\n");
    ASSERT_TRUE(importConfiguration(s, path("odd.CFG")));
    EXPECT_EQ(s.robot.atRow(4).caption, "Arm");
    EXPECT_EQ(s.robot.atRow(5).caption, "Leg");
    // Row 6 is past the end of the caption block, so it reads empty here.
    EXPECT_EQ(s.robot.atRow(6).caption, "");
    // Following round half to even, 2.5 becomes 2, not 3.
    EXPECT_EQ(s.robot.atRow(4).via, 2);
    EXPECT_EQ(s.robot.baudRate, 2400);
    EXPECT_EQ(s.robot.commPort, 3);
    // The line was reopened with the file's 2400.
    EXPECT_EQ(line.settings.substr(0, 4), "2400");
}

TEST_F(ConfigFileTest, ABaudRateTheControllerCannotTakeIsRefusedByName)
{
    const int before = s.robot.baudRate;
    // None of these rates is accepted, including zero and an empty cell.
    for (const char* rate : {"1", "50", "4800", "32767", "0", ""}) {
        std::string settings = "\t\t\t\t\t\t\t\t\t" + std::string(rate) + "\r\t\t\t\t\t\t\t\t\t1\r\t\t\t\t\t\t\t\t\t";
        for (int r = 4; r <= 11; ++r)
            settings += "\r1\t2\t3\t4\t5\t6\t7\t8\t9\t";
        spit(path("odd.CFG"), "\"" + settings + "\",\"x\"\r\n");
        std::string why;
        EXPECT_FALSE(readConfigRecord(path("odd.CFG"), &why)) << rate;
        // An empty rate cell is reported in the message as rate 0.
        const std::string named = "baud rate " + std::string(*rate ? rate : "0");
        EXPECT_NE(why.find(named), std::string::npos) << why;
        EXPECT_FALSE(importConfiguration(s, path("odd.CFG"))) << rate;
        // A refused file leaves the current baud rate untouched.
        EXPECT_EQ(s.robot.baudRate, before) << rate;
    }
}

// What the format allows and hand-edited files hold: lines of any length (a
// servo line without its trailing TAB, cells beyond the tenth), fewer lines,
// text after line 11, bytes after the line end. A cell the block does not
// reach reads 0, never what an earlier import left behind.
TEST_F(ConfigFileTest, AcceptedSettingsBlocksReadAsTheGridTakesThem)
{
    const std::string head = "\t\t\t\t\t\t\t\t\t9600\r\t\t\t\t\t\t\t\t\t2\r";
    // Builds nine cells with no trailing TAB: r, then 10 * c + r for c = 2..9. For example,
    // servo(4) reads 4, 24, 34 … 94.
    auto servo = [](int r) {
        std::string l = std::to_string(r);
        for (int c = 2; c <= 9; ++c)
            l += "\t" + std::to_string(10 * c + r);
        return l;
    };
    std::string untabbed = head;
    for (int r = 4; r <= 11; ++r)
        untabbed += "\r" + servo(r);
    const std::string captions = "\r\r\rA\rB\rC\rD\rE\rF\rG\rH";
    using Row = std::array<int, 9>;
    // Gives the nine values that servo(r) must read as.
    auto full = [&](int r) {
        Row x{};
        x[0] = r;
        for (int c = 2; c <= 9; ++c)
            x[static_cast<std::size_t>(c - 1)] = 10 * c + r;
        return x;
    };
    std::array<Row, 8> all{};
    for (int r = 4; r <= 11; ++r)
        all[static_cast<std::size_t>(r - 4)] = full(r);
    std::array<Row, 8> uneven = all;
    uneven[0] = Row{4, 24};              // servo 1 holds two cells
    uneven[7] = Row{11, 31, 41, 51, 61}; // servo 8 has a 500-cell line
    std::string unevenBlock = head;
    for (int r = 4; r <= 11; ++r)
        unevenBlock += "\r" + (r == 4 ? "4\t24" : r == 11 ? "11\t31\t41\t51\t61" + std::string(495, '\t') : servo(r));
    // Only rows 4..7 are given. Rows 8..11 must read as all zeros.
    std::array<Row, 8> fourServos{};
    std::string fourBlock = head;
    for (int r = 4; r <= 7; ++r) {
        fourBlock += "\r" + servo(r);
        fourServos[static_cast<std::size_t>(r - 4)] = full(r);
    }
    // Each case has a name, a settings block, the bytes placed after the record's CR LF, and the
    // nine values expected for each servo.
    const struct {
        const char* what;
        std::string settings;
        std::string after;
        std::array<Row, 8> servos;
    } cases[] = {
        {"servo lines without trailing TAB", untabbed, "", all},
        {"lines of different lengths", unevenBlock, "", uneven},
        {"four servo lines", "\t" + fourBlock.substr(1), "", fourServos},
        {"text after line 11", untabbed + "\rmy robot\t-5\r\r", "", all},
        {"bytes after the line end", untabbed, "\"more\",\"x\"\r\n", all},
    };
    for (const auto& c : cases) {
        EditorState t;
        wire(t);
        // The case starts from tables that differ everywhere, so any value left over from before
        // would show.
        fillTables(t);
        // An earlier import left 999 where the block below may not reach.
        std::string earlier = untabbed;
        // The last "101" is servo 8's ninth cell (10 * 9 + 11), which becomes row 11's fifth
        // velocity.
        earlier.replace(earlier.rfind("101"), 3, "999");
        spit(path("earlier.CFG"), "\"" + earlier + "\",\"" + captions + "\"\r\n");
        ASSERT_TRUE(importConfiguration(t, path("earlier.CFG"))) << c.what;
        ASSERT_EQ(t.robot.atRow(11).velocity[4], 999) << c.what;
        // Every case uses the same caption block, so only the settings and trailing bytes vary.
        spit(path("hand.CFG"), "\"" + c.settings + "\",\"" + captions + "\"\r\n" + c.after);
        ASSERT_TRUE(importConfiguration(t, path("hand.CFG"))) << c.what;
        EXPECT_EQ(t.robot.baudRate, 9600) << c.what;
        EXPECT_EQ(t.robot.commPort, 2) << c.what;
        for (int r = 4; r <= 11; ++r) {
            const Row& want = c.servos[static_cast<std::size_t>(r - 4)];
            // Collects the values in file order, so the comparison is with the Row built from the
            // line.
            const Row got = {t.robot.atRow(r).via,         t.robot.atRow(r).home,        t.robot.atRow(r).lower,
                             t.robot.atRow(r).upper,       t.robot.atRow(r).velocity[0], t.robot.atRow(r).velocity[1],
                             t.robot.atRow(r).velocity[2], t.robot.atRow(r).velocity[3], t.robot.atRow(r).velocity[4]};
            EXPECT_EQ(got, want) << c.what << ", servo " << r - 3;
            // The three empty lines put captions A..H on rows 4..11.
            EXPECT_EQ(t.robot.atRow(r).caption, std::string(1, static_cast<char>('A' + r - 4))) << c.what;
        }
    }
}

TEST_F(ConfigFileTest, UnusableConfigurationsChangeNothing)
{
    std::string settings = "\t\t\t\t\t\t\t\t\t9600\r\t\t\t\t\t\t\t\t\t1\r\t\t\t\t\t\t\t\t\t";
    for (int r = 4; r <= 11; ++r)
        settings += "\r1\t2\t3\t4\t5\t6\t7\t8\t9\t";
    const std::string captions = "\r\r\rA\rB\rC\rD\rE\rF\rG\rH";
    // Replaces the last match, which falls in servo 8's line, and wraps the result as a full
    // record with captions.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string x = settings;
        x.replace(x.rfind(from), from.size(), to);
        return "\"" + x + "\",\"" + captions + "\"\r\n";
    };
    // The unaltered record parses, so each case below fails only because of its own change.
    ASSERT_TRUE(parseConfigRecord("\"" + settings + "\",\"" + captions + "\"\r\n"));
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"one text", "\"" + settings + "\"\r\n"},
        {"truncated caption block", "\"" + settings + "\",\"\r\r\rA"},
        {"negative value", with("7\t8", "-7\t8")},
        {"a word", with("7\t8", "seven\t8")},
        {"above 16 bits", with("7\t8", "40000\t8")},
        {"a fraction that rounds above 32767", with("7\t8", "32767.5\t8")},
        {"a word beyond the tenth cell", with("8\t9\t", "8\t9\t\tx")},
        {"a line of 501 cells", with("8\t9\t", "8\t9" + std::string(492, '\t'))},
        {"a word in line 11", "\"" + settings + "x\",\"" + captions + "\"\r\n"},
        {"truncated settings", "\"" + settings.substr(0, 40)},
        {"more before the line end", "\"" + settings + "\",\"" + captions + "\"x\r\n"},
        {"a data file", "1,\"0\r\r\r1\r2\r3\r4\r5\r6\r7\r8\",\"\"\r\n"},
    };
    fillTables(s);
    s.vars.configFilePath = "Default.CFG";
    // The snapshot covers the tables, the stored path and the rest of the state, so any partial
    // apply would show up.
    const Snapshot before = Snapshot::of(s);
    for (const auto& c : cases) {
        spit(path("bad.CFG"), c.bytes);
        std::string why;
        // The parser gives a reason for every refusal.
        EXPECT_FALSE(parseConfigRecord(c.bytes, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        prompter.paths = {path("bad.CFG")};
        askAndImportConfiguration(s);
        // Whatever the cause, the user sees the same generic status.
        EXPECT_EQ(s.view.status, "Error getting configuration.") << c.what;
        EXPECT_TRUE(Snapshot::of(s) == before) << c.what;
    }
    // Cancel, a missing file, and applyConfiguration given a bad block directly.
    askAndImportConfiguration(s);
    EXPECT_EQ(s.view.status, "Error getting configuration.");
    EXPECT_FALSE(importConfiguration(s, path("missing.CFG")));
    // Given a bad block directly, applyConfiguration throws rather than returning false, and the
    // state stays as it was.
    EXPECT_THROW(applyConfiguration(s, "1\t-2", captions), std::exception);
    EXPECT_TRUE(Snapshot::of(s) == before);
    // No refused import reopened the line.
    EXPECT_EQ(line.openCount, 0);
}

TEST_F(ConfigFileTest, FailedSavesKeepTheOldFileAndTheGrid)
{
    fillTables(s);
    // Three steps give 5 columns, with servo column 2.
    fillSequence(s, 3);
    s.vars.servosAtColumn = 2;
    s.vars.configFilePath = path("Default.CFG");
    // old.CFG must survive unchanged. "plain" is a file, so no path beneath it can be created.
    spit(path("old.CFG"), "old bytes");
    spit(path("plain"), "x");

    // Cancel in the dialog.
    saveConfigurationAs(s);
    EXPECT_EQ(s.view.status, "Data not saved.");
    EXPECT_EQ(s.grid.columnCount(), 5);
    EXPECT_EQ(s.grid.selectionStartColumn(), 2);
    EXPECT_EQ(s.grid.currentColumn(), 2);

    // The three targets are a path under a file, the folder itself, and a path under a missing
    // folder.
    for (const std::string& p : {path("plain/robot.CFG"), dir.string(), path("none/robot.CFG")}) {
        prompter.paths = {p};
        saveConfigurationAs(s);
        EXPECT_EQ(s.view.status, "Data not saved.") << p;
        EXPECT_EQ(s.grid.columnCount(), 5) << p;
        EXPECT_EQ(s.grid.selectionStartColumn(), 2);
        // A failed Save As keeps the earlier configuration path.
        EXPECT_EQ(s.vars.configFilePath, path("Default.CFG"));
    }
    // Save Configuration onto a name whose folder turned into a file.
    s.vars.configFilePath = path("plain/old.CFG");
    // Save Configuration uses the stored path with no dialog and fails there as well.
    saveConfiguration(s);
    EXPECT_EQ(s.view.status, "Data not saved.");
    EXPECT_EQ(s.grid.columnCount(), 5);
    EXPECT_EQ(slurp(path("old.CFG")), "old bytes");
    // Only the two files made here remain, so no partly written file is left behind.
    EXPECT_EQ(listing(), (std::vector<std::string>{"old.CFG", "plain"}));
}

// Captions typed with characters the format cannot hold are stored cleaned,
// and a caption the code page cannot hold keeps a '?' for each lost character.
TEST_F(ConfigFileTest, CaptionsAreKeptStorable)
{
    // Double quotes become U+201D, and TAB, CR and LF are dropped.
    EXPECT_EQ(sanitizeCaption("Arm \"L\"\tx\r\ny"), "Arm \u201DL\u201Dxy");
    fillTables(s);
    s.robot.atRow(4).caption = "Hand\t\"1\"\r";
    s.robot.atRow(5).caption = "\u624B";
    int replaced = 0;
    // The count reports how many characters could not be stored.
    ASSERT_TRUE(saveConfigurationTo(s, path("c.CFG"), &replaced));
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(s.view.status,
              "Config file " + path("c.CFG") + " Saved. 1 character not in Windows-1252 was stored as \"?\".");
    EditorState t;
    wire(t);
    ASSERT_TRUE(importConfiguration(t, path("c.CFG")));
    // The TAB and CR were dropped and the quotes replaced before the caption was written.
    EXPECT_EQ(t.robot.atRow(4).caption, "Hand\u201D1\u201D");
    // The character that could not be stored reads back as '?'.
    EXPECT_EQ(t.robot.atRow(5).caption, "?");
    EXPECT_EQ(t.robot.atRow(11).caption, "S8");
}

// A sequence opened with fewer steps leaves servosAtColumn inside it, so the
// configuration commands put the selection on a real data column.
TEST_F(ConfigFileTest, ServoColumnStaysInsideTheGrid)
{
    fillTables(s);
    ASSERT_TRUE(saveConfigurationTo(s, path("robot.CFG")));
    fillSequence(s, 9);
    s.vars.servosAtColumn = 9;
    // This file holds 2 steps, so the grid becomes 4 columns and column 2 is the last data column.
    spit(path("short.KLV"), "2,\"0\t0\r\t\r\t\r1\t1\r1\t1\r1\t1\r1\t1\r1\t1\r1\t1\r1\t1\r1\t1\",\"\"\r\n");
    ASSERT_TRUE(openSequenceFile(s, path("short.KLV")));
    EXPECT_EQ(s.vars.servosAtColumn, 2);
    // Even when something else left it outside, the commands pull it in.
    s.vars.servosAtColumn = 7;
    // The import brings the out-of-range column 7 back to 2.
    ASSERT_TRUE(importConfiguration(s, path("robot.CFG")));
    EXPECT_EQ(s.vars.servosAtColumn, 2);
    EXPECT_EQ(s.grid.selectionStartColumn(), 2);
    s.vars.servosAtColumn = 30;
    ASSERT_TRUE(saveConfigurationTo(s, path("robot.CFG")));
    EXPECT_EQ(s.grid.currentColumn(), 2);
    // The save also clamps its column and returns the grid to its 4 columns.
    EXPECT_EQ(s.grid.columnCount(), 4);
}

// Start-up reads Default.CFG from the configuration folder and applies it.
TEST_F(ConfigFileTest, StartUpAppliesTheDefaultConfiguration)
{
    // Uses a separate state so that the saved file carries values that s does not already have.
    EditorState maker;
    fillTables(maker);
    ASSERT_TRUE(saveConfigurationTo(maker, path("Default.CFG")));

    startEditor(s);
    // The path is stored as the bare name.
    EXPECT_EQ(s.vars.configFilePath, "Default.CFG");
    EXPECT_EQ(limitsOf(s.robot), limitsOf(maker.robot));
    EXPECT_EQ(captionsOf(s.robot), captionsOf(maker.robot));
    for (int r = 4; r <= 11; ++r) {
        // Homes are written into grid column 1 through formatInt.
        EXPECT_EQ(s.grid.cell(r, 1), formatInt(maker.robot.atRow(r).home));
        EXPECT_EQ(s.grid.cell(r, 0), maker.robot.atRow(r).caption);
    }
    EXPECT_FALSE(s.view.saveConfigurationAction.enabled);
    // The line was opened on the file's port 2.
    EXPECT_EQ(line.port, 2);

    // A broken default: the start goes on with the built-in values.
    spit(path("Default.CFG"), "\"broken");
    EditorState t;
    wire(t);
    t.configDir = dir.string();
    startEditor(t);
    // The status names the full path, while configFilePath keeps the bare name.
    EXPECT_EQ(t.view.status, "Error getting " + path("Default.CFG") + " config.");
    EXPECT_EQ(t.vars.configFilePath, "Default.CFG");
    // The built-in home of 127 stays in both the grid and the table.
    EXPECT_EQ(t.grid.cell(4, 1), "127");
    EXPECT_EQ(t.robot.atRow(4).home, 127);
    EXPECT_EQ(t.robot.atRow(4).upper, 0);
}

} // namespace
} // namespace kalvor::test
