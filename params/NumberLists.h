#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// Numbers separated by one character; empty pieces are dropped, a piece that does not
// begin with a number reads 0. False (and an empty list) when there is no piece.
bool gf_parseRealList(std::vector<float>& out, const std::string& text, char separator);
bool gf_parseIntList(std::vector<int>& out, const std::string& text, char separator);
// Values joined by the separator, none after the last; reals in "%g".
std::string gf_joinIntList(const std::vector<int>& values, char separator);
std::string gf_joinRealList(const std::vector<float>& values, char separator);

// Appends numbers to a text it does not own, each followed by the separator.
class TextListWriter {
public:
    TextListWriter(std::string& target, char separator) : m_target(target), m_separator(separator) {}

    // printf "%g", then the separator.
    void addReal(float value);
    // The shortest text that reads back as the same float, then the separator: the mesh writers'
    // coordinates.
    void addExactReal(float value);
    // printf "%g" (six significant digits), then the separator.
    void addDouble(double value);
    void addInt(int value);
    void addUInt(uint32_t value);
    // Ends a line: the last separator becomes a line feed.
    void endLine() { m_target.back() = '\n'; }

private:
    friend void gf_appendDecimal(TextListWriter& writer, uint64_t value);

    std::string& m_target;
    char m_separator;
};

// Unsigned 64-bit decimal digits, then the writer's separator.
void gf_appendDecimal(TextListWriter& writer, uint64_t value);

// text + suffix, unless text already ends with it or is a start of it.
QString gf_ensureSuffix(const QString& text, const QString& suffix);
