#pragma once

// The outside libraries the program links, as the open-source notices list them. Versions are
// read from the libraries themselves (run-time version calls where a library has one, its
// version macros otherwise), so the notices never claim a version the program does not carry.

#include <QString>

#include <vector>

struct NoticeRow {
    // The platform's file name of the library, or of our library that compiles it in.
    QString file;
    // The picture is ":/icons/<logoKey>_logo.png".
    QString logoKey;
    QString title;
    // Rich text: several versions are joined by "<br>".
    QString version;
    QString homeLink;
    QString licence;
    QString licenceLink;
};

// In the order the notices show them.
std::vector<NoticeRow> gf_noticeRows();
