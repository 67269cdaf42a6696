// Serial devices by name, ports.ini writing, and the first run's folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/main_form.h"
#include "app/editor_state.h"
#include "desktop/first_run.h"
#include "desktop/ports_ini_writer.h"
#include "desktop/serial_devices.h"
#include "desktop/user_folders.h"
#include "link/host_line.h"
#include "storage/file_io.h"
#include "support/fake_line.h"

namespace fs = std::filesystem;
using namespace kalvor;

namespace {

// A fresh folder per test: mkdtemp replaces the XXXXXX in the writable array with a unique name
// and creates the folder, and the destructor removes it with everything made inside it.
struct TempDir {
    fs::path path;
    TempDir()
    {
        char tmpl[] = "/tmp/kalvor-desktop-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Makes the parent folders first, then writes the text (an empty file by default) and sets the
// mode with chmod, so the mode is exactly the one given. The default 0660 gives read and write to
// owner and group only, the case the serial tests treat as group-only.
void touch(const fs::path& p, mode_t mode = 0660, const std::string& text = {})
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    chmod(p.c_str(), mode);
}

// Reads through readWholeFile, the same reader the program uses, so comparisons see the bytes as
// the program would.
std::string slurp(const fs::path& p)
{
    std::string bytes;
    readWholeFile(p.string(), bytes);
    return bytes;
}

// Reduces the devices to their labels, in the order listed, so one comparison checks both which
// devices appear and their order.
std::vector<std::string> labels(const std::vector<SerialDevice>& devices)
{
    std::vector<std::string> out;
    for (const auto& d : devices)
        out.push_back(d.label);
    return out;
}

} // namespace

// Plain files stand in for device nodes under a fake /dev root. The expected list puts by-id names
// first, sorted (Arduino before FTDI), then ttyUSB by number (2 before 10, where string order
// would put 10 first), then ttyACM. A tty reached by a link is also listed under its own name.
// ttyS*, console, ttyAMA0, the link to ttyS0 and the dangling link to ttyUSB9 never appear.
TEST(SerialDevices, ReadableNamesFirstThenUsbThenAcmAndNeverTheBuiltInPorts)
{
    TempDir dev;
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "console", "ttyAMA0"})
        touch(dev.path / name);
    fs::create_directories(dev.path / "serial/by-id");
    fs::create_symlink("../../ttyUSB2", dev.path / "serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0");
    fs::create_symlink("../../ttyACM0", dev.path / "serial/by-id/usb-Arduino_Uno_7543-if00");
    fs::create_symlink("../../ttyS0", dev.path / "serial/by-id/pci-16550-serial");
    fs::create_symlink("../../ttyUSB9", dev.path / "serial/by-id/usb-unplugged"); // dangling

    // Identity{0, {0}} is uid 0; the last check of the mayReadWrite test shows that uid 0 may open
    // any mode, so every entry below is openable.
    const auto devices = listSerialDevices(dev.path.string(), Identity{0, {0}});
    EXPECT_EQ(labels(devices),
              (std::vector<std::string>{"usb-Arduino_Uno_7543-if00", "usb-FTDI_FT232R_A1B2-if00-port0", "ttyUSB2",
                                        "ttyUSB10", "ttyACM0"}));
    // target is the tty the by-id link resolves to, given by name, while path stays the link's own
    // path.
    EXPECT_EQ(devices[0].target, "ttyACM0");
    EXPECT_EQ(devices[1].path, (dev.path / "serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0").string());
    EXPECT_EQ(devices[2].path, (dev.path / "ttyUSB2").string());
    for (const auto& d : devices)
        EXPECT_TRUE(d.mayOpen) << d.label;
}

