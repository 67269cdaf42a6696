// kalvor-cli plot as a user runs it: a real process, without a display.
#include <gtest/gtest.h>

#include "support/shell_run.h"
#include "support/small_disk.h"

#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

using Result = kalvor::test::ShellResult; // stdout and stderr together

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Result plot(const std::string& args)
{
    // No display at all: the command must not need one.
    const std::string cmd = "env -u DISPLAY -u QT_QPA_PLATFORM " + std::string(KALVOR_CLI) + " plot " + args + " 2>&1";
    return kalvor::test::runShell(cmd);
}

class PlotCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("kalvor-plot-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    const std::string seq = std::string(DEMO_DIR) + "/sequences/wave.KLV";
    const std::string cfg = std::string(DEMO_DIR) + "/config/Default.CFG";
    fs::path dir;
};

TEST_F(PlotCli, WritesAPngOfTheAskedSize)
{
    const fs::path png = dir / "wave.png";
    const Result r = plot(seq + " " + png.string() + " --config " + cfg + " --size 640x360");
    ASSERT_EQ(r.code, 0) << r.out;
    const QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 640);
    EXPECT_EQ(image.height(), 360);
    // Something was drawn in the servos' colours, not just the frame.
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            coloured += std::abs(c.red() - c.green()) + std::abs(c.green() - c.blue()) > 60;
        }
    EXPECT_GT(coloured, 500);
}

