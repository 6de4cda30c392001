#pragma once

// The application's standard style sheets, built once per key and kept until exit.
// GUI thread only: the cache is unguarded process-wide state.

#include "ui/kit/StyleSheetBuilder.h"

#include <functional>

using StyleSheetBuildFn = std::function<void(StyleSheetBuilder&)>;

// The sheet cached under key. The first request that finds the entry empty builds it with a
// builder whose selector is the key up to its first "_"; later requests get that first build,
// whatever builder they pass.
QString gf_cachedStyleSheet(const QString& key, const StyleSheetBuildFn& build);
// Tests only: forgets every cached sheet.
void gf_clearStyleSheetCache();

// The sheet the main window sets on itself, so that it reaches every widget inside it.
QString applicationStyleSheet();

QString gf_flatStyleSheet(const QString& className);
QString gf_lineStyleSheet();
// Variants 0 and 1 are in use; above 0 the title is offset from the frame.
QString gf_groupBoxStyleSheet(unsigned variant);
QString gf_hiddenStyleSheet(const QString& className);
// key is a class name; the edit sheet without the large font, unless the key was built first
// with it (as "QSpinBox" and "QDoubleSpinBox" are by the application sheet).
QString gf_lineEditStyleSheet(const QString& key);
QString gf_listWidgetStyleSheet();
QString gf_menuButtonStyleSheet(const QString& className);
QString gf_menuStyleSheet();
QString gf_progressBarStyleSheet();
QString gf_treeWidgetStyleSheet();

// The standard sheets, written into a builder that carries the selector.
void buildButtonSheet(StyleSheetBuilder& b);
void buildCheckSheet(StyleSheetBuilder& b);
void buildEditSheet(StyleSheetBuilder& b, bool largeFont);
void buildSliderSheet(StyleSheetBuilder& b);
void buildLabelSheet(StyleSheetBuilder& b);
void buildLcdSheet(StyleSheetBuilder& b);
void buildTransparentButtonSheet(StyleSheetBuilder& b, const QString& textColour, const QString& hoverColour);
void buildFlatSheet(StyleSheetBuilder& b);
void buildHiddenSheet(StyleSheetBuilder& b);
void buildLineSheet(StyleSheetBuilder& b);
void buildGroupBoxSheet(StyleSheetBuilder& b, unsigned variant);
void addGroupBoxTitleRule(StyleSheetBuilder& b, int red, int green, int blue, bool offset);
void buildListSheet(StyleSheetBuilder& b);
void buildTreeSheet(StyleSheetBuilder& b);
void addBranchRule(StyleSheetBuilder& b, const QStringList& states, const QString& iconName);
void buildMenuButtonSheet(StyleSheetBuilder& b);
void buildMenuSheet(StyleSheetBuilder& b);
void buildProgressBarSheet(StyleSheetBuilder& b);