// The stranger's uid and group are the owner's plus 4242, so neither matches the files. The list
// order (USB0, USB1, ACM0) follows the ordering rule above.
TEST(SerialDevices, AnotherUserLearnsWhichGroupToJoin)
{
    TempDir dev;
    touch(dev.path / "ttyUSB0", 0660);
    touch(dev.path / "ttyUSB1", 0666);
    touch(dev.path / "ttyACM0", 0600);
    struct stat st {};
    ASSERT_EQ(stat((dev.path / "ttyUSB0").c_str(), &st), 0);
    // Adding an offset to the real owner guarantees a uid that is not the owner, whoever runs the
    // test.
    const uid_t stranger = st.st_uid + 4242;

    const auto outside = listSerialDevices(dev.path.string(), Identity{stranger, {st.st_gid + 4242}});
    ASSERT_EQ(outside.size(), 3u);
    EXPECT_FALSE(outside[0].mayOpen);           // ttyUSB0, group-only
    EXPECT_FALSE(outside[0].joinGroup.empty()); // the device's group
    EXPECT_NE(describeDevice(outside[0]).find("join the group " + outside[0].joinGroup), std::string::npos);
    EXPECT_TRUE(outside[1].mayOpen);  // ttyUSB1, open to all
    // With mode 0600 only the owner may open it, so joining a group would not help and joinGroup
    // stays empty.
    EXPECT_FALSE(outside[2].mayOpen); // ttyACM0, owner only: no group helps
    EXPECT_TRUE(outside[2].joinGroup.empty());

    // The same uid, now with the file's group among its groups, gets the group bits of 0660.
    const auto member = listSerialDevices(dev.path.string(), Identity{stranger, {st.st_gid}});
    EXPECT_TRUE(member[0].mayOpen);
}

// The user is uid 1000 in groups 20 and 1000. Only the first matching class counts, as in Unix:
// owner, then group, then others. Both read and write are needed. For example, {1000, 20, 0060} is
// refused although the group bits would allow it, because the owner matches and the owner bits are
// 0.
TEST(SerialDevices, ReadAndWriteBothNeededForEachClassOfUser)
{
    const Identity user{1000, {20, 1000}};
    struct Case {
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool may;
    } cases[] = {
        {1000, 5, 0600, true}, {1000, 5, 0400, false}, {0, 20, 0660, true}, {0, 20, 0640, false},
        {0, 5, 0660, false},   {0, 5, 0666, true},     {0, 5, 0664, false}, {1000, 20, 0060, false},
    };
    // std::oct prints the mode in octal in a failure message, as it is written in the table.
    for (const auto& c : cases)
        EXPECT_EQ(mayReadWrite(user, c.owner, c.group, c.mode), c.may) << std::oct << c.mode << " " << c.owner;
    EXPECT_TRUE(mayReadWrite(Identity{0, {0}}, 1000, 20, 0600));
}

// Rewrites only keys of [ports]: Comm1's value is replaced, and the commented Comm2 line and the
// empty Comm2 choice are left alone. The lower-case "comm3 = " line keeps its key spelling and
// spacing with a new value. Comm4, which has no line, is appended at the end of [ports], before
// the blank line. Comm1 under [settle] is another section's key and stays.
TEST(PortsIni, ChoicesReplaceTheOldOnesAndEverythingElseStays)
{
    const std::string before = "; my robot\n[ports]\nComm1=virtual\n; Comm2=/dev/ttyUSB0\ncomm3 = /dev/old\n"
                               "\n[settle]\nms=20\nComm1=kept\n";
    const auto after = portsIniWithChoices(before, {"/dev/serial/by-id/usb-X", "", "virtual", "/dev/pts/7"});
    ASSERT_TRUE(after);
    EXPECT_EQ(*after,
              "; my robot\n[ports]\nComm1=/dev/serial/by-id/usb-X\n; Comm2=/dev/ttyUSB0\ncomm3 = virtual\n"
              "Comm4=/dev/pts/7\n\n[settle]\nms=20\nComm1=kept\n");
    EXPECT_EQ(portDeviceFromIni(*after, 1), "/dev/serial/by-id/usb-X");
    // No active Comm2 line exists, so the reader gives the default for port n, /dev/ttyUSB(n-1),
    // here /dev/ttyUSB1.
    EXPECT_EQ(portDeviceFromIni(*after, 2), "/dev/ttyUSB1"); // left to its default
    EXPECT_EQ(portDeviceFromIni(*after, 3), "virtual");

    // Without a [ports] section one is added at the end.
    EXPECT_EQ(*portsIniWithChoices("[settle]\nms=5\n", {"virtual", "", "", ""}),
              "[settle]\nms=5\n\n[ports]\nComm1=virtual\n");
    // An empty file gets a [ports] section with no blank line before it, unlike the case above
    // where a section already ends the file.
    EXPECT_EQ(*portsIniWithChoices("", {"", "/dev/ttyACM0", "", ""}), "[ports]\nComm2=/dev/ttyACM0\n");
    // A line break would smuggle a line into the file.
    EXPECT_FALSE(portsIniWithChoices("", {"/dev/x\n[ports]\nComm2=virtual", "", "", ""}));
}

