#include "storage/windows1252.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace kalvor {

namespace {

// One conversion descriptor per direction and thread; iconv keeps state
// between calls, so each conversion starts by resetting it.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Converter() { ::iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    void reset() { ::iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

    // Converts as much of [in, in + inLeft) as it can, appending to out.
    // Returns 0 when all was converted, else the errno that stopped it
    // (EILSEQ or EINVAL) with in/inLeft at the offending input.
    int step(const char*& in, std::size_t& inLeft, std::string& out)
    {
        char buf[256];
        while (inLeft > 0) {
            char* o = buf;
            std::size_t oLeft = sizeof buf;
            char* i = const_cast<char*>(in);
            const std::size_t rc = ::iconv(cd_, &i, &inLeft, &o, &oLeft);
            const int err = errno;
            in = i;
            out.append(buf, static_cast<std::size_t>(o - buf));
            if (rc == static_cast<std::size_t>(-1) && err != E2BIG)
                return err;
        }
        return 0;
    }

private:
    iconv_t cd_;
};

Converter& encoder()
{
    thread_local Converter c("WINDOWS-1252", "UTF-8");
    return c;
}

Converter& decoder()
{
    thread_local Converter c("UTF-8", "WINDOWS-1252");
    return c;
}

// True when the code page gives the byte no character.
bool undefinedByte(unsigned char b)
{
    if (b < 0x80)
        return false;
    Converter& d = decoder();
    d.reset();
    const char c = static_cast<char>(b);
    const char* in = &c;
    std::size_t left = 1;
    std::string out;
    return d.step(in, left, out) != 0;
}

// Length of the UTF-8 sequence starting with lead byte b, or 1 when b cannot
// start one.
std::size_t utf8Length(unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 1;
}

} // namespace

std::string toWindows1252(std::string_view utf8, int* replaced)
{
    std::string out;
    out.reserve(utf8.size());
    Converter& e = encoder();
    e.reset();
    const char* in = utf8.data();
    std::size_t left = utf8.size();
    int count = 0;
    while (left > 0) {
        if (e.step(in, left, out) == 0)
            break;
        const auto b0 = static_cast<unsigned char>(in[0]);
        std::size_t skip = std::min(utf8Length(b0), left);
        // A C1 control standing for an undefined byte goes back as that byte.
        if (b0 == 0xC2 && left >= 2) {
            const auto b1 = static_cast<unsigned char>(in[1]);
            if (b1 >= 0x80 && b1 <= 0x9F && undefinedByte(b1)) {
                out += static_cast<char>(b1);
                in += 2;
                left -= 2;
                e.reset();
                continue;
            }
        }
        // Malformed input: give up only the lead byte, so that what follows
        // a broken sequence is still read.
        if (skip > 1) {
            for (std::size_t k = 1; k < skip; ++k) {
                const auto bk = static_cast<unsigned char>(in[k]);
                if ((bk & 0xC0) != 0x80) {
                    skip = 1;
                    break;
                }
            }
        }
        out += '?';
        ++count;
        in += skip;
        left -= skip;
        e.reset();
    }
    if (replaced)
        *replaced = count;
    return out;
}

std::string fromWindows1252(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    Converter& d = decoder();
    d.reset();
    const char* in = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        if (d.step(in, left, out) == 0)
            break;
        // An undefined byte: keep it as the C1 control of the same number.
        const auto b = static_cast<unsigned char>(in[0]);
        out += static_cast<char>(0xC0 | (b >> 6));
        out += static_cast<char>(0x80 | (b & 0x3F));
        ++in;
        --left;
        d.reset();
    }
    return out;
}

std::string replacedNote(int replaced)
{
    if (replaced <= 0)
        return {};
    if (replaced == 1)
        return " 1 character not in Windows-1252 was stored as \"?\".";
    return " " + std::to_string(replaced) + " characters not in Windows-1252 were stored as \"?\".";
}

bool fitsWindows1252(std::string_view utf8)
{
    int replaced = 0;
    toWindows1252(utf8, &replaced);
    return replaced == 0;
}

} // namespace kalvor
