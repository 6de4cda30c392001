/*
 * Turns a parameter record into text and back through a temporary KeyValueConfig, so tests can
 * compare records by what they write. readText uses an empty prefix, so it matches text written
 * without one.
 */
#pragma once

// Configuration texts of parameter records for the tests: write, read, compare by line.

#include "foundation/KeyValueConfig.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

template <class Record>
QByteArray textOf(const Record& record, const std::string& prefix = std::string())
{
    KeyValueConfig config;
    record.writeConfig(config, prefix);
    QByteArray text;
    config.format(text);
    return text;
}

template <class Record>
int keyCount(const Record& record)
{
    KeyValueConfig config;
    record.writeConfig(config, std::string());
    return config.count();
}

template <class Record>
void readText(Record& record, QByteArray text)
{
    KeyValueConfig config;
    config.parse(text);
    record.readConfig(config, std::string());
}

inline void expectSameLines(const QByteArray& expected, const QByteArray& actual)
{
    const QList<QByteArray> e = expected.split('\n');
    const QList<QByteArray> a = actual.split('\n');
    const int n = std::max(e.size(), a.size());
    for (int i = 0; i < n; ++i) {
        // The shorter text is padded with a marker, so a missing line fails under its own number
        // instead of being indexed past the end of the list.
        const QByteArray el = i < e.size() ? e[i] : QByteArray("<none>");
        const QByteArray al = i < a.size() ? a[i] : QByteArray("<none>");
        EXPECT_EQ(el.toStdString(), al.toStdString()) << "line " << i + 1;
    }
}
