// Numbers while a comma-decimal locale is active and a QApplication is alive.
// The toolkit sets the C library's locale from the environment when it starts,
// so every conversion that follows the process locale would read "1.5" as 1
// and write 0.2 as "0,2". The locale is generated into a private folder, so
// the machine need not have it installed.
#include <gtest/gtest.h>

#include <QApplication>

#include <clocale>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/main_form.h"
#include "app/editor_state.h"
#include "app/dialogs/settings_form.h"
#include "app/editing.h"
#include "sequence/numbers.h"
#include "sequence/step_numbers.h"
#include "support/scripted_prompter.h"

extern char** environ;

using namespace kalvor;

namespace {

constexpr const char* kLocale = "de_DE.UTF-8";

// Why the locale could not be set up: a skip when the tool is missing, a
// failure for anything else.
std::string g_skip;
std::string g_problem;

std::string findProgram(const std::string& name)
{
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/usr/bin:/sbin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::filesystem::path candidate = std::filesystem::path(path.substr(start, end - start)) / name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = end + 1;
    }
    return {};
}

// Runs localedef; it exits non-zero for mere warnings, so success is judged
// by the compiled locale being there.
std::filesystem::path generateCommaLocale(const std::filesystem::path& dir)
{
    const std::string localedef = findProgram("localedef");
    if (localedef.empty()) {
        g_skip = "localedef is not installed, so no comma-decimal locale can be generated";
        return {};
    }
    const std::filesystem::path target = dir / kLocale;
    std::vector<std::string> args = {localedef, "-i", "de_DE", "-f", "UTF-8", target.string()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    const int rc = posix_spawn(&pid, localedef.c_str(), &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid) {
        g_problem = "could not run " + localedef;
        return {};
    }
    if (!std::filesystem::exists(target / "LC_NUMERIC")) {
        g_problem = "localedef made no de_DE.UTF-8 (are the locale sources of the 'locales' package installed?)";
        return {};
    }
    return dir;
}

class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
        ASSERT_TRUE(g_problem.empty()) << g_problem;
        // The conditions themselves: the C library now writes and reads a comma.
        ASSERT_NE(QApplication::instance(), nullptr);
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
};

TEST_F(CommaLocale, CellTextsKeepThePoint)
{
    const struct {
        const char* text;
        double value;
    } reads[] = {{"1.5", 1.5}, {"1.35", 1.35}, {"0.25", 0.25}, {".5", 0.5}, {"20", 20}, {"", 0}};
    for (const auto& c : reads)
        EXPECT_EQ(readCellNumber(c.text), std::optional<double>(c.value)) << c.text;
    EXPECT_FALSE(readCellNumber("1,5").has_value());
    EXPECT_EQ(readCellInt16("2.5"), std::optional<std::int16_t>(2));
    EXPECT_EQ(readCellInt16("3.5"), std::optional<std::int16_t>(4));

    const struct {
        float value;
        const char* text;
    } writes[] = {{0.2f, "0.2"}, {20.0f, "20"}, {1234.567f, "1234.567"}, {0.00005f, "0.00005"}, {2.0f, "2"}};
    for (const auto& c : writes)
        EXPECT_EQ(formatSingle(c.value), c.text) << c.value;
    EXPECT_EQ(formatInt(-32768), "-32768");

    StepNumbers pb;
    parseGridBlock("1.5\t\t3.5\r12.5", pb);
    EXPECT_EQ(pb(1, 1), 2);
    EXPECT_EQ(pb(2, 1), 0);
    EXPECT_EQ(pb(3, 1), 4);
    EXPECT_EQ(pb(1, 2), 12);
}

// The faults users met: dT 20 became "20,00000" and its tT 0, an In of 2
// became 0, and a validated fraction came back with a comma.
TEST_F(CommaLocale, TypingAndDerivedRows)
{
    EditorState s;
    test::ScriptedPrompter prompter;
    s.prompter = &prompter;
    s.configDir = "/nonexistent/kalvor-locale-test";
    startEditor(s);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        s.robot.atRow(r).upper = 255;
    s.grid.setColumnCount(4);
    auto type = [&](int row, int col, const std::string& digits) {
        s.grid.setCurrentRow(row);
        s.grid.setCurrentColumn(col);
        s.grid.select(row, col, row, col);
        s.grid.setCurrentText("");
        for (char ch : digits)
            gridKeyPress(s, ch);
        gridKeyPress(s, key::Enter);
    };
    type(2, 1, "20");
    type(2, 2, "5");
    type(1, 1, "2");
    EXPECT_EQ(s.grid.cell(2, 1), "20");
    EXPECT_EQ(s.grid.cell(1, 1), "2");
    recomputeCumulativeTimes(s);
    EXPECT_EQ(s.grid.cell(3, 1), "0.2");
    EXPECT_EQ(s.grid.cell(3, 2), "0.25");

    s.grid.setCell(5, 1, "12.5");
    s.grid.setCurrentRow(5);
    s.grid.setCurrentColumn(1);
    checkEnteredCell(s);
    EXPECT_EQ(s.grid.cell(5, 1), "12.5");
    EXPECT_TRUE(prompter.boxes.empty());

    // A settings grid turns a pasted fraction into its integer.
    SettingsForm d = loadSettingsForm(s, SettingsKind::Home);
    d.grid.setCurrentRow(1);
    d.grid.setCurrentColumn(2);
    d.grid.setCurrentText("12.5");
    checkSettingsCell(s, d);
    EXPECT_EQ(d.grid.currentText(), "12");
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string tmpl = (std::filesystem::temp_directory_path() / "kalvor-comma-locale-XXXXXX").string();
    const bool haveDir = ::mkdtemp(tmpl.data()) != nullptr;
    if (!haveDir)
        g_problem = "no temporary folder for the locale";
    else if (const auto dir = generateCommaLocale(tmpl); !dir.empty()) {
        // The environment a user in a comma-decimal country starts the program with.
        ::setenv("LOCPATH", dir.c_str(), 1);
        ::setenv("LC_ALL", kLocale, 1);
        ::setenv("LANG", kLocale, 1);
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    int result = 0;
    {
        QApplication app(argc, argv); // sets the C library's locale from the environment
        if (g_skip.empty() && g_problem.empty()) {
            // C++ streams too, should any conversion go through them.
            try {
                std::locale::global(std::locale(kLocale));
            } catch (const std::exception& e) {
                g_problem = std::string("the C++ library cannot use the generated locale: ") + e.what();
            }
        }
        result = RUN_ALL_TESTS();
    }
    if (haveDir) {
        std::error_code ec;
        std::filesystem::remove_all(tmpl, ec);
    }
    return result;
}
