// Mutated files against both readers and the open and import commands: no
// crash, a rejected file changes nothing, an accepted one reads back the same.
#include <algorithm>
#include <random>

#include "app/configuration_commands.h"
#include "storage/config_file.h"
#include "app/sequence_files.h"
#include "storage/data_file.h"
#include "storage_fixture.h"

namespace kalvor::test {
namespace {

// Builds on StorageTest and turns corpus files into random mutants. The generator is member state,
// so which mutants appear depends on the order of every pick call across the whole test.
class MutationTest : public StorageTest {
protected:
    // A fixed seed gives the same mutants on every run, so an iteration number printed by a
    // failing assertion can be reproduced.
    std::mt19937 rng{20240611u};

    // Loads every file in the corpus folder and sorts the contents, because directory order is
    // unspecified and the seeded picks must land on the same files each run.
    std::vector<std::string> seeds()
    {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(KALVOR_STORAGE_CORPUS))
            files.push_back(slurp(e.path().string()));
        std::sort(files.begin(), files.end());
        return files;
    }

    // Uniform index in 0..n-1. For n == 0 it returns 0 without drawing, since a range of 0..-1 is
    // not valid. Example: pick(4) gives 0..3, so mutate makes 1..4 edits.
    std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }

    // One to four edits, biased toward the bytes the format is made of.
    std::string mutate(std::string b)
    {
        static const char special[] = {'"', ',', '\r', '\n', '\t', '0', '9', '.', '-', 'E', '\x80', '\x81', '\0'};
        const int edits = 1 + static_cast<int>(pick(4));
        for (int i = 0; i < edits; ++i) {
            // at runs over 0..size inclusive so that an insert can append; the replace case checks
            // it before indexing.
            const std::size_t at = pick(b.size() + 1);
            // Two draws in three (pick(3) nonzero) take a byte from the format's special list,
            // which holds 13 entries including the explicit '\0'; otherwise the byte is any of 256
            // values.
            const char ch = pick(3) ? special[pick(sizeof special)] : static_cast<char>(pick(256));
            switch (pick(6)) {
            case 0: // replace a byte
                if (at < b.size())
                    b[at] = ch;
                break;
            case 1: // insert a byte
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), ch);
                break;
            case 2: // delete a run
                // erase stops at the end of the string, so a run of 1..4 that starts near the end
                // removes fewer bytes.
                b.erase(std::min(at, b.size()), 1 + pick(4));
                break;
            case 3: // truncate
                b.resize(std::min(at, b.size()));
                break;
            case 4: { // duplicate a slice
                // A slice of 1..16 bytes, shortened by substr at the end, goes back in at a
                // second, independent position.
                const std::size_t len = pick(16) + 1;
                const std::string slice = b.substr(std::min(at, b.size()), len);
                b.insert(std::min(pick(b.size() + 1), b.size()), slice);
                break;
            }
            default: // a long run of one separator
                // pick(600) can be 0, in which case this edit leaves the string unchanged.
                b.insert(std::min(at, b.size()), std::string(pick(600), ch));
                break;
            }
        }
        return b;
    }
};

// For every mutant a reader accepts, its formatted output must parse back to equal fields, and
// formatting that reparse must give the identical bytes again.
TEST_F(MutationTest, ReadersNeverAcceptWhatTheyCannotWriteBack)
{
    const auto files = seeds();
    ASSERT_GE(files.size(), 4u);
    int acceptedData = 0, acceptedConfig = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string bytes = mutate(files[pick(files.size())]);
        if (const auto d = parseDataRecord(bytes)) {
            ++acceptedData;
            ASSERT_GE(d->steps, 1);
            ASSERT_LE(d->steps, kMaxSteps);
            const std::string out = formatDataRecord(*d);
            const auto again = parseDataRecord(out);
            ASSERT_TRUE(again) << i;
            ASSERT_EQ(again->steps, d->steps);
            ASSERT_EQ(again->sequence, d->sequence);
            ASSERT_EQ(again->info, d->info);
            // After one round trip the written form is a fixed point, not only an equivalent
            // record.
            ASSERT_EQ(formatDataRecord(*again), out);
        }
        if (const auto c = parseConfigRecord(bytes)) {
            ++acceptedConfig;
            const std::string out = formatConfigRecord(*c);
            const auto again = parseConfigRecord(out);
            ASSERT_TRUE(again) << i;
            ASSERT_EQ(again->settings, c->settings);
            ASSERT_EQ(again->captions, c->captions);
        }
    }
    // The mutants must reach past the readers' first checks.
    EXPECT_GT(acceptedData, 100);
    EXPECT_GT(acceptedConfig, 100);
}

