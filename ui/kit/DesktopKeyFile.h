#pragma once

// A key file of the desktop's kind ("[group]" headers, "key=value" lines: desktop entries,
// mimeapps.list) edited in place: every line the program does not set stays as it was, comments,
// blank lines and other groups included. Values are kept raw (no unescaping).

#include <QByteArray>
#include <QString>
#include <QStringList>

class DesktopKeyFile {
public:
    // A missing file reads as empty; false (and empty) when the file exists but cannot be read.
    bool read(const QString& path);
    void parse(const QByteArray& text);
    // The lines joined by LF, with a final LF.
    QByteArray text() const;
    // Written whole (temporary file, then rename), its folder made first.
    bool write(const QString& path) const;

    bool contains(const QString& group, const QString& key) const;
    // The value of the first such key in the first such group; empty when absent.
    QString value(const QString& group, const QString& key) const;
    // The value as a ";"-separated list, empty pieces dropped.
    QStringList list(const QString& group, const QString& key) const;

    // Replaces the key's line, or adds it at the end of the group (the group at the end of the
    // file). False when nothing changed.
    bool setValue(const QString& group, const QString& key, const QString& value);
    // Each entry followed by ";"; an empty list removes the key.
    bool setList(const QString& group, const QString& key, const QStringList& entries);
    bool remove(const QString& group, const QString& key);

private:
    // Index of the group's header line, -1 when absent.
    int groupLine(const QString& group) const;
    // Index of the key's line inside the group starting at header, -1 when absent.
    int keyLine(int header, const QString& key) const;
    // One past the group's last non-blank line.
    int groupEnd(int header) const;

    QStringList m_lines;
};
