#pragma once
// Sequences written compactly for the motion tests, and the decoding of
// streams into (servo, position) commands.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/editor_state.h"

namespace kalvor::test {

using Commands = std::vector<std::pair<int, int>>;

// One data column: In text, dT text and the eight positions.
struct Col {
    std::string in;
    std::string dT;
    std::array<std::string, 8> pos;
};

// Servos not named stand at 127. servoPos pairs are (servo 1..8, position).
inline Col col(const std::string& in, const std::string& dT, std::initializer_list<std::pair<int, int>> servoPos = {})
{
    Col c{in, dT, {}};
    c.pos.fill("127");
    for (const auto& [servo, p] : servoPos)
        c.pos[servo - 1] = std::to_string(p);
    return c;
}

// Rows 1..11 of the columns as a grid text block (tT left empty).
inline std::string blockText(const std::vector<Col>& cols)
{
    std::string out;
    for (int r = 1; r <= 11; ++r) {
        if (r > 1)
            out += '\r';
        for (std::size_t k = 0; k < cols.size(); ++k) {
            if (k > 0)
                out += '\t';
            const Col& c = cols[k];
            out += r == 1 ? c.in : r == 2 ? c.dT : r == 3 ? std::string() : c.pos[r - 4];
        }
    }
    return out;
}

// Lays the columns into the session's grid as its whole sequence.
inline void setSequence(EditorState& s, const std::vector<Col>& cols)
{
    EditorGrid& g = s.grid;
    g.setColumnCount(static_cast<int>(cols.size()) + 2);
    g.setCell(1, 0, "In");
    g.setCell(2, 0, "dT");
    g.setCell(3, 0, "tT");
    for (std::size_t k = 0; k < cols.size(); ++k) {
        const int c = static_cast<int>(k) + 1;
        g.setCell(0, c, std::to_string(c));
        g.setCell(1, c, cols[k].in);
        g.setCell(2, c, cols[k].dT);
        for (int r = 4; r <= 11; ++r)
            g.setCell(r, c, cols[k].pos[r - 4]);
    }
    for (int r = 0; r <= 11; ++r)
        g.setCell(r, g.columnCount() - 1, "");
}

// Decodes a stream; every command must begin with the sync byte.
inline Commands decode(const std::string& stream)
{
    Commands out;
    EXPECT_EQ(stream.size() % 3, 0u);
    for (std::size_t i = 0; i + 2 < stream.size(); i += 3) {
        EXPECT_EQ(static_cast<unsigned char>(stream[i]), 255u) << "at byte " << i;
        out.emplace_back(static_cast<unsigned char>(stream[i + 1]), static_cast<unsigned char>(stream[i + 2]));
    }
    return out;
}

// n copies of one command.
inline Commands times(int n, int servo, int pos)
{
    return Commands(static_cast<std::size_t>(n), {servo, pos});
}

inline Commands operator+(Commands a, const Commands& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace kalvor::test
