#pragma once
// The record line that data and configuration files share: items separated by
// commas, texts between double quotes, CR LF after the last item. A text has
// no escape for a double quote, so texts are kept free of them where they
// enter and once more when they are written.
#include <cstddef>
#include <string>
#include <string_view>

namespace kalvor {

// Reads the items of one record line in order. Each reader returns false and
// leaves a reason when the bytes are not what the record needs there.
class RecordReader {
public:
    explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}

    // Decimal digits up to the next comma, as a 16-bit integer; the comma is
    // consumed.
    bool number(int& value);
    // A double quote, the text up to the next double quote (CR and LF
    // included), the closing quote, then a comma when `last` is false.
    bool text(std::string& out, bool last);
    // After the last item only a line end may follow (CR LF as written;
    // a bare CR or LF and nothing at all are taken too). Bytes after the
    // line end are ignored.
    bool end();

    const std::string& error() const { return error_; }
    std::size_t position() const { return pos_; }

private:
    bool fail(const std::string& why);
    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::string error_;
};

// The line end of a record line.
inline constexpr std::string_view kRecordEnd = "\r\n";

// What takes the place of a double quote inside a text: the closing
// typographic quote, which the code page holds.
inline constexpr std::string_view kQuoteStandIn = "\u201D";

// Replaces every '"' by kQuoteStandIn.
std::string replaceQuotes(std::string_view text);

// The notes box as it may be stored: double quotes become kQuoteStandIn and
// every line break (CR LF, a lone CR or a lone LF) becomes CR LF.
std::string sanitizeInfoText(std::string text);

// A caption as it may be stored: double quotes become kQuoteStandIn; TAB, CR,
// LF and the other control characters are dropped.
std::string sanitizeCaption(std::string text);

} // namespace kalvor
