#pragma once

// Key tables of the parameter records. A record lists its keys once, in text order, as calls
//   v.real(key, field, default[, range]) float, "%g"; the default when nothing converts or the
//                                        value is not finite; from a file (ParamFileScope) the
//                                        nearer end of range beyond it
//   v.integer(key, field, default[, range]) decimal; the low bits of the 64-bit value, from a
//                                        file brought into range
//   v.flag(key, field)                   "1"/"0"; true when the low 32 bits are not 0
//   v.text(key, field)                   decimal UTF-16 code units joined by ","
//   v.fixedList(key, array)              each value followed by ","; reading fills the first slots;
//                                        with a list of ranges first, slot i is brought into range i
//   v.fieldList(key, a, b, ...)          the same over separate fields of one number type; with a
//                                        list of ranges first, field i is brought into range i
//   v.realList(key, list)                joined by ","; reading replaces the list
//   v.pairList(key, points, third)       x and y of each point followed by ","; reading sets z = third
//   v.raw(key, bytes)                    the text unchanged
//   v.record(prefix, sub)                the sub-record's own readConfig/writeConfig
// and ParamReader and ParamWriter walk that one list.

#include "foundation/KeyValueConfig.h"
#include "foundation/TextHelpers.h"
#include "geometry/Point.h"
#include "params/NumberLists.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

// The values the editor of a field accepts. Files come from other people: a value a file gives
// beyond them is taken at the nearer end, as the editor takes a typed one. A list slot with a
// fallback takes it for a value that is not finite; without one the slot keeps what it held.
struct ParamRange {
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    double fallback = std::numeric_limits<double>::quiet_NaN();
};

// While one lives on a thread, the values read there are brought into their ranges: the reader
// of parameter rows from files opens one. Texts the program hands itself (export options) keep
// their values; a value that is not finite gives the default everywhere.
class ParamFileScope {
public:
    ParamFileScope() { ++depth(); }
    ~ParamFileScope() { --depth(); }
    ParamFileScope(const ParamFileScope&) = delete;
    ParamFileScope& operator=(const ParamFileScope&) = delete;

    static bool active() { return depth() > 0; }

    // A value of a file that was not taken as it stood: the key, the value read, the value kept.
    struct Replaced {
        std::string key;
        double read;
        double kept;
    };
    // What the readers replaced on this thread while a scope was open; the row reader logs and
    // collects them (gf_takeReplacedParamValues).
    static std::vector<Replaced>& replaced()
    {
        static thread_local std::vector<Replaced> list;
        return list;
    }

private:
    static int& depth()
    {
        static thread_local int open = 0;
        return open;
    }
};

class ParamReader {
public:
    ParamReader(KeyValueConfig& config, const std::string& prefix) : m_config(config), m_prefix(prefix) {}

