/*
 * Builds, splits and checks the names of parameter sets and turns them into row keys. Joining and
 * splitting work around the separators '@' and '&'; gf_paramNameError refuses typed names that
 * hold a separator or a key symbol, so that a joined name can be taken apart again.
 */
#include "params/ParamNames.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

const QString kProjectPrefix = QStringLiteral("prj#");

// Nibble symbols of row keys; all of them are also refused in typed names.
const char kKeySymbols[17] = "!$%,:;<=>[]^`{}~";

} // namespace

bool gf_hasProjectMark(const QString& text)
{
    return text.contains(QLatin1Char('#'));
}

QString gf_projectParamName(const QString& text)
{
    // A text that is still only a tail of the prefix, such as "#" or an empty one, becomes "prj#"
    // alone; "fine" becomes "prj#fine".
    if (kProjectPrefix.endsWith(text))
        return kProjectPrefix;
    if (text.startsWith(kProjectPrefix))
        return text;
    return kProjectPrefix + text;
}

void gf_appendKeyCode(std::string& key, int codeUnit)
{
    // Low four bits first, always four symbols: U+00E9 has the nibbles 9, 14, 0, 0 and gives
    // "[}!!".
    for (int shift = 0; shift < 16; shift += 4)
        key += kKeySymbols[(codeUnit >> shift) & 15];
}

std::string gf_paramRowKey(const QString& name, int8_t projectFlag)
{
    std::string key;
    const int p = name.indexOf(QLatin1Char('#'));
    // "prj#Fine A" keys as "#fine,a", as does "Fine A" with the flag set.
    if (projectFlag == 1 || p > 0)
        key += '#';
    // The shown name of a project set ("prj#" + name) keys like the set itself.
    const QString text = p > 0 ? name.mid(p + 1) : name;
    key.reserve(key.size() + size_t(text.size()));
    for (QChar ch : text) {
        const int c = ch.unicode();
        if (c >= 127)
            gf_appendKeyCode(key, c);
        else if (c == ' ' || (c >= '\t' && c <= '\r'))
            key += ',';
        else if (c >= 'A' && c <= 'Z')
            key += char(c - 'A' + 'a');
        else
            key += char(c);
    }
    return key;
}

QString gf_joinParamName(const QString& name, const QString& qualifier)
{
    return qualifier.isEmpty() ? name : name + QLatin1Char('@') + qualifier;
}

QString gf_joinQualifier(const QString& text, int number)
{
    return text + QLatin1Char('&') + QString::number(number);
}

std::pair<QString, int> gf_splitQualifier(const QString& qualifier)
{
    // Empty parts are dropped, so "PA&60" gives PA and 60, while "&60" has one part and gives an
    // empty text and 0.
    const QStringList parts = qualifier.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return {QString(), 0};
    return {parts.at(0), parts.at(1).toInt()};
}

std::pair<QString, QString> gf_splitParamName(const QString& name)
{
    const QStringList parts = name.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    if (parts.size() > 1)
        return {parts.at(0), parts.at(1)};
    return {name, QString()};
}

QString gf_paramNameError(const QString& name)
{
    static const QString illegal = QStringLiteral("#@&*?|") + QLatin1String(kKeySymbols);
    for (QChar ch : illegal) {
        if (name.contains(ch))
            return QCoreApplication::translate("QObject", "无效的参数名称，因为包含非法字符【%1】！").arg(ch);
    }
    return QString();
}