// The dialog hands over every port's device, changed or not: only the
// changed ones are written, each in its own line where it has one, with the
// comments and the file's line ends as they were.
TEST(PortsIni, OnlyWhatChangedIsWrittenAndEverythingElseStaysAsItWas)
{
    // The device each port reads when ports.ini has no line for it, Comm1 to Comm4. with() copies
    // these and changes one port, numbered from 1.
    const PortChoices defaults{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3"};
    auto with = [&](int port, const std::string& device) {
        PortChoices c = defaults;
        c[static_cast<std::size_t>(port - 1)] = device;
        return c;
    };
    // Each case gives the file before, the four choices and the exact file after. A choice equal
    // to what the file already yields writes nothing. In "a last line without its end", Comm1 must
    // be rewritten: the file says virtual, but the choice is the default. The file's CRLF is added
    // to the unfinished line. Returning a port to its default removes the key but keeps its
    // comment. With a duplicate key only the last line, the one the reader takes, is rewritten.
    const struct {
        const char* label;
        std::string before;
        PortChoices choices;
        std::string after;
    } cases[] = {
        {"comment after a value", "[ports]\nComm1 = virtual ; keep me\n", with(1, "/dev/ttyACM0"),
         "[ports]\nComm1 = /dev/ttyACM0 ; keep me\n"},
        {"CRLF kept, also for a new key", "; mine\r\n[ports]\r\nComm1=virtual ; v\r\n\r\n[settle]\r\nComm1=9\r\n",
         {"virtual", "/dev/ttyUSB1", "/dev/pts/3", "/dev/ttyUSB3"},
         "; mine\r\n[ports]\r\nComm1=virtual ; v\r\nComm3=/dev/pts/3\r\n\r\n[settle]\r\nComm1=9\r\n"},
        {"nothing changed", "[ports]\r\nComm2 = virtual  ; x\r\n# end", with(2, "virtual"),
         "[ports]\r\nComm2 = virtual  ; x\r\n# end"},
        {"unchanged defaults unwritten", "", with(1, "virtual"), "[ports]\nComm1=virtual\n"},
        {"a last line without its end", "[ports]\r\nComm1=virtual", with(4, "virtual"),
         "[ports]\r\nComm1=/dev/ttyUSB0\r\nComm4=virtual\r\n"},
        {"back to the default: the comment stays", "[ports]\nComm2=virtual ; was a board\nComm3=x\n",
         {"", "", "x", ""}, "[ports]\n; was a board\nComm3=x\n"},
        {"the value that counts is the last", "[ports]\nComm1=/dev/a\nComm1=/dev/b ; last\n", with(1, "/dev/c"),
         "[ports]\nComm1=/dev/a\nComm1=/dev/c ; last\n"},
    };
    for (const auto& c : cases) {
        const auto after = portsIniWithChoices(c.before, c.choices);
        ASSERT_TRUE(after) << c.label;
        EXPECT_EQ(*after, c.after) << c.label;
        // The result is read back for each port: an empty choice must read as the default, any
        // other as itself.
        for (int n = 1; n <= 4; ++n) {
            const std::string chosen = c.choices[static_cast<std::size_t>(n - 1)];
            EXPECT_EQ(portDeviceFromIni(*after, n), chosen.empty() ? defaults[static_cast<std::size_t>(n - 1)] : chosen)
                << c.label << " Comm" << n;
        }
    }
    // A value's comment begins at " ;": a device name holding it would be cut.
    EXPECT_FALSE(portsIniWithChoices("", with(1, "/dev/a ;b")));
}

// After saving, the reader sees the new devices. Exactly one entry in the folder shows that any
// temporary file used for the replacement is gone.
TEST(PortsIni, SavingReplacesTheFileWholeAndTheReaderFollows)
{
    TempDir dir;
    touch(dir.path / "ports.ini", 0644, "[ports]\nComm1=virtual\n");
    std::string error;
    ASSERT_TRUE(savePortChoices(dir.path.string(), {"/dev/ttyUSB3", "virtual", "", ""}, &error)) << error;
    EXPECT_EQ(portDevice(dir.path.string(), 1), "/dev/ttyUSB3");
    EXPECT_EQ(portDevice(dir.path.string(), 2), "virtual");
    EXPECT_TRUE(anyPortVirtual(dir.path.string()));
    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path))
        ++files;
    EXPECT_EQ(files, 1);
    // A config folder that does not exist is not created here; saving fails.
    EXPECT_FALSE(savePortChoices((dir.path / "missing").string(), {"virtual", "", "", ""}, &error));

    // Only a regular file is replaced: a link to a FIFO is refused and stays.
    TempDir other;
    ASSERT_EQ(::mkfifo((other.path / "fifo").c_str(), 0644), 0);
    fs::create_symlink("fifo", other.path / "ports.ini");
    EXPECT_FALSE(savePortChoices(other.path.string(), {"virtual", "", "", ""}, &error));
    EXPECT_NE(error.find("ports.ini: a link to " + (other.path / "fifo").string() + ", a FIFO"), std::string::npos)
        << error;
    EXPECT_TRUE(fs::is_fifo(other.path / "fifo"));
    EXPECT_TRUE(fs::is_symlink(other.path / "ports.ini"));
}