// Each mutant is both opened as a sequence on a 5-step session and imported as a configuration on
// a 3-step session. Either the command succeeds and its results round trip, or it fails with its
// status text and the Snapshot taken before is unchanged.
TEST_F(MutationTest, CommandsLeaveTheSessionAloneOnARejectedFile)
{
    const auto files = seeds();
    const std::string file = path("mutant");
    for (int i = 0; i < 1500; ++i) {
        const std::string bytes = mutate(files[pick(files.size())]);
        spit(file, bytes);

        // A fresh session per iteration, so one mutant's effects cannot carry into the next.
        EditorState t;
        wire(t);
        fillSequence(t, 5);
        t.vars.servosAtColumn = 4;
        t.view.notes = "before";
        const Snapshot before = Snapshot::of(t);
        if (openSequenceFile(t, file)) {
            // The test takes the step count from parseDataRecord on the same bytes, so any file
            // open accepts must also be accepted by that reader. The grid has steps plus two
            // columns, e.g. 3 steps give 5.
            const int n = parseDataRecord(bytes)->steps;
            ASSERT_EQ(t.grid.columnCount(), n + 2);
            ASSERT_GE(t.vars.servosAtColumn, 1);
            ASSERT_LE(t.vars.servosAtColumn, n);
            // A saved file must equal formatDataRecord of the parsed mutant, so open followed by
            // save writes the record in its canonical form.
            ASSERT_TRUE(saveSequenceFileTo(t, path("saved.KLV")));
            ASSERT_EQ(slurp(path("saved.KLV")), formatDataRecord(*parseDataRecord(bytes)));
        } else {
            ASSERT_EQ(t.view.status, "Data not opened.");
            ASSERT_TRUE(Snapshot::of(t) == before) << i;
        }

        EditorState u;
        wire(u);
        fillSequence(u, 3);
        // Three steps give 5 columns, 0..4, so column 4 is the one after the last step.
        u.grid.setCell(2, 4, "spare"); // the caption pass must give it back
        const Snapshot config = Snapshot::of(u);
        if (importConfiguration(u, file)) {
            ASSERT_EQ(u.grid.columnCount(), 5);
            ASSERT_EQ(u.grid.cell(2, 4), "spare");
            ASSERT_TRUE(saveConfigurationTo(u, path("saved.CFG")));
            const auto back = readConfigRecord(path("saved.CFG"));
            ASSERT_TRUE(back);
            // A second fresh session imports the re-saved file and must get the same homes,
            // velocities and captions, so save and import round trip on the robot settings.
            EditorState w;
            wire(w);
            ASSERT_TRUE(importConfiguration(w, path("saved.CFG")));
            ASSERT_EQ(homesOf(w.robot), homesOf(u.robot));
            ASSERT_EQ(velocitiesOf(w.robot), velocitiesOf(u.robot));
            ASSERT_EQ(captionsOf(w.robot), captionsOf(u.robot));
        } else {
            ASSERT_EQ(u.view.status, "Error getting configuration.");
            ASSERT_TRUE(Snapshot::of(u) == config) << i;
        }
    }
}

} // namespace
} // namespace kalvor::test
