// Every text the code passes through the translation system has a finished English translation
// in resources/bvk_en.ts. lupdate reads the code as the update target does, into a copy of the
// file; no text may come out unfinished or empty, keep Chinese, lose or gain a placeholder, or
// sit where lupdate cannot tell its context (its translation would never be found).

#include "TextWalker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// The numbers come back as a set, so order, repeats and the localized form do not count: "%1 of
// %2" and "%L2: %1" both give {1, 2}. A text without numbered placeholders gives an empty set.
QSet<QString> placeholders(const QString& text)
{
    QSet<QString> found;
    const QRegularExpression number(QStringLiteral("%L?(\\d+)"));
    for (auto it = number.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured(1));
    return found;
}

struct Message {
    QString context, source, translation;
    bool unfinished = false;
};

// Walks the XML once and relies on its order: a context's name comes before its messages, and a
// message's source before its translation. An entry is therefore stored when its translation
// element is read. A file that cannot be opened gives an empty list, which the caller's count
// check turns into a failure.
std::vector<Message> readMessages(const QString& path)
{
    std::vector<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starting from a blank entry keeps the previous message's texts out of this one.
            current = Message();
            current.context = context;
        } else if (xml.name() == QLatin1String("source")) {
            current.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            current.unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            current.translation = xml.readElementText();
            messages.push_back(current);
        }
    }
    // Malformed XML ends the loop early; without this check the messages after the break would be
    // missed in silence.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

TEST(TranslationSources, EveryTextOfTheCodeHasAFinishedEnglishTranslation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = QStringLiteral(LAM_SOURCE_DIR);
    const QString ts = dir.filePath(QStringLiteral("bvk_en.ts"));
    ASSERT_TRUE(QFile::copy(source + QStringLiteral("/resources/bvk_en.ts"), ts));
    // The copy takes over the permissions of its source, and lupdate must be able to write to it
    // even when the source is read-only.
    QFile::setPermissions(ts, QFile::ReadOwner | QFile::WriteOwner);

    // -no-obsolete drops entries whose text the code no longer holds, so old translations are not
    // judged below.
    QStringList arguments = {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                             QStringLiteral("-no-obsolete"), QStringLiteral("-I"), source};
    for (const QString& folder : QStringLiteral(LAM_TEXT_FOLDERS).split(QLatin1Char(','), Qt::SkipEmptyParts))
        arguments << source + QLatin1Char('/') + folder;
    arguments << QStringLiteral("-ts") << ts;
    QProcess lupdate;
    // Puts what lupdate writes to its error channel into the output searched below.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(LAM_LUPDATE), arguments);
    // Also false when lupdate could not be started, not just after two minutes.
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0);

    // Problems are gathered rather than asserted one by one, so a single run lists them together.
    QStringList problems;
    // Calls whose context lupdate cannot tell: the text lands in a context the program never asks.
    for (const QString& line : QString::fromUtf8(lupdate.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.contains(QLatin1String("without context")) || line.contains(QLatin1String("unknown namespace")))
            problems << QStringLiteral("lupdate: ") + line;

    const std::vector<Message> messages = readMessages(ts);
    // Guards against passing on nothing: with an unreadable or nearly empty file the loop below
    // would find no problem.
    EXPECT_GT(messages.size(), 1000u);
    for (const Message& m : messages) {
        const QString at = m.context + QStringLiteral(" | ") + m.source + QStringLiteral(" | ") + m.translation;
        // The chain reports a message once, under the first problem that applies; the later tests
        // need a translation that is there.
        if (m.unfinished || m.translation.isEmpty())
            problems << QStringLiteral("no finished translation: ") + at;
        else if (app_test::gf_hasChinese(m.translation))
            problems << QStringLiteral("Chinese in the translation: ") + at;
        else if (placeholders(m.source) != placeholders(m.translation))
            problems << QStringLiteral("placeholders differ: ") + at;
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.size()
                                    << " problems (refresh with the lam_update_translations target, then "
                                       "translate in resources/bvk_en.ts):\n"
                                    << problems.join(QLatin1Char('\n')).toStdString();
}

} // namespace