// findDemoConfig returns the first candidate that exists; "nowhere" does not, so the built-in demo
// folder is chosen. The config folder's parents do not exist yet, so createConfigFolder must make
// them.
TEST(FirstRun, AMissingFolderIsMadeFromTheDemoAndStartUpReadsIt)
{
    TempDir home;
    const std::string demo = findDemoConfig({(home.path / "nowhere").string(), DEMO_CONFIG});
    ASSERT_EQ(demo, DEMO_CONFIG);
    const std::string configDir = (home.path / ".config/Kalvor").string();

    std::string error;
    ASSERT_TRUE(createConfigFolder(configDir, demo, &error)) << error;
    EXPECT_EQ(slurp(fs::path(configDir) / "Default.CFG"), slurp(fs::path(DEMO_CONFIG) / "Default.CFG"));
    EXPECT_EQ(portDevice(configDir, 1), "virtual");

    // The program starts from it as from any folder: the configuration is read.
    EditorState s;
    test::VirtualClock clock;
    test::FakeLine line(&clock);
    s.clock = &clock;
    s.line = &line;
    s.configDir = configDir;
    // startEditor runs as at program start against the fake line and clock. The configuration path
    // is kept relative to the folder, as "Default.CFG".
    startEditor(s);
    EXPECT_EQ(s.view.status, "Welcome to Kalvor. Online operation enabled.");
    EXPECT_EQ(s.vars.configFilePath, "Default.CFG");

    // A folder with anything in it is the user's: left alone.
    touch(fs::path(configDir) / "Default.CFG", 0644, "mine");
    // The error text argument may be left out. A folder holding any file, even an unrelated one,
    // is refused and nothing is copied into it.
    EXPECT_FALSE(createConfigFolder(configDir, demo));
    EXPECT_EQ(slurp(fs::path(configDir) / "Default.CFG"), "mine");
    touch(home.path / "other/notes.txt", 0644, "x");
    EXPECT_FALSE(createConfigFolder((home.path / "other").string(), demo));
    EXPECT_EQ(fs::directory_entry(home.path / "other/Default.CFG").exists(), false);
}

// An empty folder (a new one named with --config-dir), named in any way,
// gets the same first run as a missing one.
TEST(FirstRun, AnEmptyFolderGetsTheFirstRunToo)
{
    // The same empty folder named plainly, with a trailing slash and through a symlink. In each
    // case the files land in the real folder and the link stays a link rather than being replaced
    // by a folder.
    for (const char* given : {"empty", "empty/", "link"}) {
        SCOPED_TRACE(given);
        TempDir home;
        fs::create_directories(home.path / "empty");
        fs::create_directory_symlink(home.path / "empty", home.path / "link");
        std::string error;
        ASSERT_TRUE(createConfigFolder((home.path / given).string(), DEMO_CONFIG, &error)) << error;
        EXPECT_EQ(slurp(home.path / "empty/Default.CFG"), slurp(fs::path(DEMO_CONFIG) / "Default.CFG"));
        EXPECT_EQ(portDevice((home.path / "empty").string(), 1), "virtual");
        EXPECT_TRUE(fs::is_symlink(home.path / "link"));
    }
}

