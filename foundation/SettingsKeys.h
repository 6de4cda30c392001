#pragma once

// Key tables of the settings groups. Each group lists its keys once, in file order, as calls
//   v.real(name, field, reset, ifMissing)      float, "%g"
//   v.integer(name, field, reset, ifMissing)   int8/uint8/int16/int32, low bits of the parsed value
//   v.color(name, field, reset)                kept when the value is empty
//   v.flag(name, field, reset)                 false when missing
//   v.text(name, field, reset)                 empty when missing
//   v.textList(name, field)                    never reset
//   v.byteList(name, field, reset)             reset also when fewer entries than the reset list
// and the reader, writer and resetter below walk that one list.

#include "foundation/KeyValueConfig.h"
#include "foundation/TextHelpers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <vector>

namespace settings_keys {

// Keeps the reset and fallback arguments out of template deduction.
template <class T>
struct Plain {
    using type = T;
};

class Reader {
public:
    Reader(KeyValueConfig& cfg, const QByteArray& prefix) : m_cfg(cfg), m_prefix(prefix) {}

    void real(const char* name, float& field, float, float ifMissing)
    {
        // nan, inf and values beyond float would spread through every view and job that reads
        // the record: such a value counts as a missing key.
        const float v = gf_toFloat(value(name), ifMissing);
        field = std::isfinite(v) ? v : ifMissing;
    }
    template <class Int>
    void integer(const char* name, Int& field, typename Plain<Int>::type, typename Plain<Int>::type ifMissing)
    {
        // The parsed value is 32 bits wide; narrower fields keep its low bits.
        field = static_cast<Int>(gf_toInt(value(name), int(ifMissing)));
    }
    void color(const char* name, uint32_t& field, uint32_t)
    {
        int bits = int(field);
        gf_parseIntIfSet(bits, value(name));
        field = uint32_t(bits);
    }
    void flag(const char* name, bool& field, bool) { field = gf_toInt(value(name), 0) != 0; }
    void text(const char* name, QString& field, const char*) { field = gf_decodeUnits(value(name), ','); }
    void textList(const char* name, QStringList& field) { field = gf_decodeTextList(value(name)); }
    void byteList(const char* name, std::vector<int8_t>& field, const std::vector<int8_t>& reset)
    {
        field.clear();
        QByteArrayList pieces;
        gf_splitText(pieces, value(name), ',');
        for (const QByteArray& piece : pieces)
            field.push_back(static_cast<int8_t>(gf_toInt(piece, 0)));
        if (field.size() < reset.size())
            field = reset;
    }

    QByteArray& value(const char* name) { return m_cfg.valueOf(m_prefix + name); }

private:
    KeyValueConfig& m_cfg;
    QByteArray m_prefix;
};

class Writer {
public:
    Writer(KeyValueConfig& cfg, const QByteArray& prefix) : m_cfg(cfg), m_prefix(prefix) {}

    void real(const char* name, float& field, float, float) { value(name) = gf_floatText(field); }
    template <class Int>
    void integer(const char* name, Int& field, typename Plain<Int>::type, typename Plain<Int>::type)
    {
        value(name) = QByteArray::number(int(field));
    }
    void color(const char* name, uint32_t& field, uint32_t) { value(name) = QByteArray::number(uint(field)); }
    void flag(const char* name, bool& field, bool) { value(name) = field ? "1" : "0"; }
    void text(const char* name, QString& field, const char*) { value(name) = gf_encodeUnits(field, ','); }
    void textList(const char* name, QStringList& field) { gf_encodeTextList(value(name), field); }
    void byteList(const char* name, std::vector<int8_t>& field, const std::vector<int8_t>&)
    {
        QByteArray text;
        for (int8_t entry : field) {
            if (!text.isEmpty())
                text += ',';
            text += QByteArray::number(int(entry));
        }
        value(name) = text;
    }

    QByteArray& value(const char* name) { return m_cfg.valueOf(m_prefix + name); }

private:
    KeyValueConfig& m_cfg;
    QByteArray m_prefix;
};

class Resetter {
public:
    void real(const char*, float& field, float reset, float) { field = reset; }
    template <class Int>
    void integer(const char*, Int& field, typename Plain<Int>::type reset, typename Plain<Int>::type)
    {
        field = reset;
    }
    void color(const char*, uint32_t& field, uint32_t reset) { field = reset; }
    void flag(const char*, bool& field, bool reset) { field = reset; }
    void text(const char*, QString& field, const char* reset) { field = QString::fromUtf8(reset); }
    void textList(const char*, QStringList&) {}
    void byteList(const char*, std::vector<int8_t>& field, const std::vector<int8_t>& reset) { field = reset; }
};

template <class Record, class Keys>
void readKeys(Record& record, KeyValueConfig& cfg, const QByteArray& prefix, Keys keys)
{
    Reader v(cfg, prefix);
    keys(record, v);
}

template <class Record, class Keys>
void writeKeys(Record& record, KeyValueConfig& cfg, const QByteArray& prefix, Keys keys)
{
    Writer v(cfg, prefix);
    keys(record, v);
}

template <class Record, class Keys>
void resetKeys(Record& record, Keys keys)
{
    Resetter v;
    keys(record, v);
}

} // namespace settings_keys

// Defines Record::read, Record::write and the process-wide Record::instance over one key table.
#define LAM_SETTINGS_GROUP(Record, keys)                                                                     \
    void Record::read(KeyValueConfig& cfg, const QByteArray& prefix) { settings_keys::readKeys(*this, cfg, prefix, keys); } \
    void Record::write(KeyValueConfig& cfg, const QByteArray& prefix) { settings_keys::writeKeys(*this, cfg, prefix, keys); } \
    Record& Record::instance()                                                                               \
    {                                                                                                        \
        static Record record;                                                                                \
        return record;                                                                                       \
    }