    // A default stands as it is; only values read are checked.
    void real(const char* key, float& field, float fallback, ParamRange range = {})
    {
        double read = 0.0;
        field = gf_parseDouble(value(key), read) ? checked(key, gf_saturateFloat(read), fallback, range) : fallback;
    }
    template <class Int>
    void integer(const char* key, Int& field, int fallback, ParamRange range = {})
    {
        // The parsed value is 32 bits wide; narrower fields keep its low bits.
        const QByteArray& text = value(key);
        double number = 0.0;
        qint64 whole = 0;
        if (!gf_parseNumber(text, number)) {
            field = static_cast<Int>(fallback);
        } else if (gf_parseInt64(text, whole) && double(whole) == number) {
            field = static_cast<Int>(checked(key, gf_toInt(text, fallback), fallback, range));
        } else if (std::isfinite(number) && number >= double(std::numeric_limits<int>::min()) &&
                   number <= double(std::numeric_limits<int>::max())) {
            // A real ("2.5", "1e3"): its whole part.
            field = static_cast<Int>(checked(key, int(std::trunc(number)), fallback, range));
        } else {
            // "1e308", "nan": no 32-bit value.
            note(key, number, double(fallback));
            field = static_cast<Int>(fallback);
        }
    }
    void flag(const char* key, bool& field) { field = gf_toInt(value(key), 0) != 0; }
    void text(const char* key, QString& field) { field = gf_decodeUnits(value(key), ','); }
    // Values that are not finite leave their slot as it was; with a list of ranges first, slot i
    // is brought into range i.
    template <class T, size_t N>
    void fixedList(const char* key, T (&field)[N])
    {
        fixedList(key, {}, field);
    }
    template <class T, size_t N>
    void fixedList(const char* key, std::initializer_list<ParamRange> ranges, T (&field)[N])
    {
        const std::vector<T> values = listOf<T>(key);
        for (size_t i = 0; i < N && i < values.size(); ++i)
            field[i] = checkedSlot(key, values[i], field[i], i < ranges.size() ? ranges.begin()[i] : ParamRange());
    }
    template <class T, class... More>
    void fieldList(const char* key, T& first, More&... more)
    {
        fieldList(key, {}, first, more...);
    }
    template <class T, class... More>
    void fieldList(const char* key, std::initializer_list<ParamRange> ranges, T& first, More&... more)
    {
        static_assert((std::is_same<T, More>::value && ...), "one number type per list");
        T* fields[] = {&first, &more...};
        const std::vector<T> values = listOf<T>(key);
        for (size_t i = 0; i < values.size() && i < sizeof...(More) + 1; ++i)
            *fields[i] = checkedSlot(key, values[i], *fields[i], i < ranges.size() ? ranges.begin()[i] : ParamRange());
    }
    // Values that are not finite are left out.
    void realList(const char* key, std::vector<float>& field)
    {
        gf_parseRealList(field, value(key).toStdString(), ',');
        for (float v : field) {
            if (!std::isfinite(v))
                note(key, double(v), std::numeric_limits<double>::quiet_NaN());
        }
        field.erase(std::remove_if(field.begin(), field.end(), [](float v) { return !std::isfinite(v); }), field.end());
    }
    // An odd last value has no partner and is dropped; so is a pair that is not finite.
    void pairList(const char* key, std::vector<bvk::Point<3, float>>& field, float third)
    {
        const std::vector<float> values = listOf<float>(key);
        field.clear();
        for (size_t i = 0; i + 1 < values.size(); i += 2) {
            if (std::isfinite(values[i]) && std::isfinite(values[i + 1]))
                field.emplace_back(values[i], values[i + 1], third);
        }
    }
    void raw(const char* key, std::string& field) { field = value(key).toStdString(); }
    template <class Record>
    void record(const char* prefix, Record& sub) { sub.readConfig(m_config, m_prefix + prefix); }

private:
    // A value that is not finite gives fallback; others are brought into range. From a file, a
    // value not kept as it stood is noted.
    template <class T>
    T checked(const char* key, T read, T fallback, const ParamRange& range)
    {
        if constexpr (std::is_floating_point<T>::value) {
            if (!std::isfinite(read)) {
                note(key, double(read), double(fallback));
                return fallback;
            }
        }
        if (!ParamFileScope::active())
            return read;
        const double clamped = std::min(std::max(double(read), range.low), range.high);
        if (clamped != double(read))
            note(key, double(read), clamped);
        return static_cast<T>(clamped);
    }
    // A list slot: its range's fallback, when it has one, stands in for a value that is not finite.
    template <class T>
    T checkedSlot(const char* key, T read, T held, const ParamRange& range)
    {
        return checked(key, read, std::isnan(range.fallback) ? held : static_cast<T>(range.fallback), range);
    }
    void note(const char* key, double read, double kept)
    {
        if (ParamFileScope::active())
            ParamFileScope::replaced().push_back({m_prefix + key, read, kept});
    }
    QByteArray& value(const char* key) { return m_config.valueOf(QByteArray::fromStdString(m_prefix + key)); }
    template <class T>
    std::vector<T> listOf(const char* key)
    {
        static_assert(std::is_same<T, float>::value || std::is_same<T, int>::value, "float or int lists");
        std::vector<T> values;
        if constexpr (std::is_same<T, float>::value)
            gf_parseRealList(values, value(key).toStdString(), ',');
        else
            gf_parseIntList(values, value(key).toStdString(), ',');
        return values;
    }

    KeyValueConfig& m_config;
    std::string m_prefix;
};

class ParamWriter {
public:
    ParamWriter(KeyValueConfig& config, const std::string& prefix) : m_config(config), m_prefix(prefix) {}

