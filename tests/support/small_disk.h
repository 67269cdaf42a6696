#pragma once
// A file system of a few hundred kilobytes (tmpfs) on a fresh folder, for
// tests of full disks. Mounting needs root: elsewhere such tests skip.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace kalvor::test {

class SmallDisk {
public:
    // Empty when a small disk can be had, else why not (to skip with): not
    // root, or a container that allows no mounts.
    static std::string unavailable()
    {
        if (::geteuid() != 0)
            return "mounting a small file system needs root";
        const SmallDisk probe(4096);
        return probe.mounted() ? std::string() : probe.error();
    }

    explicit SmallDisk(std::size_t bytes)
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kalvor-small-disk-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            return;
        path_ = tmpl;
        const std::string options = "size=" + std::to_string((bytes + 4095) / 4096 * 4) + "k,mode=0755";
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            error_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        else
            mounted_ = true;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    std::string path(const std::string& name = "") const { return name.empty() ? path_ : path_ + "/" + name; }

    // Fills the disk with a file of its own until no more than `left` bytes
    // are free.
    void fillLeaving(std::size_t left) const
    {
        std::ofstream filler(path("filler"), std::ios::binary);
        const std::string block(4096, 'f');
        while (std::filesystem::space(path_).available > left + block.size() && filler.write(block.data(), 4096))
            filler.flush();
    }
    std::size_t available() const { return std::filesystem::space(path_).available; }

private:
    std::string path_;
    std::string error_;
    bool mounted_ = false;
};

} // namespace kalvor::test