// A first run that fails part-way leaves nothing behind, says what failed,
// and is made whole at the next start.
TEST(FirstRun, AFailedFirstRunLeavesNothingAndIsTriedAgain)
{
    // A folder named ports.ini cannot be copied as a file, so the copy fails after Default.CFG has
    // been copied.
    TempDir home;
    const fs::path demo = home.path / "demo";
    touch(demo / "Default.CFG", 0644, slurp(fs::path(DEMO_CONFIG) / "Default.CFG"));
    fs::create_directories(demo / "ports.ini"); // unreadable as a file: the copy fails after Default.CFG
    const fs::path parent = home.path / "home/.config";
    const fs::path configDir = parent / "Kalvor";

    std::string error;
    EXPECT_FALSE(createConfigFolder(configDir.string(), demo.string(), &error));
    EXPECT_NE(error.find("ports.ini"), std::string::npos) << error;
    // Nothing is left at the target, and the parent folders made on the way stay but are empty, so
    // the next start sees a missing folder again.
    EXPECT_FALSE(fs::exists(configDir));
    EXPECT_TRUE(fs::is_empty(parent)) << "no temporary folder is left";
    // The message for the user includes the underlying error text unchanged.
    EXPECT_NE(configFolderFailedText(configDir.string(), error).find(error), std::string::npos);

    fs::remove(demo / "ports.ini");
    ASSERT_TRUE(createConfigFolder(configDir.string(), demo.string(), &error)) << error;
    EXPECT_EQ(portDevice(configDir.string(), 1), "virtual");
    EXPECT_EQ(slurp(configDir / "Default.CFG"), slurp(demo / "Default.CFG"));
}