    void real(const char* key, float field, float, ParamRange = {}) { value(key) = gf_floatText(field); }
    template <class Int>
    void integer(const char* key, Int field, int, ParamRange = {})
    {
        if constexpr (std::is_signed<Int>::value)
            value(key) = QByteArray::number(qlonglong(field));
        else
            value(key) = QByteArray::number(qulonglong(field));
    }
    void flag(const char* key, bool field) { value(key) = field ? "1" : "0"; }
    void text(const char* key, const QString& field) { value(key) = gf_encodeUnits(field, ','); }
    template <class T, size_t N>
    void fixedList(const char* key, std::initializer_list<ParamRange>, const T (&field)[N])
    {
        fixedList(key, field);
    }
    template <class T, size_t N>
    void fixedList(const char* key, const T (&field)[N])
    {
        std::string out;
        TextListWriter writer(out, ',');
        for (T v : field)
            add(writer, v);
        value(key) = QByteArray::fromStdString(out);
    }
    template <class T, class... More>
    void fieldList(const char* key, std::initializer_list<ParamRange>, const T& first, const More&... more)
    {
        fieldList(key, first, more...);
    }
    template <class T, class... More>
    void fieldList(const char* key, const T& first, const More&... more)
    {
        std::string out;
        TextListWriter writer(out, ',');
        add(writer, first);
        (add(writer, more), ...);
        value(key) = QByteArray::fromStdString(out);
    }
    void realList(const char* key, const std::vector<float>& field)
    {
        value(key) = QByteArray::fromStdString(gf_joinRealList(field, ','));
    }
    void pairList(const char* key, const std::vector<bvk::Point<3, float>>& field, float)
    {
        std::string out;
        TextListWriter writer(out, ',');
        for (const bvk::Point<3, float>& p : field) {
            writer.addReal(p.x);
            writer.addReal(p.y);
        }
        value(key) = QByteArray::fromStdString(out);
    }
    void raw(const char* key, const std::string& field) { value(key) = QByteArray::fromStdString(field); }
    template <class Record>
    void record(const char* prefix, const Record& sub) { sub.writeConfig(m_config, m_prefix + prefix); }

private:
    QByteArray& value(const char* key) { return m_config.valueOf(QByteArray::fromStdString(m_prefix + key)); }
    static void add(TextListWriter& writer, float v) { writer.addReal(v); }
    static void add(TextListWriter& writer, int v) { writer.addInt(v); }

    KeyValueConfig& m_config;
    std::string m_prefix;
};

template <class Record, class Keys>
void gf_readKeys(Record& record, KeyValueConfig& config, const std::string& prefix, Keys keys)
{
    ParamReader v(config, prefix);
    keys(record, v);
}

template <class Record, class Keys>
void gf_writeKeys(const Record& record, KeyValueConfig& config, const std::string& prefix, Keys keys)
{
    ParamWriter v(config, prefix);
    keys(record, v);
}

// Record::readConfig and Record::writeConfig over one key table keys(record, visitor).
#define LAM_PARAM_KEYS(Record, keys)                                                                        \
    void Record::readConfig(KeyValueConfig& config, const std::string& prefix)                              \
    {                                                                                                       \
        gf_readKeys(*this, config, prefix, keys);                                                           \
    }                                                                                                       \
    void Record::writeConfig(KeyValueConfig& config, const std::string& prefix) const                       \
    {                                                                                                       \
        gf_writeKeys(*this, config, prefix, keys);                                                          \
    }

// Copies a whole set of the same class and type; false (nothing copied) otherwise.
template <class Param, class Other>
bool gf_copyParamSet(Param& self, const Other* other)
{
    const auto* o = dynamic_cast<const Param*>(other);
    if (!o || o->type != self.type)
        return false;
    self = *o;
    return true;
}

// Assigns what Param adds to the parameter base, keeping the target's name, date, flag and id:
// a set of one class takes the values of another without becoming it.
template <class Param>
void gf_assignOwnFields(Param& self, const Param& other)
{
    const QString name = self.name;
    const int32_t date = self.date;
    const int8_t type = self.type;
    const uint8_t projectFlag = self.projectFlag;
    self = other;
    self.name = name;
    self.date = date;
    self.type = type;
    self.projectFlag = projectFlag;
}

// A record's fields at the defaults of its key table.
template <class Record>
void gf_readRecordDefaults(Record& record)
{
    KeyValueConfig empty;
    record.readConfig(empty, std::string());
}

// copyFrom, readConfig and writeConfig of a parameter class: the base's keys, then the class's
// own table keys(record, visitor).
#define LAM_PARAM_SET_KEYS(Class, Base, keys)                                                              \
    bool Class::copyFrom(const bvk::Parameter* other)                                                       \
    {                                                                                                       \
        return gf_copyParamSet(*this, other);                                                               \
    }                                                                                                       \
    void Class::readConfig(KeyValueConfig& config, const std::string& prefix)                              \
    {                                                                                                       \
        Base::readConfig(config, prefix);                                                                   \
        gf_readKeys(*this, config, prefix, keys);                                                           \
    }                                                                                                       \
    void Class::writeConfig(KeyValueConfig& config, const std::string& prefix) const                       \
    {                                                                                                       \
        Base::writeConfig(config, prefix);                                                                  \
        gf_writeKeys(*this, config, prefix, keys);                                                          \
    }
