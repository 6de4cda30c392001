#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <utility>

// Names of parameter sets: base name "@" qualifier, the qualifier being material "&" thickness;
// project sets are shown with the prefix "prj#"; row keys are 8-bit texts.

bool gf_hasProjectMark(const QString& text);
QString gf_projectParamName(const QString& text);
std::string gf_paramRowKey(const QString& name, int8_t projectFlag);
QString gf_joinParamName(const QString& name, const QString& qualifier);
QString gf_joinQualifier(const QString& text, int number);
std::pair<QString, int> gf_splitQualifier(const QString& qualifier);
std::pair<QString, QString> gf_splitParamName(const QString& name);
QString gf_paramNameError(const QString& name);
void gf_appendKeyCode(std::string& key, int codeUnit);