// The demo names real devices. In the copy, Comm1 is forced to virtual while Comm2 keeps its
// device.
TEST(FirstRun, TheCopyAlwaysStartsOnTheVirtualController)
{
    TempDir home;
    const fs::path demo = home.path / "demo";
    touch(demo / "Default.CFG", 0644, slurp(fs::path(DEMO_CONFIG) / "Default.CFG"));
    touch(demo / "ports.ini", 0644, "[ports]\nComm1=/dev/ttyUSB0\nComm2=/dev/ttyACM1\n");
    const std::string configDir = (home.path / "cfg").string();
    ASSERT_TRUE(createConfigFolder(configDir, demo.string()));
    EXPECT_EQ(portDevice(configDir, 1), "virtual");
    EXPECT_EQ(portDevice(configDir, 2), "/dev/ttyACM1");

    std::string error;
    // An empty demo path is refused with an error, and no folder is made.
    EXPECT_FALSE(createConfigFolder((home.path / "other").string(), "", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(home.path / "other"));
}

// Save Data As starts in the documents folder: XDG_DOCUMENTS_DIR from the
// environment, else from user-dirs.dirs, else the home folder.
TEST(UserFolders, TheDocumentsFolder)
{
    // Documents come from XDG_DOCUMENTS_DIR in the environment if it names an existing folder,
    // else from user-dirs.dirs (found through XDG_CONFIG_HOME, with $HOME expanded), else HOME. In
    // "environment names no folder" the variable is set but its folder is missing, so
    // user-dirs.dirs decides.
    TempDir home;
    fs::create_directories(home.path / "Dokumente");
    fs::create_directories(home.path / "Papers");
    touch(home.path / "cfg/user-dirs.dirs", 0644, "# written by xdg-user-dirs\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    struct Case {
        const char* name;
        const char* envDocuments; // null: unset
        bool userDirs;
        fs::path expected;
    } cases[] = {
        {"environment", "Papers", true, home.path / "Papers"},
        {"environment names no folder", "Missing", true, home.path / "Dokumente"},
        {"user-dirs.dirs", nullptr, true, home.path / "Dokumente"},
        {"neither", nullptr, false, home.path},
    };
    // HOME is changed for the whole process, so it is saved here and set back after the cases for
    // later tests.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("HOME", home.path.c_str(), 1);
        // Pointing XDG_CONFIG_HOME at "nowhere" hides user-dirs.dirs, which gives the "neither"
        // case.
        setenv("XDG_CONFIG_HOME", (home.path / (c.userDirs ? "cfg" : "nowhere")).c_str(), 1);
        if (c.envDocuments)
            setenv("XDG_DOCUMENTS_DIR", (home.path / c.envDocuments).c_str(), 1);
        else
            unsetenv("XDG_DOCUMENTS_DIR");
        EXPECT_EQ(documentsFolder(), c.expected.string());
    }
    setenv("HOME", savedHome.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
    // Returns the first folder in the list that exists, skipping the missing one.
    EXPECT_EQ(firstExistingFolder({(home.path / "none").string(), (home.path / "Papers").string()}),
              (home.path / "Papers").string());
}

// Runs the real kalvor-cli binary against a fake dev root and config folder, with its output sent
// to a file. The by-id name shows its tty in parentheses and comes before the bare ttyUSB0 line.
// ttyS0 is never shown, and Comm3, which has no line, shows its default.
TEST(CliPorts, ListsTheDevicesAndTheFourPorts)
{
    TempDir dev, config;
    touch(dev.path / "ttyUSB0");
    touch(dev.path / "ttyS0");
    fs::create_directories(dev.path / "serial/by-id");
    fs::create_symlink("../../ttyUSB0", dev.path / "serial/by-id/usb-Servo_Board-if00");
    touch(config.path / "ports.ini", 0644, "[ports]\nComm1=virtual\nComm2=/dev/serial/by-id/usb-Servo_Board-if00\n");

    const std::string out = (config.path / "out.txt").string();
    const std::string cmd = std::string(KALVOR_CLI) + " ports --config-dir " + config.path.string() + " --dev-root " +
        dev.path.string() + " > " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string text = slurp(out);
    const auto byId = text.find("usb-Servo_Board-if00 (ttyUSB0)");
    const auto tty = text.find("\n  ttyUSB0  ");
    EXPECT_NE(byId, std::string::npos) << text;
    EXPECT_NE(tty, std::string::npos) << text;
    EXPECT_LT(byId, tty);
    EXPECT_EQ(text.find("ttyS0"), std::string::npos);
    EXPECT_NE(text.find("Comm1 = virtual\n"), std::string::npos);
    EXPECT_NE(text.find("Comm2 = /dev/serial/by-id/usb-Servo_Board-if00\n"), std::string::npos);
    EXPECT_NE(text.find("Comm3 = /dev/ttyUSB2\n"), std::string::npos);
}

// The lambda returns the process's exit code, or -1 if it did not exit normally.
TEST(CliPorts, SaysWhyPortsIniCannotBeUsedAndPrintsNoControlBytes)
{
    TempDir dev, config;
    const fs::path ini = config.path / "ports.ini";
    const auto ports = [&](const std::string& out) {
        const std::string cmd = std::string(KALVOR_CLI) + " ports --config-dir " + config.path.string() +
            " --dev-root " + dev.path.string() + " > " + out + " 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string out = (dev.path / "out.txt").string();

    // A folder where the file should be: the cause once, exit 1, no blank devices.
    fs::create_directories(ini);
    // A folder in the place of ports.ini gives exit 1. The cause is printed exactly once, and no
    // port lines follow.
    EXPECT_EQ(ports(out), 1);
    std::string text = slurp(out);
    const auto cause = text.find("not a regular file");
    EXPECT_NE(cause, std::string::npos) << text;
    EXPECT_EQ(text.find("not a regular file", cause + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("Comm1 ="), std::string::npos) << text;
    fs::remove(ini);

    // A byte-order mark before the first section is not part of its name.
    touch(ini, 0644, "\xEF\xBB\xBF[ports]\r\nComm1=virtual\r\n");
    EXPECT_EQ(ports(out), 0);
    text = slurp(out);
    EXPECT_NE(text.find("Comm1 = virtual\n"), std::string::npos) << text;

    // Control bytes in a value reach the terminal escaped.
    touch(ini, 0644, "[ports]\nComm2=/dev/\x1b[2Jtty\x07USB\n");
    EXPECT_EQ(ports(out), 0);
    text = slurp(out);
    EXPECT_NE(text.find("Comm2 = /dev/\\x1b[2Jtty\\x07USB\n"), std::string::npos) << text;
    EXPECT_EQ(text.find_first_of("\x1b\x07"), std::string::npos);
}
