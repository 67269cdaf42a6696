/*
 * Reads and writes the parts of a record line. RecordReader walks the bytes with one position, and
 * each call consumes one item with its comma, so calls must follow the record's order. The
 * sanitizers strip double quotes from texts before they are stored.
 */
#include "storage/record_line.h"

#include <limits>

namespace kalvor {

bool RecordReader::fail(const std::string& why)
{
    // Only the first reason is kept, with the byte where reading stopped, so calls made after a
    // failure cannot overwrite it.
    if (error_.empty())
        error_ = why + " at byte " + std::to_string(pos_);
    return false;
}

bool RecordReader::number(int& value)
{
    const std::size_t start = pos_;
    long v = 0;
    while (pos_ < bytes_.size() && bytes_[pos_] >= '0' && bytes_[pos_] <= '9') {
        v = v * 10 + (bytes_[pos_] - '0');
        // The check runs after every digit, so v never passes 32767 and long digit runs cannot
        // overflow: "32768" fails on its last digit.
        if (v > std::numeric_limits<short>::max())
            return fail("number too large");
        ++pos_;
    }
    // A minus sign is not a digit, so a negative number fails here.
    if (pos_ == start)
        return fail(pos_ >= bytes_.size() ? "file ends before a number" : "expected a number");
    if (pos_ >= bytes_.size() || bytes_[pos_] != ',')
        return fail(pos_ >= bytes_.size() ? "file ends after a number" : "expected a comma after a number");
    ++pos_;
    value = static_cast<int>(v);
    return true;
}

bool RecordReader::text(std::string& out, bool last)
{
    if (pos_ >= bytes_.size())
        return fail("file ends before a text");
    if (bytes_[pos_] != '"')
        return fail("expected a double quote");
    const std::size_t close = bytes_.find('"', pos_ + 1);
    if (close == std::string_view::npos)
        return fail("text without its closing quote");
    out.assign(bytes_.substr(pos_ + 1, close - pos_ - 1));
    pos_ = close + 1;
    if (!last) {
        if (pos_ >= bytes_.size())
            return fail("file ends after a text");
        if (bytes_[pos_] != ',')
            return fail("expected a comma after a text");
        ++pos_;
    }
    return true;
}

bool RecordReader::end()
{
    // The record ends at its line end; whatever a file holds after it (another
    // line, an editor's trailer) is not part of the record.
    if (pos_ >= bytes_.size() || bytes_[pos_] == '\r' || bytes_[pos_] == '\n') {
        // Jumping to the end makes a repeated end() call succeed as well.
        pos_ = bytes_.size();
        return true;
    }
    return fail("more after the last item, before the line end");
}

std::string replaceQuotes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '"')
            out += kQuoteStandIn;
        else
            out += c;
    }
    return out;
}

std::string sanitizeInfoText(std::string text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            out += kQuoteStandIn;
        } else if (c == '\r') {
            out += "\r\n";
            // A CR followed by LF is one break, so its LF is skipped and "a\r\nb" gains no empty
            // line.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string sanitizeCaption(std::string text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"')
            out += kQuoteStandIn;
        else if (u < 0x20 || u == 0x7F)
            continue;
        else
            out += c;
    }
    return out;
}

} // namespace kalvor
