#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class QProcess;

namespace bvk {

// One line of a 7-Zip listing.
struct Zip7zEntry
{
    QString dateTime;
    QString name;
    quint64 size = 0;
    quint64 packedSize = 0;

    // "E:\" + name, so that the file-name helpers find the entry's file name and base name.
    QString pseudoPath() const;
};

// Lists, extracts and creates archives by running the 7-Zip console program synchronously.
class Zip7z : public QObject
{
    Q_OBJECT
public:
    explicit Zip7z(QObject* parent = nullptr);
    ~Zip7z() override;

    void open(const QString& archive, bool list);
    size_t findEntry(const QString& baseName) const;
    QString extractEntry(size_t index, int timeout);
    QString extractFile(const QString& baseName, int timeout);
    bool extractAll(const QString& folder, int timeout);
    bool compress(const QString& path, int timeout);
    // Adds the files at the archive root in one run: an archive is rewritten on every run, so
    // adding many files one by one costs time in the square of their number.
    bool compressFiles(const QStringList& paths, int timeout);
    // compressFiles for names relative to folder, stored under those same relative names (no
    // folder entries). Names that are absolute or climb out of folder refuse the whole list.
    bool compressIn(const QString& folder, const QStringList& names, int timeout);
    bool compressIn(const QString& folder, const QString& name, int timeout)
    {
        return compressIn(folder, QStringList{name}, timeout);
    }
    // True when the program ended in time with an exit code below 2 (0 success, 1 warning).
    bool run(const QStringList& arguments, int timeout);
    // Exit code of the last run; -1 when it did not start, crashed or was given up.
    int exitCode() const { return m_exitCode; }

    // The configured program (setting "exe_7z"); when that file does not exist, 7zz or 7z from PATH.
    static QString programPath();

    QString archive;
    QByteArray log;
    QString outputFolder;
    std::vector<Zip7zEntry> entries;

private slots:
    void execReadLog_();

private:
    void parseListing();
    void logResult();

    QString m_title;
    int m_operation = 0;
    int m_exitCode = -1;
    QProcess* m_process = nullptr;
};

} // namespace bvk

// True when the file begins with the four bytes P, K, 3, 4.
bool gf_isZipFile(const QString& path);