TEST_F(PlotCli, WritesAnSvgThatParses)
{
    const fs::path svg = dir / "wave.svg";
    const Result r = plot(seq + " " + svg.string() + " --baud 9600");
    ASSERT_EQ(r.code, 0) << r.out;
    QFile f(QString::fromStdString(svg.string()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    int shapes = 0;
    QString root;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            if (root.isEmpty())
                root = xml.name().toString();
            shapes += xml.name() == QStringLiteral("path") || xml.name() == QStringLiteral("rect") ||
                xml.name() == QStringLiteral("polyline");
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(root, QStringLiteral("svg"));
    EXPECT_GT(shapes, 500); // the curves, not just the frame
    EXPECT_FALSE(fs::exists(svg.string() + ".part"));
}

TEST_F(PlotCli, NamesAfterDoubleDashMayStartWithADash)
{
    const Result r = kalvor::test::runShell("cd '" + dir.string() + "' && env -u DISPLAY " + std::string(KALVOR_CLI) +
                                            " plot --size 320x200 -- " + seq + " -x.png 2>&1");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_FALSE(QImage(QString::fromStdString((dir / "-x.png").string())).isNull());
}

TEST_F(PlotCli, RefusesWhatItCannotDo)
{
    EXPECT_EQ(plot(seq + " " + (dir / "x.jpg").string()).code, 2);
    EXPECT_EQ(plot(seq + " " + (dir / "x.png").string() + " --baud 4800").code, 2);
    // A size without pixels is refused before the sequence is read: the
    // missing sequence is never reported.
    for (const char* size : {"big", "0x0", "00x00", "1200x0", "100000x600", "12x", "0x600"}) {
        const Result r = plot((dir / "none.KLV").string() + " " + (dir / "x.png").string() + " --size " + size);
        EXPECT_EQ(r.code, 2) << size << r.out;
        EXPECT_EQ(r.out.find("none.KLV"), std::string::npos) << r.out;
    }
    // A FIFO is refused before anything is read (writing to it would block),
    // and left as it is.
    const fs::path fifo = dir / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Result toFifo = plot((dir / "none.KLV").string() + " " + fifo.string());
    EXPECT_EQ(toFifo.code, 1) << toFifo.out;
    EXPECT_NE(toFifo.out.find("cannot write " + fifo.string() + ": it is a FIFO"), std::string::npos) << toFifo.out;
    EXPECT_TRUE(fs::is_fifo(fifo));
    const Result missing = plot((dir / "none.KLV").string() + " " + (dir / "x.png").string());
    EXPECT_EQ(missing.code, 1);
    EXPECT_FALSE(fs::exists(dir / "x.png"));
    const Result unwritable = plot(seq + " " + (dir / "no" / "such" / "x.svg").string());
    EXPECT_EQ(unwritable.code, 1) << unwritable.out;
    EXPECT_NE(unwritable.out.find("cannot write"), std::string::npos) << unwritable.out;
}

// A picture is written as every other file: a file of the user's beside it
// is never taken as a temporary, and a full disk leaves the old picture with
// a message and a failing exit.
TEST_F(PlotCli, APictureIsWrittenWholeOrNotAtAll)
{
    for (const std::string ext : {"png", "svg"}) {
        const fs::path out = dir / ("wave." + ext);
        const fs::path mine = out.string() + ".part";
        { std::ofstream(mine, std::ios::binary) << "the user's own file"; }
        ASSERT_EQ(plot(seq + " " + out.string()).code, 0);
        EXPECT_EQ(slurp(mine), "the user's own file") << ext;
        int files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
            ++files;
        EXPECT_EQ(files, ext == "png" ? 2 : 4) << ext;
    }
    if (const std::string why = kalvor::test::SmallDisk::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    for (const std::string ext : {"png", "svg"}) {
        kalvor::test::SmallDisk disk(512 * 1024);
        ASSERT_TRUE(disk.mounted()) << disk.error();
        const std::string out = disk.path("wave." + ext);
        { std::ofstream(out, std::ios::binary) << "the old picture"; }
        disk.fillLeaving(8 * 1024);
        const Result r = plot(seq + " " + out + " --size 1600x900");
        EXPECT_EQ(r.code, 1) << ext << ": " << r.out;
        EXPECT_NE(r.out.find("cannot write " + out + ": "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("No space left on device"), std::string::npos) << r.out;
        EXPECT_EQ(slurp(out), "the old picture") << ext;
        int files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(disk.path()))
            ++files;
        EXPECT_EQ(files, 2) << ext; // the picture and the filler
    }
}

} // namespace

// The sound track through `kalvor-cli sound`, then its lane in the picture:
// the waveform's colour under the curves, and none once it is detached.
TEST_F(PlotCli, SoundCommandAndTheLaneUnderTheCurves)
{
    const fs::path copy = dir / "wave.KLV", wav = dir / "v.wav", png = dir / "wave.png";
    fs::copy_file(seq, copy);
    {
        // A loud square wave of 2 s, 8 kHz mono, 16-bit: a plain WAV by hand.
        std::ofstream out(wav, std::ios::binary);
        const std::uint32_t frames = 16000, bytes = frames * 2;
        auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out << "RIFF";
        u32(36 + bytes);
        out << "WAVEfmt ";
        u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
        out << "data";
        u32(bytes);
        for (std::uint32_t i = 0; i < frames; ++i)
            u16(static_cast<std::uint16_t>((i / 20) % 2 ? 20000 : -20000));
    }
    const std::string cli = "env -u DISPLAY -u QT_QPA_PLATFORM " + std::string(KALVOR_CLI) + " sound ";
    Result r = kalvor::test::runShell(cli + copy.string() + " " + wav.string() + " --offset -120 2>&1");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(slurp(dir / "wave.sound"), "[sound]\nfile=v.wav\noffset_ms=-120\n");
    auto laneColoured = [&] {
        const QImage image(QString::fromStdString(png.string()));
        int n = 0;
        for (int y = image.height() * 3 / 4; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == QColor(70, 90, 140);
        return n;
    };
    r = plot(copy.string() + " " + png.string() + " --size 600x400");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_GT(laneColoured(), 1000);

    r = kalvor::test::runShell(cli + copy.string() + " --detach 2>&1");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_FALSE(fs::exists(dir / "wave.sound"));
    r = plot(copy.string() + " " + png.string() + " --size 600x400");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(laneColoured(), 0);

    // Not a sound: refused, naming the file, and nothing written.
    r = kalvor::test::runShell(cli + copy.string() + " " + copy.string() + " 2>&1");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("cannot attach " + copy.string() + ": "), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "wave.sound"));
}
